// Removal of comments from script source, leaving string literals intact.
#pragma once

#include <cstddef>

namespace seekutil {

// Digits, ASCII letters and - _ $ # %: the characters at which the drop after
// a block comment stops.
bool IsIdentifierCharacter(char c);

// Writes `input` without its comments into `output`, terminated, and returns
// the length written. The output is never longer than the input, so `output`
// needs the input's length plus one byte.
std::size_t StripCommentsInto(const char* input, char* output);

}  // namespace seekutil
