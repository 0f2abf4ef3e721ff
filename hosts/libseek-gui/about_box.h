// The window's About box, from its system menu: the program's name and
// version, the project's, and its copyright.
#pragma once

#include <windows.h>

#include <string>

namespace libseek_gui {

// The system menu command of the About box (below 0xF000, low four bits clear).
constexpr UINT kAboutCommand = 0x0110;

// Adds "About libseek-gui" to WINDOW's system menu.
void AddAboutToSystemMenu(HWND window);

// Shows the About box over WINDOW when COMMAND (a WM_SYSCOMMAND's wparam) is
// kAboutCommand; false for every other command.
bool ShowAboutOnCommand(HWND window, WPARAM command);

// "libseek-gui 1.0.0", the copyright and the licence, as the box shows them.
std::string AboutText();

}  // namespace libseek_gui
