// What libseek-gui remembers between runs, and its file: a small text file
// of [sections] and key=value lines, libraries one per line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seekgui {

struct WindowPlacement {
  int left = 0, top = 0, width = 0, height = 0;
  bool maximized = false;
};

struct Settings {
  std::vector<std::string> libraries;
  std::optional<WindowPlacement> window;  // none until the window was closed once
  std::vector<int> column_widths;         // the results list's, in column order
};

// Lines it does not understand (an older or newer program's, a hand edit) are
// skipped, and a value that does not read leaves its setting at the default:
// a broken file costs the user a setting, never the program's start.
Settings ParseSettings(std::string_view text);
std::string FormatSettings(const Settings& settings);

}  // namespace seekgui
