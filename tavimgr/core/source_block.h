// The size of the source block into which an entry's source is exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavimgr {

// The comments text, the source and a terminator: the block is zero-filled, so
// the exported text always ends inside it. `comments` is a field of
// `comments_field_size` bytes, read up to its terminator or its end. None when
// the source size is negative or the sum does not fit the 32-bit size that the
// export call takes.
std::optional<std::int32_t> SourceBlockSize(const char* comments, std::size_t comments_field_size,
                                            std::int32_t source_size);

}  // namespace tavimgr
