// Source blocks: zero-initialised Windows global-memory blocks holding one
// text, addressed by the pointer that locking them gave. Every block, of
// either kind, is freed the same way, by the handle found from its pointer.
#pragma once

#include <cstddef>

namespace hostkit {

enum class BlockKind { kMoveable, kFixed };

// A locked block of `size` bytes; null when it cannot be allocated or locked,
// in which case nothing is left allocated.
char* NewSourceBlock(BlockKind kind, std::size_t size);

// Unlocks and frees the block of `block`: null on success, its handle when
// the free fails.
void* FreeSourceBlock(void* block);

}  // namespace hostkit
