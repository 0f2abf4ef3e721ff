// libseek-gui's main window: the library list, the search and replace
// fields, the results list, the entry's source and its hierarchy; and the
// replace preview and the errors list it opens.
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

#include "hosts/libseek-gui/backend.h"
#include "hosts/libseek-gui/core/search_pacer.h"
#include "hosts/libseek-gui/core/settings.h"
#include "hosts/libseek-gui/dpi.h"
#include "hosts/libseek-gui/errors_window.h"
#include "hosts/libseek-gui/results_list.h"
#include "hosts/libseek-gui/worker.h"

namespace libseek_gui {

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
  // Keyboard navigation, mnemonics and accelerators for every window; true
  // when the message was handled.
  bool PreTranslate(MSG* message);
  HWND hwnd() const { return hwnd_; }

 private:
  enum class Busy { kNo, kSearching, kPlanning, kApplying, kSaving };
  struct Controls;

  static LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PreviewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnPreviewMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  class ControlMaker;
  void CreateControls();
  void CreateLibraryPane(const ControlMaker& make);
  void CreateSearchFields(const ControlMaker& make);
  void CreatePanes(const ControlMaker& make);
  void FillChoices();
  void ApplyFonts();
  class Placement;
  void Layout();
  void LayoutLibraryPane(Placement& at) const;
  void LayoutSearchFields(Placement& at) const;
  void LayoutPanes(Placement& at) const;
  SIZE MinimumClientSize() const;
  int TextWidth(const char* text) const;
  int S(int length) const { return Scaled(length, dpi_); }
  void OnCommand(int id);
  LRESULT OnNotify(NMHDR* header);
  void SetStatus(const std::string& text);
  void UpdateEnabled();
  void ShowErrors(const std::string& title, const std::vector<std::string>& errors,
                  const std::vector<std::string>& libraries);

  // Libraries
  void AddLibraries(const std::vector<std::string>& paths, bool with_subfolders);
  void AddFilesFromDialog();
  void AddFolderFromDialog();
  void AddDropped(HDROP drop);
  void RemoveSelectedLibraries();
  void ShowLibraries();

  // Search and results
  bool RequestFromControls(SearchRequest* request);
  void RememberTexts(bool with_replacement);
  void ShowHistory(HWND combo, const std::vector<std::string>& history);
  void StartSearch();
  // The search itself, on the worker.
  void PostSearch(const SearchRequest& request);
  // Cancels the search or the planning that runs, if one does.
  void StopJob();
  void Cancel();
  // A batch of hits delivered: into the results at once, into the list by
  // time.
  void TakeHits(HitTable hits, const SearchProgress& progress);
  // The list's rows, the progress bar and the status, as the search stands.
  void ShowSearchState();
  bool ShowingDue() const;
  void SearchFinished(const SearchOutcome& outcome);
  void CopySelectedRows();
  void CopyEntryName();
  void SaveResults();
  void SaveEntrySource();
  void ShowContextMenu(LPARAM where);
  void OpenRow(int row, int span);
  void StepMatch(int direction);
  void ShowSource(const SearchHit& hit, const std::string& key, const std::string& source);
  void ClearSource();
  // Edit and Save of the source pane.
  void EditSource();
  void SaveSource();
  void SourceSaved(const Backend::SavedSource& saved, const std::string& edited);
  // True when no edit of the source pane would be lost, or the user lets it
  // go.
  bool MayDropEdits();
  void SelectMatchInSource();
  void LoadHierarchy(int row);

  // Replace
  void StartPreview();
  void ShowPreview(std::vector<PlannedChange> changes, const std::vector<std::string>& diffs,
                   const std::vector<std::string>& errors, const std::vector<std::string>& libraries);
  void TakePlan(std::vector<PlannedChange> changes, const std::vector<std::string>& diffs);
  void CreatePreviewControls();
  std::size_t FillChanges();
  void LayoutPreview();
  void ShowChangeDiff(int change);
  LRESULT DrawDiffLine(NMLVCUSTOMDRAW* draw);
  void ApplyChanges();
  void ShowApplied(std::size_t index, const AppliedChange& applied);
  void ApplyFinished();
  void UndoChanges();
  void ShowUndone(const std::vector<std::string>& failures);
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
  ResultsList results_;
  ErrorsWindow errors_window_;
  std::vector<ShownError> last_errors_;
  std::string last_errors_title_;
  int dpi_ = kDefaultDpi;
  Fonts fonts_;
  HACCEL accelerators_ = nullptr;

  Busy busy_ = Busy::kNo;
  bool unavailable_ = false;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::shared_ptr<SearchPacer> pacer_;  // of the search that runs
  SearchProgress progress_{};           // as last delivered
  DWORD shown_at_ = 0;                  // when ShowSearchState() last ran
  SearchRequest request_;               // of the results shown

  std::string source_key_;  // the entry in the source pane
  std::string source_text_;
  std::size_t open_hit_ = 0;
  int open_span_ = 0;
  bool source_open_ = false;
  bool hit_opened_ = false;    // open_hit_ is one of the results
  SearchHit source_hit_;       // of the entry in the source pane
  std::string opened_source_;  // its source as the library held it when opened
  bool editing_ = false;

  std::vector<PlannedChange> changes_;
  std::vector<std::size_t> diff_starts_;  // where each change's lines start in the diff pane
  std::vector<std::string> diff_lines_;
  std::size_t changes_stored_ = 0, changes_failed_ = 0, changes_tried_ = 0;
  bool messages_shown_ = false;
  std::string replaced_text_;        // what the preview's replacement finds
  std::string replace_description_;  // the replacement's job in the store's history
  bool changes_undone_ = false;
  std::vector<std::size_t> stored_rows_;  // the changes Apply stored

  // Last: it stops, and so drops its deliveries, before what they use goes.
  std::unique_ptr<Worker> worker_;
};

}  // namespace libseek_gui
