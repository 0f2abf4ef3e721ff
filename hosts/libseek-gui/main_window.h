// libseek-gui's main window: the library list, the search and replace
// fields, the results list, the entry's source and its hierarchy; and the
// replace preview it opens.
#pragma once

// Commctrl.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "core/settings.h"
#include "worker.h"

namespace seekgui {

class MainWindow {
 public:
  // Registers the window classes; false when that failed.
  static bool RegisterClasses(HINSTANCE instance);

  // `libraries` from the command line (files, or folders of *.qxl files) are
  // added to those remembered in `settings_path`.
  MainWindow(HINSTANCE instance, std::string settings_path, const std::vector<std::string>& libraries);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  bool Create(int show_command);
  // Keyboard navigation, mnemonics and accelerators for both windows; true
  // when the message was handled.
  bool PreTranslate(MSG* message);
  HWND hwnd() const { return hwnd_; }

 private:
  enum class Busy { kNo, kSearching, kPlanning, kApplying };
  struct Controls;

  static LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PreviewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnPreviewMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  void CreateControls();
  void Layout();
  void OnCommand(int id);
  LRESULT OnNotify(NMHDR* header);
  LRESULT DrawResult(NMLVCUSTOMDRAW* draw);
  void SetStatus(const std::string& text);
  void UpdateEnabled();

  // Libraries
  void AddLibraries(const std::vector<std::string>& paths);
  void AddFilesFromDialog();
  void AddFolderFromDialog();
  void RemoveSelectedLibraries();
  void ShowLibraries();

  // Search and results
  bool RequestFromControls(SearchRequest* request);
  void StartSearch();
  void Cancel();
  void AddHits(std::vector<SearchHit> hits);
  void ShowProgress(const SearchProgress& progress);
  void SearchFinished(const SearchOutcome& outcome);
  void SortBy(int column);
  void SortResults();
  std::string ResultText(std::size_t row, int column) const;
  int SelectedRow() const;
  void SelectRow(int row);
  void OpenRow(int row, int span);
  void StepMatch(int direction);
  void ShowSource(const SearchHit& hit, const std::string& key, const std::string& source);
  void SelectMatchInSource();
  void LoadHierarchy(int row);

  // Replace
  void StartPreview();
  void ShowPreview(std::vector<PlannedChange> changes, const std::vector<std::string>& diffs,
                   const std::vector<std::string>& errors);
  void ApplyChanges();
  void ShowApplied(std::size_t index, const AppliedChange& applied);
  void ApplyFinished();
  void ClosePreview();

  // Settings
  void LoadSettings();
  void SaveSettings();

  HINSTANCE instance_;
  std::string settings_path_;
  Settings settings_;
  HWND hwnd_ = nullptr;
  HWND preview_ = nullptr;
  std::unique_ptr<Controls> controls_;
  HFONT font_ = nullptr;
  HFONT fixed_font_ = nullptr;
  HACCEL accelerators_ = nullptr;

  Busy busy_ = Busy::kNo;
  bool unavailable_ = false;
  std::shared_ptr<std::atomic<bool>> cancel_;
  SearchRequest request_;  // of the results shown
  std::vector<SearchHit> hits_;
  std::vector<std::size_t> order_;  // hits_ in the order the list shows them
  int sort_column_ = -1;
  bool sort_ascending_ = true;

  std::string source_key_;  // the entry in the source pane
  std::string source_text_;
  std::size_t open_hit_ = 0;
  int open_span_ = 0;
  bool source_open_ = false;
  bool hit_opened_ = false;  // open_hit_ is one of hits_

  std::vector<PlannedChange> changes_;
  std::size_t changes_stored_ = 0, changes_failed_ = 0;

  // Last: it stops, and so drops its deliveries, before what they use goes.
  std::unique_ptr<Worker> worker_;
};

}  // namespace seekgui
