// Comments and string literals: "//" to the end of the line, "/*" to the
// next "*/" (they do not nest), and literals in double or single quotes in
// which a tilde carries the next character along. Inside a literal nothing
// opens a comment; inside a comment nothing opens a literal.
#pragma once

#include <cstddef>

#include "srclang/byte_search.h"

namespace srclang {

constexpr char kLiteralEscape = '~';
constexpr std::size_t kCommentMarkerLength = 2;  // of "//", "/*" and "*/"

constexpr bool IsQuote(char c) { return c == '"' || c == '\''; }

// True when a comment opens at p.
constexpr bool OpensComment(const char* p, const char* end) {
  return end - p >= 2 && p[0] == '/' && (p[1] == '/' || p[1] == '*');
}

// Where a literal that opens at `quote` ends: just after its closing quote,
// or at the end of the text. An escaped quote does not close it.
template <typename Scan>
const char* EndOfLiteral(const char* quote, const char* end, const Scan& scan) {
  for (const char* p = quote + 1;;) {
    p = scan(p, end, *quote, kLiteralEscape);
    if (p == end) return end;
    if (*p == *quote) return p + 1;
    if (end - p <= 1) return end;
    p += 2;
  }
}

// Just after the "*/" that closes the block comment opened at `opening`, or
// null. The search starts after the opening, whose asterisk never closes it.
template <typename Scan>
const char* EndOfBlockComment(const char* opening, const char* end, const Scan& scan) {
  for (const char* p = opening + kCommentMarkerLength;; ++p) {
    p = scan(p, end, '*');
    if (end - p < static_cast<std::ptrdiff_t>(kCommentMarkerLength)) return nullptr;
    if (p[1] == '/') return p + kCommentMarkerLength;
  }
}

// One walk over [p, end) that hands every stretch to `out`, in order:
// out.Code(from, to) for code and literals, out.Comment(from, to) for a
// comment (a line comment without its line feed, so the lines after it keep
// their numbers), and after each closed block comment
// out.AfterBlockComment(after, end), which says where the walk goes on.
template <typename Output, typename Scan = PlainScan>
void WalkComments(const char* p, const char* end, Output& out, const Scan& scan = Scan{}) {
  while (p < end) {
    const char* special = scan(p, end, '"', '\'', '/');
    out.Code(p, special);
    p = special;
    if (p == end) return;
    if (IsQuote(*p)) {
      const char* after = EndOfLiteral(p, end, scan);
      out.Code(p, after);
      p = after;
    } else if (end - p >= 2 && p[1] == '/') {
      const char* line_end = scan(p, end, '\n');
      out.Comment(p, line_end);
      p = line_end;
    } else if (end - p >= 2 && p[1] == '*') {
      const char* after = EndOfBlockComment(p, end, scan);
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

}  // namespace srclang
