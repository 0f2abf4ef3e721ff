/*
 * Shows the hits of a search in a list control that stores no text: it asks for a cell when it
 * needs one, and the answer goes from the row through order_ to a hit in hits_. Add only stores
 * hits; ShowAdded later appends their indices to order_, merges them into the sorted rows and
 * raises the list's row count. Sorting moves indices in order_ and leaves hits_ alone, so a hit's
 * index outlives a sort. Create comes first, as it makes the windows the rest work on. A subclass
 * procedure serves the tooltip and refits the last column, while the parent passes the list's
 * notifications to OnNotify.
 */
#include "hosts/libseek-gui/results_list.h"

#include <algorithm>

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/core/library_names.h"
#include "hosts/libseek-gui/dpi.h"
#include "hosts/libseek-gui/list_view.h"
#include "textkit/text.h"

namespace libseek_gui {
namespace {

constexpr int kDefaultColumnWidths[kColumnCount] = {140, 130, 190, 50, 440};
constexpr const char* kColumnTitles[kColumnCount] = {"Library", "Entry", "Label", "Line", "Text"};
constexpr int kNarrowestTextColumn = 120;
constexpr int kWidestTip = 640;
constexpr int kCellPadding = 6;  // the list's own, either side of a cell's text
constexpr char kEllipsis[] = "...";

// Windows paths ignore case, so storing a name and looking it up both go through this key: C:\Lib
// and c:\lib share one name.
std::string PathKey(const std::string& path) { return textkit::LowerAscii(path); }

}  // namespace

std::string OnOneRow(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

ResultsList::~ResultsList() {
  if (tooltip_ != nullptr) DestroyWindow(tooltip_);
}

void ResultsList::Create(HWND parent, int id, HINSTANCE instance, HFONT font, int dpi, const std::vector<int>& widths) {
  font_ = font;
  dpi_ = dpi;
  list_ = MakeListView(parent, id, instance, LVS_OWNERDATA, font);
  const bool widths_kept = widths.size() == static_cast<std::size_t>(kColumnCount);
  for (int column = 0; column < kColumnCount; ++column) {
    const int width = widths_kept ? widths[static_cast<std::size_t>(column)] : kDefaultColumnWidths[column];
    AddColumn(list_, column, kColumnTitles[column], Scaled(width, dpi));
  }
  // On the list itself, since the header and the tooltip send their notifications to it and not to
  // its parent. The object's address goes along, so the object has to stay in place for as long as
  // the list does.
  SetWindowSubclass(list_, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));

  tooltip_ =
      CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, list_, nullptr, instance, nullptr);
  TOOLINFOA tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = list_;
  tool.uId = reinterpret_cast<UINT_PTR>(list_);
  // One tool covers the whole list, so its text cannot be fixed here: the tooltip asks ListProc
  // for it with TTN_GETDISPINFO.
  tool.lpszText = LPSTR_TEXTCALLBACKA;
  SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scaled(kWidestTip, dpi));
}

void ResultsList::SetFont(HFONT font, int dpi) {
  // Read before dpi_ changes, since ColumnWidths divides by it: 210 pixels at 144 DPI are 140, but
  // would come out as 105 against a new 192.
  const std::vector<int> widths = ColumnWidths();
  font_ = font;
  dpi_ = dpi;
  SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  for (int column = 0; column < kColumnCount; ++column) {
    ListView_SetColumnWidth(list_, column, Scaled(widths[static_cast<std::size_t>(column)], dpi));
  }
  SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scaled(kWidestTip, dpi));
  FitTextColumn();
}

void ResultsList::SetLibraries(const std::vector<std::string>& libraries) {
  const std::vector<std::string> names = DistinguishingNames(libraries);
  library_names_.clear();
  for (std::size_t i = 0; i < libraries.size(); ++i) library_names_[PathKey(libraries[i])] = names[i];
}

// The reference is to the caller's own string when the path is unknown, so a name got from a
// temporary must be copied within the same expression, as CellText does.
const std::string& ResultsList::LibraryName(const std::string& library) const {
  const auto found = library_names_.find(PathKey(library));
  return found == library_names_.end() ? library : found->second;
}

// Hit indices taken earlier mean nothing after this. The sort column and direction stay, so the
// next search's hits come in sorted the same way.
void ResultsList::Clear() {
  hits_.Clear();
  order_.clear();
  ListView_SetItemCountEx(list_, 0, 0);
}

void ResultsList::Add(HitTable hits) { hits_.Append(std::move(hits)); }

bool ResultsList::ShowAdded() {
  // order_ holds each index below its own size once, so that size is also the first hit not shown
  // yet: with 300 rows and 350 hits, 300 to 349 are appended.
  const std::size_t shown = order_.size();
  if (shown == hits_.size()) return false;
  order_.reserve(hits_.size());
  for (std::size_t hit = shown; hit < hits_.size(); ++hit) order_.push_back(hit);
  if (sort_column_ >= 0) SortRows(shown);
  ListView_SetItemCountEx(list_, static_cast<int>(order_.size()), LVSICF_NOSCROLL);
  return true;
}

int ResultsList::SelectedRow() const { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }

void ResultsList::SelectRow(int row) {
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list_, row, FALSE);
}

std::vector<ResultRow> ResultsList::Export(const std::vector<int>& rows) const {
  std::vector<ResultRow> exported;
  auto add = [&](std::size_t row) {
    const std::size_t hit = order_[row];
    exported.push_back({std::string(hits_.Library(hit)), std::string(hits_.Entry(hit)), std::string(hits_.Label(hit)),
                        hits_.LineNumber(hit), std::string(hits_.Line(hit))});
  };
  if (rows.empty()) {
    for (std::size_t row = 0; row < order_.size(); ++row) add(row);
  }
  for (int row : rows) {
    if (HasRow(row)) add(static_cast<std::size_t>(row));
  }
  return exported;
}

void ResultsList::SortBy(int column) {
  sort_ascending_ = column == sort_column_ ? !sort_ascending_ : true;
  sort_column_ = column;
  SetSortArrow(list_, column, sort_ascending_);
  // Sorts all rows again from the order they stand in, so ties keep the order of the sort before:
  // by Line and then by Entry leaves each entry's lines in order.
  SortRows(0);
}

void ResultsList::SortRows(std::size_t sorted_rows) {
  const int column = sort_column_;
  auto text_order = [](std::string_view x, std::string_view y) { return textkit::CompareIgnoringAsciiCase(x, y); };
  auto compare = [&](std::size_t a, std::size_t b) {
    switch (column) {
      case kLibraryColumn:
        // By the whole path: libraries of one name in other folders stay
        // apart, in the order of their folders.
        return text_order(hits_.Library(a), hits_.Library(b));
      case kEntryColumn:
        return text_order(hits_.Entry(a), hits_.Entry(b));
      case kLabelColumn:
        return text_order(hits_.Label(a), hits_.Label(b));
      case kLineNumberColumn: {
        const std::int32_t x = hits_.LineNumber(a), y = hits_.LineNumber(b);
        return x < y ? -1 : x > y ? 1 : 0;
      }
      default:
        return text_order(hits_.Line(a), hits_.Line(b));
    }
  };
  // A virtual list keeps its selection by row number, so the hit behind the first selected row is
  // noted before the rows move. hits_.size() stands for none, as no hit has that index.
  const int selected_row = SelectedRow();
  const std::size_t selected = HasRow(selected_row) ? order_[static_cast<std::size_t>(selected_row)] : hits_.size();
  const bool ascending = sort_ascending_;
  // Descending turns the test round instead of reversing the rows, so equal keys answer false both
  // ways; the stable sort and the merge need that, and ties are not flipped.
  auto before = [&](std::size_t a, std::size_t b) {
    const int order = compare(a, b);
    return ascending ? order < 0 : order > 0;
  };
  // Stable both: rows of equal keys keep the order they were found in.
  const auto first_unsorted = order_.begin() + static_cast<std::ptrdiff_t>(sorted_rows);
  std::stable_sort(first_unsorted, order_.end(), before);
  std::inplace_merge(order_.begin(), first_unsorted, order_.end(), before);
  if (selected < hits_.size()) {
    const auto row = std::find(order_.begin(), order_.end(), selected) - order_.begin();
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list_, static_cast<int>(row), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  InvalidateRect(list_, nullptr, FALSE);
}

std::vector<int> ResultsList::ColumnWidths() const {
  std::vector<int> widths;
  for (int column = 0; column < kColumnCount; ++column) {
    widths.push_back(MulDiv(ListView_GetColumnWidth(list_, column), kDefaultDpi, dpi_));
  }
  return widths;
}

std::string ResultsList::CellText(std::size_t row, int column) const {
  if (row >= order_.size()) return {};
  const std::size_t hit = order_[row];
  switch (column) {
    case kLibraryColumn:
      return LibraryName(std::string(hits_.Library(hit)));
    case kEntryColumn:
      return std::string(hits_.Entry(hit));
    case kLabelColumn:
      return std::string(hits_.Label(hit));
    case kLineNumberColumn:
      return std::to_string(hits_.LineNumber(hit));
    default:
      return OnOneRow(std::string(hits_.Line(hit)));
  }
}

// The Text column takes what the others leave of the list's width, so that
// no empty column shows at the right and a wider window shows more of each
// line.
void ResultsList::FitTextColumn() {
  if (fitting_ || list_ == nullptr) return;
  // Setting the width makes the header send HDN_ITEMCHANGED, which comes back here through
  // ListProc; the flag ends that round.
  fitting_ = true;
  RECT client;
  GetClientRect(list_, &client);
  int others = 0;
  for (int column = 0; column < kLineColumn; ++column) others += ListView_GetColumnWidth(list_, column);
  // With the default widths at 96 DPI the others take 510: a client width of 900 leaves 390, while
  // 600 would leave 90 and gets the minimum of 120, so the list scrolls sideways.
  const int width = std::max<int>(client.right - others, Scaled(kNarrowestTextColumn, dpi_));
  if (ListView_GetColumnWidth(list_, kLineColumn) != width) ListView_SetColumnWidth(list_, kLineColumn, width);
  fitting_ = false;
}

LRESULT CALLBACK ResultsList::ListProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                       DWORD_PTR self_pointer) {
  auto* self = reinterpret_cast<ResultsList*>(self_pointer);
  switch (message) {
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header->hwndFrom == self->tooltip_ &&
          (header->code == TTN_GETDISPINFOA || header->code == TTN_GETDISPINFOW)) {
        // An empty text keeps the tip from showing. The text lives in members because the tooltip
        // reads it through the pointer after this returns.
        if (!self->CutCellUnderMouse(&self->tip_text_)) self->tip_text_.clear();
        if (header->code == TTN_GETDISPINFOA) {
          reinterpret_cast<NMTTDISPINFOA*>(lparam)->lpszText = &self->tip_text_[0];
        } else {
          std::wstring& wide = self->tip_wide_;
          // The length of -1 counts the closing NUL, so wide has room for it and an empty tip
          // still gives one character to point at.
          wide.assign(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, self->tip_text_.c_str(), -1, nullptr, 0)),
                      L'\0');
          MultiByteToWideChar(CP_ACP, 0, self->tip_text_.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
          reinterpret_cast<NMTTDISPINFOW*>(lparam)->lpszText = &wide[0];
        }
        return 0;
      }
      // The list takes the change in first, so that FitTextColumn measures the new widths.
      const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      switch (header->code) {
        case HDN_ENDTRACKA:
        case HDN_ENDTRACKW:
        case HDN_ITEMCHANGEDA:
        case HDN_ITEMCHANGEDW:
        case HDN_DIVIDERDBLCLICKA:
        case HDN_DIVIDERDBLCLICKW:
          self->FitTextColumn();
          break;
      }
      return result;
    }
    case WM_SIZE: {
      const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      self->FitTextColumn();
      return result;
    }
    case WM_MOUSEMOVE: {
      LVHITTESTINFO hit = {};
      hit.pt = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      ListView_SubItemHitTest(hwnd, &hit);
      // The whole list being one tool, the tooltip sees no change between cells by itself; popping
      // it makes it ask again for the new one.
      if (hit.iItem != self->tip_row_ || hit.iSubItem != self->tip_column_) {
        // Another cell: the tip that showed is for the one left.
        self->tip_row_ = hit.iItem;
        self->tip_column_ = hit.iSubItem;
        SendMessageA(self->tooltip_, TTM_POP, 0, 0);
      }
      break;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, ListProc, 1);
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

bool ResultsList::CutCellUnderMouse(std::string* text) const {
  POINT point;
  GetCursorPos(&point);
  ScreenToClient(list_, &point);
  LVHITTESTINFO hit = {};
  hit.pt = point;
  if (ListView_SubItemHitTest(list_, &hit) < 0 || !HasRow(hit.iItem)) return false;
  RECT cell = {};
  ListView_GetSubItemRect(list_, hit.iItem, hit.iSubItem, LVIR_LABEL, &cell);
  *text = CellText(static_cast<std::size_t>(hit.iItem), hit.iSubItem);
  HDC dc = GetDC(list_);
  HGDIOBJ old_font = SelectObject(dc, font_);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text->c_str(), static_cast<int>(text->size()), &size);
  SelectObject(dc, old_font);
  ReleaseDC(list_, dc);
  // Padding counts on both sides: a cell of 140 pixels at 96 DPI has room for 128, so text of 129
  // gives a tip.
  return size.cx > cell.right - cell.left - 2 * Scaled(kCellPadding, dpi_);
}

bool ResultsList::OnNotify(NMHDR* header, LRESULT* result) {
  *result = 0;
  switch (header->code) {
    case LVN_GETDISPINFOA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
      if (info->item.mask & LVIF_TEXT) {
        const std::string text = CellText(static_cast<std::size_t>(info->item.iItem), info->item.iSubItem);
        lstrcpynA(info->item.pszText, text.c_str(), info->item.cchTextMax);
      }
      return true;
    }
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if (info->item.mask & LVIF_TEXT && info->item.cchTextMax > 0) {
        const std::string text = CellText(static_cast<std::size_t>(info->item.iItem), info->item.iSubItem);
        const int written = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, info->item.pszText, info->item.cchTextMax);
        // Zero means here that the text did not fit, and then no closing NUL is assured; ending
        // the buffer by hand leaves the part that fitted.
        if (written == 0) info->item.pszText[info->item.cchTextMax - 1] = L'\0';
      }
      return true;
    }
    case LVN_COLUMNCLICK:
      SortBy(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return true;
    case NM_CUSTOMDRAW:
      *result = Draw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
      return true;
  }
  return false;
}

// The Text column is drawn here, its matches on a highlight and a line too
// long for it cut at a character with an ellipsis; the other columns as the
// list draws them.
LRESULT ResultsList::Draw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // The list sends the later stages only when the earlier one asks for them, so these two
      // answers lead from the list to its rows and on to their cells.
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
  const std::size_t hit = order_[row];
  RECT cell = {};
  ListView_GetSubItemRect(list_, static_cast<int>(row), kLineColumn, LVIR_BOUNDS, &cell);
  const bool selected = ListView_GetItemState(list_, static_cast<int>(row), LVIS_SELECTED) != 0;
  const bool focused = GetFocus() == list_;
  const COLORREF back = selected ? GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
  const COLORREF fore =
      selected ? GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT) : GetSysColor(COLOR_WINDOWTEXT);
  HDC dc = draw->nmcd.hdc;
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &cell, brush);
  DeleteObject(brush);

  const std::string text = OnOneRow(std::string(hits_.Line(hit)));
  const int left = cell.left + Scaled(kCellPadding, dpi_);
  int right = cell.right - Scaled(2, dpi_);
  SIZE whole = {};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &whole);
  SIZE ellipsis = {};
  GetTextExtentPoint32A(dc, kEllipsis, 3, &ellipsis);
  const bool cut = left + whole.cx > right;
  if (cut) right -= ellipsis.cx;
  int x = left;
  const int y = cell.top + (cell.bottom - cell.top - whole.cy) / 2;
  bool full = false;
  // Draws one run of text at x and moves x past it. The first run that does not fit sets full,
  // which makes later ones do nothing, so x ends where the ellipsis goes.
  auto piece = [&](std::size_t from, std::size_t to, bool match) {
    if (to <= from || full) return;
    const auto length = static_cast<int>(to - from);
    int fits = 0;
    SIZE size = {};
    GetTextExtentExPointA(dc, text.c_str() + from, length, std::max(right - x, 0), &fits, nullptr, &size);
    if (fits < length) {
      full = true;
      // The size above is of the whole run; the part that fits is measured anew, since box and x
      // go by it.
      GetTextExtentPoint32A(dc, text.c_str() + from, fits, &size);
    }
    SetTextColor(dc, match ? RGB(0, 0, 0) : fore);
    SetBkColor(dc, match ? RGB(255, 214, 92) : back);
    // Only a match gets a background of its own.
    RECT box = {x, cell.top, x + static_cast<int>(size.cx), cell.bottom};
    ExtTextOutA(dc, x, y, match ? ETO_CLIPPED | ETO_OPAQUE : ETO_CLIPPED, &box, text.c_str() + from,
                static_cast<UINT>(fits), nullptr);
    x += size.cx;
  };
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  std::size_t at = 0;
  for (const auto& [offset, length] : hits_.Spans(hit)) {
    const auto start = std::min(static_cast<std::size_t>(offset), text.size());
    const auto end = std::min(start + static_cast<std::size_t>(length), text.size());
    // Expects spans in order of offset. One that overlaps the last is skipped, as its start is
    // already drawn: after 2 to 6, a span from 4 is left out. The clamps above keep both ends
    // within the text.
    if (start < at) continue;
    piece(at, start, false);
    piece(start, end, true);
    at = end;
  }
  piece(at, text.size(), false);
  if (cut) {
    SetTextColor(dc, fore);
    TextOutA(dc, x, y, kEllipsis, 3);
  }
  SetBkMode(dc, old_mode);
  return CDRF_SKIPDEFAULT;
}

}  // namespace libseek_gui
