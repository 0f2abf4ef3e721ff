// Searching a text from a position, and splicing a replacement into a text.
#pragma once

#include <cstdint>
#include <optional>

#include "seekutil/core/string_primitives.h"

namespace seekutil {

// Searches `text` from `start` for `pattern`. A case flag of 0 first
// lower-cases the whole text in place (the pattern is taken as it is). Returns
// the match's position in the whole text, `start` itself for a match right
// there, and kNotFound for no match or a start outside the text.
std::int32_t FindFrom(const StringPrimitives& str, char* text, std::int32_t start, const char* pattern,
                      std::int16_t case_flag);

// The stretch of `source` that a replacement takes the place of.
struct Stretch {
  std::int32_t position;
  std::int16_t length;
};

// Bytes needed for `source` with `stretch` replaced by `replacement`,
// terminator included; nothing when the stretch does not lie within the source.
std::optional<std::uint32_t> SplicedSize(const StringPrimitives& str, const char* source, Stretch stretch,
                                         const char* replacement);

// Writes the spliced text into `destination`, which holds SplicedSize bytes.
void SpliceInto(const StringPrimitives& str, char* destination, const char* source, Stretch stretch,
                const char* replacement);

}  // namespace seekutil
