// The controls of the main window and its replace preview, shared by the
// files that make up MainWindow.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "hosts/libseek-gui/main_window.h"

namespace libseek_gui {

struct MainWindow::Controls {
  HWND libraries = nullptr, add_files = nullptr, add_folder = nullptr, remove = nullptr, subfolders = nullptr;
  HWND find = nullptr, match_case = nullptr, whole_word = nullptr, ignore_comments = nullptr, regex = nullptr;
  HWND entry_glob = nullptr, entry_type = nullptr, search = nullptr, cancel = nullptr;
  HWND label_glob = nullptr, family_scope = nullptr, family_class = nullptr;
  HWND replace_text = nullptr, preview = nullptr;
  HWND edit_source = nullptr, save_source = nullptr;
  HWND progress = nullptr, show_errors = nullptr, save_results = nullptr, source = nullptr, hierarchy = nullptr,
       status = nullptr;
  std::vector<std::pair<HWND, int>> labels;  // a search field's label and its row
  HWND results_label = nullptr, source_label = nullptr, hierarchy_label = nullptr, libraries_label = nullptr,
       type_label = nullptr;
  // The preview's
  HWND changes_label = nullptr, diff_label = nullptr, messages_label = nullptr;
  HWND changes = nullptr, diff = nullptr, messages = nullptr, apply = nullptr, undo = nullptr, close = nullptr;
};

}  // namespace libseek_gui
