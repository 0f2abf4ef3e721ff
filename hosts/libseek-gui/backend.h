// What the window asks of the DLLs: searches, replacements, an entry's source
// and its hierarchy. Every call goes through the DLLs, so all of them must be
// made from one thread at a time (the window's worker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dll_bindings.h"

namespace seekgui {

struct SearchRequest {
  std::vector<std::string> patterns;
  bool ignore_case = false, whole_word = false, regex = false, skip_comments = false;
  std::string entry_glob;
  std::optional<std::int16_t> entry_type;
  std::vector<std::string> libraries;
};

struct SearchHit {
  std::string library, entry;
  std::int16_t entry_type = 0;
  std::string label;
  std::int32_t line_number = 0;
  std::string line;
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;  // offset, length of each match within the line
};

struct SearchProgress {
  std::size_t entries_done = 0, entries_total = 0;
};

struct SearchOutcome {
  std::size_t entries_done = 0, entries_total = 0;
  bool cancelled = false;
  std::vector<std::string> errors;  // libraries or entries that could not be read
};

struct PlannedChange {
  std::string library, entry;
  std::int16_t entry_type = 0;
  std::string comments, old_source, new_source;
  int replacements = 0;
};

struct AppliedChange {
  bool stored = false;
  std::vector<std::string> compile_messages;
  std::string error;
};

struct Ancestor {
  std::string name;
  std::string library;  // the first library of the list that holds it; empty when none does
};

class Backend {
 public:
  explicit Backend(libseek::Dlls& dlls) : dlls_(dlls) {}

  // on_hit and on_progress return false to stop the search.
  SearchOutcome Search(const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
                       const std::function<bool(const SearchProgress&)>& on_progress);
  std::vector<PlannedChange> PlanReplacement(const SearchRequest& request, const std::string& replacement);
  std::string UnifiedDiff(const PlannedChange& change);
  AppliedChange ApplyChange(const PlannedChange& change);

  // The entry's source as the library holds it; nullopt with `error` set when
  // it cannot be read.
  std::optional<std::string> EntrySource(const std::vector<std::string>& libraries, const SearchHit& hit,
                                         std::string* error);
  std::vector<Ancestor> Hierarchy(const std::vector<std::string>& libraries, const SearchHit& hit, std::string* error);

 private:
  bool UseLibraries(const std::vector<std::string>& libraries, std::string* error);

  libseek::Dlls& dlls_;
};

}  // namespace seekgui
