// Planning a replacement: the new source of each entry that a search finds,
// built in one pass, from entries and sources that the caller's libraries
// give, through the small interface below (the DLLs in the hosts, entries in
// memory in the tests).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/library_entry.h"
#include "core/line_matcher.h"
#include "core/search_errors.h"
#include "core/search_types.h"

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

// What the planning reads, and the source language's rules it needs.
class ReplaceSources {
 public:
  virtual ~ReplaceSources() = default;
  // Puts the request's libraries in place (and its family's classes);
  // false, with an error, when the plan cannot go on. `notes` gets what the
  // user should know once.
  virtual bool Prepare(const SearchRequest& request, ErrorList& errors, std::vector<std::string>* notes) = 0;
  // Appends the library's entries that the request's filters and family take.
  virtual void List(const std::string& library, const SearchRequest& request, std::vector<LibraryEntry>* entries,
                    ErrorList& errors) = 0;
  // The entry's whole source; false, with an error, when it cannot be read whole.
  virtual bool Read(const LibraryEntry& entry, ErrorList& errors, std::string* source) = 0;
  // `blanked` gets `source` with every byte of its comments blanked; false
  // when its comments cannot be told.
  virtual bool BlankComments(const std::string& source, std::string* blanked) = 0;
  // Each line of `text` with its context label, as the line scan of an
  // entry of `type` gives them; false when it cannot scan.
  using LineVisit = std::function<void(std::int32_t start, std::int32_t length, std::string_view label)>;
  virtual bool ScanLines(const std::string& text, std::int16_t type, const LineVisit& visit) = 0;
};

// See PlanReplacementReporting (replace_engine.h); `rules` are the request's,
// with the letters of its code page.
ReplacementPlan PlanReplacementFrom(ReplaceSources& sources, const SearchRequest& request, const MatchRules& rules,
                                    const std::string& replacement, const ErrorHandler& on_error = {},
                                    const std::function<bool()>& keep_going = {});

}  // namespace seekhost
