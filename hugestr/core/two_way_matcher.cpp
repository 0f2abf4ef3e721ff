#include "hugestr/core/two_way_matcher.h"

#include <cstring>

namespace hugestr {
namespace scans {
namespace {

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

const Byte* FindByTwoWayMatching(const Byte* text, const Byte* needle, std::size_t length) {
  return TwoWayMatcher(needle, length).FindIn(text);
}

}  // namespace scans
}  // namespace hugestr
