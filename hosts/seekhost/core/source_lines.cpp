/*
 * Records each line that srclang's splitter yields as an offset and a length, both narrowed to 32
 * bits; empty text gives none.
 */
#include "hosts/seekhost/core/source_lines.h"

#include "srclang/lines.h"

namespace seekhost {

std::vector<LineExtent> SplitLines(std::string_view text) {
  std::vector<LineExtent> lines;
  srclang::Lines<srclang::LineEnds::kAny> all(text);
  for (srclang::Line line; all.Next(line);) {
    lines.push_back({static_cast<std::int32_t>(line.start), static_cast<std::int32_t>(line.text.size())});
  }
  return lines;
}

}  // namespace seekhost
