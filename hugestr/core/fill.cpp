/*
 * Sets a run of bytes; the early return keeps negative counts from becoming huge sizes.
 */
#include <cstring>

#include "hugestr/core/huge_string.h"

namespace hugestr {

void Fill(void* buffer, std::int32_t value, std::int32_t count) {
  if (count <= 0) return;
  std::memset(buffer, static_cast<unsigned char>(value), static_cast<std::size_t>(count));
}

}  // namespace hugestr
