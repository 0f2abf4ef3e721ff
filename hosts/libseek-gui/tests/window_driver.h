// Drives libseek-gui.exe from another process, as a user would but through
// window messages: its controls by ID, the list views through memory in the
// window's process (their messages carry pointers that are not marshalled).
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace libseek_gui_test {

struct BoxSeen {
  HWND box;
  HWND owner;
  std::string caption, text;
};

class GuiProcess {
 public:
  // Starts the program in `folder` with its settings under `app_data`, and
  // waits for its main window.
  GuiProcess(const std::filesystem::path& folder, const std::filesystem::path& app_data,
             const std::vector<std::string>& arguments);
  ~GuiProcess();  // ends the program when it still runs
  GuiProcess(const GuiProcess&) = delete;
  GuiProcess& operator=(const GuiProcess&) = delete;

  HWND main() const { return main_; }
  HWND Control(int id) const { return GetDlgItem(main_, id); }
  // The preview window, once open.
  HWND Preview() const;

  // WM_COMMAND as a button or accelerator sends it, to the main window or
  // the preview; returns once the window handled it.
  void Command(int id, HWND window = nullptr) const;
  // The same, without waiting: for a command that opens a modal dialog.
  void PostCommand(int id, HWND window = nullptr) const;
  void SetText(int id, const std::string& text) const;
  void SetCheck(int id, bool checked) const;
  std::string Text(HWND control) const;
  std::string Status() const;
  bool Idle() const;  // nothing running: Search enabled, Cancel not
  void WaitUntilIdle() const;

  std::vector<std::vector<std::string>> ListRows(HWND list) const;
  int ListCount(HWND list) const;
  void SelectListRow(HWND list, int row) const;
  void SelectListRows(HWND list, const std::vector<int>& rows) const;
  void SetListCheck(HWND list, int row, bool checked) const;
  // Each header item's sort arrow: 1 up, -1 down, 0 none.
  std::vector<int> SortArrows(HWND list) const;
  std::vector<std::string> ComboItems(HWND combo) const;
  // Files and folders dropped on the main window, as from a file manager.
  void Drop(const std::vector<std::string>& paths) const;

  // The box or dialog with `caption`, once it shows; null after a minute.
  HWND WaitForBox(const std::string& caption) const;
  // Types `path` as the file name of a save or open dialog and takes it.
  void ChooseFile(HWND dialog, const std::string& path) const;

  // The dialog boxes (#32770) the program shows now.
  std::vector<BoxSeen> Boxes() const;

  // WM_CLOSE, then the program's exit.
  void Close();

 private:
  // Memory in the program's process for one message's pointers.
  class Remote;

  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
  HWND main_ = nullptr;
};

// The clipboard's text, or "" when it holds none.
std::string ClipboardText();

// Waits, polling, for `condition`; fails the test with `what` after a
// minute, long enough for any loaded machine.
bool WaitFor(const std::function<bool()>& condition, const std::string& what);

}  // namespace libseek_gui_test
