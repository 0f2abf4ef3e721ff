// What libseek-gui remembers between runs, and its file: a small text file
// of [sections] and key=value lines, libraries one per line, the texts of a
// history each on a line of its own after "text=", kept byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libseek_gui {

struct WindowPlacement {
  int left = 0, top = 0, width = 0, height = 0;
  bool maximized = false;
};

struct Settings {
  std::vector<std::string> libraries;
  std::optional<WindowPlacement> window;  // none until the window was closed once
  std::vector<int> column_widths;         // the results list's, in column order
  // The texts searched for and replaced with, the latest first.
  std::vector<std::string> find_history, replace_history;
  bool with_subfolders = false;  // a folder added stands for the libraries under it too
};

// How many texts each history keeps.
constexpr std::size_t kHistoryLength = 20;

// `text` at the front of `history`, once, and the oldest beyond
// kHistoryLength dropped. An empty text is not kept.
void Remember(std::vector<std::string>* history, const std::string& text);

// Lines it does not understand (an older or newer program's, a hand edit) are
// skipped, and a value that does not read leaves its setting at the default:
// a broken file costs the user a setting, never the program's start.
Settings ParseSettings(std::string_view text);
std::string FormatSettings(const Settings& settings);

}  // namespace libseek_gui
