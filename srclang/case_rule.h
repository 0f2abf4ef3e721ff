// How the rules compare the words of a source: as they are, or with the 26
// ASCII letters matching in either case. Exported sources are compared
// exactly by the scanner (which lower-cases the text first when asked) and
// without regard to case by the store.
#pragma once

#include <string_view>

#include "textkit/text.h"

namespace srclang {

enum class CaseRule { kExact, kIgnoreAsciiCase };

inline bool SameWord(std::string_view a, std::string_view b, CaseRule rule) {
  return rule == CaseRule::kExact ? a == b : textkit::EqualIgnoringAsciiCase(a, b);
}

}  // namespace srclang
