/*
 * Picks one of the core's searches by a numeric kind and passes its result on unchanged.
 */
#include "hugestr/core/huge_string.h"

namespace hugestr {

std::int32_t Search(const char* text, const char* pattern, std::int32_t kind) {
  switch (kind) {
    case static_cast<std::int32_t>(SearchKind::kSubstring):
      return FindSubstring(text, pattern);
    case static_cast<std::int32_t>(SearchKind::kAnyOf):
      return FindFirstOf(text, pattern);
    case static_cast<std::int32_t>(SearchKind::kLastChar):
      // Only the pattern's first byte counts, so "bzz" looks for 'b' and an empty pattern for the
      // terminator.
      return FindLast(text, static_cast<unsigned char>(pattern[0]));
    default:
      // Neither text has been read at this point.
      return kBadSearchKind;
  }
}

}  // namespace hugestr
