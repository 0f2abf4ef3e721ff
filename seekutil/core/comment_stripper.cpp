#include "core/comment_stripper.h"

#include <array>
#include <cstring>

namespace seekutil {
namespace {

constexpr char kEscape = '~';
constexpr char kLineFeed = '\n';
constexpr const char* kBlockCommentEnd = "*/";
constexpr std::size_t kBlockCommentMarkerLength = 2;

using IdentifierTable = std::array<bool, 256>;

IdentifierTable BuildIdentifierTable() {
  IdentifierTable table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (unsigned char c : {'-', '_', '$', '#', '%'}) table[c] = true;
  return table;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }
bool OpensComment(const char* p) { return p[0] == '/' && (p[1] == '/' || p[1] == '*'); }

}  // namespace

bool IsIdentifierCharacter(char c) {
  static const IdentifierTable table = BuildIdentifierTable();
  return table[static_cast<unsigned char>(c)];
}

std::size_t StripCommentsInto(const char* input, char* output) {
  const char* in = input;
  char* out = output;
  while (*in != '\0') {
    if (IsQuote(*in)) {
      // The literal is copied whole; a tilde carries the next character along,
      // so an escaped quote does not close it.
      const char quote = *in;
      *out++ = *in++;
      while (*in != '\0') {
        const char c = *in;
        *out++ = *in++;
        if (c == quote) break;
        if (c == kEscape && *in != '\0') *out++ = *in++;
      }
    } else if (in[0] == '/' && in[1] == '/') {
      // The line feed stays, so the lines after the comment keep their numbers.
      while (*in != '\0' && *in != kLineFeed) ++in;
    } else if (in[0] == '/' && in[1] == '*') {
      const char* end = std::strstr(in + kBlockCommentMarkerLength, kBlockCommentEnd);
      if (end == nullptr) break;
      in = end + kBlockCommentMarkerLength;
      // The drop stops at another comment too, which would otherwise lose its
      // opening and be left in the output.
      while (*in != '\0' && *in != kLineFeed && !IsIdentifierCharacter(*in) && !OpensComment(in)) ++in;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return static_cast<std::size_t>(out - output);
}

}  // namespace seekutil
