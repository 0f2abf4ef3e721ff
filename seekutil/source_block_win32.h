// Source blocks: zero-initialised global-memory blocks, addressed by the
// pointer that locking them gave.
#pragma once

#include <cstdint>

namespace seekutil {

enum class BlockKind { kMoveable, kFixed };

// A locked block of `size` bytes, or null when it cannot be had (then
// nothing stays allocated).
char* AllocateSourceBlock(BlockKind kind, std::uint32_t size);

// Frees a block of either kind by the handle looked up from its pointer.
void FreeSourceBlock(char* text);

}  // namespace seekutil
