// What a search is asked for and what it finds: a request, the hits (each a
// matching line with its number and context label, as the line stands in the
// entry's source), its progress and its summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/seekhost/core/context_filter.h"

namespace seekhost {

struct SearchRequest {
  // A line matches when any one of them matches it. Texts are in the
  // libraries' code page; with `regex`, regular expressions in Perl's syntax
  // (PCRE2's), matched against the bytes of each line.
  std::vector<std::string> patterns;
  bool ignore_case = false;  // every letter of the code page in either case
  bool whole_word = false;   // no identifier character may touch a match
  bool whole_line = false;   // a match is the whole line
  bool invert = false;       // the lines that do not match are the hits
  bool regex = false;
  bool skip_comments = false;  // only text outside comments can match
  std::string entry_glob;      // '*' and '?' over entry names, any case; empty for all
  std::optional<std::int16_t> entry_type;
  std::vector<std::string> libraries;
  // Only the matches whose context label passes, in the entries of one class
  // family (the class and its ancestors, or the class and its descendants).
  LabelFilter labels;
  FamilyScope family = FamilyScope::kAll;
  std::string family_class;
  // The libraries' code page, whose letters ignore_case folds; 0 for the ANSI one.
  std::uint32_t code_page = 0;
  // For the command line's -m, -B, -A and -C; zero leaves them off.
  std::size_t max_hits_per_entry = 0;  // 0: no limit
  std::int32_t context_before = 0;     // lines of the entry shown before each hit
  std::int32_t context_after = 0;      // and after it
  // Threads that search entries: 0 for one per processor (the thread that
  // reads, when it has one of its own, counted among them), 1 to search on the
  // caller's thread only. Whatever the number, the hits come in one order.
  std::size_t threads = 0;
};

// A line of an entry's source shown around a hit.
struct ContextLine {
  std::int32_t line_number = 0;
  std::string label;
  std::string line;
};

struct SearchHit {
  std::string library, entry;
  std::int16_t entry_type = 0;
  std::string label;
  std::int32_t line_number = 0;                              // 1-based; CR LF, LF and a lone CR each end a line
  std::string line;                                          // without its line end, as in the source
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;  // match offsets,lengths within line
  // With context asked for: the lines not yet shown around the hits before,
  // and whether a gap lies between them and what was shown of this entry.
  std::vector<ContextLine> context_before, context_after;
  bool follows_gap = false;
  // Under a family filter: the entry's class, and its steps from the class
  // asked about (-1 without the filter).
  std::string class_name;
  int family_depth = -1;
};

struct SearchProgress {
  std::size_t entries_done, entries_total;
};

struct SearchSummary {
  std::size_t entries_total = 0;        // after the name and type filters
  std::size_t entries_searched = 0;     // scanned to the end, or to where the search stopped
  std::size_t entries_passed_over = 0;  // that the store's index showed could not match
  std::size_t entries_matched = 0;
  std::size_t hits = 0;
  bool cancelled = false;           // a callback returned false
  std::vector<std::string> errors;  // one line each: "LIBRARY: what went wrong"
  std::vector<std::string> notes;   // worth knowing, once each, not errors: where a class chain stops
};

}  // namespace seekhost
