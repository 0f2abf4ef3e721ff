// Source blocks: zero-initialised Windows global-memory blocks holding one
// text, addressed by the pointer that locking them gave.
#pragma once

#include <cstdint>

namespace tavimgr {

// A moveable block of `size` bytes, locked; null when it cannot be allocated
// or locked, in which case nothing is left allocated.
char* NewSourceBlock(std::int32_t size);

// Unlocks and frees the block of `block`, whatever its kind: null on success,
// its handle when the free fails.
void* FreeSourceBlock(void* block);

}  // namespace tavimgr
