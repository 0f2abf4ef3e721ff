#include "huge_string.h"

#include <cstddef>
#include <cstring>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
#endif

#include "textkit/text.h"

namespace hugestr {
namespace {

using Byte = unsigned char;

const Byte* AsBytes(const char* text) { return reinterpret_cast<const Byte*>(text); }

std::int32_t PositionIn(const char* text, const Byte* match) {
  return static_cast<std::int32_t>(reinterpret_cast<const char*>(match) - text);
}

using textkit::AsciiLower;
using textkit::AsciiUpper;

// Block scans. Where SSE2 is at hand they read aligned 16-byte blocks: an
// aligned block never crosses a page, so reading the bytes of the terminator's
// block that lie past it is harmless, as in every optimised C library. Builds
// with AddressSanitizer take the byte-by-byte forms, which it can check.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUGESTR_BYTEWISE_SCANS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HUGESTR_BYTEWISE_SCANS 1
#endif
#if !defined(HUGESTR_BYTEWISE_SCANS) && defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define HUGESTR_SSE2_SCANS 1
#endif

#ifdef HUGESTR_SSE2_SCANS
constexpr std::uintptr_t kBlock = 16;

__attribute__((target("sse2"))) const Byte* FindByteOrTerminatorSse2(const Byte* p, Byte c) {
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

__attribute__((target("sse2"))) const Byte* FindLastBeforeTerminatorSse2(const Byte* p, Byte c) {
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
__attribute__((target("sse2"))) const Byte* FindPairSse2(const Byte* start, std::size_t first, Byte a,
                                                         std::size_t second, Byte b) {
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

// The first byte at or after p that is one of the `count` (1 to 4) bytes
// of `set`, or the terminator.
__attribute__((target("sse2"))) const Byte* FindAnyOrTerminatorSse2(const Byte* p, const Byte* set, std::size_t count) {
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

// Changes the case of the ASCII letters of whole aligned blocks in place,
// from `p` (aligned) up to the block that holds the terminator, which is
// left to the byte-by-byte loop so that nothing after the text is written.
// Returns where it stopped.
template <bool kToUpper>
__attribute__((target("sse2"))) char* ChangeCaseOfBlocksSse2(char* p) {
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
#endif  // HUGESTR_SSE2_SCANS

// The first byte at or after p that is c or the terminator.
const Byte* FindByteOrTerminator(const Byte* p, Byte c) {
#ifdef HUGESTR_SSE2_SCANS
  if (HaveSse2()) return FindByteOrTerminatorSse2(p, c);
#endif
  while (*p != c && *p != 0) ++p;
  return p;
}

// The last c before the terminator (c not 0), or null.
const Byte* FindLastBeforeTerminator(const Byte* p, Byte c) {
#ifdef HUGESTR_SSE2_SCANS
  if (HaveSse2()) return FindLastBeforeTerminatorSse2(p, c);
#endif
  const Byte* last = nullptr;
  for (; *p; ++p) {
    if (*p == c) last = p;
  }
  return last;
}

// See FindPairSse2.
const Byte* FindPair(const Byte* start, std::size_t first, Byte a, std::size_t second, Byte b) {
#ifdef HUGESTR_SSE2_SCANS
  if (HaveSse2()) return FindPairSse2(start, first, a, second, b);
#endif
  const std::size_t distance = second - first;
  for (const Byte* p = start + second; *p; ++p) {
    if (*p == b && p[-static_cast<std::ptrdiff_t>(distance)] == a) return p - second;
  }
  return nullptr;
}

// First occurrence of a non-zero character before the terminator.
const Byte* FindChar(const Byte* p, Byte c) {
  const Byte* hit = FindByteOrTerminator(p, c);
  return *hit == c ? hit : nullptr;
}

// How common a byte is in source text and prose, 0 for the rarest. The
// substring search jumps between places where the needle's two rarest bytes
// both stand.
class CommonnessTable {
 public:
  CommonnessTable() {
    static const char kByFrequency[] = "ZQJXKVBYWGPFMUCDLHRSNIOATE_\r\n.,;()=9876543210zqjxkvbywgpfmucdlhrsnioate \t";
    for (std::size_t i = 0; kByFrequency[i]; ++i) rank_[static_cast<Byte>(kByFrequency[i])] = static_cast<Byte>(i + 1);
  }
  int operator()(Byte c) const { return rank_[c]; }

 private:
  Byte rank_[256] = {};
};

// Made as the library is loaded: a function-local static would take the
// run-time's lock on its first use, and making that lock allocates, while no
// function of hugestr may.
const CommonnessTable kCommonness;

int Commonness(Byte c) { return kCommonness(c); }

// The terminator within the next `limit` bytes, or null if they hold none.
// The C run-time's memchr is the fastest scan at hand, and it stops at the
// terminator, so nothing beyond the text is read.
const Byte* FindTerminatorWithin(const Byte* p, std::size_t limit) {
  return static_cast<const Byte*>(std::memchr(p, 0, limit));
}

// Two-way string matching (Crochemore and Perrin): linear in the worst case,
// constant extra space, and the last-byte shift table skips ahead on typical
// text. The text's end is found lazily, never beyond its terminator.
class TwoWayMatcher {
 public:
  TwoWayMatcher(const Byte* needle, std::size_t length) : needle_(needle), length_(length) {
    for (std::size_t i = 0; i < length; ++i) {
      in_needle_[needle[i]] = true;
      shift_[needle[i]] = i + 1;
    }
    // The two rarest positions, in needle order.
    std::size_t rarest = 0;
    for (std::size_t i = 1; i < length; ++i) {
      if (Commonness(needle[i]) < Commonness(needle[rarest])) rarest = i;
    }
    std::size_t next = rarest == 0 ? 1 : 0;
    for (std::size_t i = 0; i < length; ++i) {
      if (i != rarest && Commonness(needle[i]) < Commonness(needle[next])) next = i;
    }
    rare_first_ = rarest < next ? rarest : next;
    rare_second_ = rarest < next ? next : rarest;
    const Factorization by_greater = MaximalSuffix(false);
    const Factorization by_less = MaximalSuffix(true);
    const Factorization critical = (by_less.split + 1 > by_greater.split + 1) ? by_less : by_greater;
    split_ = critical.split;
    if (std::memcmp(needle, needle + critical.period, split_ + 1) == 0) {
      period_ = critical.period;
      memory_after_period_shift_ = length - period_;
    } else {
      const std::size_t left = split_, right = length - split_ - 1;
      period_ = (left > right ? left : right) + 1;
      memory_after_period_shift_ = 0;
    }
  }

  // The first occurrence at or after `text`, or null. Two strategies take
  // turns: a jump to the next place where the needle's two rarest bytes
  // both stand, while it pays, and two-way steps.
  const Byte* FindIn(const Byte* text) const {
    Position at{text, text, 0};
    PairPrefilter prefilter(*this);
    for (;;) {
      if (!KnowNeedleLengthAhead(at)) return nullptr;
      if (prefilter.ShouldRun(at)) {
        if (!prefilter.Jump(at)) return nullptr;
      } else if (TwoWayStep(at)) {
        return at.h;
      }
    }
  }

 private:
  // Where the matcher stands: the candidate position h, how far the text is
  // known to go on, and how many of the needle's bytes are known to match at
  // h (only after a shift by the period).
  struct Position {
    const Byte* h;
    const Byte* known_end;  // [h, known_end) holds no terminator
    std::size_t memory;
  };

  // Makes sure that the needle's length from h is text; false when the text
  // ends first. The text's end is found lazily, never beyond its terminator.
  bool KnowNeedleLengthAhead(Position& at) const {
    if (static_cast<std::size_t>(at.known_end - at.h) >= length_) return true;
    const std::size_t grow = length_ + kLookAhead;
    if (const Byte* terminator = FindTerminatorWithin(at.known_end, grow)) {
      if (static_cast<std::size_t>(terminator - at.h) < length_) return false;
      at.known_end = terminator;
    } else {
      at.known_end += grow;
    }
    return true;
  }

  // Jumping to the next place where the needle's two rarest bytes stand skips
  // most of a typical text at scanning speed. It only ever skips positions
  // that cannot match, and runs only where the matcher holds no memory of a
  // partial match, so the worst case stays linear. Where it keeps landing
  // close by (the bytes are common in this text), it switches itself off.
  class PairPrefilter {
   public:
    explicit PairPrefilter(const TwoWayMatcher& matcher) : matcher_(matcher) {}

    bool ShouldRun(const Position& at) const { return at.memory == 0 && credit_ > 0 && at.h != landed_at_; }

    // Moves h to the next candidate; false when there is none.
    bool Jump(Position& at) {
      const std::size_t first = matcher_.rare_first_, second = matcher_.rare_second_;
      const Byte* candidate = FindPair(at.h, first, matcher_.needle_[first], second, matcher_.needle_[second]);
      if (candidate == nullptr) return false;
      const std::size_t skipped = static_cast<std::size_t>(candidate - at.h);
      credit_ += skipped >= kUsefulSkip ? 1 : -1;
      if (credit_ > kPrefilterCredit) credit_ = kPrefilterCredit;
      at.h = landed_at_ = candidate;
      // The pair scan read the text up to the second rare byte.
      if (at.h + second >= at.known_end) at.known_end = at.h + second + 1;
      return true;
    }

   private:
    const TwoWayMatcher& matcher_;
    int credit_ = kPrefilterCredit;
    const Byte* landed_at_ = nullptr;
  };

  // One step of two-way matching at h, whose needle's length is known to be
  // text: true when the needle stands there; otherwise h moves on.
  bool TwoWayStep(Position& at) const {
    const std::size_t l = length_;
    const Byte* const h = at.h;
    // The last-byte shift table skips ahead on typical text.
    const Byte last = h[l - 1];
    if (!in_needle_[last]) {
      at.h += l;
      at.memory = 0;
      return false;
    }
    if (const std::size_t skip = l - shift_[last]) {
      at.h += skip < at.memory ? at.memory : skip;
      at.memory = 0;
      return false;
    }
    // The right part of the critical factorization, then the left.
    std::size_t k = split_ + 1 > at.memory ? split_ + 1 : at.memory;
    while (k < l && needle_[k] == h[k]) ++k;
    if (k < l) {
      at.h += k - split_;
      at.memory = 0;
      return false;
    }
    k = split_ + 1;
    while (k > at.memory && needle_[k - 1] == h[k - 1]) --k;
    if (k <= at.memory) return true;
    at.h += period_;
    at.memory = memory_after_period_shift_;
    return false;
  }

  struct Factorization {
    std::size_t split;  // last index of the left part; SIZE_MAX when it is empty
    std::size_t period;
  };

  Factorization MaximalSuffix(bool reversed_order) const {
    std::size_t ip = static_cast<std::size_t>(-1), jp = 0, k = 1, p = 1;
    while (jp + k < length_) {
      const Byte a = needle_[ip + k], b = needle_[jp + k];
      if (a == b) {
        if (k == p) {
          jp += p;
          k = 1;
        } else {
          ++k;
        }
      } else if (reversed_order ? a < b : a > b) {
        jp += k;
        k = 1;
        p = jp - ip;
      } else {
        ip = jp++;
        k = p = 1;
      }
    }
    return {ip, p};
  }

  // The tuning constants below were chosen by timing FindSubstring natively,
  // best of 5 runs, on source-like text (the words of hugestr_bench): a
  // 14-character name absent from 150000 and from 10 MB of it, "qxm_"
  // absent from 10 MB, the name 300 and 3000 bytes in, and (a^999 b)*
  // searched for a^1000. Each was varied alone; the figures are from a
  // shared, noisy machine, so only differences of more than a quarter count.
  //
  // How far beyond the needle the terminator is looked for at a time. 1024
  // and 16384 timed as 4096 does on absent texts; 16384 made the match 3000
  // bytes in slower (0.71 against 0.61 us).
  static constexpr std::size_t kLookAhead = 4096;
  // How many jumps of the pair prefilter may land close by, net of those
  // that skip far, before it is switched off. 16 and 256 timed as 64 does.
  static constexpr int kPrefilterCredit = 64;
  // A jump of fewer bytes than this counts as landing close by. 2 and 16
  // made the absent 10 MB search slower (2117 and 1663 against 1317 us).
  static constexpr std::size_t kUsefulSkip = 4;

  const Byte* needle_;
  std::size_t length_;
  std::size_t rare_first_ = 0;
  std::size_t rare_second_ = 1;
  std::size_t split_ = 0;
  std::size_t period_ = 1;
  std::size_t memory_after_period_shift_ = 0;
  bool in_needle_[256] = {};
  std::size_t shift_[256] = {};
};

}  // namespace

namespace {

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

std::int32_t Length(const char* text) { return PositionIn(text, FindByteOrTerminator(AsBytes(text), 0)); }

char* Copy(char* destination, const char* source) {
  const std::size_t n = std::strlen(source);
  std::memmove(destination, source, n);
  destination[n] = '\0';
  return destination;
}

char* BoundedCopy(char* destination, const char* source, std::int32_t count) {
  const std::int32_t n = Length(source);
  const std::int32_t k = count < 0 ? 0 : (count > n ? n : count);
  std::memmove(destination, source, static_cast<std::size_t>(k));
  destination[k] = '\0';
  return destination;
}

void Fill(void* buffer, std::int32_t value, std::int32_t count) {
  if (count <= 0) return;
  std::memset(buffer, static_cast<Byte>(value), static_cast<std::size_t>(count));
}

namespace {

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
  const Byte* match = TwoWayMatcher(needle, pattern_length).FindIn(where);
  return match ? PositionIn(text, match) : kNotFound;
}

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

std::int32_t FindLast(const char* text, unsigned char character) {
  if (character == 0) return Length(text);
  const Byte* match = FindLastBeforeTerminator(AsBytes(text), character);
  return match ? PositionIn(text, match) : kNotFound;
}

std::int32_t Search(const char* text, const char* pattern, std::int32_t kind) {
  switch (kind) {
    case static_cast<std::int32_t>(SearchKind::kSubstring):
      return FindSubstring(text, pattern);
    case static_cast<std::int32_t>(SearchKind::kAnyOf):
      return FindFirstOf(text, pattern);
    case static_cast<std::int32_t>(SearchKind::kLastChar):
      return FindLast(text, static_cast<unsigned char>(pattern[0]));
    default:
      return kBadSearchKind;
  }
}

}  // namespace hugestr
