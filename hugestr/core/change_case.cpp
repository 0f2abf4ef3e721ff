#include <cstdint>

#include "hugestr/core/huge_string.h"
#include "hugestr/core/scans.h"
#include "textkit/text.h"

#ifdef HUGESTR_SSE2_SCANS
#include <emmintrin.h>
#endif

namespace hugestr {
namespace {

using textkit::AsciiLower;
using textkit::AsciiUpper;

#ifdef HUGESTR_SSE2_SCANS
using scans::HaveSse2;
using scans::kBlock;

// Changes the case of the ASCII letters of whole aligned blocks in place,
// from `p` (aligned) up to the block that holds the terminator, which is
// left to the byte-by-byte loop so that nothing after the text is written.
// Returns where it stopped.
template <bool kToUpper>
HUGESTR_SSE2 char* ChangeCaseOfBlocksSse2(char* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i before_first = _mm_set1_epi8(kToUpper ? 'a' - 1 : 'A' - 1);
  const __m128i after_last = _mm_set1_epi8(kToUpper ? 'z' + 1 : 'Z' + 1);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (;; p += kBlock) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) != 0) return p;
    // Bytes from 128 up compare as negative, so they are never letters.
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(bytes, before_first), _mm_cmplt_epi8(bytes, after_last));
    const __m128i flip = _mm_and_si128(letters, case_bit);
    _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_xor_si128(bytes, flip));
  }
}

#endif  // HUGESTR_SSE2_SCANS

template <bool kToUpper>
char* ChangeCase(char* text) {
  if (text == nullptr) return nullptr;
  const auto change = [](char c) { return kToUpper ? AsciiUpper(c) : AsciiLower(c); };
  char* p = text;
#ifdef HUGESTR_SSE2_SCANS
  if (HaveSse2()) {
    for (; reinterpret_cast<std::uintptr_t>(p) % kBlock != 0; ++p) {
      if (*p == '\0') return text;
      *p = change(*p);
    }
    p = ChangeCaseOfBlocksSse2<kToUpper>(p);
  }
#endif
  for (; *p; ++p) *p = change(*p);
  return text;
}

}  // namespace

char* ToUpper(char* text) { return ChangeCase<true>(text); }
char* ToLower(char* text) { return ChangeCase<false>(text); }

}  // namespace hugestr
