// Rules for the texts the store keeps and hands out: entry names, comments,
// and texts cut to fit a record or a caller's buffer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "textkit/text.h"

namespace qxtavi {

// 1 to QXTAVI_MAX_ENTRY_NAME_LENGTH bytes, no spaces, no control characters.
bool IsValidEntryName(std::string_view name);

// ASCII letters compare without regard to case; every other byte as itself.

// Comments are kept on one line: each CR LF, CR or LF becomes one space.
std::string FlattenLineBreaks(std::string_view comments);

// Tells whether a byte starts a two-byte character in the code page in use.
using LeadBytePredicate = std::function<bool(unsigned char)>;

// The longest start of `text` of at most `max_bytes` bytes that does not end
// inside a two-byte character.

// Copies as much of `text` as fits into `buffer` of `size` bytes with a NUL;
// nothing when the buffer is null or has no room even for the NUL.
void CopyTerminated(std::string_view text, char* buffer, std::size_t size, const LeadBytePredicate& is_lead_byte);

}  // namespace qxtavi
