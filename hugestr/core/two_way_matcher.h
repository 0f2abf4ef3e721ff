// Two-way string matching, for the long searches.
#pragma once

#include <cstddef>

#include "hugestr/core/scans.h"

namespace hugestr {
namespace scans {

// The first occurrence of the needle (`length` bytes, at least 2) at or
// after `text`, or null. Linear in the worst case; never reads beyond the
// text's terminator.
const Byte* FindByTwoWayMatching(const Byte* text, const Byte* needle, std::size_t length);

}  // namespace scans
}  // namespace hugestr
