// Removal of comments from script source, leaving string literals intact.
#pragma once

#include <cstddef>

namespace seekutil {

// Digits, ASCII letters and - _ $ # %: the characters at which the drop after
// a block comment stops, and that whole-word matches may not touch.
bool IsIdentifierCharacter(char c);

// Writes `input` without its comments into `output`, terminated, and returns
// the length written. The output is never longer than the input, so `output`
// needs the input's length plus one byte.
std::size_t StripCommentsInto(const char* input, char* output);
// The same for the `length` bytes of a text that has no NUL among them.
std::size_t StripCommentsInto(const char* input, std::size_t length, char* output);

// Writes the `length` bytes of `input` (NUL bytes are ordinary) into `output`,
// terminated, with every byte of every comment made a space except carriage
// returns and line feeds, so that positions and lines stay where they were.
// Comments and literals are those that StripCommentsInto recognises.
void BlankCommentsInto(const char* input, std::size_t length, char* output);

}  // namespace seekutil
