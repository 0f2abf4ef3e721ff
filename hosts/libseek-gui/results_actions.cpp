// MainWindow's actions on the results: copy, save, and the context menu
// that offers them.
#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/core/results_export.h"
#include "hosts/libseek-gui/list_view.h"
#include "hosts/libseek-gui/main_window.h"
#include "hosts/libseek-gui/main_window_controls.h"
#include "hosts/libseek-gui/window_helpers.h"

namespace libseek_gui {

// An empty selection is turned away here, because Export reads an empty list as all rows and would
// copy the whole list.
void MainWindow::CopySelectedRows() {
  const std::vector<int> rows = SelectedRows(results_.hwnd());
  if (rows.empty()) return SetStatus("Select the results to copy.");
  if (!CopyToClipboard(hwnd_, ResultsAsText(results_.Export(rows)))) return SetStatus("Cannot open the clipboard.");
  SetStatus("Copied " + Plural(rows.size(), "result", "results") + ".");
}

// Takes the first selected row when there are several. SelectedRow gives -1 when there is none,
// and HitIndex indexes without a check, so HasRow has to come between them.
void MainWindow::CopyEntryName() {
  const int row = results_.SelectedRow();
  if (!results_.HasRow(row)) return;
  const std::string entry = results_.Hit(results_.HitIndex(row)).entry;
  if (CopyToClipboard(hwnd_, entry)) SetStatus("Copied " + entry + ".");
}

void MainWindow::SaveResults() {
  if (results_.size() == 0) return SetStatus("No results to save.");
  DWORD filter_index = 1;
  const std::optional<std::string> path =
      AskFileToSave(hwnd_, "Save results", "Text (*.txt)\0*.txt\0CSV (*.csv)\0*.csv\0JSON (*.json)\0*.json\0", "txt",
                    "results.txt", &filter_index);
  if (!path) return;
  // Exported after the dialog closes, so the file and the count in the status follow the rows as
  // they stand then. Hits added but not yet passed through ShowAdded are not among them.
  const std::vector<ResultRow> rows = results_.Export({});
  std::string contents;
  switch (FormatForFileName(*path)) {
    case ResultsFormat::kCsv:
      contents = ResultsAsCsv(rows);
      break;
    case ResultsFormat::kJson:
      // JSON is UTF-8, so its writer is handed a converter from the ANSI code page; the other two
      // formats are given none.
      contents = ResultsAsJson(rows, AnsiToUtf8);
      break;
    case ResultsFormat::kText:
      contents = ResultsAsText(rows);
      break;
  }
  SetStatus(WriteWholeFile(*path, contents) ? "Saved " + Plural(rows.size(), "result", "results") + " to " + *path + "."
                                            : "Cannot write " + *path + ".");
}

void MainWindow::SaveEntrySource() {
  const int row = results_.SelectedRow();
  if (!results_.HasRow(row) || busy_ != Busy::kNo) return;
  const SearchHit hit = results_.Hit(results_.HitIndex(row));
  Worker* worker = worker_.get();
  // The job holds copies of the hit and the library list, so a new search or selection cannot
  // change what it loads. It leaves the window alone: the function it delivers sets the status and
  // asks for the file, and only once the source is there, so a failed load shows its error without
  // a dialog.
  worker_->Post([this, worker, hit, libraries = request_.libraries](Backend& backend) {
    std::string error;
    const std::optional<std::string> source = backend.EntrySource(libraries, hit, &error);
    worker->Deliver([this, hit, source, error] {
      if (!source) return SetStatus(error);
      const std::optional<std::string> path =
          AskFileToSave(hwnd_, "Save the entry's source", "Source (*.txt)\0*.txt\0All files\0*.*\0", "txt",
                        hit.entry + ".txt", nullptr);
      if (!path) return;
      // As the library exports it, so that it imports back the same.
      SetStatus(WriteWholeFile(*path, *source) ? "Saved " + hit.entry + " to " + *path + "."
                                               : "Cannot write " + *path + ".");
    });
  });
}

void MainWindow::ShowContextMenu(LPARAM where) {
  // Through short, so that the sign stays: on a monitor left of the primary one, a low word of
  // 65526 is x = -10.
  POINT point = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
  HWND list = results_.hwnd();
  int row = results_.SelectedRow();
  if (where == -1) {
    // From the keyboard: at the selected row.
    RECT item = {};
    if (row < 0 || !ListView_GetItemRect(list, row, &item, LVIR_LABEL)) GetClientRect(list, &item);
    point = {item.left, item.bottom};
    ClientToScreen(list, &point);
  } else {
    LVHITTESTINFO hit = {};
    hit.pt = point;
    ScreenToClient(list, &hit.pt);
    const int clicked = ListView_HitTest(list, &hit);
    // A click on a row already selected leaves a selection of several rows whole for Copy; on
    // another row it selects that one alone. A click below the rows gives -1 and changes nothing.
    if (clicked >= 0 && ListView_GetItemState(list, clicked, LVIS_SELECTED) == 0) {
      results_.SelectRow(clicked);
      row = clicked;
    }
  }
  const UINT on_row = results_.HasRow(row) ? MF_ENABLED : MF_GRAYED;
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING | on_row, kCopyCommand, "&Copy\tCtrl+C");
  AppendMenuA(menu, MF_STRING | on_row, kCopyEntryNameCommand, "Copy &entry name");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | on_row, kOpenSourceCommand, "&Open source\tEnter");
  AppendMenuA(menu, MF_STRING | on_row, kShowHierarchyCommand, "Show &hierarchy");
  AppendMenuA(menu, MF_STRING | on_row, kSaveEntrySourceCommand, "&Save the entry's source as...");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | (results_.size() > 0 ? MF_ENABLED : MF_GRAYED), kSaveResultsId,
              "Save &results as...\tCtrl+Shift+S");
  // Without TPM_RETURNCMD the choice comes to hwnd_ as a WM_COMMAND with the item's id, so the
  // menu can be destroyed at once.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, hwnd_, nullptr);
  DestroyMenu(menu);
}

}  // namespace libseek_gui
