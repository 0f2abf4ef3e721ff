// Replacing a text in every entry that a search finds: planned first (the new
// source of each entry, built in one pass), shown as a unified diff, then
// stored entry by entry, each compiled as it is imported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dll_bindings.h"
#include "library_entries.h"
#include "search_engine.h"

namespace seekhost {

struct PlannedChange {
  std::string library, entry;
  std::int16_t entry_type = 0;
  std::string comments, old_source, new_source;
  int replacements = 0;
};

struct ReplacementPlan {
  std::vector<PlannedChange> changes;  // entries with at least one replacement
  std::vector<std::string> errors;     // entries or libraries that could not be read
  std::size_t entries_searched = 0;
  std::vector<std::string> notes;  // worth knowing, once each: where a class chain stops
  bool cancelled = false;          // keep_going said to stop before every entry was read
};

// request.patterns[0] is the text replaced: plain, or with request.regex a
// regular expression, matched line by line as search matches it, and the
// replacement may then name its groups ($1, ${name}; $$ for a dollar). With
// skip_comments, occurrences inside comments stay; with a label filter, only
// the lines whose label passes change; with a family filter, only the
// family's entries. An entry that the replacement leaves as it was is no
// change. Puts request.libraries on
// tavimgr's library list first.
std::vector<PlannedChange> PlanReplacement(libseek::Dlls& dlls, const SearchRequest& request,
                                           const std::string& replacement);
// With what could not be read, each also handed to on_error as it happens.
// keep_going, when given, is asked before each entry; false stops the plan
// there (a host's Cancel).
ReplacementPlan PlanReplacementReporting(libseek::Dlls& dlls, const SearchRequest& request,
                                         const std::string& replacement, const ErrorHandler& on_error = {},
                                         const std::function<bool()>& keep_going = {});

// "--- LIBRARY:ENTRY" / "+++ LIBRARY:ENTRY" and hunks with three lines of
// context; lines end with "\n" whatever the source's line ends.
std::string UnifiedDiff(const PlannedChange& change);

struct AppliedChange {
  bool stored = false;
  std::vector<std::string> compile_messages;
  std::string error;
};

// Imports the new source in place of the entry's, compiled; when the compile
// fails the library keeps the entry as it was.
AppliedChange ApplyChange(libseek::Dlls& dlls, const PlannedChange& change);

}  // namespace seekhost
