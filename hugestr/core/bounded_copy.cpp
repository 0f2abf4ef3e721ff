/*
 * Copies at most a given count of a string's bytes and terminates the copy.
 */
#include <cstring>

#include "hugestr/core/huge_string.h"

namespace hugestr {

char* BoundedCopy(char* destination, const char* source, std::int32_t count) {
  const std::int32_t n = Length(source);
  const std::int32_t k = count < 0 ? 0 : (count > n ? n : count);
  // Overlapping buffers copy correctly; destination needs room for k + 1 bytes.
  std::memmove(destination, source, static_cast<std::size_t>(k));
  destination[k] = '\0';
  return destination;
}

}  // namespace hugestr
