/*
 * Reports the last place of a character as an index.
 */
#include "hugestr/core/huge_string.h"
#include "hugestr/core/scans.h"

namespace hugestr {

using scans::AsBytes;
using scans::Byte;
using scans::FindLastBeforeTerminator;
using scans::PositionIn;

std::int32_t FindLast(const char* text, unsigned char character) {
  // Zero matches the terminator itself, so "abc" gives 3, not kNotFound.
  if (character == 0) return Length(text);
  const Byte* match = FindLastBeforeTerminator(AsBytes(text), character);
  return match ? PositionIn(text, match) : kNotFound;
}

}  // namespace hugestr
