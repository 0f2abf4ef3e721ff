// Small helpers over the Win32 controls the windows are made of: report-style
// list views, their columns, rows and header arrows, and texts and checks.
#pragma once

// Commctrl.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>
#include <vector>

namespace libseek_gui {

HWND MakeListView(HWND parent, int id, HINSTANCE instance, DWORD extra_style, HFONT font);
void AddColumn(HWND list, int index, const char* title, int width);
void AddRow(HWND list, const std::vector<std::string>& cells);
void SetCell(HWND list, int row, int column, const std::string& text);
int ColumnCount(HWND list);
// The rows selected, top to bottom.
std::vector<int> SelectedRows(HWND list);
// The header's arrow over `column`: up when `ascending`; none on the others.
void SetSortArrow(HWND list, int column, bool ascending);

std::string WindowText(HWND window);
bool Checked(HWND button);
void SetChecked(HWND button, bool checked);

// Puts `text` on the clipboard as the ANSI text it is; false when the
// clipboard is not to be had.
bool CopyToClipboard(HWND owner, const std::string& text);

}  // namespace libseek_gui
