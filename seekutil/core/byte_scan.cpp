#include "seekutil/core/byte_scan.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
#define SEEKUTIL_SSE2_SCANS 1
#endif

#include "textkit/text.h"

namespace seekutil {
namespace {

using Byte = unsigned char;

using textkit::AsciiLower;
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

#ifdef SEEKUTIL_SSE2_SCANS
// Every load is of 16 bytes that lie wholly inside the stretch; the bytes
// after the last whole block are looked at one by one.
constexpr std::ptrdiff_t kBlock = 16;

#if !defined(__x86_64__)
// Found once, as the library is loaded: a function-local static would take
// the run-time's lock on its first use, and making that lock allocates.
const bool kHaveSse2 = [] {
  __builtin_cpu_init();  // needed before constructors of other objects run
  return __builtin_cpu_supports("sse2") != 0;
}();
#endif

bool HaveSse2() {
#if defined(__x86_64__)
  return true;
#else
  return kHaveSse2;
#endif
}

// Bit i set for each of the 16 bytes at `at` that is one of a, b, c, d.
__attribute__((target("sse2"))) inline unsigned HitsInBlock(const char* at, __m128i a, __m128i b, __m128i c,
                                                            __m128i d) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)),
                                    _mm_or_si128(_mm_cmpeq_epi8(bytes, c), _mm_cmpeq_epi8(bytes, d)));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

__attribute__((target("sse2"))) const char* FindAnyOfSse2(const char* p, const char* end, const ByteSet& set) {
  const __m128i a = _mm_set1_epi8(set[0]), b = _mm_set1_epi8(set[1]);
  const __m128i c = _mm_set1_epi8(set[2]), d = _mm_set1_epi8(set[3]);
  if (end - p < kBlock) {
    while (p < end && !set.Holds(*p)) ++p;
    return p;
  }
  for (; end - p > kBlock; p += kBlock) {
    if (const unsigned mask = HitsInBlock(p, a, b, c, d)) return p + __builtin_ctz(mask);
  }
  // The last block ends at the end, overlapping bytes already looked at.
  const char* const last = end - kBlock;
  const unsigned mask = HitsInBlock(last, a, b, c, d) >> (p - last);
  return mask != 0 ? p + __builtin_ctz(mask) : end;
}

__attribute__((target("sse2"))) std::uint64_t BytesInSetSse2(const char* p, const ByteSet& set) {
  const __m128i a = _mm_set1_epi8(set[0]), b = _mm_set1_epi8(set[1]);
  const __m128i c = _mm_set1_epi8(set[2]), d = _mm_set1_epi8(set[3]);
  const unsigned low = HitsInBlock(p, a, b, c, d) | HitsInBlock(p + kBlock, a, b, c, d) << kBlock;
  const unsigned high = HitsInBlock(p + 2 * kBlock, a, b, c, d) | HitsInBlock(p + 3 * kBlock, a, b, c, d) << kBlock;
  return static_cast<std::uint64_t>(high) << 32 | low;
}
#endif

}  // namespace

std::uint64_t BytesInSet(const char* p, std::size_t length, const ByteSet& set) {
#ifdef SEEKUTIL_SSE2_SCANS
  if (length == 4 * kBlock && HaveSse2()) return BytesInSetSse2(p, set);
#endif
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < length; ++i) bits |= static_cast<std::uint64_t>(set.Holds(p[i])) << i;
  return bits;
}

const char* FindAnyOf(const char* p, const char* end, const ByteSet& set) {
#ifdef SEEKUTIL_SSE2_SCANS
  if (HaveSse2()) return FindAnyOfSse2(p, end, set);
#endif
  while (p < end && !set.Holds(*p)) ++p;
  return p;
}

TextFinder::TextFinder(const char* needle, std::size_t length, bool ignore_case)
    : needle_(needle), length_(length), ignore_case_(ignore_case) {
  if (length == 0) return;
  const char first = needle[0], last = needle[length - 1];
  first_ = static_cast<Byte>(ignore_case ? AsciiLower(first) : first);
  last_ = static_cast<Byte>(ignore_case ? AsciiLower(last) : last);
  first_fold_ = ignore_case && IsAsciiLetter(first) ? 0x20 : 0;
  last_fold_ = ignore_case && IsAsciiLetter(last) ? 0x20 : 0;
}

bool TextFinder::MatchesAt(const char* at) const {
  if (!ignore_case_) return std::memcmp(at, needle_, length_) == 0;
  for (std::size_t i = 0; i < length_; ++i) {
    if (AsciiLower(at[i]) != AsciiLower(needle_[i])) return false;
  }
  return true;
}

#ifdef SEEKUTIL_SSE2_SCANS
namespace {

// Candidates are the places where the search text's first and last bytes
// both stand, found 16 at a time; each is then compared whole.
// Returns the match, or null with `h` moved to the first candidate not yet
// looked at.
__attribute__((target("sse2"))) const char* FindCandidatesSse2(const char*& h, const char* last_start,
                                                               std::size_t length, Byte first, Byte first_fold,
                                                               Byte last, Byte last_fold, const TextFinder& finder,
                                                               bool (*matches)(const TextFinder&, const char*)) {
  const __m128i want_first = _mm_set1_epi8(static_cast<char>(first));
  const __m128i want_last = _mm_set1_epi8(static_cast<char>(last));
  const __m128i fold_first = _mm_set1_epi8(static_cast<char>(first_fold));
  const __m128i fold_last = _mm_set1_epi8(static_cast<char>(last_fold));
  for (; last_start - h >= kBlock - 1; h += kBlock) {
    const __m128i at_first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), fold_first);
    const __m128i at_last = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + length - 1)), fold_last);
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at_first, want_first), _mm_cmpeq_epi8(at_last, want_last))));
    for (; mask != 0; mask &= mask - 1) {
      const char* candidate = h + __builtin_ctz(mask);
      if (matches(finder, candidate)) return candidate;
    }
  }
  return nullptr;
}

}  // namespace
#endif

const char* TextFinder::FindIn(const char* from, const char* end) const {
  if (length_ == 0) return from;
  if (end - from < static_cast<std::ptrdiff_t>(length_)) return nullptr;
  const char* const last_start = end - length_;
  const char* h = from;
#ifdef SEEKUTIL_SSE2_SCANS
  if (HaveSse2()) {
    const auto matches = [](const TextFinder& finder, const char* at) { return finder.MatchesAt(at); };
    if (const char* match =
            FindCandidatesSse2(h, last_start, length_, first_, first_fold_, last_, last_fold_, *this, matches)) {
      return match;
    }
  }
#endif
  for (; h <= last_start; ++h) {
    if ((static_cast<Byte>(*h) | first_fold_) == first_ && MatchesAt(h)) return h;
  }
  return nullptr;
}

}  // namespace seekutil
