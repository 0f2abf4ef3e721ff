// The errors list: what a search or a replacement could not do, entry by
// entry, in a window of its own beside the main one, so that no message is
// cut at the status bar's edge.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace libseek_gui {

struct ShownError {
  std::string where;  // "orders.qxl:w_orders", "orders.qxl", or empty
  std::string message;
};

class ErrorsWindow {
 public:
  static bool RegisterClass(HINSTANCE instance);

  // Opens the window, or brings it back, listing `errors` under `title`.
  void Show(HWND owner, HINSTANCE instance, HFONT font, int dpi, const std::string& title,
            const std::vector<ShownError>& errors);
  void Close();
  bool open() const { return window_ != nullptr; }
  HWND hwnd() const { return window_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void Layout();

  HWND window_ = nullptr;
  HWND list_ = nullptr;
  HWND close_ = nullptr;
  int dpi_ = 96;
};

}  // namespace libseek_gui
