/* A host of the packaged DLLs, built against the package's headers and
   import libraries only: it calls one export of each DLL and prints what
   they gave. Built with mingw-w64 (libNAME.dll.a) and run beside the DLLs. */
#include <stdio.h>
#include <string.h>

#include "hugestr.h"
#include "qxtavi.h"
#include "seekutil.h"
#include "tavimgr.h"

int main(void) {
  char text[] = "global type w_orders from w_base\r\nend type\r\n";
  char upper[16];
  Hstrcpy(upper, "orders");
  Hstrupr(upper);
  char ancestor[256] = "";
  const int32_t end = QXGetClassName(text, "w_orders", ancestor, 0);
  const QXTAVI_SESSION session = QXTAVI_OpenSession();
  printf("Hstrlen=%d Hstrupr=%s ancestor=%s end=%s session=%s LoadTAVIMGR=%d\n", (int)Hstrlen(text), upper, ancestor,
         end > 0 ? "found" : "none", session != 0 ? "open" : "none", (int)LoadTAVIMGR(0));
  if (session != 0) QXTAVI_CloseSession(session);
  return 0;
}
