/* The import libraries for Visual C++, linked the way its linker links: an
   object compiled for the MSVC target, linked with /SAFESEH and no C
   run-time. The exit status is what the DLLs gave: Hstrlen of "seektools"
   (9) times 16 plus 1 when seekutil found the class's ancestor. */
#include "hugestr.h"
#include "seekutil.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* Outside the function, so that no copy of them needs the run-time's memcpy. */
static const char text[] = "global type w_orders from w_base\r\nend type\r\n";
static char ancestor[256];

void __stdcall HostEntry(void) {
  const int found = QXGetClassName(text, "w_orders", ancestor, 0) > 0 && Hstrstrn(ancestor, "w_base") == 0;
  ExitProcess((unsigned int)(Hstrlen("seektools") * 16 + found));
}
