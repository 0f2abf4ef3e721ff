/*
 * Starts the program as a child process and works its windows from outside, by window messages.
 * The constructor must find the main window first, since commands without a window of their own go
 * there. Texts in standard messages are carried across by the system, but list view, header and
 * drop structures have to lie in the child's memory, which Remote provides. Waits poll through
 * WaitFor, which records a test failure and lets the caller go on. Close ends the program in the
 * normal way; the destructor kills it if Close was not reached.
 */
#include "hosts/libseek-gui/tests/window_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <stdexcept>
#include <thread>

#include "hosts/libseek-gui/control_ids.h"

namespace libseek_gui_test {
namespace {

// An argument is passed bare unless it is empty or holds a space, tab or quote. `a b.qxl` becomes
// `"a b.qxl"`, and an empty one becomes `""`, so that it still counts as an argument.
std::string QuotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Taken from the running test's own executable, so the result does not depend on the current
// folder.
std::filesystem::path ProgramFolder() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// Carries the filter into the EnumWindows callback and the matches back out, through its one
// LPARAM.
struct WindowSearch {
  DWORD process_id;
  const char* class_name;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  char class_name[64] = "";
  GetClassNameA(window, class_name, sizeof class_name);
  if (process_id == search->process_id && lstrcmpA(class_name, search->class_name) == 0) {
    search->found.push_back(window);
  }
  // TRUE keeps the enumeration going, so further matches are collected too.
  return TRUE;
}

// Looks at top-level windows only. EnumWindows returns after the last callback, so the local
// `search` outlives every use of its address.
std::vector<HWND> WindowsOf(DWORD process_id, const char* class_name) {
  WindowSearch search{process_id, class_name, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Room for one list cell's text with its terminator; a longer text comes back cut off.
constexpr std::size_t kTextSize = 4096;

}  // namespace

// Tests the condition before the clock, so one that already holds returns without sleeping. After
// 60 seconds the failure is recorded but not thrown: a caller that needs the result must check it
// or the return value.
bool WaitFor(const std::function<bool()>& condition, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "gave up waiting for " << what;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A block of memory in the child, freed with this object. Messages numbered from WM_USER up pass
// pointers unchanged, so a pointer into the test's own memory would mean nothing to the child. The
// process handle is borrowed and must stay open for as long as the block lives.
class GuiProcess::Remote {
 public:
  Remote(HANDLE process, std::size_t size) : process_(process) {
    address_ = static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (address_ == nullptr) throw std::runtime_error("VirtualAllocEx failed");
  }
  // MEM_RELEASE demands a size of 0 and frees the whole reservation.
  ~Remote() { VirtualFreeEx(process_, address_, 0, MEM_RELEASE); }
  // The address is valid in the child only: put it into messages and structures, never dereference
  // it here.
  char* at(std::size_t offset) const { return address_ + offset; }
  void Write(std::size_t offset, const void* data, std::size_t size) const {
    WriteProcessMemory(process_, address_ + offset, data, size, nullptr);
  }
  void Read(std::size_t offset, void* data, std::size_t size) const {
    ReadProcessMemory(process_, address_ + offset, data, size, nullptr);
  }

 private:
  HANDLE process_;
  char* address_;
};

GuiProcess::GuiProcess(const std::filesystem::path& folder, const std::filesystem::path& app_data,
                       const std::vector<std::string>& arguments) {
  const std::filesystem::path program = ProgramFolder() / "host" / "libseek-gui.exe";
  std::string command_line = QuotedArgument(program.string());
  for (const std::string& argument : arguments) command_line += " " + QuotedArgument(argument);
  // The child inherits the variable that says where its settings live.
  SetEnvironmentVariableA("APPDATA", app_data.string().c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // `folder` becomes the child's current folder, so relative library arguments are resolved there.
  // The null environment makes it inherit this process's variables, which is why APPDATA is set
  // beforehand.
  if (!CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.string().c_str(), &startup,
                      &process)) {
    throw std::runtime_error("cannot start " + command_line);
  }
  // Only the process handle is kept: Remote, the waits and the termination need it.
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  process_id_ = process.dwProcessId;
  WaitFor(
      [this] {
        // The condition also stores its find in `main_`. A window that exists but is not yet
        // visible counts as none, so driving starts only once it shows.
        const std::vector<HWND> windows = WindowsOf(process_id_, libseek_gui::kMainWindowClass);
        main_ = windows.empty() || !IsWindowVisible(windows.front()) ? nullptr : windows.front();
        return main_ != nullptr;
      },
      "the main window");
  if (main_ == nullptr) throw std::runtime_error("no main window");
}

GuiProcess::~GuiProcess() {
  // Close has already ended the program and cleared the handle.
  if (process_ == nullptr) return;
  for (const BoxSeen& box : Boxes()) PostMessageA(box.box, WM_COMMAND, IDOK, 0);
  TerminateProcess(process_, 99);
  // TerminateProcess may return before the process is gone; the wait makes sure it has ended
  // before the test goes on.
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
}

HWND GuiProcess::Preview() const {
  const std::vector<HWND> windows = WindowsOf(process_id_, libseek_gui::kPreviewWindowClass);
  return windows.empty() ? nullptr : windows.front();
}

// Sends what a button click sends: the id in the low word, BN_CLICKED in the high one, and the
// control's handle, null if the window has no such control. It returns only when the handler has,
// so a command that opens a modal box would block here; PostCommand is for those.
void GuiProcess::Command(int id, HWND window) const {
  if (window == nullptr) window = main_;
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

void GuiProcess::PostCommand(int id, HWND window) const {
  if (window == nullptr) window = main_;
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

void GuiProcess::SetText(int id, const std::string& text) const {
  SendMessageA(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// BM_SETCHECK changes the mark without sending BN_CLICKED, so no click handler of the program
// runs.
void GuiProcess::SetCheck(int id, bool checked) const {
  SendMessageA(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::string GuiProcess::Text(HWND control) const {
  const auto length = static_cast<std::size_t>(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0));
  // WM_GETTEXT wants room for the terminator but does not count it in its result: for `Ready`, 6
  // bytes are offered and 5 are kept.
  std::string text(length + 1, '\0');
  text.resize(static_cast<std::size_t>(
      SendMessageA(control, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(&text[0]))));
  return text;
}

std::string GuiProcess::Status() const { return Text(Control(libseek_gui::kStatusId)); }

bool GuiProcess::Idle() const {
  return IsWindowEnabled(Control(libseek_gui::kSearchId)) && !IsWindowEnabled(Control(libseek_gui::kCancelId));
}

// Use it after Command. After PostCommand the search may not have begun, and the window would
// still look idle.
void GuiProcess::WaitUntilIdle() const {
  WaitFor([this] { return Idle(); }, "the end of the search");
}

int GuiProcess::ListCount(HWND list) const { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

std::vector<std::vector<std::string>> GuiProcess::ListRows(HWND list) const {
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  const int columns = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  const int count = ListCount(list);
  // One block serves all cells: the LVITEMA at offset 0, the text buffer right behind it. The
  // structure is laid out as in this process, so both programs must have the same pointer size.
  Remote remote(process_, sizeof(LVITEMA) + kTextSize);
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < count; ++row) {
    std::vector<std::string> cells;
    for (int column = 0; column < columns; ++column) {
      LVITEMA item = {};
      item.iSubItem = column;
      // An address in the child, where the list view writes the text.
      item.pszText = remote.at(sizeof item);
      item.cchTextMax = static_cast<int>(kTextSize);
      remote.Write(0, &item, sizeof item);
      const auto length = static_cast<std::size_t>(
          SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.at(0))));
      std::string text(length, '\0');
      // The message returned the length without the terminator, so just that many bytes are
      // fetched.
      if (length > 0) remote.Read(sizeof item, &text[0], length);
      cells.push_back(text);
    }
    rows.push_back(cells);
  }
  return rows;
}

void GuiProcess::SelectListRow(HWND list, int row) const {
  Remote remote(process_, sizeof(LVITEMA));
  LVITEMA item = {};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = 0;
  remote.Write(0, &item, sizeof item);
  // Row -1 means all rows: the old selection and focus are cleared first, so that `row` ends up as
  // the only one selected.
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(remote.at(0)));
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  remote.Write(0, &item, sizeof item);
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.at(0)));
}

void GuiProcess::SelectListRows(HWND list, const std::vector<int>& rows) const {
  Remote remote(process_, sizeof(LVITEMA));
  LVITEMA item = {};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  remote.Write(0, &item, sizeof item);
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(remote.at(0)));
  // The mask leaves the focus bit out from here on, so several rows are selected and none gets the
  // focus. With no rows given, the list is left with nothing selected.
  item.stateMask = LVIS_SELECTED;
  item.state = LVIS_SELECTED;
  remote.Write(0, &item, sizeof item);
  for (int row : rows) {
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.at(0)));
  }
}

void GuiProcess::SetListCheck(HWND list, int row, bool checked) const {
  Remote remote(process_, sizeof(LVITEMA));
  LVITEMA item = {};
  item.stateMask = LVIS_STATEIMAGEMASK;
  // The check box is a state image: 1 is unchecked, 2 is checked. The macro shifts the index into
  // bits 12 to 15, so 2 becomes 0x2000, and the mask keeps the row's selection untouched.
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  remote.Write(0, &item, sizeof item);
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.at(0)));
}

// Gives one number a column: 1 for an up arrow, -1 for a down arrow, 0 for none.
std::vector<int> GuiProcess::SortArrows(HWND list) const {
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  const int columns = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  Remote remote(process_, sizeof(HDITEMA));
  std::vector<int> arrows;
  for (int column = 0; column < columns; ++column) {
    HDITEMA item = {};
    // Only the format is asked for, so no text buffer is needed beside the structure.
    item.mask = HDI_FORMAT;
    remote.Write(0, &item, sizeof item);
    SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(remote.at(0)));
    remote.Read(0, &item, sizeof item);
    arrows.push_back(item.fmt & HDF_SORTUP ? 1 : item.fmt & HDF_SORTDOWN ? -1 : 0);
  }
  return arrows;
}

// The combo box's messages are the system's own: it carries their texts
// between the processes.
std::vector<std::string> GuiProcess::ComboItems(HWND combo) const {
  const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) {
    // Asked in UTF-16, the form the system carries them in.
    const auto length = static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
    std::wstring wide(length + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&wide[0]));
    // Two bytes for each UTF-16 unit leave room for double-byte code pages.
    std::string text(length * 2 + 1, '\0');
    // A source length of -1 converts the terminator too and counts it: `abc` returns 4, and the
    // pop below leaves 3. A failed conversion returns 0, hence the check for empty.
    text.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], static_cast<int>(text.size()), nullptr, nullptr)));
    if (!text.empty()) text.pop_back();  // the terminator
    items.push_back(text);
  }
  return items;
}

// A drop's block as the shell hands it: the header, then the paths, each
// ended by a NUL, and one more NUL. It lies in the program's memory, as a
// fixed block whose handle is its address.
void GuiProcess::Drop(const std::vector<std::string>& paths) const {
  // For the paths `a` and `b` this builds a, NUL, b, NUL, NUL; the length is taken from
  // `names.size()`, as a C string would end at the first NUL.
  std::string names;
  for (const std::string& path : paths) names += path + '\0';
  names += '\0';
  DROPFILES header = {};
  // Offset from the header to the paths. `fWide` stays zero, which marks them as ANSI text.
  header.pFiles = sizeof header;
  Remote remote(process_, sizeof header + names.size());
  remote.Write(0, &header, sizeof header);
  remote.Write(sizeof header, names.data(), names.size());
  // Sent, not posted: the block is freed when this method returns, so the handler must be done
  // with it by then.
  SendMessageA(main_, WM_DROPFILES, reinterpret_cast<WPARAM>(remote.at(0)), 0);
}

// Returns null if no such box appears in time. If several boxes share the caption, the last one
// listed is taken.
HWND GuiProcess::WaitForBox(const std::string& caption) const {
  HWND found = nullptr;
  WaitFor(
      [&] {
        for (const BoxSeen& box : Boxes()) {
          if (box.caption == caption) found = box.box;
        }
        return found != nullptr;
      },
      "the box " + caption);
  return found;
}

void GuiProcess::ChooseFile(HWND dialog, const std::string& path) const {
  // The file name field: a combo box in the explorer-style dialogs, an edit
  // in the older ones.
  constexpr int kFileNameCombo = 0x47C, kFileNameEdit = 0x480;
  for (int id : {kFileNameCombo, kFileNameEdit}) {
    HWND field = GetDlgItem(dialog, id);
    if (field != nullptr) SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  }
  // Posted, so that this call does not wait inside the dialog's handling of OK; the wait below
  // sees the dialog go.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  WaitFor([&] { return !IsWindow(dialog); }, "the file dialog to close");
}

// Empty if the clipboard cannot be opened or holds no text. The data belongs to the clipboard, so
// it is copied before the unlock and the close.
std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  HANDLE data = GetClipboardData(CF_TEXT);
  if (data != nullptr) {
    const char* locked = static_cast<const char*>(GlobalLock(data));
    if (locked != nullptr) text = locked;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// Lists the program's visible windows of the standard dialog class, which message boxes and file
// dialogs share, each with its owner, caption and text.
std::vector<BoxSeen> GuiProcess::Boxes() const {
  std::vector<BoxSeen> boxes;
  for (HWND box : WindowsOf(process_id_, "#32770")) {
    if (!IsWindowVisible(box)) continue;
    boxes.push_back({box, GetWindow(box, GW_OWNER), Text(box), Text(GetDlgItem(box, 0xFFFF))});
  }
  return boxes;
}

void GuiProcess::Close() {
  PostMessageA(main_, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) ADD_FAILURE() << "libseek-gui did not exit";
  CloseHandle(process_);
  // Tells the destructor that there is nothing left to terminate or close.
  process_ = nullptr;
}

}  // namespace libseek_gui_test
