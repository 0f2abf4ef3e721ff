/*
 * Copies a string by its length measured beforehand, so overlapping areas come out right.
 */
#include <cstring>

#include "hugestr/core/huge_string.h"

namespace hugestr {

char* Copy(char* destination, const char* source) {
  const std::size_t n = std::strlen(source);
  std::memmove(destination, source, n);
  destination[n] = '\0';
  return destination;
}

}  // namespace hugestr
