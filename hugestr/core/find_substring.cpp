#include <cstring>

#include "hugestr/core/huge_string.h"
#include "hugestr/core/scans.h"
#include "hugestr/core/two_way_matcher.h"

namespace hugestr {
namespace {

using scans::AsBytes;
using scans::Byte;
using scans::FindByTwoWayMatching;
using scans::FindChar;
using scans::PositionIn;

// Most searches are of short lines, where setting up the two-way matcher
// costs more than the search. So the first stretch of the text is searched
// by trying the needle at each occurrence of its first byte; the work allowed
// grows with the distance covered, so this stays linear, and a text that goes
// on beyond the stretch, or a needle that keeps almost matching, is handed
// to the matcher from where the plain search stopped. Measured as the
// matcher's constants are (see TwoWayMatcher): a stretch of 256 made the
// match 300 bytes in five times slower (0.34 against 0.06 us), one of 4096
// made the absent 10 MB search slower (2203 against 1317 us); a slack of 64
// or 1024 timed as 256 does.
constexpr std::size_t kPlainSearchStretch = 1024;
constexpr std::size_t kPlainSearchSlack = 256;

enum class PlainResult { kFound, kAbsent, kUndecided };

PlainResult PlainSearch(const Byte* text, const Byte* needle, std::size_t length, const Byte** where) {
  const Byte* h = text;
  std::size_t work = 0;
  for (;;) {
    h = FindChar(h, needle[0]);
    if (h == nullptr) return PlainResult::kAbsent;
    std::size_t k = 1;
    while (k < length && h[k] == needle[k]) ++k;
    *where = h;
    if (k == length) return PlainResult::kFound;
    if (h[k] == 0) return PlainResult::kAbsent;  // the text ended inside the attempt
    ++h;
    work += k;
    const std::size_t covered = static_cast<std::size_t>(h - text);
    if (covered > kPlainSearchStretch || work > kPlainSearchSlack + 2 * covered) {
      *where = h;
      return PlainResult::kUndecided;
    }
  }
}

}  // namespace

std::int32_t FindSubstring(const char* text, const char* pattern) {
  const std::size_t pattern_length = std::strlen(pattern);
  // An empty needle stands at the start; a single byte is a block scan.
  if (pattern_length == 0) return 0;
  const Byte* needle = AsBytes(pattern);
  if (pattern_length == 1) {
    const Byte* match = FindChar(AsBytes(text), needle[0]);
    return match ? PositionIn(text, match) : kNotFound;
  }
  // Short texts and early matches: the plain search decides.
  const Byte* where = nullptr;
  switch (PlainSearch(AsBytes(text), needle, pattern_length, &where)) {
    case PlainResult::kFound:
      return PositionIn(text, where);
    case PlainResult::kAbsent:
      return kNotFound;
    case PlainResult::kUndecided:
      break;
  }
  // The rest of a long text: two-way matching with its pair prefilter.
  const Byte* match = FindByTwoWayMatching(where, needle, pattern_length);
  return match ? PositionIn(text, match) : kNotFound;
}

}  // namespace hugestr
