#include "hugestr/core/scans.h"

#ifdef HUGESTR_SSE2_SCANS
#include <emmintrin.h>
#endif

namespace hugestr {
namespace scans {

#ifdef HUGESTR_SSE2_SCANS
HUGESTR_SSE2 const Byte* FindByteOrTerminatorSse2(const Byte* p, Byte c) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
  const __m128i zero = _mm_setzero_si128();
  const Byte* block = reinterpret_cast<const Byte*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlock - 1));
  unsigned skip = static_cast<unsigned>(p - block);
  for (;;) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, wanted), _mm_cmpeq_epi8(bytes, zero))));
    mask = (mask >> skip) << skip;
    if (mask != 0) return block + __builtin_ctz(mask);
    block += kBlock;
    skip = 0;
  }
}

HUGESTR_SSE2 const Byte* FindLastBeforeTerminatorSse2(const Byte* p, Byte c) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
  const __m128i zero = _mm_setzero_si128();
  const Byte* block = reinterpret_cast<const Byte*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlock - 1));
  unsigned skip = static_cast<unsigned>(p - block);
  const Byte* last_block = nullptr;
  unsigned last_mask = 0;
  for (;;) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    unsigned matches = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    unsigned terminators = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    matches = (matches >> skip) << skip;
    terminators = (terminators >> skip) << skip;
    if (terminators != 0) {
      matches &= (terminators & (0u - terminators)) - 1;  // bytes before the terminator only
      if (matches != 0) return block + (31 - __builtin_clz(matches));
      return last_block ? last_block + (31 - __builtin_clz(last_mask)) : nullptr;
    }
    if (matches != 0) {
      last_block = block;
      last_mask = matches;
    }
    block += kBlock;
    skip = 0;
  }
}

// The first candidate h at or after `start` with h[first] == a and
// h[second] == b (first < second), or null when the terminator comes first.
// The blocks are aligned on the stream of h[second]; the loads of h[first]
// lie before them, inside bytes already known to belong to the text.
HUGESTR_SSE2 const Byte* FindPairSse2(const Byte* start, std::size_t first, Byte a, std::size_t second, Byte b) {
  const std::size_t distance = second - first;
  const Byte* p = start + second;
  for (; reinterpret_cast<std::uintptr_t>(p) % kBlock != 0; ++p) {
    if (*p == 0) return nullptr;
    if (*p == b && p[-static_cast<std::ptrdiff_t>(distance)] == a) return p - second;
  }
  const __m128i wanted_a = _mm_set1_epi8(static_cast<char>(a));
  const __m128i wanted_b = _mm_set1_epi8(static_cast<char>(b));
  const __m128i zero = _mm_setzero_si128();
  for (;; p += kBlock) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i earlier = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - distance));
    const unsigned terminators = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    unsigned matches = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(bytes, wanted_b), _mm_cmpeq_epi8(earlier, wanted_a))));
    if (terminators != 0) matches &= (terminators & (0u - terminators)) - 1;
    if (matches != 0) return p + __builtin_ctz(matches) - second;
    if (terminators != 0) return nullptr;
  }
}

#if !defined(__x86_64__)
// Found once, as the library is loaded: a function-local static would take
// the run-time's lock on its first use, and making that lock allocates. Were
// it read before it is made, it would say no, and the scans would go byte by byte.
const bool kHaveSse2 = [] {
  __builtin_cpu_init();  // needed before constructors of other objects run
  return __builtin_cpu_supports("sse2") != 0;
}();
#endif

#endif  // HUGESTR_SSE2_SCANS

}  // namespace scans
}  // namespace hugestr
