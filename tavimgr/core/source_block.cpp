/*
 * Adds up the bytes that an exported entry needs, refusing sizes that cannot be passed on.
 */
#include "tavimgr/core/source_block.h"

#include <cstring>
#include <limits>

namespace tavimgr {

std::optional<std::int32_t> SourceBlockSize(const char* comments, std::size_t comments_field_size,
                                            std::int32_t source_size) {
  if (source_size < 0) return std::nullopt;
  const void* terminator = std::memchr(comments, '\0', comments_field_size);
  const std::size_t comments_length =
      terminator ? static_cast<std::size_t>(static_cast<const char*>(terminator) - comments) : comments_field_size;
  // Summed in 64 bits, as a source size near the 32-bit limit would overflow. Comments of 5 bytes
  // and a source of 100 give 106.
  const std::int64_t size = static_cast<std::int64_t>(comments_length) + source_size + 1;
  if (size > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(size);
}

}  // namespace tavimgr
