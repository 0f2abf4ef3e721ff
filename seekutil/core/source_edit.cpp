/*
 * Finds a pattern from a position in a text, and replaces a stretch in two steps: SplicedSize
 * checks the stretch and counts the bytes, then SpliceInto fills a buffer of that size without
 * checking again.
 */
#include "seekutil/core/source_edit.h"

#include <limits>

namespace seekutil {

std::int32_t FindFrom(const StringPrimitives& str, char* text, std::int32_t start, const char* pattern,
                      std::int16_t case_flag) {
  if (case_flag == 0) str.to_lower(text);
  if (start < 0 || start > str.length(text)) return kNotFound;
  const std::int32_t offset = str.find(text + start, pattern);
  return offset >= 0 ? start + offset : kNotFound;
}

std::optional<std::uint32_t> SplicedSize(const StringPrimitives& str, const char* source, Stretch stretch,
                                         const char* replacement) {
  const std::int64_t source_length = str.length(source);
  // Summed in 64 bits, since a position near the 32-bit maximum plus a length would overflow.
  if (stretch.position < 0 || stretch.length < 0 || stretch.position + std::int64_t{stretch.length} > source_length) {
    return std::nullopt;
  }
  // Replacing 4 of 10 characters with 6 needs 10 - 4 + 6 + 1 = 13 bytes.
  const std::int64_t size = source_length - stretch.length + str.length(replacement) + 1;
  if (size > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(size);
}

void SpliceInto(const StringPrimitives& str, char* destination, const char* source, Stretch stretch,
                const char* replacement) {
  const std::int32_t replacement_length = str.length(replacement);
  str.bounded_copy(destination, source, stretch.position);
  str.bounded_copy(destination + stretch.position, replacement, replacement_length);
  str.copy(destination + stretch.position + replacement_length, source + stretch.position + stretch.length);
}

}  // namespace seekutil
