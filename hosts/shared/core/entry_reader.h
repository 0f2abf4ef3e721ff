// Reading a library's entries as one state of it: their information and
// sources together, in name order. The library store does it in one read
// transaction per library; tests do it over entries held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace seekhost {

// Which entries a read hands on, and what of them. Fields may be added.
struct EntrySelection {
  std::string name;              // empty for every entry; one name, any ASCII case; or a pattern
  bool name_is_pattern = false;  // '*' any run of characters, '?' one
  std::optional<std::int16_t> type;
  bool with_sources = true;
  // When not empty: the store may pass over (hand on without a source) the
  // entries whose source its index shows cannot hold it, ASCII letters in
  // either case.
  std::string candidate_text;
  // Every entry's class and the ancestor it names, read with it.
  bool with_classes = false;
};

// One entry as a read hands it on; its texts are valid during the visit only.
struct EntryRecord {
  std::string_view name;
  std::int16_t type = 0;
  std::int32_t time_stamp = 0;
  std::string_view comments;  // whole
  std::int32_t source_size = 0;
  const char* source = nullptr;  // source_size bytes; null when left out
  bool passed_over = false;      // the index shows it cannot hold the candidate text
  // With classes asked for, when the store tells them: what the entry's
  // source declares ("global type CLASS from ANCESTOR"), empty when nothing.
  bool has_classes = false;
  std::string_view class_name, ancestor_name;
};

struct ReadOutcome {
  std::int16_t status = 0;  // the store's status, 0 for success
  std::string error_text;   // the store's text for a failure
};

class EntryReader {
 public:
  virtual ~EntryReader() = default;
  // Returns true from `visit` to stop the read. `comments`, when given, gets
  // the library's comments from the same state.
  using Visit = std::function<bool(const EntryRecord& entry)>;
  virtual ReadOutcome Read(const std::string& library, const EntrySelection& selection, const Visit& visit,
                           std::string* comments = nullptr) = 0;
};

}  // namespace seekhost
