/*
 * Records the message boxes that the current thread opens and closes them, so that code showing
 * one can run unattended. Constructing a MessageBoxCapture installs a CBT hook on the thread; when
 * a box is activated, the hook stores its details and posts a click on OK. The hook procedure gets
 * no context pointer, so its state is file-wide and one capture may exist at a time. The records
 * outlast the capture, until Clear or the next one.
 */
#include "hostkit/message_box_capture.h"

#include <windows.h>

#include <ostream>
#include <set>
#include <stdexcept>

namespace hostkit {
namespace {

HHOOK g_hook = nullptr;
std::vector<MessageBoxSeen> g_boxes;
std::set<HWND> g_seen;  // a box is activated more than once; record it once

std::string ToAnsi(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The first call measures and the second fills. The length is passed explicitly, so no
  // terminator is counted; an empty string returned earlier because the function fails on a length
  // of 0.
  const int size =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0], size, nullptr, nullptr);
  return ansi;
}

std::wstring WindowText(HWND window) {
  if (window == nullptr) return {};
  const int length = GetWindowTextLengthW(window);
  // One more than the length, for the terminator that GetWindowTextW writes; the resize then cuts
  // the text to what was copied.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
  return text;
}

constexpr int kMessageTextId = 0xFFFF;

// A message box of this thread: a dialog with its static text control. Under
// Wine the hook also hears of activations of other processes' windows, which
// tests running side by side would otherwise record.
bool IsOwnMessageBox(HWND window) {
  if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return false;
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  return lstrcmpW(class_name, L"#32770") == 0 && GetDlgItem(window, kMessageTextId) != nullptr;
}

LRESULT CALLBACK OnCbtEvent(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wparam);
    // The window is put in g_seen only once it is known to be a message box, and `second` is false
    // on a repeated activation.
    if (IsOwnMessageBox(box) && g_seen.insert(box).second) {
      MessageBoxSeen seen;
      seen.caption = ToAnsi(WindowText(box));
      seen.text = ToAnsi(WindowText(GetDlgItem(box, kMessageTextId)));
      seen.has_owner = GetWindow(box, GW_OWNER) != nullptr;
      seen.ok_only = GetDlgItem(box, IDOK) != nullptr && GetDlgItem(box, IDCANCEL) == nullptr &&
                     GetDlgItem(box, IDYES) == nullptr && GetDlgItem(box, IDNO) == nullptr &&
                     GetDlgItem(box, IDRETRY) == nullptr && GetDlgItem(box, IDABORT) == nullptr;
      g_boxes.push_back(seen);
      // Posted, not sent: the box is still being activated, and handles the click in its own
      // message loop after the hook returns.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    }
  }
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

}  // namespace

bool MessageBoxSeen::operator==(const MessageBoxSeen& other) const {
  return caption == other.caption && text == other.text && has_owner == other.has_owner && ok_only == other.ok_only;
}

MessageBoxCapture::MessageBoxCapture() {
  if (g_hook != nullptr) throw std::logic_error("one MessageBoxCapture at a time");
  g_boxes.clear();
  // Windows reuses handles, so one left from an earlier capture could hide a new box.
  g_seen.clear();
  g_hook = SetWindowsHookExW(WH_CBT, OnCbtEvent, nullptr, GetCurrentThreadId());
  if (g_hook == nullptr) throw std::runtime_error("SetWindowsHookEx failed");
}

MessageBoxCapture::~MessageBoxCapture() {
  UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
}

const std::vector<MessageBoxSeen>& MessageBoxCapture::boxes() const { return g_boxes; }

// g_seen is kept, so a box still open is not recorded again when it is next activated.
void MessageBoxCapture::Clear() { g_boxes.clear(); }

std::ostream& operator<<(std::ostream& out, const MessageBoxSeen& box) {
  return out << "{caption \"" << box.caption << "\", text \"" << box.text << "\"" << (box.has_owner ? ", owned" : "")
             << (box.ok_only ? ", OK only" : ", not OK-only") << "}";
}

}  // namespace hostkit
