#include "seekutil/core/comment_stripper.h"

#include <cstring>

#include "seekutil/core/byte_scan.h"
#include "srclang/comment_walk.h"
#include "srclang/identifier.h"

namespace seekutil {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

// The walk looks for its few bytes a block at a time.
struct BlockScan {
  template <typename... Bytes>
  const char* operator()(const char* p, const char* end, Bytes... bytes) const {
    return FindAnyOf(p, end, ByteSet(bytes...));
  }
};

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
    while (p < end && *p != kLineFeed && !srclang::IsIdentifierCharacter(*p) && !srclang::OpensComment(p, end)) ++p;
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

bool IsIdentifierCharacter(char c) { return srclang::IsIdentifierCharacter(c); }

std::size_t StripCommentsInto(const char* input, char* output) {
  return StripCommentsInto(input, std::strlen(input), output);
}

std::size_t StripCommentsInto(const char* input, std::size_t length, char* output) {
  StrippedOutput out(output);
  srclang::WalkComments(input, input + length, out, BlockScan{});
  *out.end() = '\0';
  return static_cast<std::size_t>(out.end() - output);
}

void BlankCommentsInto(const char* input, std::size_t length, char* output) {
  BlankedOutput out(input, output);
  srclang::WalkComments(input, input + length, out, BlockScan{});
  output[length] = '\0';
}

}  // namespace seekutil
