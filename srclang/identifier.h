// The characters that names are made of.
#pragma once

#include <array>

namespace srclang {
namespace detail {

constexpr std::array<bool, 256> IdentifierCharacters() {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (unsigned char c : {'-', '_', '$', '#', '%'}) table[c] = true;
  return table;
}

inline constexpr std::array<bool, 256> kIdentifierCharacters = IdentifierCharacters();

}  // namespace detail

// Digits, ASCII letters and - _ $ # %. Whole-word matches may not touch one,
// and the drop after a block comment stops at one. In the header, so that the
// scanner's inner loops look it up in place.
constexpr bool IsIdentifierCharacter(char c) { return detail::kIdentifierCharacters[static_cast<unsigned char>(c)]; }

}  // namespace srclang
