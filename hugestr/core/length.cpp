/*
 * Measures a text by scanning to its terminator and subtracting the start address.
 */
#include "hugestr/core/huge_string.h"
#include "hugestr/core/scans.h"

namespace hugestr {

using scans::AsBytes;
using scans::FindByteOrTerminator;
using scans::PositionIn;

// With 0 as the wanted byte, only the terminator can stop the scan: "abc" gives 3.
std::int32_t Length(const char* text) { return PositionIn(text, FindByteOrTerminator(AsBytes(text), 0)); }

}  // namespace hugestr
