/*
 * Works byte by byte without locale or code page; equality goes through the comparison, so the two
 * cannot disagree.
 */
#include "textkit/text.h"

namespace textkit {

std::string LowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) { return CompareIgnoringAsciiCase(a, b) == 0; }

int CompareIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    // Where char is signed, byte 0x80 would be -128 and sort before 'z'; as unsigned it is 128 and
    // sorts after.
    const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string OnOneLine(std::string_view text, std::string_view separator) {
  std::string joined;
  joined.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Skips the LF of a CR LF pair, so "\r\r\n" gives two separators, not three.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      joined += separator;
    } else {
      joined += text[i];
    }
  }
  return joined;
}

}  // namespace textkit
