// Planning a replacement: the new source of each entry that a search finds,
// built in one pass over one read of each library (the library store in the
// hosts, entries in memory in the tests), with the source language's rules
// through the small interface below.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/seekhost/core/entry_reader.h"
#include "hosts/seekhost/core/line_matcher.h"
#include "hosts/seekhost/core/search_errors.h"
#include "hosts/seekhost/core/search_types.h"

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

// The source language's rules that the planning needs.
class SourceRules {
 public:
  virtual ~SourceRules() = default;
  // `blanked` gets `source` with every byte of its comments blanked; false
  // when its comments cannot be told.
  virtual bool BlankComments(const std::string& source, std::string* blanked) = 0;
  // Each line of `text` with its context label, as the line scan of an
  // entry of `type` gives them; false when it cannot scan.
  using LineVisit = std::function<void(std::int32_t start, std::int32_t length, std::string_view label)>;
  virtual bool ScanLines(const std::string& text, std::int16_t type, const LineVisit& visit) = 0;
};

// See PlanReplacementReporting (replace_engine.h): each library read once,
// through `reader` (whose Prepare puts the libraries in place), its entries
// whole, with their sources. `rules` are the request's, with the letters of
// its code page.
ReplacementPlan PlanReplacementFrom(EntryReader& reader, SourceRules& source_rules, const SearchRequest& request,
                                    const MatchRules& rules, const std::string& replacement,
                                    const ErrorHandler& on_error = {}, const std::function<bool()>& keep_going = {});

}  // namespace seekhost
