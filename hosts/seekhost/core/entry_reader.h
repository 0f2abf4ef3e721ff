// Reading a library's entries as one state of it: their information and
// sources together, in name order. The library store does it in one read
// transaction per library; tests do it over entries held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/seekhost/core/search_errors.h"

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
  // With a candidate text: the entries passed over are not handed on at all
  // (the read's count of the library's entries says how many there were).
  bool candidates_only = false;
  // Every entry's class and the ancestor it names, read with it.
  bool with_classes = false;
  // A source that only comes cut short at a NUL byte is not handed on (an
  // error says so), for a job that would store what it read.
  bool cut_sources_refused = false;
};

// One entry as a read hands it on; its texts are valid during the visit only.
struct EntryRecord {
  std::string_view name;
  std::int16_t type = 0;
  std::int32_t time_stamp = 0;
  std::string_view comments;  // whole
  std::int32_t source_size = 0;
  const char* source = nullptr;      // source_size bytes; null when left out
  bool passed_over = false;          // the index shows it cannot hold the candidate text
  std::int32_t library_entries = 0;  // that the library holds, or 0 when not known
  // With classes asked for, when the store tells them: what the entry's
  // source declares ("global type CLASS from ANCESTOR"), empty when nothing.
  bool has_classes = false;
  std::string_view class_name, ancestor_name;
  // When a read hands on an entry of another of the job's libraries than
  // the one asked for (to keep an order across libraries): that library,
  // which outlives the job.
  const std::string* library = nullptr;
};

struct ReadOutcome {
  std::int16_t status = 0;  // the store's status, 0 for success
  std::string error_text;   // the store's text for a failure
};

class EntryReader {
 public:
  virtual ~EntryReader() = default;
  // Returns true from `visit` to stop the read.
  using Visit = std::function<bool(const EntryRecord& entry)>;
  // Puts the libraries of a job in place before any is read; false, with an
  // error in `errors`, when the job cannot go on.
  virtual bool Prepare(const std::vector<std::string>& libraries, ErrorList& errors) = 0;
  // Hands on the library's entries that `selection` selects; kFailed, with
  // an error in `errors`, when the library or one of its entries could not
  // be read (what was handed on before stays good); kOnCallersThread, with
  // nothing handed on, when the library is to be read again on the caller's
  // thread (off it, a failure cannot be reported as the caller's thread
  // would).
  enum class Result { kRead, kFailed, kOnCallersThread };
  // Whether Read may run on a thread of its own, beside the caller's (which
  // then makes no call of the reader meanwhile): not when a read may show
  // message boxes, which only the caller's thread catches.
  virtual bool ReadsOnAnyThread() const { return false; }
  // `library_entries`, when given, gets how many entries the library holds
  // (-1 when not known).
  virtual Result Read(const std::string& library, const EntrySelection& selection, const Visit& visit,
                      ErrorList& errors, std::int32_t* library_entries = nullptr) = 0;
};

}  // namespace seekhost
