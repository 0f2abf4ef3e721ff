// Block scans over source text: the first of a few bytes in a stretch, and
// the occurrences of a search text. Every scan stays inside the stretch it
// is given, so they are safe on texts without a terminator.
#pragma once

#include <cstddef>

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
