#include "core/comment_stripper.h"

#include <array>
#include <cstring>

#include "core/byte_scan.h"

namespace seekutil {
namespace {

constexpr char kEscape = '~';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr std::size_t kMarkerLength = 2;  // of "//", "/*" and "*/"

using IdentifierTable = std::array<bool, 256>;

constexpr IdentifierTable BuildIdentifierTable() {
  IdentifierTable table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (unsigned char c : {'-', '_', '$', '#', '%'}) table[c] = true;
  return table;
}

constexpr IdentifierTable kIdentifierTable = BuildIdentifierTable();

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Where a literal that opens at `quote` ends: just after its closing quote,
// or at the end of the text. A tilde carries the next character along, so an
// escaped quote does not close it.
const char* EndOfLiteral(const char* quote, const char* end) {
  const ByteSet stops(*quote, kEscape);
  for (const char* p = quote + 1;;) {
    p = FindAnyOf(p, end, stops);
    if (p == end) return end;
    if (*p == *quote) return p + 1;
    if (end - p <= 1) return end;
    p += 2;
  }
}

// Just after the "*/" that closes the block comment opened at `opening`, or
// null. The search starts after the opening, whose asterisk never closes it.
const char* EndOfBlockComment(const char* opening, const char* end) {
  for (const char* p = opening + kMarkerLength;; ++p) {
    p = FindAnyOf(p, end, ByteSet('*'));
    if (end - p < static_cast<std::ptrdiff_t>(kMarkerLength)) return nullptr;
    if (p[1] == '/') return p + kMarkerLength;
  }
}

// One walk over the text for both forms of output: it hands every stretch
// to `out` as code, literal or comment, in order.
template <typename Output>
void WalkComments(const char* p, const char* end, Output& out) {
  const ByteSet may_open('"', '\'', '/');
  while (p < end) {
    const char* special = FindAnyOf(p, end, may_open);
    out.Code(p, special);
    p = special;
    if (p == end) return;
    if (IsQuote(*p)) {
      const char* after = EndOfLiteral(p, end);
      out.Code(p, after);
      p = after;
    } else if (end - p >= 2 && p[1] == '/') {
      // The line feed stays, so the lines after the comment keep their numbers.
      const char* line_end = FindAnyOf(p, end, ByteSet(kLineFeed));
      out.Comment(p, line_end);
      p = line_end;
    } else if (end - p >= 2 && p[1] == '*') {
      const char* after = EndOfBlockComment(p, end);
      if (after == nullptr) {
        out.Comment(p, end);
        return;
      }
      out.Comment(p, after);
      p = out.AfterBlockComment(after, end);
    } else {
      out.Code(p, p + 1);
      ++p;
    }
  }
}

bool OpensComment(const char* p, const char* end) {
  return end - p >= 2 && p[0] == '/' && (p[1] == '/' || p[1] == '*');
}

class StrippedOutput {
 public:
  explicit StrippedOutput(char* out) : out_(out) {}
  void Code(const char* from, const char* to) {
    std::memcpy(out_, from, static_cast<std::size_t>(to - from));
    out_ += to - from;
  }
  void Comment(const char*, const char*) {}
  // What follows a block comment is dropped up to a name or a line feed. The
  // drop stops at another comment too, which would otherwise lose its
  // opening and be left in the output.
  const char* AfterBlockComment(const char* p, const char* end) {
    while (p < end && *p != kLineFeed && !IsIdentifierCharacter(*p) && !OpensComment(p, end)) ++p;
    return p;
  }
  char* end() const { return out_; }

 private:
  char* out_;
};

class BlankedOutput {
 public:
  BlankedOutput(const char* input, char* output) : input_(input), output_(output) {}
  void Code(const char* from, const char* to) { std::memcpy(At(from), from, static_cast<std::size_t>(to - from)); }
  void Comment(const char* from, const char* to) {
    std::memset(At(from), ' ', static_cast<std::size_t>(to - from));
    const ByteSet line_ends(kCarriageReturn, kLineFeed);
    for (const char* p = FindAnyOf(from, to, line_ends); p != to; p = FindAnyOf(p + 1, to, line_ends)) *At(p) = *p;
  }
  const char* AfterBlockComment(const char* p, const char*) { return p; }

 private:
  char* At(const char* in) { return output_ + (in - input_); }
  const char* input_;
  char* output_;
};

}  // namespace

bool IsIdentifierCharacter(char c) { return kIdentifierTable[static_cast<unsigned char>(c)]; }

std::size_t StripCommentsInto(const char* input, char* output) {
  return StripCommentsInto(input, std::strlen(input), output);
}

std::size_t StripCommentsInto(const char* input, std::size_t length, char* output) {
  StrippedOutput out(output);
  WalkComments(input, input + length, out);
  *out.end() = '\0';
  return static_cast<std::size_t>(out.end() - output);
}

void BlankCommentsInto(const char* input, std::size_t length, char* output) {
  BlankedOutput out(input, output);
  WalkComments(input, input + length, out);
  output[length] = '\0';
}

}  // namespace seekutil
