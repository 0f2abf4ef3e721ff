// MainWindow's replace preview: the changes planned, each with a check box,
// their differences coloured line by line, Apply of the changes ticked, and
// the compiler's messages when there are any.
#include <algorithm>
#include <cstdio>

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/list_view.h"
#include "hosts/libseek-gui/main_window.h"
#include "hosts/libseek-gui/main_window_controls.h"
#include "hosts/libseek-gui/window_helpers.h"
#include "hosts/seekhost/core/text.h"

namespace libseek_gui {
namespace {

// Carries a replacement from plan to undo while the main window is blocked. StartPreview gathers
// the request and posts a planning job to the worker; its result comes back through Deliver to
// ShowPreview, which stores the plan, builds the window and fills it. ApplyChanges posts the
// ticked changes, each reported to ShowApplied, and UndoChanges takes the stored ones back. A
// change's index in changes_ is also its row in the list and its place in diff_starts_, so the
// order must not alter while the preview is open. busy_ and changes_tried_ decide which steps are
// still allowed.
constexpr int kMargin = 8;
// A size before scaling, like its neighbours: LayoutPreview puts each through S() before using it.
constexpr int kRowHeight = 24;
constexpr int kLabelHeight = 16;
constexpr int kButtonWidth = 96;

// The order must match the titles, the widths and the cells of each row in FillChanges, because
// SetCell addresses a column by this number.
enum ChangeColumn : int { kChangeLibrary, kChangeEntry, kChangeReplacements, kChangeResult };

// A diff's lines, each as a row shows it: a tab as a space.
std::vector<std::string> DiffLines(const std::string& diff) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline adds no empty row, but an empty line in the middle keeps its own: "a\n\nb\n"
  // gives "a", "" and "b". With no newline left, end becomes the size and start moves past it,
  // which ends the loop. An empty diff gives no rows.
  while (start < diff.size()) {
    std::size_t end = diff.find('\n', start);
    if (end == std::string::npos) end = diff.size();
    std::string line = diff.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::replace(line.begin(), line.end(), '\t', ' ');
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

struct LineColors {
  COLORREF text, back;
};

// Removed lines red, added ones green, the hunks' heads blue.
LineColors DiffLineColors(const std::string& line) {
  // The heads are tested before the single signs, since "--- name" also begins with '-' and would
  // otherwise come out red. rfind from position 0 can match only at the start of the line.
  if (line.rfind("---", 0) == 0 || line.rfind("+++", 0) == 0) return {RGB(0, 0, 0), RGB(232, 232, 232)};
  if (line.rfind("@@", 0) == 0) return {RGB(0, 0, 160), RGB(235, 240, 255)};
  if (!line.empty() && line[0] == '-') return {RGB(150, 0, 0), RGB(255, 226, 226)};
  if (!line.empty() && line[0] == '+') return {RGB(0, 105, 0), RGB(222, 250, 222)};
  // Context lines take the system's window colours and so follow the user's theme, unlike the
  // fixed colours above.
  return {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)};
}

}  // namespace

void MainWindow::StartPreview() {
  // One plan at a time: busy_ covers the time until the worker answers, and preview_ the time the
  // window is open.
  if (busy_ != Busy::kNo || unavailable_ || preview_ != nullptr) return;
  SearchRequest request;
  if (!RequestFromControls(&request)) return;
  RememberTexts(true);
  const std::string replacement = WindowText(controls_->replace_text);
  // Kept for the job description that ApplyChanges builds, as the controls are not read again
  // then. It needs at least one pattern in a request that RequestFromControls has accepted.
  replaced_text_ = request.patterns.front();
  busy_ = Busy::kPlanning;
  UpdateEnabled();
  SetStatus("Working out the changes...");
  errors_window_.Close();
  last_errors_.clear();
  results_.SetLibraries(request.libraries);
  // A new flag for each run. The job holds its own shared pointer, so the flag lives as long as
  // the job does, and an earlier cancel cannot stop this plan.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  Worker* worker = worker_.get();
  // The job works on its captured copies and touches no window state; only the closure given to
  // Deliver uses the members.
  worker_->Post([this, worker, request, replacement, cancel = cancel_](Backend& backend) {
    std::vector<std::string> errors;
    // The entries the plan came to, the one it stopped at included.
    std::size_t entries_reached = 0;
    // The callback counts an entry before it looks at the flag, so the count includes the entry at
    // which false stops the plan.
    std::vector<PlannedChange> changes = backend.PlanReplacement(
        request, replacement,
        [&] {
          ++entries_reached;
          return !*cancel;
        },
        &errors);
    std::vector<std::string> diffs;
    for (const PlannedChange& change : changes) {
      // Breaking off leaves fewer diffs than changes. That short list is never shown, because the
      // delivered closure sees the same flag and drops the plan.
      if (*cancel) break;
      diffs.push_back(backend.UnifiedDiff(change));
    }
    // Mutable so that the changes can be moved on into ShowPreview; in a const closure std::move
    // would only copy them.
    worker->Deliver([this, changes = std::move(changes), diffs = std::move(diffs), errors, entries_reached,
                     libraries = request.libraries]() mutable {
      // Looked at again here, so a cancel that comes after the planning has ended but before this
      // runs still discards the plan. busy_ has to be reset on this path too, or no further
      // preview could start.
      if (*cancel_) {
        busy_ = Busy::kNo;
        UpdateEnabled();
        return SetStatus("Cancelled at " + Plural(entries_reached, "entry", "entries") + " read: nothing was changed.");
      }
      ShowPreview(std::move(changes), diffs, errors, libraries);
    });
  });
}

void MainWindow::ShowPreview(std::vector<PlannedChange> changes, const std::vector<std::string>& diffs,
                             const std::vector<std::string>& errors, const std::vector<std::string>& libraries) {
  busy_ = Busy::kNo;
  // What could not be read is said; the entries that were read can still be
  // changed.
  ShowErrors("Errors of the replacement", errors, libraries);
  const std::string unread =
      errors.empty() ? "" : "; " + Plural(errors.size(), "error", "errors") + ": " + errors.front();
  // With nothing to change no window is made and the main window stays enabled; the status line
  // still carries the first error, if any.
  if (changes.empty()) {
    UpdateEnabled();
    return SetStatus("Nothing to replace: no entry holds the text" + unread + ".");
  }
  // The order matters: FillChanges reads the stored plan and writes to the controls, and
  // LayoutPreview needs the controls to exist.
  TakePlan(std::move(changes), diffs);
  CreatePreviewControls();
  const std::size_t replacements = FillChanges();
  LayoutPreview();
  // Makes the preview modal by hand. ClosePreview enables the main window again and must do so on
  // each way out.
  EnableWindow(hwnd_, FALSE);
  UpdateEnabled();
  ShowWindow(preview_, SW_SHOW);
  SetFocus(controls_->apply);
  SetStatus("Preview: " + Plural(replacements, "replacement", "replacements") + " in " +
            Plural(changes_.size(), "entry", "entries") + "; Apply writes those ticked" + unread + ".");
}

// The changes planned and their differences, none of them tried yet.
void MainWindow::TakePlan(std::vector<PlannedChange> changes, const std::vector<std::string>& diffs) {
  changes_ = std::move(changes);
  // changes_tried_ must be zero before the list is filled: above zero, OnPreviewMessage refuses
  // every change of a tick, FillChanges' own included.
  changes_stored_ = changes_failed_ = changes_tried_ = 0;
  messages_shown_ = false;
  changes_undone_ = false;
  stored_rows_.clear();
  diff_lines_.clear();
  diff_starts_.clear();
  for (const std::string& diff : diffs) {
    // The row at which this change's diff begins, taken before its lines are added. Diffs of 12
    // and 7 lines give starts 0 and 12 in a list of 19 rows.
    diff_starts_.push_back(diff_lines_.size());
    for (std::string& line : DiffLines(diff)) diff_lines_.push_back(std::move(line));
  }
}

void MainWindow::CreatePreviewControls() {
  RECT main_rect;
  GetWindowRect(hwnd_, &main_rect);
  // Owned by the main window, so it stays above it. It is created hidden, and ShowPreview shows it
  // once it is filled and laid out.
  preview_ =
      CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, kPreviewWindowClass, "Replace preview",
                      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, main_rect.left + S(40),
                      main_rect.top + S(40), S(900), S(640), hwnd_, nullptr, instance_, this);
  Controls& c = *controls_;
  // Controls are made with no size; LayoutPreview gives them one. The order of creation is the tab
  // order, and each label comes just before its list so that the label's access key moves the
  // focus there.
  auto make = [this](DWORD ex_style, const char* window_class, const char* text, DWORD style, int id) {
    HWND control = CreateWindowExA(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, preview_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.message), FALSE);
    return control;
  };
  c.changes_label = make(0, "STATIC", "C&hanges (tick those to make):", SS_LEFT, -1);
  c.changes = MakeListView(preview_, kChangesId, instance_, LVS_SINGLESEL, fonts_.message);
  ListView_SetExtendedListViewStyle(c.changes, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_CHECKBOXES);
  c.diff_label = make(0, "STATIC", "&Differences:", SS_LEFT, -1);
  // An owner-data list keeps no text of its own: it asks for each row through LVN_GETDISPINFO,
  // answered from diff_lines_, so a long diff costs no inserted items.
  c.diff = MakeListView(preview_, kDiffId, instance_, LVS_OWNERDATA | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, fonts_.fixed);
  c.messages_label = make(0, "STATIC", "Compiler &messages:", SS_LEFT, -1);
  c.messages = MakeListView(preview_, kMessagesId, instance_, LVS_SINGLESEL, fonts_.message);
  c.undo = make(0, "BUTTON", "&Undo", WS_TABSTOP | BS_PUSHBUTTON, kUndoId);
  c.apply = make(0, "BUTTON", "&Apply", WS_TABSTOP | BS_DEFPUSHBUTTON, kApplyId);
  // Made last, as LayoutPreview takes a non-null close to mean that all the controls exist. With
  // the id IDCANCEL the button and the dialog cancel command end in the same branch.
  c.close = make(0, "BUTTON", "&Close", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
}

// The preview's lists, each change ticked; the replacements they make.
std::size_t MainWindow::FillChanges() {
  const Controls& c = *controls_;
  const char* change_titles[] = {"Library", "Entry", "Replacements", "Result"};
  const int change_widths[] = {140, 200, 100, 400};
  for (int i = 0; i < 4; ++i) AddColumn(c.changes, i, change_titles[i], S(change_widths[i]));
  AddColumn(c.diff, 0, "", S(2000));
  const char* message_titles[] = {"Library", "Entry", "Message"};
  const int message_widths[] = {140, 200, 500};
  for (int i = 0; i < 3; ++i) AddColumn(c.messages, i, message_titles[i], S(message_widths[i]));
  std::size_t replacements = 0;
  // Rows go in with the order of changes_, so row i is change i; ApplyChanges, ShowApplied and
  // ShowUndone all rely on that.
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const PlannedChange& change = changes_[i];
    AddRow(c.changes, {results_.LibraryName(change.library), change.entry, std::to_string(change.replacements),
                       "not applied yet"});
    ListView_SetCheckState(c.changes, static_cast<int>(i), TRUE);
    replacements += static_cast<std::size_t>(change.replacements);
  }
  // The virtual list learns only its row count, which must match diff_lines_.
  ListView_SetItemCountEx(c.diff, static_cast<int>(diff_lines_.size()), 0);
  return replacements;
}

// The messages pane only once there are messages: until then the
// differences have its room.
void MainWindow::LayoutPreview() {
  Controls& c = *controls_;
  // A WM_SIZE can arrive while the window is being created, before there are controls to place.
  if (preview_ == nullptr || c.close == nullptr) return;
  RECT client;
  GetClientRect(preview_, &client);
  const int width = client.right, height = client.bottom;
  const int margin = S(kMargin), row_height = S(kRowHeight), label_height = S(kLabelHeight);
  const int label_step = label_height + S(4);
  const int panes = messages_shown_ ? 3 : 2;
  // What is left for the lists after the margins, the button row and each pane's label and gap.
  // Unscaled, a client height of 600 with two panes leaves 496: 124 for the changes and 372 for
  // the differences. With the messages shown it leaves 468, shared as 117, 234 and 117. The lower
  // limit of 40 keeps a list from getting a zero or negative height in a small window.
  const int room = height - 2 * margin - row_height - margin - panes * (label_step + margin);
  const int list_height = std::max(room / 4, S(40));
  const int diff_height = std::max(room - list_height * (panes - 1), S(40));
  // Ten is only a starting size for the nine controls. A null result from DeferWindowPos means the
  // batch is lost, so later calls are skipped and EndDeferWindowPos is not called.
  HDWP moves = BeginDeferWindowPos(10);
  auto place = [&](HWND control, int x, int y, int w, int h) {
    if (moves != nullptr) moves = DeferWindowPos(moves, control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  int y = margin;
  for (auto [label, pane] : {std::pair{c.changes_label, c.changes}, std::pair{c.diff_label, c.diff},
                             std::pair{c.messages_label, c.messages}}) {
    const bool shown = pane != c.messages || messages_shown_;
    ShowWindow(label, shown ? SW_SHOW : SW_HIDE);
    ShowWindow(pane, shown ? SW_SHOW : SW_HIDE);
    // A hidden pane does not move y on, so it leaves no gap.
    if (!shown) continue;
    const int pane_height = pane == c.diff ? diff_height : list_height;
    place(label, margin, y, width - 2 * margin, label_height);
    place(pane, margin, y + label_step, width - 2 * margin, pane_height);
    y += label_step + pane_height + margin;
  }
  const int button_width = S(kButtonWidth), button_y = height - margin - row_height;
  place(c.undo, width - 3 * (button_width + margin), button_y, button_width, row_height);
  place(c.apply, width - 2 * (button_width + margin), button_y, button_width, row_height);
  place(c.close, width - button_width - margin, button_y, button_width, row_height);
  if (moves != nullptr) EndDeferWindowPos(moves);
  RedrawWindow(preview_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The selected change's differences at the top of the pane.
void MainWindow::ShowChangeDiff(int change) {
  // Also turns away -1, which a list view uses for no particular item.
  if (change < 0 || static_cast<std::size_t>(change) >= diff_starts_.size()) return;
  HWND diff = controls_->diff;
  const int first = static_cast<int>(diff_starts_[static_cast<std::size_t>(change)]);
  const int top = ListView_GetTopIndex(diff);
  RECT row = {};
  ListView_GetItemRect(diff, 0, &row, LVIR_BOUNDS);
  // A report list scrolls vertically by pixels, so the distance in rows is multiplied by the
  // height of a row. With rows 17 high, going from top row 10 to row 40 scrolls by 510; a negative
  // distance scrolls back up.
  ListView_Scroll(diff, 0, (first - top) * (row.bottom - row.top));
}

LRESULT MainWindow::DrawDiffLine(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Without this answer the list would send no item stage, and the colours below would never
      // be set.
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
      if (row >= diff_lines_.size()) return CDRF_DODEFAULT;
      const LineColors colors = DiffLineColors(diff_lines_[row]);
      draw->clrText = colors.text;
      draw->clrTextBk = colors.back;
      // The list's own selection colours would hide the line's.
      draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED | CDIS_FOCUS);
      // Tells the list to take up the colours just written to the structure.
      return CDRF_NEWFONT;
    }
  }
  return CDRF_DODEFAULT;
}

LRESULT MainWindow::OnPreviewMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      LayoutPreview();
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header->idFrom == static_cast<UINT_PTR>(kDiffId)) {
        // A list view asks in ANSI or in Unicode, depending on the format agreed with its parent,
        // so both forms are answered from the same rows.
        if (header->code == LVN_GETDISPINFOA) {
          auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
          const auto row = static_cast<std::size_t>(info->item.iItem);
          if ((info->item.mask & LVIF_TEXT) && row < diff_lines_.size()) {
            // Copies at most cchTextMax - 1 characters and always ends the text, so a longer line
            // is cut short on screen only.
            lstrcpynA(info->item.pszText, diff_lines_[row].c_str(), info->item.cchTextMax);
          }
          return 0;
        }
        if (header->code == LVN_GETDISPINFOW) {
          auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
          const auto row = static_cast<std::size_t>(info->item.iItem);
          if ((info->item.mask & LVIF_TEXT) && row < diff_lines_.size() && info->item.cchTextMax > 0) {
            // Length -1 converts the terminator as well. A line that does not fit makes the call
            // return 0 without one, so the last place is set by hand: a buffer of 260 then shows
            // at most 259 characters.
            if (MultiByteToWideChar(CP_ACP, 0, diff_lines_[row].c_str(), -1, info->item.pszText,
                                    info->item.cchTextMax) == 0) {
              info->item.pszText[info->item.cchTextMax - 1] = L'\0';
            }
          }
          return 0;
        }
        if (header->code == NM_CUSTOMDRAW) return DrawDiffLine(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
      }
      if (header->idFrom == static_cast<UINT_PTR>(kChangesId) && header->code == LVN_ITEMCHANGED) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        // Only a row that has just become selected scrolls the differences; a change of tick or
        // focus alone leaves them where they are.
        if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) ShowChangeDiff(change->iItem);
        // Once applied, the ticks stand for what was done.
        const bool tick_changed = ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0;
        if (tick_changed && changes_tried_ > 0) return TRUE;
      }
      if (header->idFrom == static_cast<UINT_PTR>(kChangesId) && header->code == LVN_ITEMCHANGING) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        // The tick is held in the state image bits, 0x1000 for clear and 0x2000 for ticked, so a
        // toggle leaves 0x3000 after the exclusive or. Returning TRUE refuses the change; a
        // selection leaves these bits alone and is let through, so differences can still be
        // browsed after Apply.
        const bool tick_changing = ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0;
        return tick_changing && (changes_tried_ > 0 || busy_ == Busy::kApplying) ? TRUE : FALSE;
      }
      return 0;
    }
    case WM_COMMAND:
      // IDOK is the command that dialog key handling sends for Enter. It did not come from the
      // button itself, so the button's enabled state is checked here.
      if (LOWORD(wparam) == kApplyId || (LOWORD(wparam) == IDOK && IsWindowEnabled(controls_->apply))) {
        ApplyChanges();
      } else if (LOWORD(wparam) == kUndoId) {
        UndoChanges();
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
  // A plan is applied once only: changes_tried_ stays above zero until TakePlan stores a new one.
  if (busy_ != Busy::kNo || changes_tried_ > 0) return;
  std::vector<std::size_t> ticked;
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    if (ListView_GetCheckState(controls_->changes, static_cast<int>(i))) {
      ticked.push_back(i);
    } else {
      SetCell(controls_->changes, static_cast<int>(i), kChangeResult, "left out");
    }
  }
  // Returns before changes_tried_ is set, so the user can still tick something and press Apply
  // again; ShowApplied then overwrites the "left out" of those rows.
  if (ticked.empty()) return SetStatus("Tick the changes to make.");
  busy_ = Busy::kApplying;
  changes_tried_ = ticked.size();
  UpdateEnabled();
  SetStatus("Writing the changes...");
  Worker* worker = worker_.get();
  std::vector<PlannedChange> to_apply;
  // Copied, because changes_ must stay whole for ShowApplied and UndoChanges, which look changes
  // up by row.
  for (std::size_t i : ticked) to_apply.push_back(changes_[i]);
  // One job of each library in the store's history, so that Undo takes the
  // whole replacement back.
  char when[32] = "";
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The text takes 23 characters, within the 32 of the buffer. The milliseconds help to keep apart
  // two replacements of the same text made within one second.
  std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds);
  // UndoChanges passes this same string to find the job again, so it must stay unchanged until the
  // next Apply.
  replace_description_ = "libseek-gui: replace \"" + replaced_text_ + "\" at " + when;
  worker_->Post(
      [this, worker, ticked, to_apply = std::move(to_apply), description = replace_description_](Backend& backend) {
        backend.BeginReplaceJob(description);
        for (std::size_t i = 0; i < to_apply.size(); ++i) {
          AppliedChange applied;
          std::string refused;
          // A refused library does not stop the loop: the reason becomes the error of that change,
          // and the next change is tried.
          if (backend.EnterReplaceJob(to_apply[i].library, &refused)) {
            applied = backend.ApplyChange(to_apply[i]);
          } else {
            applied.error = refused;
          }
          // The position among the ticked changes is turned back into the row: with rows 0 and 2
          // ticked, the second result goes to row 2. Each result is delivered by itself, so the
          // list fills as the work goes on.
          worker->Deliver([this, index = ticked[i], applied] { ShowApplied(index, applied); });
        }
        backend.EndReplaceJob(true);
        worker->Deliver([this] { ApplyFinished(); });
      });
}

void MainWindow::ShowApplied(std::size_t index, const AppliedChange& applied) {
  const PlannedChange& change = changes_[index];
  Controls& c = *controls_;
  (applied.stored ? changes_stored_ : changes_failed_) += 1;
  if (applied.stored) stored_rows_.push_back(index);
  SetCell(c.changes, static_cast<int>(index), kChangeResult,
          applied.stored              ? "stored and compiled"
          : applied.changed_meanwhile ? "changed by another program since it was read: left as it is"
                                      : "not stored, left as it was: " + applied.error);
  const std::string library = results_.LibraryName(change.library);
  // Messages are listed for stored changes too, since a compile can succeed and still have
  // something to say.
  for (const std::string& message : applied.compile_messages) AddRow(c.messages, {library, change.entry, message});
  // A failure without compiler messages still gets a row, with its error as the text.
  if (!applied.stored && applied.compile_messages.empty()) AddRow(c.messages, {library, change.entry, applied.error});
  if (!messages_shown_ && ListView_GetItemCount(c.messages) > 0) {
    // Set once for each plan: the first row brings the pane into the layout, and later rows need
    // no new layout.
    messages_shown_ = true;
    LayoutPreview();
  }
}

void MainWindow::ApplyFinished() {
  busy_ = Busy::kNo;
  UpdateEnabled();
  std::string status = "Replaced in " + Plural(changes_stored_, "entry", "entries");
  if (changes_failed_ > 0) status += "; " + std::to_string(changes_failed_) + " failed the compile, left as they were";
  SetStatus(status + ".");
  // Apply can do nothing more for this plan, so the focus goes on to Close.
  SetFocus(controls_->close);
}

// Takes the replacement back through the store's history: each library's
// job, while it is still that library's last.
void MainWindow::UndoChanges() {
  if (busy_ != Busy::kNo || changes_stored_ == 0 || changes_undone_) return;
  std::vector<std::string> libraries;
  // Only libraries with a stored change are asked, each once and in order of first appearance:
  // stored rows in A, A and B give A and B.
  for (std::size_t row : stored_rows_) {
    const std::string& library = changes_[row].library;
    if (std::find(libraries.begin(), libraries.end(), library) == libraries.end()) libraries.push_back(library);
  }
  // The same state as for Apply, so ClosePreview refuses to close until ShowUndone has run and the
  // controls it writes to are still there.
  busy_ = Busy::kApplying;
  UpdateEnabled();
  SetStatus("Taking the replacement back...");
  Worker* worker = worker_.get();
  worker_->Post([this, worker, libraries, description = replace_description_](Backend& backend) {
    const std::vector<std::string> failures = backend.UndoReplaceJob(libraries, description);
    worker->Deliver([this, failures] { ShowUndone(failures); });
  });
}

void MainWindow::ShowUndone(const std::vector<std::string>& failures) {
  busy_ = Busy::kNo;
  if (failures.empty()) {
    changes_undone_ = true;
    for (std::size_t row : stored_rows_)
      SetCell(controls_->changes, static_cast<int>(row), kChangeResult, "taken back");
    SetStatus("Undone: every entry is as it was before the replacement.");
  } else {
    // changes_undone_ stays false here, so Undo can be tried again, and the rows keep their
    // earlier results.
    SetStatus("Not undone: " + failures.front());
    ShowErrors("Undo", failures, settings_.libraries);
  }
  UpdateEnabled();
}

void MainWindow::ClosePreview() {
  // Results still on their way write to the preview's controls, so the window must outlive the
  // job.
  if (preview_ == nullptr || busy_ == Busy::kApplying) return;
  const bool changed = changes_stored_ > 0;
  // Has to come before DestroyWindow: with its owner still disabled, Windows would activate some
  // other window, perhaps another program's.
  EnableWindow(hwnd_, TRUE);
  DestroyWindow(preview_);
  preview_ = nullptr;
  Controls& c = *controls_;
  // The handles are dead once the window is destroyed. Clearing them lets LayoutPreview's test
  // work for the next preview, and the null preview_ lets StartPreview run again.
  c.changes_label = c.diff_label = c.messages_label = nullptr;
  c.changes = c.diff = c.messages = c.apply = c.undo = c.close = nullptr;
  diff_lines_.clear();
  SetActiveWindow(hwnd_);
  SetFocus(controls_->find);
  // What the results showed may have changed with the replacement.
  if (changed) {
    ClearSource();
    StartSearch();
  }
}

}  // namespace libseek_gui
