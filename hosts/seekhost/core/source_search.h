// One entry's search, in memory: the lines of its source that match, each
// with its number and its context label, exactly as the line scan of the
// whole source would report them. The scan, which follows the source's
// structure for the labels, runs only over the part of the source that ends
// with the last line that may match, and only when a block search of the
// whole source found something there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/seekhost/core/line_matcher.h"
#include "hosts/seekhost/core/search_errors.h"
#include "hosts/seekhost/core/search_types.h"

namespace seekhost {

// A matching line as found: where it stands in the source, its label (in
// the findings' labels) and its matches (in the findings' spans).
struct FoundLine {
  std::int32_t line_start, line_length, line_number;
  std::uint32_t label_start, label_length;
  std::uint32_t spans_start, spans_end;
};

// What the search of one entry or of several found, appended one entry
// after another. Kept compact and reused, so that a search allocates next to
// nothing once it runs: the hits are made from it as they are handed on, one
// at a time, into one hit whose texts keep their room. With context asked
// for, the hits are made whole.
struct Findings {
  std::vector<FoundLine> lines;
  std::string labels;
  std::vector<Span> spans;
  std::vector<SearchHit> hits_with_context;
  std::vector<PendingError> errors;  // "LIBRARY:ENTRY: what went wrong", in the order met
  void Clear();
};

// Makes `hit` the hit of `line` of the entry, reusing the room of its texts.
void FillHit(const std::string& library, std::string_view entry, std::int16_t type, std::string_view source,
             const Findings& findings, const FoundLine& line, SearchHit* hit);

// One per thread: it keeps the matcher's match data and its scratch room.
class SourceSearch {
 public:
  // Throws RegexError for a regular expression that does not compile and
  // std::invalid_argument when no text, or an empty one, is given.
  SourceSearch(const SearchRequest& request, const MatchRules& rules);

  // The one plain text searched for, when there is no other.
  const std::optional<std::string>& plain_text() const { return plain_text_; }
  // The text by which the store's index may narrow the entries.
  std::optional<std::string> IndexText() const;

  // Appends what the entry's source holds to `findings`; whether it matched.
  bool Search(const std::string& library, std::string_view entry, std::int16_t type, std::string_view source,
              Findings* findings);

 private:
  std::int32_t ScanOptions(std::int16_t type, bool every_line) const;
  void PlainLines(std::string_view scanned, std::int16_t type, Findings* findings) const;
  void MatchedLines(std::string_view scanned, std::int16_t type, const std::string& library, std::string_view entry,
                    Findings* findings);
  void AddSpans(std::string_view scanned, std::size_t first_line, Findings* findings) const;
  void AddWithContext(const std::string& library, std::string_view entry, std::int16_t type, std::string_view original,
                      std::string_view scanned, std::size_t first_line, Findings* findings) const;

  const SearchRequest& request_;
  LineMatcher matcher_;
  std::optional<std::string> plain_text_;
  bool with_context_;
  std::string blanked_;  // the source with its comments blanked, when they are left out
  struct Matched {
    std::int32_t start, length, number;
  };
  std::vector<Matched> matched_;
};

// The end of the line that holds offset `at` of `text`, past its line end
// (CR LF, LF or a lone CR), or the text's end.
std::size_t PastLineEnd(std::string_view text, std::size_t at);

// The matches of the one plain text in `line`, as LineMatcher::Spans gives
// them, appended to `spans` without other room taken.
void AppendPlainSpans(std::string_view line, std::string_view text, MatchRules rules, std::vector<Span>* spans);

}  // namespace seekhost
