#include "hugestr/scratch_buffer_win32.h"

#include <windows.h>

namespace hugestr {
namespace {
// Held until the process ends. Nothing reads it: it is allocated at attach so
// that the library fails to load where it cannot be had, as its hosts expect.
// Searches work on the caller's text directly, which gives the same results
// as on a copy without the cost of one.
void* g_scratch = nullptr;
}  // namespace

bool AcquireScratchBuffer() {
  if (g_scratch != nullptr) return true;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kScratchSize);
  g_scratch = block ? GlobalLock(block) : nullptr;
  return g_scratch != nullptr;
}

}  // namespace hugestr
