/*
 * Runs the main window: turns its controls into a search, has a worker thread do it, and shows the
 * hits as they come. StartSearch reads the controls, and PostSearch queues a job that gathers hits
 * into batches; each batch comes back to the window's thread as a delivery, taken up on
 * kDeliveriesWaiting, and goes into the results list. The job shares cancel_ and pacer_ with the
 * window, while busy_ keeps a second job from starting and the libraries from changing meanwhile.
 * Settings are read before the window exists and saved on closing while it still does, as they
 * include its placement.
 */
#include "hosts/libseek-gui/main_window.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "hosts/libseek-gui/about_box.h"
#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/core/error_rows.h"
#include "hosts/libseek-gui/core/results_export.h"
#include "hosts/libseek-gui/list_view.h"
#include "hosts/libseek-gui/main_window_controls.h"
#include "hosts/libseek-gui/window_helpers.h"
#include "hosts/seekhost/core/library_paths.h"
#include "hosts/seekhost/core/text.h"

namespace libseek_gui {
namespace {

constexpr UINT kDeliveriesWaiting = WM_APP + 1;
constexpr int kDefaultWidth = 1100, kDefaultHeight = 760;
// Results arrive in batches of at most so many hits, or as many as came in
// so many milliseconds, so that a search of many matches does not flood the
// window's queue with one message a hit. Batches grow with the hits found, to
// an eighth of them: the worker holds few batches waiting, and while the
// window's thread shows them it would stop for want of room.
constexpr std::size_t kBatchSize = 200;
constexpr std::size_t kBatchesPerHitsFound = 8;
constexpr DWORD kBatchMilliseconds = 50;
// The list, the progress bar and the status show a search's state at most
// every so many milliseconds (and at once for its first results, and at its
// end): under Wine one change of the list's row count costs about 22 ms, its
// repaint 13 ms and the progress bar's 11 ms, whatever the rows added.
constexpr DWORD kShowSearchMilliseconds = 100;
// Its timer comes more often, to show close to when it is due, never sooner.
constexpr UINT_PTR kShowSearchTimer = 1;
constexpr UINT kShowSearchTimerMilliseconds = 20;
// How far a search may run ahead of the rows shown: at first as many hits as
// so many batches, then so many times the rows shown. Until the list shows
// again, 100 ms after its first rows, a search is held to some 6000 hits, which
// leaves a Cancel pressed on seeing them that long to land; after that it is
// held back little, since each showing lets it run 32 times as far.
constexpr std::size_t kFirstLead = 8 * kBatchSize;
// With 200 rows shown the lead is the larger of 1600 and 31 * 200 = 6200, so 6400 hits in all may
// be handed on. Up to 51 rows the first lead is the larger one.
constexpr std::size_t kLeadPerRowShown = 31;

std::string FullPath(const std::string& path) {
  char full[MAX_PATH] = "";
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  // A failure returns 0, and a path too long for the buffer returns the size it would need, which
  // is not below MAX_PATH; in both cases the path is kept as it was given.
  return length > 0 && length < MAX_PATH ? std::string(full) : path;
}

// A folder stands for the libraries (*.qxl) in it, and with `with_subfolders`
// those in the folders under it too, in name order.
std::vector<std::string> ExpandedLibraries(const std::string& path, bool with_subfolders) {
  return seekhost::ExpandLibraryPaths({FullPath(path)}, with_subfolders, {}, seekhost::LibraryOrder::kIgnoringCase)
      .libraries;
}

// The save dialog's file name, or nothing when the user cancelled.

}  // namespace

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
  // The record is used again for the preview window, which differs from the main one in its
  // procedure and class name and shares the icon, cursor and background.
  window_class.lpfnWndProc = PreviewProc;
  window_class.lpszClassName = kPreviewWindowClass;
  if (!RegisterClassExA(&window_class)) return false;
  return ErrorsWindow::RegisterClass(instance);
}

MainWindow::MainWindow(HINSTANCE instance, std::string settings_path, const std::vector<std::string>& libraries)
    : instance_(instance), settings_path_(std::move(settings_path)), controls_(std::make_unique<Controls>()) {
  LoadSettings();
  std::vector<std::string> added;
  for (const std::string& path : libraries) {
    for (std::string& library : ExpandedLibraries(path, false)) added.push_back(std::move(library));
  }
  for (const std::string& library : added) {
    // Each library is compared with the list as it grows, without regard to ASCII case, so one
    // that is remembered already or named twice on the command line is added once.
    const bool known =
        std::any_of(settings_.libraries.begin(), settings_.libraries.end(),
                    [&](const std::string& kept) { return textkit::EqualIgnoringAsciiCase(kept, library); });
    if (!known) settings_.libraries.push_back(library);
  }
}

MainWindow::~MainWindow() {
  // The job is stopped before the worker goes: a search waiting in SearchPacer::HandOn is woken by
  // rows shown or by Stop, and no more rows will be shown now.
  StopJob();
  worker_.reset();
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  DeleteFonts(&fonts_);
}

bool MainWindow::Create(int show_command) {
  int left = CW_USEDEFAULT, top = CW_USEDEFAULT, width = kDefaultWidth, height = kDefaultHeight;
  bool scale_default_size = true;
  if (settings_.window) {
    left = settings_.window->left, top = settings_.window->top;
    width = settings_.window->width, height = settings_.window->height;
    scale_default_size = false;
  }
  // WM_NCCREATE and WM_CREATE are handled inside this call, so when it returns the DPI, the fonts,
  // the controls and the worker are there for the lines below to use.
  hwnd_ = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, kMainWindowClass, "libseek-gui",
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top, width, height, nullptr, nullptr, instance_,
                          this);
  if (hwnd_ == nullptr) return false;
  if (scale_default_size && dpi_ != kDefaultDpi) {
    // The default size is written for 96 DPI, and the window's DPI is known only once it exists,
    // so the size is corrected afterwards: at 144 DPI 1100 by 760 becomes 1650 by 1140. A
    // remembered size is already in pixels and is left alone.
    SetWindowPos(hwnd_, nullptr, 0, 0, S(kDefaultWidth), S(kDefaultHeight), SWP_NOMOVE | SWP_NOZORDER);
  }
  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL, 'F', kFocusFindCommand},
      {FVIRTKEY | FCONTROL, 'H', kFocusReplaceCommand},
      {FVIRTKEY | FCONTROL, 'O', kAddFilesId},
      {FVIRTKEY | FCONTROL | FSHIFT, 'O', kAddFolderId},
      {FVIRTKEY | FCONTROL, 'S', kSaveSourceId},
      {FVIRTKEY | FCONTROL | FSHIFT, 'S', kSaveResultsId},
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
  // A window that was maximized opens so again whatever the caller asks for; the size given at its
  // creation is the one it returns to when restored.
  ShowWindow(hwnd_, settings_.window && settings_.window->maximized ? SW_SHOWMAXIMIZED : show_command);
  UpdateWindow(hwnd_);
  SetFocus(controls_->find);
  return true;
}

// True tells the message loop that the message is dealt with and must not be dispatched again. The
// preview and errors windows are asked first, and their messages end there, so the main window's
// shortcuts do not work while the focus is in one of them.
bool MainWindow::PreTranslate(MSG* message) {
  if (preview_ != nullptr && (message->hwnd == preview_ || IsChild(preview_, message->hwnd))) {
    return IsDialogMessageA(preview_, message) != 0;
  }
  HWND errors = errors_window_.hwnd();
  if (errors != nullptr && (message->hwnd == errors || IsChild(errors, message->hwnd))) {
    return IsDialogMessageA(errors, message) != 0;
  }
  if (hwnd_ == nullptr || (message->hwnd != hwnd_ && !IsChild(hwnd_, message->hwnd))) return false;
  // Delete removes libraries only while their list has the focus; in a text field the key goes on
  // to edit the text.
  if (message->message == WM_KEYDOWN && message->wParam == VK_DELETE && message->hwnd == controls_->libraries) {
    RemoveSelectedLibraries();
    return true;
  }
  // Ctrl+C copies the rows in the results list; in a field, its text.
  if (message->message == WM_KEYDOWN && message->wParam == 'C' && GetKeyState(VK_CONTROL) < 0 &&
      message->hwnd == results_.hwnd()) {
    CopySelectedRows();
    return true;
  }
  // The shortcuts must come before IsDialogMessageA, which dispatches the messages it takes itself
  // and would leave nothing to translate.
  if (TranslateAcceleratorA(hwnd_, accelerators_, message)) return true;
  return IsDialogMessageA(hwnd_, message) != 0;
}

LRESULT CALLBACK MainWindow::MainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    // Stored here rather than from the result of CreateWindowExA, because OnMessage works with
    // hwnd_ for the messages that arrive before that call returns, WM_CREATE among them.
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
  // The handle is passed along, since this procedure, unlike MainProc, does not store it in the
  // object.
  return self ? self->OnPreviewMessage(hwnd, message, wparam, lparam) : DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // The order matters: the fonts are made for this DPI and must be there for the controls, and
      // the worker comes last because its callback enables controls and sets the status.
      dpi_ = DpiOf(hwnd_);
      fonts_ = MakeFonts(dpi_);
      CreateControls();
      AddAboutToSystemMenu(hwnd_);
      worker_ = std::make_unique<Worker>(hwnd_, kDeliveriesWaiting, [this](const std::string& reason) {
        // This flag is not cleared again here, and UpdateEnabled counts the window as idle only
        // without it, so the search and library buttons stay disabled while the window itself can
        // still be used and closed.
        unavailable_ = true;
        busy_ = Busy::kNo;
        UpdateEnabled();
        SetStatus(reason);
        MessageBoxA(hwnd_, reason.c_str(), "libseek-gui", MB_OK | MB_ICONERROR);
      });
      return 0;
    case WM_SIZE:
      // A status bar finds its own place at the bottom when it gets WM_SIZE, whatever sizes are
      // passed, but the system sends that message to the parent alone.
      SendMessageA(controls_->status, WM_SIZE, 0, 0);
      Layout();
      return 0;
    case WM_DPICHANGED: {
      // The window moved to a monitor of another scale: fonts and lengths
      // for it, at the size the system suggests.
      dpi_ = HIWORD(wparam);
      // The controls use a font without owning it, so the old ones are deleted only after
      // ApplyFonts has given out the new ones.
      Fonts old = fonts_;
      fonts_ = MakeFonts(dpi_);
      ApplyFonts();
      DeleteFonts(&old);
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_GETMINMAXINFO: {
      // This message also comes before WM_CREATE, when there are no controls to measure yet; the
      // system's limits then stand.
      if (!controls_->status) return 0;
      const SIZE client = MinimumClientSize();
      RECT frame = {0, 0, client.cx, client.cy};
      AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)));
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // AdjustWindowRectEx moves the left and top edges below zero to make room for the frame, so
      // the outer size is the difference of the edges and not right and bottom alone.
      limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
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
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wparam) == results_.hwnd()) {
        ShowContextMenu(lparam);
        return 0;
      }
      break;
    case WM_DROPFILES:
      AddDropped(reinterpret_cast<HDROP>(wparam));
      return 0;
    case kDeliveriesWaiting:
      if (worker_) worker_->RunDeliveries();
      return 0;
    case WM_TIMER:
      // The timer shows the hits that TakeHits added too soon after the last showing. It is needed
      // for more than looks: a search held back in HandOn delivers nothing further, so no new
      // batch would come to cause the showing that releases it.
      if (wparam == kShowSearchTimer && ShowingDue()) ShowSearchState();
      return 0;
    case WM_CLOSE:
      if (!MayDropEdits()) return 0;
      StopJob();
      // Saved before DestroyWindow, since the placement and the column widths are read from the
      // live window.
      SaveSettings();
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      errors_window_.Close();
      // Ends the message loop in WinMain: GetMessageA returns 0 for the WM_QUIT this posts.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd_, message, wparam, lparam);
}

void MainWindow::SetStatus(const std::string& text) {
  SendMessageA(controls_->status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageA(controls_->status, SB_SETTIPTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Works out the state of the buttons anew from busy_, unavailable_ and the results, errors, edit
// and change fields, so it has to be called after any of these changes.
void MainWindow::UpdateEnabled() {
  const bool idle = busy_ == Busy::kNo && !unavailable_;
  Controls& c = *controls_;
  for (HWND control : {c.search, c.preview, c.add_files, c.add_folder, c.remove}) EnableWindow(control, idle);
  EnableWindow(c.cancel, busy_ == Busy::kSearching || busy_ == Busy::kPlanning);
  EnableWindow(c.show_errors, !last_errors_.empty());
  EnableWindow(c.save_results, idle && results_.size() > 0);
  EnableWindow(c.edit_source, idle && source_open_ && !editing_);
  EnableWindow(c.save_source, idle && editing_);
  if (c.apply != nullptr) EnableWindow(c.apply, idle && changes_tried_ == 0);
  if (c.close != nullptr) EnableWindow(c.close, busy_ != Busy::kApplying);
  if (c.undo != nullptr) EnableWindow(c.undo, idle && changes_stored_ > 0 && !changes_undone_);
}

void MainWindow::ShowErrors(const std::string& title, const std::vector<std::string>& errors,
                            const std::vector<std::string>& libraries) {
  // The list and its title are kept after the window is closed, so that the Show errors command
  // can open it again. With no errors the list ends up empty, the button is disabled and no window
  // opens.
  last_errors_.clear();
  for (const std::string& error : errors) {
    const ErrorRow row = SplitError(error, libraries);
    std::string where = row.library.empty() ? "" : results_.LibraryName(row.library);
    if (!row.entry.empty()) where += ":" + row.entry;
    last_errors_.push_back({where, row.message});
  }
  last_errors_title_ = title;
  UpdateEnabled();
  if (!last_errors_.empty()) errors_window_.Show(hwnd_, instance_, fonts_.message, dpi_, title, last_errors_);
}

// Buttons, menu items and shortcuts all arrive here by id alone; the notification code in the high
// word of WM_COMMAND has been dropped by the caller.
void MainWindow::OnCommand(int id) {
  switch (id) {
    case IDOK: {
      // Enter: opens the selected result in the results list, previews the
      // replacement in its field, and searches everywhere else.
      HWND focus = GetFocus();
      if (focus == results_.hwnd()) {
        OpenRow(results_.SelectedRow(), 0);
      } else if (focus == controls_->replace_text || IsChild(controls_->replace_text, focus)) {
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
    case kSubfoldersId:
      // Kept in memory only for now; the next SaveSettings, at the latest when the window closes,
      // writes it to the file.
      settings_.with_subfolders = Checked(controls_->subfolders);
      return;
    case kShowErrorsId:
      if (!last_errors_.empty()) {
        errors_window_.Show(hwnd_, instance_, fonts_.message, dpi_, last_errors_title_, last_errors_);
      }
      return;
    case kSaveResultsId:
      SaveResults();
      return;
    case kEditSourceId:
      EditSource();
      return;
    case kSaveSourceId:
      SaveSource();
      return;
    case kCopyCommand:
      CopySelectedRows();
      return;
    case kCopyEntryNameCommand:
      CopyEntryName();
      return;
    case kOpenSourceCommand:
      OpenRow(results_.SelectedRow(), 0);
      return;
    case kShowHierarchyCommand:
      LoadHierarchy(results_.SelectedRow());
      return;
    case kSaveEntrySourceCommand:
      SaveEntrySource();
      return;
    case kFocusFindCommand:
      SetFocus(controls_->find);
      // From 0 to -1 selects the whole text, so typing replaces it.
      SendMessageA(controls_->find, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
      return;
    case kFocusReplaceCommand:
      SetFocus(controls_->replace_text);
      SendMessageA(controls_->replace_text, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
      return;
    case kNextMatchCommand:
      StepMatch(+1);
      return;
    case kPreviousMatchCommand:
      StepMatch(-1);
      return;
  }
  // The ids of the sort commands are consecutive, one for each column, so the distance from the
  // first is the column to sort by.
  if (id >= kSortByFirstColumnCommand && id < kSortByFirstColumnCommand + kColumnCount) {
    results_.SortBy(id - kSortByFirstColumnCommand);
  }
}

LRESULT MainWindow::OnNotify(NMHDR* header) {
  if (header->idFrom != static_cast<UINT_PTR>(kResultsId)) return 0;
  LRESULT result = 0;
  // The results list sees its notifications first and may answer them with a value of its own; the
  // ones it leaves are handled below.
  if (results_.OnNotify(header, &result)) return result;
  switch (header->code) {
    case LVN_ITEMACTIVATE:
      OpenRow(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem, 0);
      return 0;
    case LVN_ITEMCHANGED: {
      auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      // The notification also comes for changes of focus and for rows losing their selection, so
      // the old and new states are compared and the hierarchy is loaded once, as a row becomes
      // selected. An index of -1 stands for all the rows together and names none to load.
      if (change->iItem >= 0 && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) {
        LoadHierarchy(change->iItem);
      }
      return 0;
    }
  }
  return 0;
}

// Libraries

void MainWindow::AddLibraries(const std::vector<std::string>& paths, bool with_subfolders) {
  std::size_t added = 0;
  for (const std::string& path : paths) {
    for (const std::string& library : ExpandedLibraries(path, with_subfolders)) {
      const bool known =
          std::any_of(settings_.libraries.begin(), settings_.libraries.end(),
                      [&](const std::string& kept) { return textkit::EqualIgnoringAsciiCase(kept, library); });
      if (!known) settings_.libraries.push_back(library), ++added;
    }
  }
  ShowLibraries();
  SaveSettings();
  SetStatus("Added " + Plural(added, "library", "libraries") + ".");
}

void MainWindow::AddFilesFromDialog() {
  if (busy_ != Busy::kNo) return;
  // The buffer takes the folder and all the names chosen. If they do not fit, the dialog call
  // fails and nothing is added.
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
  // The folder C:\libs followed by a.qxl and b.qxl gives C:\libs\a.qxl and C:\libs\b.qxl. With a
  // single part the loop does not run, as that part is already a whole path.
  for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(parts[0] + "\\" + parts[i]);
  AddLibraries(paths, false);
}

void MainWindow::AddFolderFromDialog() {
  if (busy_ != Busy::kNo) return;
  char folder[MAX_PATH] = "";
  BROWSEINFOA browse = {};
  browse.hwndOwner = hwnd_;
  browse.pszDisplayName = folder;
  browse.lpszTitle = Checked(controls_->subfolders) ? "Add the libraries (*.qxl) of a folder and its subfolders"
                                                    : "Add the libraries (*.qxl) of a folder";
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
  if (chosen == nullptr) return;
  // Some shell items have no path in the file system, and for these nothing is added. The item
  // list belongs to the caller, so it is freed before the result is looked at.
  const bool has_path = SHGetPathFromIDListA(chosen, folder) != FALSE;
  CoTaskMemFree(chosen);
  if (has_path) AddLibraries({folder}, Checked(controls_->subfolders));
}

// Files and folders dropped on the window, as Add files and Add folder take
// them.
void MainWindow::AddDropped(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char path[MAX_PATH] = "";
    if (DragQueryFileA(drop, i, path, MAX_PATH) > 0) paths.emplace_back(path);
  }
  // The paths are copied out by now, and the handle is released before the busy test so that a
  // refused drop frees it as well.
  DragFinish(drop);
  if (busy_ != Busy::kNo) return SetStatus("Busy: drop the libraries again when it is done.");
  AddLibraries(paths, Checked(controls_->subfolders));
}

void MainWindow::RemoveSelectedLibraries() {
  if (busy_ != Busy::kNo) return;
  const std::vector<int> rows = SelectedRows(controls_->libraries);
  // The rows serve as indexes into settings_.libraries, which ShowLibraries lists in order. Going
  // from the bottom up keeps them right: with rows 1 and 3 selected, erasing 1 first would move
  // the library of row 3 to index 2.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    settings_.libraries.erase(settings_.libraries.begin() + *row);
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
    SetStatus("Add a library to search first (Add files or Add folder, or drop them on the window).");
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
  // The first choice sets no type filter, and neither does -1, the answer when nothing is
  // selected. The others stand one above their type's number, so index 3 asks for type 2.
  if (type_index > 0) request->entry_type = static_cast<std::int16_t>(type_index - 1);
  const std::string label_glob = WindowText(c.label_glob);
  request->labels = {};
  if (!label_glob.empty()) request->labels.any_of = {label_glob};
  request->family_class = WindowText(c.family_class);
  request->family = seekhost::FamilyScope::kAll;
  // The scope box matters only with a class name in its field; without one the scope stays at
  // kAll. Its second choice means the descendants, anything else the class and its ancestors.
  if (!request->family_class.empty()) {
    const bool below = SendMessageA(c.family_scope, CB_GETCURSEL, 0, 0) == 1;
    request->family = below ? seekhost::FamilyScope::kDescendants : seekhost::FamilyScope::kClassAndAncestors;
  }
  request->libraries = settings_.libraries;
  return true;
}

void MainWindow::ShowHistory(HWND combo, const std::vector<std::string>& history) {
  // Emptying the list empties the field too; what it held stays.
  const std::string typed = WindowText(combo);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& text : history) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SetWindowTextA(combo, typed.c_str());
}

void MainWindow::RememberTexts(bool with_replacement) {
  Remember(&settings_.find_history, WindowText(controls_->find));
  ShowHistory(controls_->find, settings_.find_history);
  const std::string replacement = WindowText(controls_->replace_text);
  // An empty replacement is not put in the history, though a replacement may well be empty.
  if (with_replacement && !replacement.empty()) {
    Remember(&settings_.replace_history, replacement);
    ShowHistory(controls_->replace_text, settings_.replace_history);
  }
  SaveSettings();
}

void MainWindow::StartSearch() {
  if (busy_ != Busy::kNo || unavailable_) return;
  SearchRequest request;
  // The controls are checked first, so the user is not asked about unsaved edits for a search that
  // cannot start. After this line nothing stops the start.
  if (!RequestFromControls(&request) || !MayDropEdits()) return;
  // The search starts first: what the window clears and remembers here is
  // done before this thread takes its first results, and costs it tens of
  // milliseconds under Wine.
  busy_ = Busy::kSearching;
  progress_ = {};
  // Each search gets a flag and a pacer of its own, so stopping an earlier one leaves no trace in
  // the next, and the pacer's counts start at zero as the emptied results list does.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  pacer_ = std::make_shared<SearchPacer>(kFirstLead, kLeadPerRowShown);
  PostSearch(request);
  RememberTexts(false);
  // Kept because SearchFinished needs the libraries as they were searched to split the errors into
  // their parts.
  request_ = request;
  results_.Clear();
  results_.SetLibraries(request.libraries);
  ClearSource();
  errors_window_.Close();
  last_errors_.clear();
  SendMessageA(controls_->progress, PBM_SETPOS, 0, 0);
  UpdateEnabled();
  SetStatus("Searching...");
  shown_at_ = GetTickCount();
  SetTimer(hwnd_, kShowSearchTimer, kShowSearchTimerMilliseconds, nullptr);
}

void MainWindow::PostSearch(const SearchRequest& request) {
  Worker* worker = worker_.get();
  // This body runs on the worker's thread and touches the window's state only inside the functions
  // it delivers. It holds its own shares of the flag and the pacer, so they live as long as the
  // job does, even after the window drops pacer_.
  worker_->Post([this, worker, request, cancel = cancel_, pacer = pacer_](Backend& backend) {
    HitTable batch;
    std::size_t batch_limit = kBatchSize, handed_on = 0;
    DWORD last_delivery = GetTickCount();
    SearchProgress latest{};
    auto deliver = [&] {
      // May wait here until the list catches up. The result is not needed: both callbacks read the
      // cancel flag right after delivering, and StopJob sets that flag before it wakes the pacer.
      pacer->HandOn(batch.size());
      handed_on += batch.size();
      // The batch is moved, not copied, into the delivery, and the progress is copied, since the
      // search goes on changing `latest` while the delivery waits its turn.
      worker->Deliver([this, hits = std::move(batch), latest]() mutable { TakeHits(std::move(hits), latest); });
      batch = {};
      // Up to 1600 hits the limit stays at 200; after 4000 hits it is 4000 / 8 = 500.
      batch_limit = std::max(kBatchSize, handed_on / kBatchesPerHitsFound);
      last_delivery = GetTickCount();
    };
    const SearchOutcome outcome = backend.Search(
        request,
        [&](const SearchHit& hit) {
          batch.Append(hit);
          if (batch.size() >= batch_limit || GetTickCount() - last_delivery >= kBatchMilliseconds) deliver();
          return !*cancel;
        },
        [&](const SearchProgress& progress) {
          latest = progress;
          // Delivers even when the batch is empty, so that the progress bar and the count of
          // entries move on while nothing is found.
          if (GetTickCount() - last_delivery >= kBatchMilliseconds) deliver();
          return !*cancel;
        });
    // The last hits with the end: the list shows them once, as it ends.
    worker->Deliver([this, hits = std::move(batch), outcome]() mutable {
      results_.Add(std::move(hits));
      SearchFinished(outcome);
    });
  });
}

void MainWindow::StopJob() {
  // The flag is set before Stop, so a search that Stop wakes finds it set and ends at its next
  // check instead of running on without a limit. Both pointers may be null when no job has been
  // started.
  if (cancel_) *cancel_ = true;
  if (pacer_) pacer_->Stop();
}

void MainWindow::Cancel() {
  if (busy_ != Busy::kSearching && busy_ != Busy::kPlanning) return;
  // This asks the job to stop and does not wait for it. busy_ stays as it is until the job's last
  // delivery arrives, and so no new search can start in between.
  StopJob();
  SetStatus("Cancelling...");
}

void MainWindow::TakeHits(HitTable hits, const SearchProgress& progress) {
  // Worked out before the hits are moved into the list: afterwards the list is no longer empty and
  // `hits` no longer tells what it held.
  const bool first = results_.size() == 0 && !hits.empty();
  results_.Add(std::move(hits));
  progress_ = progress;
  if (first || ShowingDue()) ShowSearchState();
}

bool MainWindow::ShowingDue() const { return GetTickCount() - shown_at_ >= kShowSearchMilliseconds; }

void MainWindow::ShowSearchState() {
  // A timer message may still be in the queue when the search has ended; it must not write
  // "Searching..." over the final status.
  if (busy_ != Busy::kSearching) return;
  shown_at_ = GetTickCount();
  results_.ShowAdded();
  // Comes after ShowAdded, as it tells the pacer what the list now really shows, and it wakes a
  // search that waits in HandOn. It is done before the test for a cancel, so the hits already
  // delivered are counted too.
  if (pacer_) pacer_->Shown(results_.size());
  if (*cancel_) return;  // "Cancelling..." stays
  // The range is at least 1, as the total is 0 until the first progress report and the bar needs
  // an upper end above its lower one.
  SendMessageA(controls_->progress, PBM_SETRANGE32, 0,
               static_cast<LPARAM>(std::max<std::size_t>(progress_.entries_total, 1)));
  SendMessageA(controls_->progress, PBM_SETPOS, static_cast<WPARAM>(progress_.entries_done), 0);
  SetStatus("Searching... " + std::to_string(progress_.entries_done) + " of " +
            Plural(progress_.entries_total, "entry", "entries") + ", " + Plural(results_.size(), "match", "matches"));
}

void MainWindow::SearchFinished(const SearchOutcome& outcome) {
  KillTimer(hwnd_, kShowSearchTimer);
  results_.ShowAdded();
  // The job has handed on its last hits, so nothing waits on the pacer any more; ShowSearchState
  // and StopJob both allow for its being gone.
  pacer_.reset();
  busy_ = Busy::kNo;
  SendMessageA(controls_->progress, PBM_SETRANGE32, 0,
               static_cast<LPARAM>(std::max<std::size_t>(outcome.entries_total, 1)));
  SendMessageA(controls_->progress, PBM_SETPOS, static_cast<WPARAM>(outcome.entries_done), 0);
  std::string status = outcome.cancelled ? "Cancelled after " + std::to_string(outcome.entries_done) + " of " +
                                               Plural(outcome.entries_total, "entry", "entries") + ": "
                                         : "Searched " + Plural(outcome.entries_total, "entry", "entries") + ": ";
  status += Plural(results_.size(), "match", "matches");
  // The status has room for the first error beside the count; ShowErrors below lists them all in
  // their own window.
  if (!outcome.errors.empty()) {
    status += "; " + Plural(outcome.errors.size(), "error", "errors") + ": " + outcome.errors.front();
  }
  SetStatus(status);
  ShowErrors("Errors of the search", outcome.errors, request_.libraries);
  UpdateEnabled();
  // A row the user selected while the hits were still coming in is left alone; otherwise the first
  // one is selected.
  if (results_.size() > 0 && results_.SelectedRow() < 0) results_.SelectRow(0);
}

// Editing the source

// Settings

void MainWindow::LoadSettings() {
  std::ifstream file(settings_path_, std::ios::binary);
  std::ostringstream contents;
  // A file that is missing or cannot be opened adds nothing here, and parsing the empty text gives
  // the default settings, as on a first run.
  contents << file.rdbuf();
  settings_ = ParseSettings(contents.str());
}

void MainWindow::SaveSettings() {
  // Without a live window the placement and widths stay as last read, so saving does not replace
  // them with empty ones.
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (GetWindowPlacement(hwnd_, &placement)) {
      // The normal position is the one the window has when restored, even while it is maximized,
      // so both the maximized state and the size behind it are remembered.
      const RECT& normal = placement.rcNormalPosition;
      settings_.window = WindowPlacement{normal.left, normal.top, normal.right - normal.left,
                                         normal.bottom - normal.top, placement.showCmd == SW_SHOWMAXIMIZED};
    }
    settings_.column_widths = results_.ColumnWidths();
  }
  const std::size_t folder_end = settings_path_.find_last_of("\\/");
  if (folder_end != std::string::npos) {
    // The profile's folder first, then ours in it.
    const std::string folder = settings_path_.substr(0, folder_end);
    // The results are ignored: the call also fails when the folder is there already, and if one is
    // really missing, the write below cannot succeed.
    CreateDirectoryA(folder.substr(0, folder.find_last_of("\\/")).c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
  }
  // Written beside and moved over, so a crash mid-write leaves the old file.
  const std::string temporary = settings_path_ + ".new";
  // When the new file cannot be written, the save ends without a message, and the old settings
  // file stays in place untouched.
  if (!WriteWholeFile(temporary, FormatSettings(settings_))) return;
  MoveFileExA(temporary.c_str(), settings_path_.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace libseek_gui
