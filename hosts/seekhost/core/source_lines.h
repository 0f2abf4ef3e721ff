// Lines of a source text as the scanner counts them: CR LF, LF and a lone CR
// each end a line; a last line without a line end is a line too.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace seekhost {

struct LineExtent {
  std::int32_t start;   // offset of the line's first byte
  std::int32_t length;  // without its line end
};

// Every line of `text`, in order; index i holds line number i + 1.
std::vector<LineExtent> SplitLines(std::string_view text);

}  // namespace seekhost
