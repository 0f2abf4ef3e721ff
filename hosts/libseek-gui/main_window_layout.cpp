// The main window's controls: made pane by pane, measured in the window's
// font and laid out in rows at the window's DPI.
#include <algorithm>
#include <string>

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/list_view.h"
#include "hosts/libseek-gui/main_window.h"
#include "hosts/libseek-gui/main_window_controls.h"
#include "hosts/libseek-gui/window_helpers.h"
#include "hosts/seekhost/core/entry_types.h"

namespace libseek_gui {
namespace {

// Lengths at 96 DPI, scaled to the window's.
constexpr int kMargin = 8;
constexpr int kRowHeight = 24;
constexpr int kGap = 6;
constexpr int kLabelHeight = 16;
constexpr int kButtonWidth = 96;
constexpr int kLibraryPaneWidth = 300;
constexpr int kEntryGlobWidth = 180;
constexpr int kEntryTypeWidth = 150;
constexpr int kFamilyScopeWidth = 110;
// Only MinimumClientSize uses this. In the layout the find field simply takes whatever width the
// fixed columns leave over.
constexpr int kNarrowestFindField = 160;
constexpr int kCheckBoxExtra = 24;  // the box and the space before its text
constexpr int kNarrowestPane = 120;

// Multiline edits keep Tab and Enter to themselves, which would trap the
// keyboard in a read-only pane; these ones let the window have them.
LRESULT CALLBACK ReadOnlyPaneProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  // The default answer has to come first, because the bits are removed from what the edit control
  // itself reports.
  const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
  // The style is read at each message, so the filter follows the pane's state: once ES_READONLY is
  // gone, Tab and Enter go to the edit again.
  if (message == WM_GETDLGCODE && (GetWindowLongA(hwnd, GWL_STYLE) & ES_READONLY)) {
    // Other bits, such as those asking for the arrow keys, stay as they were, so the caret can
    // still be moved in the pane.
    return result & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
  }
  return result;
}

}  // namespace

// Makes the main window's controls, each at no size until Layout places it.
class MainWindow::ControlMaker {
 public:
  // Keeps a reference and reads hwnd_, instance_ and the fonts at each call, so the window and its
  // fonts must exist before the first control is made.
  explicit ControlMaker(const MainWindow& window) : window_(window) {}
  // For a child window the menu argument carries the control's id; the cast through INT_PTR widens
  // the int to pointer size first. A failed creation comes back as null and is passed on
  // unchecked.
  HWND Make(DWORD ex_style, const char* window_class, const char* text, DWORD style, int id) const {
    return CreateWindowExA(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_.hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), window_.instance_, nullptr);
  }
  // All labels share the id -1, so they can be reached only through the handles kept in Controls.
  HWND Label(const char* text) const { return Make(0, "STATIC", text, SS_LEFT, -1); }
  HWND Button(const char* text, int id, DWORD style = BS_PUSHBUTTON) const {
    return Make(0, "BUTTON", text, WS_TABSTOP | style, id);
  }
  HWND CheckBox(const char* text, int id) const { return Button(text, id, BS_AUTOCHECKBOX); }
  HWND Edit(int id) const { return Make(WS_EX_CLIENTEDGE, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, id); }
  // A field that drops down the texts typed into it before.
  HWND HistoryField(int id) const {
    // CBS_DROPDOWN keeps an edit part to type in, where the CBS_DROPDOWNLIST of Choice allows only
    // a pick from the list.
    return Make(0, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, id);
  }
  HWND Choice(int id) const { return Make(0, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, id); }
  HWND List(int id, DWORD style) const {
    return MakeListView(window_.hwnd_, id, window_.instance_, style, window_.fonts_.message);
  }

 private:
  const MainWindow& window_;
};

// Creation order is tab order, and a label's mnemonic moves to the control
// made right after it.
void MainWindow::CreateControls() {
  // The panes come first, since the later steps send messages to their controls. ApplyFonts walks
  // the children that exist by then, so a control made after it would keep the system font, and
  // SetStatus needs the status bar that CreatePanes makes last.
  const ControlMaker make(*this);
  CreateLibraryPane(make);
  CreateSearchFields(make);
  CreatePanes(make);
  ApplyFonts();
  FillChoices();
  ShowLibraries();
  UpdateEnabled();
  SetStatus(settings_.libraries.empty() ? "Add the libraries to search, then type what to find."
                                        : "Type what to find and press Enter.");
}

void MainWindow::CreateLibraryPane(const ControlMaker& make) {
  Controls& c = *controls_;
  c.libraries_label = make.Label("&Libraries:");
  c.libraries = make.List(kLibrariesId, LVS_NOCOLUMNHEADER);
  // The subtraction is done before scaling: 300 - 24 gives a column of 276 at 96 DPI, a little
  // narrower than the list around it.
  AddColumn(c.libraries, 0, "Library", S(kLibraryPaneWidth - 24));
  c.add_files = make.Button("Add &files...", kAddFilesId);
  c.add_folder = make.Button("Add f&older...", kAddFolderId);
  c.remove = make.Button("&Remove", kRemoveLibraryId);
  c.subfolders = make.CheckBox("With s&ubfolders", kSubfoldersId);
}

void MainWindow::CreateSearchFields(const ControlMaker& make) {
  Controls& c = *controls_;
  // The number beside each label is the row that LayoutSearchFields puts it on. Row 1 has none, as
  // its check boxes carry their own text.
  c.labels.emplace_back(make.Label("Fi&nd:"), 0);
  c.find = make.HistoryField(kFindId);
  c.search = make.Button("&Search", kSearchId, BS_DEFPUSHBUTTON);
  c.cancel = make.Button("Cancel", kCancelId);
  // Each entry names the member of Controls that receives the handle, so one loop makes all four
  // boxes. The array's order is their tab order, and LayoutSearchFields places them left to right
  // in the same order.
  const struct {
    HWND Controls::*box;
    const char* text;
    int id;
  } options[] = {{&Controls::match_case, "Match &case", kMatchCaseId},
                 {&Controls::whole_word, "&Whole word", kWholeWordId},
                 {&Controls::ignore_comments, "Ignore co&mments", kIgnoreCommentsId},
                 {&Controls::regex, "Regular e&xpression", kRegexId}};
  for (const auto& option : options) c.*option.box = make.CheckBox(option.text, option.id);
  c.labels.emplace_back(make.Label("&Entries:"), 2);
  c.entry_glob = make.Edit(kEntryGlobId);
  // Kept out of c.labels because it stands in the middle of row 2: it must neither be placed in
  // the left column nor widen it.
  c.type_label = make.Label("T&ype:");
  c.entry_type = make.Choice(kEntryTypeId);
  c.labels.emplace_back(make.Label("La&bel:"), 3);
  c.label_glob = make.Edit(kLabelGlobId);
  c.family_scope = make.Choice(kFamilyScopeId);
  c.family_class = make.Edit(kFamilyClassId);
  c.labels.emplace_back(make.Label("Re&place with:"), 4);
  c.replace_text = make.HistoryField(kReplaceTextId);
  c.preview = make.Button("Pre&view...", kPreviewId);
  c.progress = make.Make(0, PROGRESS_CLASSA, "", PBS_SMOOTH, kProgressId);
  c.show_errors = make.Button("Errors...", kShowErrorsId);
}

// The results, the source and the hierarchy, and the status bar.
void MainWindow::CreatePanes(const ControlMaker& make) {
  Controls& c = *controls_;
  c.results_label = make.Label("Res&ults:");
  c.save_results = make.Button("Save results...", kSaveResultsId);
  results_.Create(hwnd_, kResultsId, instance_, fonts_.message, dpi_, settings_.column_widths);
  c.source_label = make.Label("Source &text:");
  c.edit_source = make.Button("E&dit", kEditSourceId);
  c.save_source = make.Button("Save", kSaveSourceId);
  // The pane starts read-only. ES_NOHIDESEL keeps the selection visible while another control,
  // such as the results list, has the focus.
  c.source = make.Make(WS_EX_CLIENTEDGE, "EDIT", "",
                       WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL |
                           ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                       kSourceId);
  // Zero raises the limit to the largest the control supports; with the default one, typing into a
  // long source would be refused.
  SendMessageA(c.source, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(c.source, ReadOnlyPaneProc, 1, 0);
  c.hierarchy_label = make.Label("&Hierarchy:");
  c.hierarchy = make.List(kHierarchyId, LVS_NOSORTHEADER);
  AddColumn(c.hierarchy, 0, "Class", S(130));
  AddColumn(c.hierarchy, 1, "Defined in", S(120));
  // Tooltips show a status text that the bar cuts.
  c.status = make.Make(0, STATUSCLASSNAMEA, "", SBARS_SIZEGRIP | SBARS_TOOLTIPS, kStatusId);
}

// The drop-down lists' choices, the fields' histories and the remembered
// check box.
void MainWindow::FillChoices() {
  Controls& c = *controls_;
  // This takes index 0, so the entry type t sits at index t + 1. The list has no CBS_SORT style,
  // which would break that relation.
  SendMessageA(c.entry_type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("any type"));
  // The bound is inclusive: kOtherType is a choice too.
  for (std::int16_t type = 0; type <= seekhost::kOtherType; ++type) {
    const std::string name = std::string(seekhost::EntryTypeName(type));
    SendMessageA(c.entry_type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessageA(c.entry_type, CB_SETCURSEL, 0, 0);
  // The class beside it: the entries of that class and its ancestors, or of
  // it and its descendants; none while it is empty.
  for (const char* scope : {"In class", "Descendants of"}) {
    SendMessageA(c.family_scope, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(scope));
  }
  SendMessageA(c.family_scope, CB_SETCURSEL, 0, 0);
  ShowHistory(c.find, settings_.find_history);
  ShowHistory(c.replace_text, settings_.replace_history);
  // The two fields start out empty, with their histories only in the drop-down lists.
  SetWindowTextA(c.find, "");
  SetWindowTextA(c.replace_text, "");
  SetChecked(c.subfolders, settings_.with_subfolders);
}

// Every control in the font made for the window's DPI.
void MainWindow::ApplyFonts() {
  // Visits only direct children; a combo box hands the font on to its own edit and list. FALSE
  // leaves out the repaint.
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.message), FALSE);
  }
  // After the loop, which has just given this pane the proportional message font like the others.
  SendMessageA(controls_->source, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.fixed), FALSE);
  results_.SetFont(fonts_.message, dpi_);
  // The status bar's height follows its font.
  SendMessageA(controls_->status, WM_SIZE, 0, 0);
}

// The width of a text as a control draws it, in pixels at the window's DPI. The mnemonic marks are
// left out, so "T&ype:" is measured as "Type:".
int MainWindow::TextWidth(const char* text) const {
  std::string shown;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != '&') shown += *c;
  }
  HDC dc = GetDC(hwnd_);
  // A fresh DC holds the system font, so the window's own must be selected before measuring. The
  // old one goes back before the DC is released.
  HGDIOBJ old = SelectObject(dc, fonts_.message);
  SIZE size = {};
  GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return size.cx;
}

namespace {

// The search side's widths, measured in the window's font: none of its
// labels and check boxes is ever cut.
struct SearchSideWidths {
  // The two label widths include the gap after them, the check boxes' the kCheckBoxExtra for the
  // box. The gaps between the check boxes are not in options(); the caller adds them.
  int label, match_case, whole_word, ignore_comments, regex, type_label;
  int options() const { return match_case + whole_word + ignore_comments + regex; }
};

}  // namespace

// Repeats the sums of the three layout methods with the narrowest widths, so a control added or
// widened there must be counted here too.
SIZE MainWindow::MinimumClientSize() const {
  auto check_box = [this](HWND box) { return TextWidth(WindowText(box).c_str()) + S(kCheckBoxExtra); };
  const Controls& c = *controls_;
  int label = 0;
  for (const auto& field : c.labels) label = std::max(label, TextWidth(WindowText(field.first).c_str()));
  const SearchSideWidths widths = {label + S(kGap),         check_box(c.match_case),
                                   check_box(c.whole_word), check_box(c.ignore_comments),
                                   check_box(c.regex),      TextWidth(WindowText(c.type_label).c_str()) + S(kGap)};
  // Four check boxes have three gaps between them.
  const int options = widths.options() + 3 * S(kGap);
  // Rows 2 and 3 both begin with a field of kEntryGlobWidth, then differ, so the wider remainder
  // counts. At 96 DPI row 3 needs 110 + 6 + 150 = 266, giving 180 + 6 + 266 = 452 unless the type
  // label is wider than 116.
  const int filters =
      S(kEntryGlobWidth) + S(kGap) +
      std::max(widths.type_label + S(kEntryTypeWidth), S(kFamilyScopeWidth) + S(kGap) + S(kEntryTypeWidth));
  // At 96 DPI: 160 + 6 + 2 * 96 + 6 = 364, for the field and the two buttons beside it.
  const int find_row = S(kNarrowestFindField) + S(kGap) + 2 * S(kButtonWidth) + S(kGap);
  // The rows share one label column, so its width is added once to the widest of them.
  const int search_side = widths.label + std::max({options, filters, find_row});
  const int width = S(kMargin) + S(kLibraryPaneWidth) + S(16) + search_side + S(kMargin);
  RECT status;
  GetWindowRect(c.status, &status);
  const int top = S(kMargin) + 6 * (S(kRowHeight) + S(kGap));
  // At 96 DPI the top part takes 8 + 6 * 30 = 188, and the whole 188 + 2 * 144 + 8 = 484 plus the
  // status bar's measured height.
  const int height = top + 2 * (S(kRowHeight) + S(kNarrowestPane)) + S(kMargin) + (status.bottom - status.top);
  return SIZE{width, height};
}

// The window's lengths for one layout, and its moves: all at once and painted
// after, so that no control is left blank by a move that another one covered.
class MainWindow::Placement {
 public:
  // `client_height` is what remains above the status bar. label_drop is computed from members
  // declared before it, so their declaration order matters. The 40 is only a first size for the
  // batch, which grows when more moves are added.
  Placement(const MainWindow& window, int client_width, int client_height)
      : width(client_width),
        height(client_height),
        margin(window.S(kMargin)),
        gap(window.S(kGap)),
        row_height(window.S(kRowHeight)),
        label_height(window.S(kLabelHeight)),
        button_width(window.S(kButtonWidth)),
        pane_width(window.S(kLibraryPaneWidth)),
        label_drop((row_height - label_height) / 2),
        moves_(BeginDeferWindowPos(40)) {}
  // The moves take effect only here, so nothing has its new place while the object lives.
  ~Placement() {
    if (moves_ != nullptr) EndDeferWindowPos(moves_);
  }
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  void Place(HWND control, int x, int y, int w, int h) {
    if (moves_ != nullptr) {
      // Each call may return a different handle, which must replace the old one. On failure it is
      // null: later calls then do nothing, the destructor skips the batch, and the controls stay
      // where they were.
      moves_ =
          DeferWindowPos(moves_, control, nullptr, x, y, std::max(w, 0), std::max(h, 0), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // The search side's rows, the libraries' beside them.
  int RowY(int row) const { return margin + row * (row_height + gap); }

  const int width, height;
  const int margin, gap, row_height, label_height, button_width, pane_width;
  const int label_drop;  // a label beside a field, on the field's text line

 private:
  HDWP moves_;
};

void MainWindow::Layout() {
  // The status bar is the last control made, so while it is null, as for a size message during
  // creation, there is not yet a full set to place.
  if (controls_->status == nullptr) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT status_rect;
  // In screen coordinates, so only the difference of its edges is used.
  GetWindowRect(controls_->status, &status_rect);
  {
    // The inner block ends the placement, and so carries out the moves, before the repaint below
    // it.
    Placement placement(*this, client.right, client.bottom - (status_rect.bottom - status_rect.top));
    // Left: the libraries. Right: five rows of search fields, then progress.
    // Below: the results over the source, the hierarchy beside the source.
    LayoutLibraryPane(placement);
    LayoutSearchFields(placement);
    LayoutPanes(placement);
  }
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainWindow::LayoutLibraryPane(Placement& at) const {
  const Controls& c = *controls_;
  at.Place(c.libraries_label, at.margin, at.margin, at.pane_width, at.label_height);
  const int list_top = at.margin + at.label_height + S(4);
  // Ends one gap above the buttons of row 4. At 96 DPI it starts at 28 and is 128 - 6 - 28 = 94
  // high.
  at.Place(c.libraries, at.margin, list_top, at.pane_width, at.RowY(4) - at.gap - list_top);
  // Three buttons and two gaps fill the pane: (300 - 12) / 3 = 96 at 96 DPI. A remainder of the
  // division is left over at the right.
  const int button_width = (at.pane_width - 2 * at.gap) / 3;
  int button_x = at.margin;
  for (HWND button : {c.add_files, c.add_folder, c.remove}) {
    at.Place(button, button_x, at.RowY(4), button_width, at.row_height);
    button_x += button_width + at.gap;
  }
  at.Place(c.subfolders, at.margin, at.RowY(5), at.pane_width, at.row_height);
}

void MainWindow::LayoutSearchFields(Placement& at) const {
  const Controls& c = *controls_;
  auto check_box = [this](HWND box) { return TextWidth(WindowText(box).c_str()) + S(kCheckBoxExtra); };
  int label_width = 0;
  for (const auto& field : c.labels) label_width = std::max(label_width, TextWidth(WindowText(field.first).c_str()));
  label_width += at.gap;
  const int x = at.margin + at.pane_width + S(16);
  const int field_x = x + label_width;
  // Counted from the right edge, so the buttons follow the window's width. At 96 DPI and a width
  // of 1000 they start at 794 and end at 992, one margin from the edge.
  const int buttons_x = at.width - at.margin - 2 * at.button_width - at.gap;
  const int buttons_width = 2 * at.button_width + at.gap;
  for (const auto& [label, row] : c.labels) {
    at.Place(label, x, at.RowY(row) + at.label_drop, label_width, at.label_height);
  }
  // A drop-down's height is its list's too.
  const int drop_height = S(240);
  at.Place(c.find, field_x, at.RowY(0), buttons_x - field_x - at.gap, drop_height);
  at.Place(c.search, buttons_x, at.RowY(0), at.button_width, at.row_height);
  at.Place(c.cancel, buttons_x + at.button_width + at.gap, at.RowY(0), at.button_width, at.row_height);
  int option_x = field_x;
  for (HWND box : {c.match_case, c.whole_word, c.ignore_comments, c.regex}) {
    const int box_width = check_box(box);
    at.Place(box, option_x, at.RowY(1), box_width, at.row_height);
    option_x += box_width + at.gap;
  }
  at.Place(c.entry_glob, field_x, at.RowY(2), S(kEntryGlobWidth), at.row_height);
  // Also the left edge of the class scope on row 3, which keeps the two rows aligned.
  const int type_label_x = field_x + S(kEntryGlobWidth) + at.gap;
  const int type_label_width = TextWidth(WindowText(c.type_label).c_str()) + at.gap;
  at.Place(c.type_label, type_label_x, at.RowY(2) + at.label_drop, type_label_width, at.label_height);
  at.Place(c.entry_type, type_label_x + type_label_width, at.RowY(2), S(kEntryTypeWidth), drop_height);
  at.Place(c.label_glob, field_x, at.RowY(3), S(kEntryGlobWidth), at.row_height);
  at.Place(c.family_scope, type_label_x, at.RowY(3), S(kFamilyScopeWidth), drop_height);
  at.Place(c.family_class, type_label_x + S(kFamilyScopeWidth) + at.gap, at.RowY(3), S(kEntryTypeWidth), at.row_height);
  at.Place(c.replace_text, field_x, at.RowY(4), buttons_x - field_x - at.gap, drop_height);
  at.Place(c.preview, buttons_x, at.RowY(4), buttons_width, at.row_height);
  const int progress_height = S(12);
  // Starts at the labels' column, not the fields', and is centred in its row: at 96 DPI a bar 12
  // high sits 6 below the row's top.
  at.Place(c.progress, x, at.RowY(5) + (at.row_height - progress_height) / 2, buttons_x - at.gap - x, progress_height);
  at.Place(c.show_errors, buttons_x, at.RowY(5), buttons_width, at.row_height);
}

void MainWindow::LayoutPanes(Placement& at) const {
  const Controls& c = *controls_;
  const int buttons_width = 2 * at.button_width + at.gap;
  const int results_top = at.RowY(6) + S(4);
  // Half of what is left under the search rows, header line included. With a height of 700 at 96
  // DPI, the results start at 192 and take (700 - 192 - 8) / 2 = 250.
  const int results_height = (at.height - results_top - at.margin) / 2;
  at.Place(c.results_label, at.margin, results_top + at.label_drop, S(200), at.label_height);
  at.Place(c.save_results, at.width - at.margin - buttons_width, results_top, buttons_width, at.row_height);
  const int list_y = results_top + at.row_height + S(4);
  at.Place(results_.hwnd(), at.margin, list_y, at.width - 2 * at.margin, results_top + results_height - list_y);
  const int pane_top = results_top + results_height + at.gap;
  // A quarter of the width, but at least 220: at 96 DPI the quarter takes over above a width of
  // 880.
  const int hierarchy_width = std::max(S(220), at.width / 4);
  // At 96 DPI and a width of 1000, the hierarchy gets 250 and the source 1000 - 16 - 250 - 6 =
  // 728.
  const int source_width = at.width - 2 * at.margin - hierarchy_width - at.gap;
  const int pane_list_y = pane_top + at.row_height + S(4);
  const int pane_height = at.height - pane_list_y - at.margin;
  at.Place(c.source_label, at.margin, pane_top + at.label_drop, S(200), at.label_height);
  // Edit and Save end flush with the source pane's right edge, not the window's.
  const int edit_x = at.margin + source_width - buttons_width;
  at.Place(c.edit_source, edit_x, pane_top, at.button_width, at.row_height);
  at.Place(c.save_source, edit_x + at.button_width + at.gap, pane_top, at.button_width, at.row_height);
  at.Place(c.source, at.margin, pane_list_y, source_width, pane_height);
  const int hierarchy_x = at.margin + source_width + at.gap;
  at.Place(c.hierarchy_label, hierarchy_x, pane_top + at.label_drop, S(200), at.label_height);
  at.Place(c.hierarchy, hierarchy_x, pane_list_y, hierarchy_width, pane_height);
}

}  // namespace libseek_gui
