/*
 * Allocates and locks a global-memory block for callers that keep only its pointer, and recovers
 * the handle from that pointer to free it.
 */
#include "source_block_win32.h"

#include <windows.h>

namespace tavimgr {

char* NewSourceBlock(std::int32_t size) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
  if (handle == nullptr) return nullptr;
  void* block = GlobalLock(handle);
  if (block == nullptr) GlobalFree(handle);
  return static_cast<char*>(block);
}

void* FreeSourceBlock(void* block) {
  GlobalUnlock(GlobalHandle(block));
  return GlobalFree(GlobalHandle(block));
}

}  // namespace tavimgr
