#include "main_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "about_box.h"
#include "control_ids.h"
#include "core/entry_types.h"
#include "core/text.h"

namespace seekgui {
namespace {

constexpr UINT kDeliveriesWaiting = WM_APP + 1;
constexpr int kMargin = 8;
constexpr int kRowHeight = 24;
constexpr int kLabelWidth = 84;
constexpr int kButtonWidth = 96;
constexpr int kLibraryPaneWidth = 300;
constexpr int kMinimumWidth = 820;
constexpr int kMinimumHeight = 520;
constexpr int kDefaultColumnWidths[kColumnCount] = {110, 130, 190, 50, 440};
constexpr const char* kColumnTitles[kColumnCount] = {"Library", "Entry", "Label", "Line", "Text"};
// Results arrive in batches of at most so many hits, or as many as came in
// so many milliseconds, so that a search of many matches does not flood the
// window's queue with one message a hit.
constexpr std::size_t kBatchSize = 200;
constexpr DWORD kBatchMilliseconds = 50;

std::string EntryKey(const SearchHit& hit) {
  return hit.library + '\n' + hit.entry + '\n' + std::to_string(hit.entry_type);
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A line as one row shows it: tabs and the line breaks a gridform word holds
// become spaces, one for one, so the match offsets still hold.
std::string OnOneRow(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthA(window);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(window, &text[0], length + 1)));
  return text;
}

bool Checked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::string FullPath(const std::string& path) {
  char full[MAX_PATH] = "";
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(full) : path;
}

// A folder stands for the libraries (*.qxl) directly in it, in name order.
std::vector<std::string> ExpandedLibraries(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {FullPath(path)};
  std::vector<std::string> libraries;
  const std::string folder = FullPath(path);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*.qxl").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return libraries;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) libraries.push_back(folder + "\\" + found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(libraries.begin(), libraries.end());
  return libraries;
}

// Multiline edits keep Tab and Enter to themselves, which would trap the
// keyboard in a read-only pane; these ones let the window have them.
LRESULT CALLBACK ReadOnlyPaneProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
  if (message == WM_GETDLGCODE) return result & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
  return result;
}

HWND MakeListView(HWND parent, int id, HINSTANCE instance, DWORD extra_style) {
  HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | extra_style, 0, 0,
                              0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  return list;
}

void AddColumn(HWND list, int index, const char* title, int width) {
  LVCOLUMNA column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.pszText = const_cast<char*>(title);
  column.cx = width;
  column.iSubItem = index;
  SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

void AddRow(HWND list, const std::vector<std::string>& cells) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<char*>(cells[0].c_str());
  const auto row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  for (std::size_t i = 1; i < cells.size(); ++i) {
    item.iItem = row;
    item.iSubItem = static_cast<int>(i);
    item.pszText = const_cast<char*>(cells[i].c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
}

void SetCell(HWND list, int row, int column, const std::string& text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text.c_str());
  SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

struct MainWindow::Controls {
  HWND libraries, add_files, add_folder, remove;
  HWND find, match_case, whole_word, ignore_comments, regex, entry_glob, entry_type, search, cancel;
  HWND replace_text, preview;
  HWND progress, results, source, hierarchy, status;
  std::vector<std::pair<HWND, int>> labels;  // a search field's label and its row
  HWND results_label, source_label, hierarchy_label, libraries_label, type_label;
  // The preview's
  HWND changes = nullptr, diff = nullptr, messages = nullptr, apply = nullptr, close = nullptr;
};

bool MainWindow::RegisterClasses(HINSTANCE instance) {
  INITCOMMONCONTROLSEX common = {sizeof common, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  if (!InitCommonControlsEx(&common)) return false;
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = MainProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kMainWindowClass;
  if (!RegisterClassExA(&window_class)) return false;
  window_class.lpfnWndProc = PreviewProc;
  window_class.lpszClassName = kPreviewWindowClass;
  return RegisterClassExA(&window_class) != 0;
}

MainWindow::MainWindow(HINSTANCE instance, std::string settings_path, const std::vector<std::string>& libraries)
    : instance_(instance), settings_path_(std::move(settings_path)), controls_(std::make_unique<Controls>()) {
  LoadSettings();
  std::vector<std::string> added;
  for (const std::string& path : libraries) {
    for (std::string& library : ExpandedLibraries(path)) added.push_back(std::move(library));
  }
  for (const std::string& library : added) {
    const bool known =
        std::any_of(settings_.libraries.begin(), settings_.libraries.end(),
                    [&](const std::string& kept) { return libseek::EqualIgnoringAsciiCase(kept, library); });
    if (!known) settings_.libraries.push_back(library);
  }
}

MainWindow::~MainWindow() {
  if (cancel_) *cancel_ = true;
  worker_.reset();
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  if (font_) DeleteObject(font_);
  if (fixed_font_) DeleteObject(fixed_font_);
}

bool MainWindow::Create(int show_command) {
  int left = CW_USEDEFAULT, top = CW_USEDEFAULT, width = 1100, height = 760;
  if (settings_.window) {
    left = settings_.window->left, top = settings_.window->top;
    width = std::max(settings_.window->width, kMinimumWidth);
    height = std::max(settings_.window->height, kMinimumHeight);
  }
  hwnd_ = CreateWindowExA(WS_EX_CONTROLPARENT, kMainWindowClass, "libseek-gui", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                          left, top, width, height, nullptr, nullptr, instance_, this);
  if (hwnd_ == nullptr) return false;
  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL, 'F', kFocusFindCommand},
      {FVIRTKEY | FCONTROL, 'H', kFocusReplaceCommand},
      {FVIRTKEY | FCONTROL, 'O', kAddFilesId},
      {FVIRTKEY | FCONTROL | FSHIFT, 'O', kAddFolderId},
      {FVIRTKEY, VK_F5, kSearchId},
      {FVIRTKEY, VK_F3, kNextMatchCommand},
      {FVIRTKEY | FSHIFT, VK_F3, kPreviousMatchCommand},
      {FVIRTKEY | FCONTROL, '1', kSortByFirstColumnCommand + kLibraryColumn},
      {FVIRTKEY | FCONTROL, '2', kSortByFirstColumnCommand + kEntryColumn},
      {FVIRTKEY | FCONTROL, '3', kSortByFirstColumnCommand + kLabelColumn},
      {FVIRTKEY | FCONTROL, '4', kSortByFirstColumnCommand + kLineNumberColumn},
      {FVIRTKEY | FCONTROL, '5', kSortByFirstColumnCommand + kLineColumn},
  };
  accelerators_ = CreateAcceleratorTableA(keys, static_cast<int>(std::size(keys)));
  ShowWindow(hwnd_, settings_.window && settings_.window->maximized ? SW_SHOWMAXIMIZED : show_command);
  UpdateWindow(hwnd_);
  SetFocus(controls_->find);
  return true;
}

bool MainWindow::PreTranslate(MSG* message) {
  if (preview_ != nullptr && (message->hwnd == preview_ || IsChild(preview_, message->hwnd))) {
    return IsDialogMessageA(preview_, message) != 0;
  }
  if (hwnd_ == nullptr || (message->hwnd != hwnd_ && !IsChild(hwnd_, message->hwnd))) return false;
  if (message->message == WM_KEYDOWN && message->wParam == VK_DELETE && message->hwnd == controls_->libraries) {
    RemoveSelectedLibraries();
    return true;
  }
  if (TranslateAcceleratorA(hwnd_, accelerators_, message)) return true;
  return IsDialogMessageA(hwnd_, message) != 0;
}

LRESULT CALLBACK MainWindow::MainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  return self ? self->OnMessage(message, wparam, lparam) : DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::PreviewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  return self ? self->OnPreviewMessage(hwnd, message, wparam, lparam) : DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      AddAboutToSystemMenu(hwnd_);
      worker_ = std::make_unique<Worker>(hwnd_, kDeliveriesWaiting, [this](const std::string& reason) {
        unavailable_ = true;
        busy_ = Busy::kNo;
        UpdateEnabled();
        SetStatus(reason);
        MessageBoxA(hwnd_, reason.c_str(), "libseek-gui", MB_OK | MB_ICONERROR);
      });
      return 0;
    case WM_SIZE:
      SendMessageA(controls_->status, WM_SIZE, 0, 0);
      Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {kMinimumWidth, kMinimumHeight};
      return 0;
    }
    case WM_COMMAND:
      OnCommand(LOWORD(wparam));
      return 0;
    case WM_SYSCOMMAND:
      if (ShowAboutOnCommand(hwnd_, wparam)) return 0;
      break;
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<NMHDR*>(lparam));
    case kDeliveriesWaiting:
      if (worker_) worker_->RunDeliveries();
      return 0;
    case WM_CLOSE:
      if (cancel_) *cancel_ = true;
      SaveSettings();
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd_, message, wparam, lparam);
}

void MainWindow::CreateControls() {
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  font_ = CreateFontIndirectA(&metrics.lfMessageFont);
  fixed_font_ = CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
  Controls& c = *controls_;
  auto make = [this](DWORD ex_style, const char* window_class, const char* text, DWORD style, int id) {
    HWND control = CreateWindowExA(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  };
  auto label = [&](const char* text) { return make(0, "STATIC", text, SS_LEFT, -1); };
  auto button = [&](const char* text, int id, DWORD style = BS_PUSHBUTTON) {
    return make(0, "BUTTON", text, WS_TABSTOP | style, id);
  };
  auto edit = [&](int id) { return make(WS_EX_CLIENTEDGE, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, id); };

  // Creation order is tab order, and a label's mnemonic moves to the control
  // made right after it.
  c.libraries_label = label("&Libraries:");
  c.libraries = MakeListView(hwnd_, kLibrariesId, instance_, LVS_NOCOLUMNHEADER);
  SendMessageA(c.libraries, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  AddColumn(c.libraries, 0, "Library", kLibraryPaneWidth - 24);
  c.add_files = button("Add &files...", kAddFilesId);
  c.add_folder = button("Add f&older...", kAddFolderId);
  c.remove = button("&Remove", kRemoveLibraryId);
  c.labels.emplace_back(label("Fi&nd:"), 0);
  c.find = edit(kFindId);
  c.search = button("&Search", kSearchId, BS_DEFPUSHBUTTON);
  c.cancel = button("Cancel", kCancelId);
  c.match_case = button("Match &case", kMatchCaseId, BS_AUTOCHECKBOX);
  c.whole_word = button("&Whole word", kWholeWordId, BS_AUTOCHECKBOX);
  c.ignore_comments = button("Ignore co&mments", kIgnoreCommentsId, BS_AUTOCHECKBOX);
  c.regex = button("Regular e&xpression", kRegexId, BS_AUTOCHECKBOX);
  c.labels.emplace_back(label("&Entries:"), 2);
  c.entry_glob = edit(kEntryGlobId);
  c.type_label = label("T&ype:");
  c.entry_type = make(0, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kEntryTypeId);
  c.labels.emplace_back(label("Re&place with:"), 3);
  c.replace_text = edit(kReplaceTextId);
  c.preview = button("Pre&view...", kPreviewId);
  c.progress = make(0, PROGRESS_CLASSA, "", PBS_SMOOTH, kProgressId);
  c.results_label = label("Res&ults:");
  c.results = MakeListView(hwnd_, kResultsId, instance_, LVS_OWNERDATA);
  SendMessageA(c.results, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  c.source_label = label("Source &text:");
  c.source = make(WS_EX_CLIENTEDGE, "EDIT", "",
                  WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL | ES_AUTOHSCROLL |
                      ES_AUTOVSCROLL,
                  kSourceId);
  SendMessageA(c.source, WM_SETFONT, reinterpret_cast<WPARAM>(fixed_font_), FALSE);
  SendMessageA(c.source, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(c.source, ReadOnlyPaneProc, 1, 0);
  c.hierarchy_label = label("&Hierarchy:");
  c.hierarchy = MakeListView(hwnd_, kHierarchyId, instance_, LVS_NOSORTHEADER);
  SendMessageA(c.hierarchy, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  AddColumn(c.hierarchy, 0, "Class", 130);
  AddColumn(c.hierarchy, 1, "Defined in", 120);
  c.status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)), instance_, nullptr);
  SendMessageA(c.status, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  SendMessageA(c.entry_type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("any type"));
  for (std::int16_t type = 0; type <= libseek::kOtherType; ++type) {
    const std::string name = std::string(libseek::EntryTypeName(type));
    SendMessageA(c.entry_type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessageA(c.entry_type, CB_SETCURSEL, 0, 0);

  const bool widths_kept = settings_.column_widths.size() == static_cast<std::size_t>(kColumnCount);
  for (int column = 0; column < kColumnCount; ++column) {
    AddColumn(c.results, column, kColumnTitles[column],
              widths_kept ? settings_.column_widths[static_cast<std::size_t>(column)] : kDefaultColumnWidths[column]);
  }
  ShowLibraries();
  UpdateEnabled();
  SetStatus(settings_.libraries.empty() ? "Add the libraries to search, then type what to find."
                                        : "Type what to find and press Enter.");
}

void MainWindow::Layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT status_rect;
  GetWindowRect(controls_->status, &status_rect);
  const int width = client.right;
  const int height = client.bottom - (status_rect.bottom - status_rect.top);
  Controls& c = *controls_;
  auto place = [](HWND control, int x, int y, int w, int h) {
    MoveWindow(control, x, y, std::max(w, 0), std::max(h, 0), TRUE);
  };
  // Left: the libraries. Right: four rows of search fields, then progress.
  const int row_step = kRowHeight + 6;
  const int top_height = kMargin + 4 * row_step + 16;
  place(c.libraries_label, kMargin, kMargin + 2, kLibraryPaneWidth, 16);
  const int list_top = kMargin + 20;
  const int buttons_top = top_height - kRowHeight;
  place(c.libraries, kMargin, list_top, kLibraryPaneWidth, buttons_top - list_top - 6);
  const int library_button_width = (kLibraryPaneWidth - 2 * 6) / 3;
  place(c.add_files, kMargin, buttons_top, library_button_width, kRowHeight);
  place(c.add_folder, kMargin + library_button_width + 6, buttons_top, library_button_width, kRowHeight);
  place(c.remove, kMargin + 2 * (library_button_width + 6), buttons_top, library_button_width, kRowHeight);

  const int x = kMargin + kLibraryPaneWidth + 16;
  const int field_x = x + kLabelWidth;
  const int buttons_x = width - kMargin - 2 * kButtonWidth - 6;
  auto row_y = [&](int row) { return kMargin + row * row_step; };
  for (const auto& [label, row] : c.labels) {
    place(label, x, row_y(row) + 4, kLabelWidth - 4, 16);
  }
  place(c.find, field_x, row_y(0), buttons_x - field_x - 6, kRowHeight);
  place(c.search, buttons_x, row_y(0), kButtonWidth, kRowHeight);
  place(c.cancel, buttons_x + kButtonWidth + 6, row_y(0), kButtonWidth, kRowHeight);
  place(c.match_case, field_x, row_y(1), 110, kRowHeight);
  place(c.whole_word, field_x + 116, row_y(1), 110, kRowHeight);
  place(c.ignore_comments, field_x + 232, row_y(1), 140, kRowHeight);
  place(c.regex, field_x + 378, row_y(1), 160, kRowHeight);
  place(c.entry_glob, field_x, row_y(2), 180, kRowHeight);
  place(c.type_label, field_x + 196, row_y(2) + 4, 44, 16);
  place(c.entry_type, field_x + 244, row_y(2), 150, 300);
  place(c.replace_text, field_x, row_y(3), buttons_x - field_x - 6, kRowHeight);
  place(c.preview, buttons_x, row_y(3), 2 * kButtonWidth + 6, kRowHeight);
  place(c.progress, x, row_y(4), width - kMargin - x, 12);

  // Below: the results over the source, the hierarchy beside the source.
  const int results_top = top_height + 8;
  const int rest = height - results_top - kMargin;
  const int results_height = rest * 5 / 10;
  place(c.results_label, kMargin, results_top, 200, 16);
  place(c.results, kMargin, results_top + 18, width - 2 * kMargin, results_height - 18);
  const int pane_top = results_top + results_height + 6;
  const int hierarchy_width = std::max(220, width / 4);
  const int source_width = width - 2 * kMargin - hierarchy_width - 6;
  place(c.source_label, kMargin, pane_top, 200, 16);
  place(c.source, kMargin, pane_top + 18, source_width, height - pane_top - 18 - kMargin);
  place(c.hierarchy_label, kMargin + source_width + 6, pane_top, 200, 16);
  place(c.hierarchy, kMargin + source_width + 6, pane_top + 18, hierarchy_width, height - pane_top - 18 - kMargin);
}

void MainWindow::SetStatus(const std::string& text) {
  SendMessageA(controls_->status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void MainWindow::UpdateEnabled() {
  const bool idle = busy_ == Busy::kNo && !unavailable_;
  Controls& c = *controls_;
  for (HWND control : {c.search, c.preview, c.add_files, c.add_folder, c.remove}) EnableWindow(control, idle);
  EnableWindow(c.cancel, busy_ == Busy::kSearching || busy_ == Busy::kPlanning);
  if (c.apply != nullptr) EnableWindow(c.apply, idle && changes_stored_ + changes_failed_ == 0);
  if (c.close != nullptr) EnableWindow(c.close, busy_ != Busy::kApplying);
}

void MainWindow::OnCommand(int id) {
  switch (id) {
    case IDOK: {
      // Enter: opens the selected result in the results list, previews the
      // replacement in its field, and searches everywhere else.
      HWND focus = GetFocus();
      if (focus == controls_->results) {
        OpenRow(SelectedRow(), 0);
      } else if (focus == controls_->replace_text) {
        StartPreview();
      } else {
        StartSearch();
      }
      return;
    }
    case kSearchId:
      StartSearch();
      return;
    case kCancelId:
      Cancel();
      return;
    case kPreviewId:
      StartPreview();
      return;
    case kAddFilesId:
      AddFilesFromDialog();
      return;
    case kAddFolderId:
      AddFolderFromDialog();
      return;
    case kRemoveLibraryId:
      RemoveSelectedLibraries();
      return;
    case kFocusFindCommand:
      SetFocus(controls_->find);
      SendMessageA(controls_->find, EM_SETSEL, 0, -1);
      return;
    case kFocusReplaceCommand:
      SetFocus(controls_->replace_text);
      SendMessageA(controls_->replace_text, EM_SETSEL, 0, -1);
      return;
    case kNextMatchCommand:
      StepMatch(+1);
      return;
    case kPreviousMatchCommand:
      StepMatch(-1);
      return;
  }
  if (id >= kSortByFirstColumnCommand && id < kSortByFirstColumnCommand + kColumnCount) {
    SortBy(id - kSortByFirstColumnCommand);
  }
}

// Libraries

void MainWindow::AddLibraries(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    for (const std::string& library : ExpandedLibraries(path)) {
      const bool known =
          std::any_of(settings_.libraries.begin(), settings_.libraries.end(),
                      [&](const std::string& kept) { return libseek::EqualIgnoringAsciiCase(kept, library); });
      if (!known) settings_.libraries.push_back(library);
    }
  }
  ShowLibraries();
  SaveSettings();
}

void MainWindow::AddFilesFromDialog() {
  if (busy_ != Busy::kNo) return;
  std::string names(32 * 1024, '\0');
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = "Libraries (*.qxl)\0*.qxl\0All files\0*.*\0";
  dialog.lpstrFile = &names[0];
  dialog.nMaxFile = static_cast<DWORD>(names.size());
  dialog.lpstrTitle = "Add libraries";
  dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&dialog)) return;
  // One file: its path. Several: the folder, then each name, NUL-separated.
  std::vector<std::string> parts;
  for (const char* part = names.c_str(); *part != '\0'; part += std::char_traits<char>::length(part) + 1) {
    parts.emplace_back(part);
  }
  std::vector<std::string> paths;
  if (parts.size() == 1) paths = parts;
  for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(parts[0] + "\\" + parts[i]);
  AddLibraries(paths);
}

void MainWindow::AddFolderFromDialog() {
  if (busy_ != Busy::kNo) return;
  char folder[MAX_PATH] = "";
  BROWSEINFOA browse = {};
  browse.hwndOwner = hwnd_;
  browse.pszDisplayName = folder;
  browse.lpszTitle = "Add the libraries (*.qxl) of a folder";
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
  if (chosen == nullptr) return;
  const bool has_path = SHGetPathFromIDListA(chosen, folder) != FALSE;
  CoTaskMemFree(chosen);
  if (has_path) AddLibraries({folder});
}

void MainWindow::RemoveSelectedLibraries() {
  if (busy_ != Busy::kNo) return;
  HWND list = controls_->libraries;
  for (int index = ListView_GetItemCount(list) - 1; index >= 0; --index) {
    if (ListView_GetItemState(list, index, LVIS_SELECTED) != 0) {
      settings_.libraries.erase(settings_.libraries.begin() + index);
    }
  }
  ShowLibraries();
  SaveSettings();
}

void MainWindow::ShowLibraries() {
  HWND list = controls_->libraries;
  ListView_DeleteAllItems(list);
  for (const std::string& library : settings_.libraries) AddRow(list, {library});
  if (!settings_.libraries.empty()) ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE);
}

// Search and results

bool MainWindow::RequestFromControls(SearchRequest* request) {
  const Controls& c = *controls_;
  const std::string pattern = WindowText(c.find);
  if (pattern.empty()) {
    SetStatus("Type what to find.");
    SetFocus(c.find);
    return false;
  }
  if (settings_.libraries.empty()) {
    SetStatus("Add a library to search first (Add files or Add folder).");
    SetFocus(c.add_files);
    return false;
  }
  request->patterns = {pattern};
  request->ignore_case = !Checked(c.match_case);
  request->whole_word = Checked(c.whole_word);
  request->skip_comments = Checked(c.ignore_comments);
  request->regex = Checked(c.regex);
  request->entry_glob = WindowText(c.entry_glob);
  const auto type_index = static_cast<int>(SendMessageA(c.entry_type, CB_GETCURSEL, 0, 0));
  request->entry_type.reset();
  if (type_index > 0) request->entry_type = static_cast<std::int16_t>(type_index - 1);
  request->libraries = settings_.libraries;
  return true;
}

void MainWindow::StartSearch() {
  if (busy_ != Busy::kNo || unavailable_) return;
  SearchRequest request;
  if (!RequestFromControls(&request)) return;
  request_ = request;
  hits_.clear();
  order_.clear();
  hit_opened_ = false;
  ListView_SetItemCountEx(controls_->results, 0, 0);
  ListView_DeleteAllItems(controls_->hierarchy);
  SendMessageA(controls_->progress, PBM_SETPOS, 0, 0);
  busy_ = Busy::kSearching;
  UpdateEnabled();
  SetStatus("Searching...");
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  Worker* worker = worker_.get();
  worker_->Post([this, worker, request, cancel = cancel_](Backend& backend) {
    std::vector<SearchHit> batch;
    DWORD last_delivery = GetTickCount();
    SearchProgress latest;
    auto deliver = [&] {
      if (!batch.empty()) {
        worker->Deliver([this, hits = std::move(batch)]() mutable { AddHits(std::move(hits)); });
        batch.clear();
      }
      worker->Deliver([this, latest] { ShowProgress(latest); });
      last_delivery = GetTickCount();
    };
    const SearchOutcome outcome = backend.Search(
        request,
        [&](const SearchHit& hit) {
          batch.push_back(hit);
          if (batch.size() >= kBatchSize || GetTickCount() - last_delivery >= kBatchMilliseconds) deliver();
          return !*cancel;
        },
        [&](const SearchProgress& progress) {
          latest = progress;
          if (GetTickCount() - last_delivery >= kBatchMilliseconds) deliver();
          return !*cancel;
        });
    deliver();
    worker->Deliver([this, outcome] { SearchFinished(outcome); });
  });
}

void MainWindow::Cancel() {
  if (busy_ != Busy::kSearching && busy_ != Busy::kPlanning) return;
  *cancel_ = true;
  SetStatus("Cancelling...");
}

void MainWindow::AddHits(std::vector<SearchHit> hits) {
  for (SearchHit& hit : hits) {
    order_.push_back(hits_.size());
    hits_.push_back(std::move(hit));
  }
  if (sort_column_ >= 0) SortResults();
  ListView_SetItemCountEx(controls_->results, static_cast<int>(order_.size()), LVSICF_NOSCROLL);
}

void MainWindow::ShowProgress(const SearchProgress& progress) {
  if (busy_ != Busy::kSearching) return;
  SendMessageA(controls_->progress, PBM_SETRANGE32, 0,
               static_cast<LPARAM>(std::max<std::size_t>(progress.entries_total, 1)));
  SendMessageA(controls_->progress, PBM_SETPOS, static_cast<WPARAM>(progress.entries_done), 0);
  SetStatus("Searching... " + std::to_string(progress.entries_done) + " of " +
            Plural(progress.entries_total, "entry", "entries") + ", " + Plural(hits_.size(), "match", "matches"));
}

void MainWindow::SearchFinished(const SearchOutcome& outcome) {
  busy_ = Busy::kNo;
  UpdateEnabled();
  SendMessageA(controls_->progress, PBM_SETRANGE32, 0,
               static_cast<LPARAM>(std::max<std::size_t>(outcome.entries_total, 1)));
  SendMessageA(controls_->progress, PBM_SETPOS, static_cast<WPARAM>(outcome.entries_done), 0);
  std::string status = outcome.cancelled ? "Cancelled after " + std::to_string(outcome.entries_done) + " of " +
                                               Plural(outcome.entries_total, "entry", "entries") + ": "
                                         : "Searched " + Plural(outcome.entries_total, "entry", "entries") + ": ";
  status += Plural(hits_.size(), "match", "matches");
  if (!outcome.errors.empty()) {
    status += "; " + Plural(outcome.errors.size(), "error", "errors") + ": " + outcome.errors.front();
  }
  SetStatus(status);
  if (!order_.empty() && SelectedRow() < 0) SelectRow(0);
}

void MainWindow::SortBy(int column) {
  sort_ascending_ = column == sort_column_ ? !sort_ascending_ : true;
  sort_column_ = column;
  SortResults();
}

void MainWindow::SortResults() {
  const int column = sort_column_;
  const bool ascending = sort_ascending_;
  auto key_less = [&](const SearchHit& a, const SearchHit& b) {
    auto text_less = [](const std::string& x, const std::string& y) {
      return libseek::LowerAscii(x) < libseek::LowerAscii(y);
    };
    switch (column) {
      case kLibraryColumn:
        return text_less(FileName(a.library), FileName(b.library));
      case kEntryColumn:
        return text_less(a.entry, b.entry);
      case kLabelColumn:
        return text_less(a.label, b.label);
      case kLineNumberColumn:
        return a.line_number < b.line_number;
      default:
        return text_less(a.line, b.line);
    }
  };
  const std::size_t selected = SelectedRow() >= 0 ? order_[static_cast<std::size_t>(SelectedRow())] : hits_.size();
  std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    return ascending ? key_less(hits_[a], hits_[b]) : key_less(hits_[b], hits_[a]);
  });
  if (selected < hits_.size()) {
    const auto row = std::find(order_.begin(), order_.end(), selected) - order_.begin();
    ListView_SetItemState(controls_->results, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(controls_->results, static_cast<int>(row), LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
  }
  InvalidateRect(controls_->results, nullptr, FALSE);
}

std::string MainWindow::ResultText(std::size_t row, int column) const {
  if (row >= order_.size()) return {};
  const SearchHit& hit = hits_[order_[row]];
  switch (column) {
    case kLibraryColumn:
      return FileName(hit.library);
    case kEntryColumn:
      return hit.entry;
    case kLabelColumn:
      return hit.label;
    case kLineNumberColumn:
      return std::to_string(hit.line_number);
    default:
      return OnOneRow(hit.line);
  }
}

int MainWindow::SelectedRow() const { return ListView_GetNextItem(controls_->results, -1, LVNI_SELECTED); }

void MainWindow::SelectRow(int row) {
  HWND list = controls_->results;
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, row, FALSE);
}

LRESULT MainWindow::OnNotify(NMHDR* header) {
  if (header->idFrom != static_cast<UINT_PTR>(kResultsId)) return 0;
  switch (header->code) {
    case LVN_GETDISPINFOA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
      if (info->item.mask & LVIF_TEXT) {
        const std::string text = ResultText(static_cast<std::size_t>(info->item.iItem), info->item.iSubItem);
        lstrcpynA(info->item.pszText, text.c_str(), info->item.cchTextMax);
      }
      return 0;
    }
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if (info->item.mask & LVIF_TEXT && info->item.cchTextMax > 0) {
        const std::string text = ResultText(static_cast<std::size_t>(info->item.iItem), info->item.iSubItem);
        const int written = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, info->item.pszText, info->item.cchTextMax);
        if (written == 0) info->item.pszText[info->item.cchTextMax - 1] = L'\0';
      }
      return 0;
    }
    case LVN_COLUMNCLICK:
      SortBy(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return 0;
    case LVN_ITEMACTIVATE:
      OpenRow(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem, 0);
      return 0;
    case LVN_ITEMCHANGED: {
      auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      if (change->iItem >= 0 && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) {
        LoadHierarchy(change->iItem);
      }
      return 0;
    }
    case NM_CUSTOMDRAW:
      return DrawResult(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
  }
  return 0;
}

// The line column is drawn here, its matches on a highlight; the other
// columns as the list draws them.
LRESULT MainWindow::DrawResult(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      break;
    default:
      return CDRF_DODEFAULT;
  }
  const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
  if (draw->iSubItem != kLineColumn || row >= order_.size()) return CDRF_DODEFAULT;
  const SearchHit& hit = hits_[order_[row]];
  HWND list = controls_->results;
  RECT cell = {};
  cell.top = kLineColumn;
  cell.left = LVIR_BOUNDS;
  SendMessageA(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
  const bool selected = ListView_GetItemState(list, static_cast<int>(row), LVIS_SELECTED) != 0;
  const bool focused = GetFocus() == list;
  const COLORREF back = selected ? GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
  const COLORREF fore =
      selected ? GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT) : GetSysColor(COLOR_WINDOWTEXT);
  HDC dc = draw->nmcd.hdc;
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &cell, brush);
  DeleteObject(brush);
  const std::string text = OnOneRow(hit.line);
  RECT clip = cell;
  clip.left += 6;
  clip.right -= 2;
  int x = clip.left;
  const int y = cell.top + 1;
  auto piece = [&](std::size_t from, std::size_t to, bool match) {
    if (to <= from || x >= clip.right) return;
    SetTextColor(dc, match ? RGB(0, 0, 0) : fore);
    SetBkColor(dc, match ? RGB(255, 214, 92) : back);
    const auto length = static_cast<int>(to - from);
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str() + from, length, &size);
    // The piece's own box, within the cell: only a match gets a background.
    RECT box = {x, cell.top, std::min(x + static_cast<int>(size.cx), static_cast<int>(clip.right)), cell.bottom};
    ExtTextOutA(dc, x, y, match ? ETO_CLIPPED | ETO_OPAQUE : ETO_CLIPPED, &box, text.c_str() + from,
                static_cast<UINT>(length), nullptr);
    x += size.cx;
  };
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  std::size_t at = 0;
  for (const auto& [offset, length] : hit.spans) {
    const auto start = std::min(static_cast<std::size_t>(offset), text.size());
    const auto end = std::min(start + static_cast<std::size_t>(length), text.size());
    if (start < at) continue;
    piece(at, start, false);
    piece(start, end, true);
    at = end;
  }
  piece(at, text.size(), false);
  SetBkMode(dc, old_mode);
  return CDRF_SKIPDEFAULT;
}

void MainWindow::OpenRow(int row, int span) {
  if (row < 0 || static_cast<std::size_t>(row) >= order_.size()) return;
  open_hit_ = order_[static_cast<std::size_t>(row)];
  open_span_ = span;
  hit_opened_ = true;
  const SearchHit& hit = hits_[open_hit_];
  const std::string key = EntryKey(hit);
  if (source_open_ && key == source_key_) {
    SelectMatchInSource();
    return;
  }
  SetStatus("Opening " + hit.entry + "...");
  Worker* worker = worker_.get();
  worker_->Post(
      [this, worker, hit, key, libraries = request_.libraries](Backend& backend) {
        std::string error;
        const std::optional<std::string> source = backend.EntrySource(libraries, hit, &error);
        worker->Deliver([this, hit, key, source, error] {
          if (!source) return SetStatus(error);
          ShowSource(hit, key, *source);
        });
      },
      "source");
}

void MainWindow::ShowSource(const SearchHit& hit, const std::string& key, const std::string& source) {
  // The hit that was opened last is the one to show, not one whose load was
  // overtaken by another.
  if (!hit_opened_ || EntryKey(hits_[open_hit_]) != key) return;
  source_text_ = libseek::WithCrLfLineEnds(source);
  source_key_ = key;
  source_open_ = true;
  SetWindowTextA(controls_->source, source_text_.c_str());
  SendMessageA(controls_->source, EM_SETSEL, 0, 0);
  SetStatus(FileName(hit.library) + ":" + hit.entry + ", line " + std::to_string(hit.line_number));
  SelectMatchInSource();
}

void MainWindow::SelectMatchInSource() {
  if (!hit_opened_) return;
  const SearchHit& hit = hits_[open_hit_];
  // The line's start, then the hit's text from there: a gridform's match is a
  // word within its line.
  std::size_t line_start = 0;
  for (std::int32_t line = 1; line < hit.line_number && line_start != std::string::npos; ++line) {
    line_start = source_text_.find('\n', line_start);
    if (line_start != std::string::npos) ++line_start;
  }
  if (line_start == std::string::npos) line_start = 0;
  const std::string hit_text = libseek::WithCrLfLineEnds(hit.line);
  std::size_t start = source_text_.find(hit_text, line_start);
  if (start == std::string::npos) start = line_start;
  std::size_t end = start + hit_text.size();
  if (open_span_ >= 0 && static_cast<std::size_t>(open_span_) < hit.spans.size()) {
    const auto& [offset, length] = hit.spans[static_cast<std::size_t>(open_span_)];
    // A CR LF inside the word moves what follows by the CRs added.
    const std::string before = libseek::WithCrLfLineEnds(hit.line.substr(0, static_cast<std::size_t>(offset)));
    start += before.size();
    end = start + static_cast<std::size_t>(length);
  }
  HWND source = controls_->source;
  const auto line_index = SendMessageA(source, EM_LINEFROMCHAR, start, 0);
  const auto first_visible = SendMessageA(source, EM_GETFIRSTVISIBLELINE, 0, 0);
  // The match's line a few lines below the top, so its context shows.
  SendMessageA(source, EM_LINESCROLL, 0, static_cast<LPARAM>(std::max<LRESULT>(line_index - 3, 0) - first_visible));
  SendMessageA(source, EM_SETSEL, start, static_cast<LPARAM>(end));
  SendMessageA(source, EM_SCROLLCARET, 0, 0);
}

void MainWindow::StepMatch(int direction) {
  if (order_.empty()) return;
  int row = SelectedRow();
  // The hit opened last, even while its source is still loading: steps come
  // faster than loads.
  const bool on_open_hit = hit_opened_ && row >= 0 && order_[static_cast<std::size_t>(row)] == open_hit_;
  int span = on_open_hit ? open_span_ + direction : 0;
  if (!on_open_hit && row < 0) row = direction > 0 ? 0 : static_cast<int>(order_.size()) - 1;
  if (on_open_hit && (span < 0 || static_cast<std::size_t>(span) >= hits_[open_hit_].spans.size())) {
    row = (row + direction + static_cast<int>(order_.size())) % static_cast<int>(order_.size());
    const SearchHit& next = hits_[order_[static_cast<std::size_t>(row)]];
    span = direction > 0 ? 0 : std::max(static_cast<int>(next.spans.size()) - 1, 0);
  }
  SelectRow(row);
  OpenRow(row, span);
}

void MainWindow::LoadHierarchy(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= order_.size()) return;
  const SearchHit hit = hits_[order_[static_cast<std::size_t>(row)]];
  Worker* worker = worker_.get();
  worker_->Post(
      [this, worker, hit, libraries = request_.libraries](Backend& backend) {
        std::string error;
        const std::vector<Ancestor> ancestors = backend.Hierarchy(libraries, hit, &error);
        worker->Deliver([this, hit, ancestors, error] {
          HWND list = controls_->hierarchy;
          ListView_DeleteAllItems(list);
          for (const Ancestor& ancestor : ancestors) {
            AddRow(list, {ancestor.name, ancestor.library.empty() ? "(built in)" : FileName(ancestor.library)});
          }
          if (ancestors.empty()) AddRow(list, {error, ""});
        });
      },
      "hierarchy");
}

// Replace

void MainWindow::StartPreview() {
  if (busy_ != Busy::kNo || unavailable_ || preview_ != nullptr) return;
  SearchRequest request;
  if (!RequestFromControls(&request)) return;
  const std::string replacement = WindowText(controls_->replace_text);
  busy_ = Busy::kPlanning;
  UpdateEnabled();
  SetStatus("Working out the changes...");
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  Worker* worker = worker_.get();
  worker_->Post([this, worker, request, replacement](Backend& backend) {
    std::vector<std::string> errors;
    std::vector<PlannedChange> changes = backend.PlanReplacement(request, replacement, &errors);
    std::vector<std::string> diffs;
    for (const PlannedChange& change : changes) diffs.push_back(backend.UnifiedDiff(change));
    worker->Deliver([this, changes = std::move(changes), diffs = std::move(diffs), errors]() mutable {
      ShowPreview(std::move(changes), diffs, errors);
    });
  });
}

void MainWindow::ShowPreview(std::vector<PlannedChange> changes, const std::vector<std::string>& diffs,
                             const std::vector<std::string>& errors) {
  busy_ = Busy::kNo;
  if (*cancel_) {
    UpdateEnabled();
    return SetStatus("Cancelled: nothing was changed.");
  }
  // What could not be read is said; the entries that were read can still be
  // changed.
  const std::string unread =
      errors.empty() ? "" : "; " + Plural(errors.size(), "error", "errors") + ": " + errors.front();
  if (changes.empty()) {
    UpdateEnabled();
    return SetStatus("Nothing to replace: no entry holds the text" + unread + ".");
  }
  changes_ = std::move(changes);
  changes_stored_ = changes_failed_ = 0;
  RECT main_rect;
  GetWindowRect(hwnd_, &main_rect);
  preview_ = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, kPreviewWindowClass, "Replace preview",
                             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN,
                             main_rect.left + 40, main_rect.top + 40, 900, 640, hwnd_, nullptr, instance_, this);
  Controls& c = *controls_;
  auto make = [this](DWORD ex_style, const char* window_class, const char* text, DWORD style, int id) {
    HWND control = CreateWindowExA(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, preview_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  };
  make(0, "STATIC", "C&hanges:", SS_LEFT, -1);
  c.changes = MakeListView(preview_, kChangesId, instance_, LVS_SINGLESEL);
  SendMessageA(c.changes, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  make(0, "STATIC", "&Differences:", SS_LEFT, -1);
  c.diff = make(WS_EX_CLIENTEDGE, "EDIT", "",
                WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                kDiffId);
  SendMessageA(c.diff, WM_SETFONT, reinterpret_cast<WPARAM>(fixed_font_), FALSE);
  SendMessageA(c.diff, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(c.diff, ReadOnlyPaneProc, 1, 0);
  make(0, "STATIC", "Compiler &messages:", SS_LEFT, -1);
  c.messages = MakeListView(preview_, kMessagesId, instance_, LVS_SINGLESEL);
  SendMessageA(c.messages, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  c.apply = make(0, "BUTTON", "&Apply", WS_TABSTOP | BS_DEFPUSHBUTTON, kApplyId);
  c.close = make(0, "BUTTON", "&Close", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);

  const char* change_titles[] = {"Library", "Entry", "Replacements", "Result"};
  const int change_widths[] = {140, 200, 100, 300};
  for (int i = 0; i < 4; ++i) AddColumn(c.changes, i, change_titles[i], change_widths[i]);
  const char* message_titles[] = {"Library", "Entry", "Message"};
  const int message_widths[] = {140, 200, 500};
  for (int i = 0; i < 3; ++i) AddColumn(c.messages, i, message_titles[i], message_widths[i]);
  std::string all_diffs;
  std::size_t replacements = 0;
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const PlannedChange& change = changes_[i];
    AddRow(c.changes, {FileName(change.library), change.entry, std::to_string(change.replacements), "not applied yet"});
    all_diffs += libseek::WithCrLfLineEnds(diffs[i]);
    replacements += static_cast<std::size_t>(change.replacements);
  }
  SetWindowTextA(c.diff, all_diffs.c_str());
  SendMessageA(preview_, WM_SIZE, 0, 0);
  EnableWindow(hwnd_, FALSE);
  UpdateEnabled();
  ShowWindow(preview_, SW_SHOW);
  SetFocus(c.apply);
  SetStatus("Preview: " + Plural(replacements, "replacement", "replacements") + " in " +
            Plural(changes_.size(), "entry", "entries") + "; Apply writes them" + unread + ".");
}

LRESULT MainWindow::OnPreviewMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE: {
      if (controls_->close == nullptr) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      const int width = client.right, height = client.bottom;
      const int list_height = std::max((height - 4 * kMargin - kRowHeight - 54) / 4, 40);
      const int diff_height = height - 4 * kMargin - kRowHeight - 54 - 2 * list_height;
      HWND label = GetWindow(hwnd, GW_CHILD);
      int y = kMargin;
      for (HWND control : {controls_->changes, controls_->diff, controls_->messages}) {
        MoveWindow(label, kMargin, y, 300, 16, TRUE);
        const int h = control == controls_->diff ? diff_height : list_height;
        MoveWindow(control, kMargin, y + 18, width - 2 * kMargin, h, TRUE);
        y += 18 + h + kMargin;
        label = GetWindow(control, GW_HWNDNEXT);
      }
      MoveWindow(controls_->apply, width - 2 * (kButtonWidth + kMargin), height - kMargin - kRowHeight, kButtonWidth,
                 kRowHeight, TRUE);
      MoveWindow(controls_->close, width - kButtonWidth - kMargin, height - kMargin - kRowHeight, kButtonWidth,
                 kRowHeight, TRUE);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == kApplyId || (LOWORD(wparam) == IDOK && IsWindowEnabled(controls_->apply))) {
        ApplyChanges();
      } else if (LOWORD(wparam) == IDCANCEL) {
        ClosePreview();
      }
      return 0;
    case WM_CLOSE:
      ClosePreview();
      return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

void MainWindow::ApplyChanges() {
  if (busy_ != Busy::kNo || changes_stored_ + changes_failed_ > 0) return;
  busy_ = Busy::kApplying;
  UpdateEnabled();
  SetStatus("Writing the changes...");
  Worker* worker = worker_.get();
  worker_->Post([this, worker, changes = changes_](Backend& backend) {
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const AppliedChange applied = backend.ApplyChange(changes[i]);
      worker->Deliver([this, i, applied] { ShowApplied(i, applied); });
    }
    worker->Deliver([this] { ApplyFinished(); });
  });
}

void MainWindow::ShowApplied(std::size_t index, const AppliedChange& applied) {
  const PlannedChange& change = changes_[index];
  Controls& c = *controls_;
  (applied.stored ? changes_stored_ : changes_failed_) += 1;
  SetCell(c.changes, static_cast<int>(index), 3,
          applied.stored ? "stored and compiled" : "not stored, left as it was: " + applied.error);
  for (const std::string& message : applied.compile_messages) {
    AddRow(c.messages, {FileName(change.library), change.entry, message});
  }
  if (!applied.stored && applied.compile_messages.empty()) {
    AddRow(c.messages, {FileName(change.library), change.entry, applied.error});
  }
}

void MainWindow::ApplyFinished() {
  busy_ = Busy::kNo;
  UpdateEnabled();
  std::string status = "Replaced in " + Plural(changes_stored_, "entry", "entries");
  if (changes_failed_ > 0) status += "; " + std::to_string(changes_failed_) + " failed the compile, left as they were";
  SetStatus(status + ".");
  SetFocus(controls_->close);
}

void MainWindow::ClosePreview() {
  if (preview_ == nullptr || busy_ == Busy::kApplying) return;
  const bool changed = changes_stored_ > 0;
  EnableWindow(hwnd_, TRUE);
  DestroyWindow(preview_);
  preview_ = nullptr;
  Controls& c = *controls_;
  c.changes = c.diff = c.messages = c.apply = c.close = nullptr;
  SetActiveWindow(hwnd_);
  SetFocus(controls_->find);
  // What the results showed may have changed with the replacement.
  if (changed) {
    source_open_ = false;
    source_key_.clear();
    StartSearch();
  }
}

// Settings

void MainWindow::LoadSettings() {
  std::ifstream file(settings_path_, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  settings_ = ParseSettings(contents.str());
}

void MainWindow::SaveSettings() {
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (GetWindowPlacement(hwnd_, &placement)) {
      const RECT& normal = placement.rcNormalPosition;
      settings_.window = WindowPlacement{normal.left, normal.top, normal.right - normal.left,
                                         normal.bottom - normal.top, placement.showCmd == SW_SHOWMAXIMIZED};
    }
    settings_.column_widths.clear();
    for (int column = 0; column < kColumnCount; ++column) {
      settings_.column_widths.push_back(ListView_GetColumnWidth(controls_->results, column));
    }
  }
  const std::size_t folder_end = settings_path_.find_last_of("\\/");
  if (folder_end != std::string::npos) {
    // The profile's folder first, then ours in it.
    const std::string folder = settings_path_.substr(0, folder_end);
    CreateDirectoryA(folder.substr(0, folder.find_last_of("\\/")).c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
  }
  // Written beside and moved over, so a crash mid-write leaves the old file.
  const std::string temporary = settings_path_ + ".new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    const std::string text = FormatSettings(settings_);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) return;
  }
  MoveFileExA(temporary.c_str(), settings_path_.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace seekgui
