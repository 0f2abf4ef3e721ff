/*
 * Allocates and frees locked global-memory blocks while callers hold only the pointer: the handle
 * is not stored anywhere, so freeing looks it up again from that pointer.
 */
#include "hostkit/source_block_win32.h"

#include <windows.h>

namespace hostkit {

char* NewSourceBlock(BlockKind kind, std::size_t size) {
  const UINT flags = (kind == BlockKind::kMoveable ? GMEM_MOVEABLE : GMEM_FIXED) | GMEM_ZEROINIT;
  HGLOBAL handle = GlobalAlloc(flags, size);
  if (handle == nullptr) return nullptr;
  void* block = GlobalLock(handle);
  if (block == nullptr) GlobalFree(handle);
  return static_cast<char*>(block);
}

void* FreeSourceBlock(void* block) {
  HGLOBAL handle = GlobalHandle(block);
  GlobalUnlock(handle);
  return GlobalFree(handle);
}

}  // namespace hostkit
