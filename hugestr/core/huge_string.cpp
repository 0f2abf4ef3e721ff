#include "huge_string.h"

#include <cstddef>
#include <cstring>

namespace hugestr {
namespace {

using Byte = unsigned char;

const Byte* AsBytes(const char* text) { return reinterpret_cast<const Byte*>(text); }

std::int32_t PositionIn(const char* text, const Byte* match) {
  return static_cast<std::int32_t>(reinterpret_cast<const char*>(match) - text);
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// First occurrence of a non-zero character before the terminator.
const Byte* FindChar(const Byte* p, Byte c) {
  for (;; ++p) {
    if (*p == c) return p;
    if (*p == 0) return nullptr;
  }
}

// The terminator within the next `limit` bytes, or null if they hold none.
const Byte* FindTerminatorWithin(const Byte* p, std::size_t limit) {
  for (const Byte* end = p + limit; p != end; ++p) {
    if (*p == 0) return p;
  }
  return nullptr;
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

  const Byte* FindIn(const Byte* text) const {
    const std::size_t l = length_;
    const Byte* h = text;
    const Byte* known_end = text;  // [h, known_end) holds no terminator
    std::size_t memory = 0;
    for (;;) {
      if (static_cast<std::size_t>(known_end - h) < l) {
        const std::size_t grow = l | 63;
        if (const Byte* terminator = FindTerminatorWithin(known_end, grow)) {
          if (static_cast<std::size_t>(terminator - h) < l) return nullptr;
          known_end = terminator;
        } else {
          known_end += grow;
        }
      }

      const Byte last = h[l - 1];
      if (!in_needle_[last]) {
        h += l;
        memory = 0;
        continue;
      }
      if (std::size_t skip = l - shift_[last]) {
        h += skip < memory ? memory : skip;
        memory = 0;
        continue;
      }

      std::size_t k = split_ + 1 > memory ? split_ + 1 : memory;
      while (k < l && needle_[k] == h[k]) ++k;
      if (k < l) {
        h += k - split_;
        memory = 0;
        continue;
      }
      k = split_ + 1;
      while (k > memory && needle_[k - 1] == h[k - 1]) --k;
      if (k <= memory) return h;
      h += period_;
      memory = memory_after_period_shift_;
    }
  }

 private:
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

  const Byte* needle_;
  std::size_t length_;
  std::size_t split_ = 0;
  std::size_t period_ = 1;
  std::size_t memory_after_period_shift_ = 0;
  bool in_needle_[256] = {};
  std::size_t shift_[256] = {};
};

}  // namespace

char* ToUpper(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p; ++p) *p = AsciiUpper(*p);
  return text;
}

char* ToLower(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p; ++p) *p = AsciiLower(*p);
  return text;
}

std::int32_t Length(const char* text) { return static_cast<std::int32_t>(std::strlen(text)); }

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

std::int32_t FindSubstring(const char* text, const char* pattern) {
  const std::size_t pattern_length = std::strlen(pattern);
  if (pattern_length == 0) return 0;
  const Byte* match = nullptr;
  if (pattern_length == 1) {
    match = FindChar(AsBytes(text), AsBytes(pattern)[0]);
  } else {
    match = TwoWayMatcher(AsBytes(pattern), pattern_length).FindIn(AsBytes(text));
  }
  return match ? PositionIn(text, match) : kNotFound;
}

std::int32_t FindFirstOf(const char* text, const char* set) {
  if (set[0] == '\0') return kNotFound;
  if (set[1] == '\0') return FindSubstring(text, set);
  bool stops[256] = {};
  for (const Byte* s = AsBytes(set); *s; ++s) stops[*s] = true;
  stops[0] = true;
  const Byte* p = AsBytes(text);
  while (!stops[*p]) ++p;
  return *p ? PositionIn(text, p) : kNotFound;
}

std::int32_t FindLast(const char* text, unsigned char character) {
  if (character == 0) return Length(text);
  const Byte* last = nullptr;
  for (const Byte* p = AsBytes(text); *p; ++p) {
    if (*p == character) last = p;
  }
  return last ? PositionIn(text, last) : kNotFound;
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
