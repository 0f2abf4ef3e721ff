// Composing the texts of the user's message boxes into a fixed buffer.
#pragma once

#include <cstddef>
#include <string_view>

#include "textkit/text.h"

namespace tavimgr {

// Writes `before`, `text` and `after` into `buffer` of `size` bytes with a
// terminator. When the whole does not fit, `text` (a name or the API's error
// text, the part of unbounded length) is shortened, never split inside a
// two-byte character. `text` may lie inside `buffer`.
void ComposeMessage(char* buffer, std::size_t size, std::string_view before, std::string_view text,
                    std::string_view after, textkit::LeadByteTest is_lead_byte = nullptr);

// Writes `first`, a terminator, `second` and a terminator at the start of
// `buffer` of `size` bytes. When the two do not both fit, both are shortened
// (as FittingLength says) so that they do: a text that fits in half of the
// room stays whole and the other takes the rest; otherwise each gets half.
void PlaceTextPair(char* buffer, std::size_t size, std::string_view first, std::string_view second,
                   textkit::LeadByteTest is_lead_byte = nullptr);

}  // namespace tavimgr
