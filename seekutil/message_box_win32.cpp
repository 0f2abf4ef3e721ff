/*
 * Shows a message box through MessageBoxA, whose text precedes its caption.
 */
#include "seekutil/message_box_win32.h"

#include <windows.h>

namespace seekutil {

void ShowMessageBox(const char* caption, const char* text) { MessageBoxA(nullptr, text, caption, MB_OK); }

}  // namespace seekutil
