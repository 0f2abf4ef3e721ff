// The window's sizes at the monitor's DPI: every length of the layout is
// written for 96 DPI and scaled, and the fonts are made for the DPI the
// window is on.
#pragma once

#include <windows.h>

namespace libseek_gui {

constexpr int kDefaultDpi = 96;

// The window's DPI where the system says it per window (per-monitor
// awareness), else the screen's.
int DpiOf(HWND window);

inline int Scaled(int length, int dpi) { return MulDiv(length, dpi, kDefaultDpi); }

struct Fonts {
  HFONT message = nullptr;  // the system's message font at the DPI
  HFONT fixed = nullptr;    // the source and diff panes'
};
Fonts MakeFonts(int dpi);
void DeleteFonts(Fonts* fonts);

}  // namespace libseek_gui
