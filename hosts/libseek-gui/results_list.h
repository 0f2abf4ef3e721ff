// The results list: a virtual list view over the hits of a search, in the
// order found or sorted by a column, its Text column filling the width left,
// long lines ended by an ellipsis and shown whole in a tooltip, the matches
// on a highlight. Libraries show by as much of their path as tells apart
// those of the same name.
#pragma once

// Commctrl.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "hosts/libseek-gui/backend.h"
#include "hosts/libseek-gui/core/hit_table.h"
#include "hosts/libseek-gui/core/results_export.h"

namespace libseek_gui {

class ResultsList {
 public:
  ResultsList() = default;
  ~ResultsList();
  ResultsList(const ResultsList&) = delete;
  ResultsList& operator=(const ResultsList&) = delete;

  // The list and its tooltip, the columns at `widths` (96-DPI pixels) where
  // there is one for each.
  void Create(HWND parent, int id, HINSTANCE instance, HFONT font, int dpi, const std::vector<int>& widths);
  void SetFont(HFONT font, int dpi);
  HWND hwnd() const { return list_; }

  // The libraries of the search whose hits it lists, for their names.
  void SetLibraries(const std::vector<std::string>& libraries);
  const std::string& LibraryName(const std::string& library) const;

  void Clear();
  // Takes hits in as a search finds them, at little cost: the list shows them
  // at the next ShowAdded(), which the window calls by time, since setting the
  // list's row count costs the same for one row more as for thousands.
  void Add(HitTable hits);
  // The hits added since the last call join the rows shown, in the order
  // sorted by when a column is; false when none were waiting.
  bool ShowAdded();
  // The rows shown; every index and row below is of those.
  std::size_t size() const { return order_.size(); }
  // The hit a row shows, by its index among the hits (which sorting leaves).
  std::size_t HitIndex(int row) const { return order_[static_cast<std::size_t>(row)]; }
  SearchHit Hit(std::size_t index) const { return hits_.Hit(index); }
  bool HasRow(int row) const { return row >= 0 && static_cast<std::size_t>(row) < order_.size(); }

  int SelectedRow() const;
  void SelectRow(int row);
  // The rows as copied and saved; all of them, in the order shown, when
  // `rows` is empty.
  std::vector<ResultRow> Export(const std::vector<int>& rows) const;

  // Ascending, or the other way on the column sorted by already.
  void SortBy(int column);
  std::vector<int> ColumnWidths() const;  // 96-DPI pixels

  // Its parent's WM_NOTIFY from the list; true, with `result`, when it took it.
  bool OnNotify(NMHDR* header, LRESULT* result);

 private:
  static LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR self);
  void FitTextColumn();
  // Sorts the rows from `sorted_rows` on and merges them into those before,
  // which are in order already; the selected hit stays selected.
  void SortRows(std::size_t sorted_rows);
  std::string CellText(std::size_t row, int column) const;
  LRESULT Draw(NMLVCUSTOMDRAW* draw);
  // The cell under the mouse, when its text is wider than the cell.
  bool CutCellUnderMouse(std::string* text) const;

  HWND list_ = nullptr;
  HWND tooltip_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  bool fitting_ = false;
  std::string tip_text_;
  std::wstring tip_wide_;  // the tip for a list that asks for it in UTF-16
  int tip_row_ = -1, tip_column_ = -1;

  std::map<std::string, std::string> library_names_;  // by path, lower-cased
  HitTable hits_;                                     // those shown first, then those added since
  std::vector<std::size_t> order_;                    // the hits shown, in the order the list shows them
  int sort_column_ = -1;
  bool sort_ascending_ = true;
};

// A line as one row shows it: tabs and the line breaks a gridform word holds
// become spaces, one for one, so the match offsets still hold.
std::string OnOneRow(std::string text);

}  // namespace libseek_gui
