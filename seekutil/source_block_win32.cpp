/*
 * Allocates and frees locked global-memory blocks, which callers know only by pointer.
 */
#include "source_block_win32.h"

#include <windows.h>

namespace seekutil {

char* AllocateSourceBlock(BlockKind kind, std::uint32_t size) {
  const UINT flags = (kind == BlockKind::kMoveable ? GMEM_MOVEABLE : GMEM_FIXED) | GMEM_ZEROINIT;
  HGLOBAL block = GlobalAlloc(flags, size);
  if (block == nullptr) return nullptr;
  auto* text = static_cast<char*>(GlobalLock(block));
  if (text == nullptr) GlobalFree(block);
  return text;
}

void FreeSourceBlock(char* text) {
  // GlobalHandle needs the pointer still valid, so the lookup comes before unlocking and freeing.
  HGLOBAL block = GlobalHandle(text);
  GlobalUnlock(block);
  GlobalFree(block);
}

}  // namespace seekutil
