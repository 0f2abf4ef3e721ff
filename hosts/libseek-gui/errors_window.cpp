/*
 * Shows a titled list of errors in a tool window owned by the main one. Show creates the window
 * and its controls when there are none, and otherwise refills the list it has; Close destroys them
 * and clears the handles, from which open() and the next Show tell that the window is gone. Proc
 * finds its object through the pointer that CreateWindowExA passes on and the window then keeps as
 * its user data.
 */
#include "hosts/libseek-gui/errors_window.h"

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/dpi.h"
#include "hosts/libseek-gui/list_view.h"

namespace libseek_gui {

bool ErrorsWindow::RegisterClass(HINSTANCE instance) {
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = Proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kErrorsWindowClass;
  return RegisterClassExA(&window_class) != 0;
}

void ErrorsWindow::Show(HWND owner, HINSTANCE instance, HFONT font, int dpi, const std::string& title,
                        const std::vector<ShownError>& errors) {
  dpi_ = dpi;
  if (window_ == nullptr) {
    RECT owner_rect;
    GetWindowRect(owner, &owner_rect);
    // Proc runs during this call, while list_ and close_ are still null; the first Layout is
    // therefore made below, once both controls exist.
    window_ = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, kErrorsWindowClass, "",
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN,
                              owner_rect.left + Scaled(60, dpi), owner_rect.bottom - Scaled(300, dpi), Scaled(760, dpi),
                              Scaled(260, dpi), owner, nullptr, instance, this);
    list_ = MakeListView(window_, kErrorsId, instance, 0, font);
    AddColumn(list_, 0, "Where", Scaled(200, dpi));
    AddColumn(list_, 1, "Message", Scaled(520, dpi));
    // The button has the id IDCANCEL, which is also what IsDialogMessageA sends for Esc, so the
    // key and the button both end in Close through WM_COMMAND.
    close_ = CreateWindowExA(0, "BUTTON", "&Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                             window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
    SendMessageA(close_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    Layout();
  }
  SetWindowTextA(window_, title.c_str());
  ListView_DeleteAllItems(list_);
  for (const ShownError& error : errors) AddRow(list_, {error.where, error.message});
  // For the last column this style stretches the width to fill what remains of the list.
  ListView_SetColumnWidth(list_, 1, LVSCW_AUTOSIZE_USEHEADER);
  // Shown without taking the keyboard from where the user types.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
}

void ErrorsWindow::Close() {
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = list_ = close_ = nullptr;
}

void ErrorsWindow::Layout() {
  RECT client;
  GetClientRect(window_, &client);
  const int margin = Scaled(8, dpi_), button_width = Scaled(96, dpi_), button_height = Scaled(24, dpi_);
  MoveWindow(list_, margin, margin, client.right - 2 * margin, client.bottom - 3 * margin - button_height, TRUE);
  MoveWindow(close_, client.right - margin - button_width, client.bottom - margin - button_height, button_width,
             button_height, TRUE);
}

LRESULT CALLBACK ErrorsWindow::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<ErrorsWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get
  // the default handling.
  if (self == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_SIZE:
      // close_ is the last control made, so once it is set the list is there too and Layout has
      // both to move.
      if (self->close_ != nullptr) self->Layout();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDCANCEL) self->Close();
      return 0;
    case WM_CLOSE:
      self->Close();
      return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace libseek_gui
