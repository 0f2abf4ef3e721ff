#include <cstring>

#include "hugestr/core/huge_string.h"
#include "hugestr/core/scans.h"

#ifdef HUGESTR_SSE2_SCANS
#include <emmintrin.h>
#endif

namespace hugestr {
namespace {

using scans::AsBytes;
using scans::Byte;
using scans::PositionIn;

#ifdef HUGESTR_SSE2_SCANS
using scans::HaveSse2;
using scans::kBlock;

// The first byte at or after p that is one of the `count` (1 to 4) bytes
// of `set`, or the terminator. Its block loop ran a tenth slower where it
// happened to fall at some offsets in a 64-byte line (0.58 against 0.52 ms
// over 10 MB, in hugestr_bench); starting the function on a line fixes where
// the loop falls, whatever code comes before it.
HUGESTR_SSE2 __attribute__((aligned(64))) const Byte* FindAnyOrTerminatorSse2(const Byte* p, const Byte* set,
                                                                              std::size_t count) {
  __m128i wanted[4];
  for (std::size_t i = 0; i < 4; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(set[i < count ? i : 0]));
  const __m128i zero = _mm_setzero_si128();
  const Byte* block = reinterpret_cast<const Byte*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlock - 1));
  unsigned skip = static_cast<unsigned>(p - block);
  for (;;) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, wanted[0]), _mm_cmpeq_epi8(bytes, wanted[1])),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, wanted[2]), _mm_cmpeq_epi8(bytes, wanted[3])),
                                  _mm_cmpeq_epi8(bytes, zero)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    mask = (mask >> skip) << skip;
    if (mask != 0) return block + __builtin_ctz(mask);
    block += kBlock;
    skip = 0;
  }
}

#endif  // HUGESTR_SSE2_SCANS

}  // namespace

std::int32_t FindFirstOf(const char* text, const char* set) {
  if (set[0] == '\0') return kNotFound;
  if (set[1] == '\0') return FindSubstring(text, set);
  const Byte* p = AsBytes(text);
#ifdef HUGESTR_SSE2_SCANS
  // Sets of a few characters, the usual kind, are compared a block at a time.
  constexpr std::size_t kBlockSetLimit = 4;
  const std::size_t set_length = std::strlen(set);
  if (set_length <= kBlockSetLimit && HaveSse2()) {
    p = FindAnyOrTerminatorSse2(p, AsBytes(set), set_length);
    return *p ? PositionIn(text, p) : kNotFound;
  }
#endif
  bool stops[256] = {};
  for (const Byte* s = AsBytes(set); *s; ++s) stops[*s] = true;
  stops[0] = true;
  while (!stops[*p]) ++p;
  return *p ? PositionIn(text, p) : kNotFound;
}

}  // namespace hugestr
