#include "tavimgr/name_rules_win32.h"

#include <mbctype.h>
#include <mbstring.h>

#include <algorithm>
#include <clocale>
#include <numeric>

namespace tavimgr {

// Maps every character code (a byte, or lead byte * 256 + trail byte) to the
// representative of the characters that _mbsicmp takes as equal to it. The
// classes are found from the run-time itself: single bytes by comparing them
// with each other, two-byte characters by joining each with its upper and
// lower case, which is how _mbsicmp folds them (whichever of the two it
// uses), so equal names always fold to equal keys.
struct MultibyteNameRules::FoldTable {
  std::uint32_t generation = 0;
  bool lead[256] = {};
  std::vector<std::uint16_t> representative = std::vector<std::uint16_t>(0x10000);

  std::uint16_t Find(std::uint16_t code) {
    while (representative[code] != code) {
      representative[code] = representative[representative[code]];
      code = representative[code];
    }
    return code;
  }
  void Join(std::uint16_t a, std::uint16_t b) {
    a = Find(a);
    b = Find(b);
    if (a != b) representative[std::max(a, b)] = std::min(a, b);
  }

  void Build() {
    std::iota(representative.begin(), representative.end(), std::uint16_t{0});
    for (unsigned byte = 1; byte < 256; ++byte) lead[byte] = _ismbblead(byte) != 0;
    for (unsigned byte = 1; byte < 256; ++byte) {
      if (lead[byte]) continue;
      const unsigned char text[2] = {static_cast<unsigned char>(byte), 0};
      for (unsigned other = 1; other < byte; ++other) {
        if (lead[other] || Find(static_cast<std::uint16_t>(other)) != other) continue;
        const unsigned char other_text[2] = {static_cast<unsigned char>(other), 0};
        if (_mbsicmp(text, other_text) == 0) {
          Join(static_cast<std::uint16_t>(byte), static_cast<std::uint16_t>(other));
          break;
        }
      }
    }
    for (unsigned first = 1; first < 256; ++first) {
      if (!lead[first]) continue;
      for (unsigned second = 1; second < 256; ++second) {
        const unsigned code = first << 8 | second;
        for (const unsigned folded : {_mbctoupper(code), _mbctolower(code)}) {
          if (folded != code && folded != 0 && folded <= 0xFFFF) {
            Join(static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(folded));
          }
        }
      }
    }
    for (unsigned code = 0; code < 0x10000; ++code) Find(static_cast<std::uint16_t>(code));
  }
};

MultibyteNameRules::MultibyteNameRules() = default;
MultibyteNameRules::~MultibyteNameRules() = default;

const MultibyteNameRules::FoldTable& MultibyteNameRules::CurrentTable() const {
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  std::pair<int, std::string> in_force(_getmbcp(), locale ? locale : "");
  if (current_ != nullptr && in_force == current_rules_) return *current_;
  auto& table = tables_[in_force];
  if (!table) {
    table = std::make_unique<FoldTable>();
    table->generation = static_cast<std::uint32_t>(tables_.size());
    table->Build();
  }
  current_ = table.get();
  current_rules_ = std::move(in_force);
  return *current_;
}

std::uint32_t MultibyteNameRules::Generation() const { return CurrentTable().generation; }

bool MultibyteNameRules::Equal(const char* a, const char* b) const {
  return _mbsicmp(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b)) == 0;
}

void MultibyteNameRules::Key(const char* name, std::string& key) const {
  // The table of the rules that Generation found in force for this lookup.
  const FoldTable& table = current_ != nullptr ? *current_ : CurrentTable();
  key.clear();
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(name); *at != 0; ++at) {
    unsigned code = *at;
    if (table.lead[code]) {
      // A lead byte with nothing after it ends the name, as it does for _mbsicmp.
      if (at[1] == 0) break;
      code = code << 8 | *++at;
    }
    const std::uint16_t folded = table.representative[code];
    key.push_back(static_cast<char>(folded >> 8));
    key.push_back(static_cast<char>(folded & 0xFF));
  }
}

}  // namespace tavimgr
