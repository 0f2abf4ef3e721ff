// Small text rules that the cores, the Win32 layers and the hosts share: ASCII
// case, texts cut on character boundaries, line breaks, 16-bit values. No
// windows.h, so it is built and tested natively too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace textkit {

// Only A to Z and a to z change; every other byte, 128 and above included,
// stays as it is whatever the locale.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string LowerAscii(std::string_view text);

// ASCII letters compare without regard to case; every other byte as itself,
// as an unsigned value.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);
int CompareIgnoringAsciiCase(std::string_view a, std::string_view b);

// True for the first byte of a two-byte character in the code page in force.
using LeadByteTest = bool (*)(unsigned char byte);

// The length of the longest start of `text` that fits in `room` bytes and
// does not end inside a two-byte character, as `is_lead_byte` (a function,
// or anything callable) tells them; with no test (or a null one), every byte
// is a character.
template <typename LeadTest>
std::size_t FittingLength(std::string_view text, std::size_t room, const LeadTest& is_lead_byte) {
  if (text.size() <= room) return text.size();
  if constexpr (std::is_pointer_v<LeadTest>) {
    if (is_lead_byte == nullptr) return room;
  }
  std::size_t kept = 0;
  while (kept < room) {
    const std::size_t width = is_lead_byte(static_cast<unsigned char>(text[kept])) ? 2 : 1;
    if (kept + width > room) break;
    kept += width;
  }
  return kept;
}
inline std::size_t FittingLength(std::string_view text, std::size_t room) {
  return text.size() < room ? text.size() : room;
}

// `text` on one line: each CR LF, CR or LF becomes `separator`.
std::string OnOneLine(std::string_view text, std::string_view separator);

// A 16-bit argument that travels in 32 bits: only its low 16 bits count,
// taken as signed.
constexpr std::int16_t Low16(std::int32_t value) { return static_cast<std::int16_t>(value); }

}  // namespace textkit
