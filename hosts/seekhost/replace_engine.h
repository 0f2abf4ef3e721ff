// Replacing a text in every entry that a search finds: planned first (the new
// source of each entry, built in one pass), shown as a unified diff, then
// stored entry by entry, each compiled as it is imported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/seekhost/core/replace_plan.h"
#include "hosts/seekhost/dll_bindings.h"
#include "hosts/seekhost/library_entries.h"
#include "hosts/seekhost/search_engine.h"

namespace seekhost {

// request.patterns[0] is the text replaced: plain, or with request.regex a
// regular expression, matched line by line as search matches it, and the
// replacement may then name its groups ($1, ${name}; $$ for a dollar). With
// skip_comments, occurrences inside comments stay; with a label filter, only
// the lines whose label passes change; with a family filter, only the
// family's entries. An entry that the replacement leaves as it was is no
// change. Puts request.libraries on
// tavimgr's library list first.
std::vector<PlannedChange> PlanReplacement(seekhost::Dlls& dlls, const SearchRequest& request,
                                           const std::string& replacement);
// With what could not be read, each also handed to on_error as it happens.
// keep_going, when given, is asked before each entry; false stops the plan
// there (a host's Cancel).
ReplacementPlan PlanReplacementReporting(seekhost::Dlls& dlls, const SearchRequest& request,
                                         const std::string& replacement, const ErrorHandler& on_error = {},
                                         const std::function<bool()>& keep_going = {});

// "--- LIBRARY:ENTRY" / "+++ LIBRARY:ENTRY" and hunks with three lines of
// context; lines end with "\n" whatever the source's line ends.
std::string UnifiedDiff(const PlannedChange& change);

struct AppliedChange {
  bool stored = false;
  // Another writer changed the entry after it was read: nothing was stored.
  bool changed_meanwhile = false;
  // The entry kept its own comments, whole (else it got the change's).
  bool comments_kept = false;
  std::vector<std::string> compile_messages;
  std::string error;
};

// Imports the new source in place of the entry's, compiled, only while the
// entry is still as it was read (the store's compare-and-store, where it has
// one); when the compile fails or the entry changed meanwhile the library
// keeps the entry as it is.
AppliedChange ApplyChange(seekhost::Dlls& dlls, const PlannedChange& change);

// ApplyChange; an entry that another writer changed after it was read is
// read again and the replacement planned again in it (with the request it
// was planned by), a few times at most, each time told to `on_again` first.
// One that no longer holds the text, or that keeps changing, is left as it
// is, changed meanwhile.
AppliedChange ApplyChangeAgainIfChanged(seekhost::Dlls& dlls, const SearchRequest& request,
                                        const std::string& replacement, const PlannedChange& change,
                                        const std::function<void(const PlannedChange& again)>& on_again = {});

}  // namespace seekhost
