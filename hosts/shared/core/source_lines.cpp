#include "core/source_lines.h"

#include <cstddef>
#include <cstring>

namespace seekhost {

std::vector<LineExtent> SplitLines(std::string_view text) {
  std::vector<LineExtent> lines;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* line = begin;
  while (line < end) {
    const char* at = line;
    // memchr finds the line feeds at memory speed; a CR before one is rare
    // enough to look for only in between.
    const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    const char* line_feed = lf != nullptr ? static_cast<const char*>(lf) : end;
    const void* cr = std::memchr(at, '\r', static_cast<std::size_t>(line_feed - at));
    const char* line_end = cr != nullptr ? static_cast<const char*>(cr) : line_feed;
    lines.push_back({static_cast<std::int32_t>(line - begin), static_cast<std::int32_t>(line_end - line)});
    if (line_end == end) break;
    line = line_end + 1;
    if (*line_end == '\r' && line < end && *line == '\n') ++line;
  }
  return lines;
}

}  // namespace seekhost
