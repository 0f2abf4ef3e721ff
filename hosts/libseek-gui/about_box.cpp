/*
 * Puts an About command into a window's system menu and, when that command comes back, shows the
 * program's version and licence in a modal box.
 */
#include "hosts/libseek-gui/about_box.h"

namespace libseek_gui {

std::string AboutText() {
  return "libseek-gui " LIBSEEK_VERSION "\n\nSearches and edits object libraries in a window.\n\n" LIBSEEK_COPYRIGHT
         "\nUnder the MIT licence (LICENSE); the software of others that it holds, with their terms, is listed in "
         "THIRD-PARTY-NOTICES.txt.";
}

void AddAboutToSystemMenu(HWND window) {
  HMENU menu = GetSystemMenu(window, FALSE);
  if (menu == nullptr) return;
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, kAboutCommand, "&About libseek-gui");
}

// The mask makes 0x0113 count as 0x0110. True is returned only after the user has closed the box.
bool ShowAboutOnCommand(HWND window, WPARAM command) {
  // The low four bits of a system command are the system's own.
  if ((command & 0xFFF0) != kAboutCommand) return false;
  MessageBoxA(window, AboutText().c_str(), "About libseek-gui", MB_OK | MB_ICONINFORMATION);
  return true;
}

}  // namespace libseek_gui
