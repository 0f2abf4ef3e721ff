// Block scans over source text: the first of a few bytes in a stretch, and
// the occurrences of a search text. Every scan stays inside the stretch it
// is given, so they are safe on texts without a terminator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace seekutil {

// One to four byte values looked for together.
class ByteSet {
 public:
  constexpr ByteSet(char a) : bytes_{a, a, a, a} {}
  constexpr ByteSet(char a, char b) : bytes_{a, b, b, b} {}
  constexpr ByteSet(char a, char b, char c) : bytes_{a, b, c, c} {}
  constexpr ByteSet(char a, char b, char c, char d) : bytes_{a, b, c, d} {}
  bool Holds(char c) const { return c == bytes_[0] || c == bytes_[1] || c == bytes_[2] || c == bytes_[3]; }
  char operator[](std::size_t i) const { return bytes_[i]; }

 private:
  char bytes_[4];
};

// The first byte of [p, end) that is in `set`, or end.
const char* FindAnyOf(const char* p, const char* end, const ByteSet& set);

// Bit i set for each byte p[i] of p[0, length) that is in `set`; length is
// at most 64.
std::uint64_t BytesInSet(const char* p, std::size_t length, const ByteSet& set);

// The bytes of a set in a stretch, in order. Lines are short, so the bytes
// are classified 64 at a time and handed out from the bits, rather than
// looked for afresh from each line's start.
class ByteSetCursor {
 public:
  ByteSetCursor(const char* end, const ByteSet& set) : end_(end), set_(set) {}

  // The first byte of the set at or after p, or the end. Successive calls
  // never go back.
  const char* NextFrom(const char* p) {
    for (;;) {
      const auto offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(chunk_);
      if (offset < chunk_length_) {
        if (const std::uint64_t waiting = hits_ >> offset) return p + LowestBit(waiting);
        p = chunk_ + chunk_length_;
      }
      if (p >= end_) return end_;
      chunk_ = p;
      chunk_length_ = end_ - p < kChunk ? static_cast<std::size_t>(end_ - p) : kChunk;
      hits_ = BytesInSet(p, chunk_length_, set_);
    }
  }

 private:
  static constexpr std::ptrdiff_t kChunk = 64;

  static unsigned LowestBit(std::uint64_t bits) {
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctzll(bits));
#else
    unsigned bit = 0;
    for (; (bits & 1) == 0; bits >>= 1) ++bit;
    return bit;
#endif
  }

  const char* end_;
  ByteSet set_;
  const char* chunk_ = nullptr;
  std::size_t chunk_length_ = 0;  // no chunk yet
  std::uint64_t hits_ = 0;
};

// Finds a search text in stretches of text, exactly or with the 26 ASCII
// letters matching in either case.
class TextFinder {
 public:
  TextFinder(const char* needle, std::size_t length, bool ignore_case);

  std::size_t length() const { return length_; }

  // The first occurrence that lies wholly in [from, end), or null. An empty
  // search text occurs at `from`.
  const char* FindIn(const char* from, const char* end) const;

 private:
  bool MatchesAt(const char* at) const;

  const char* needle_;
  std::size_t length_;
  bool ignore_case_;
  // The first and last bytes are compared a block at a time; with
  // ignore_case_ a letter is compared with its 0x20 bit set in the text.
  unsigned char first_ = 0;
  unsigned char last_ = 0;
  unsigned char first_fold_ = 0;  // 0x20 for a letter, when ignoring case
  unsigned char last_fold_ = 0;
};

}  // namespace seekutil
