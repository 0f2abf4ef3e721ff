// Text work of the host that needs no DLL: case, line ends, and finding the
// original line of a match that the context scanner reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textkit/text.h"

namespace libseek {

// The DLLs change the case of ASCII letters only; the host does the same, by
// the same rules, so that a search text it lower-cases matches a text they
// lower-cased.
using textkit::EqualIgnoringAsciiCase;
using textkit::LowerAscii;

// Exported source ends its lines with CR LF. A file edited on Linux has bare
// LFs; each becomes CR LF so the file imports as the source it was exported
// as. CR LF pairs and lone CRs stay as they are.
std::string WithCrLfLineEnds(std::string_view text);

// One line of output per match and per message box.
using textkit::OnOneLine;

// How the scanner cut the text: into lines ended by LF, or into words ended by
// a space (gridform sources).
enum class Unit { kLine, kWord };

// The text as it was before the scanner lower-cased it, and the stretch of it
// that a match covers.
struct MatchStretch {
  std::int32_t start;  // first character of the line or word
  std::int32_t end;    // one past its last character, its end mark excluded
};

// The line (or word) that ends just before `next_start`, the position that
// the scanner returned for a match: it is the one after the line's LF (or the
// word's space). The CR before an LF is not part of the line.
MatchStretch StretchEndingAt(std::string_view text, std::int32_t next_start, Unit unit);

// 1-based line numbers of positions that only grow, as the matches of one
// scan do: each call counts the LFs since the previous one, so a scan of n
// matches reads the text once, not n times.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}
  // The number of the line that holds `position`; positions must not shrink.
  std::int32_t LineOf(std::int32_t position);

 private:
  std::string_view text_;
  std::int32_t counted_up_to_ = 0;
  std::int32_t line_feeds_ = 0;
};

}  // namespace libseek
