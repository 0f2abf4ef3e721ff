// MainWindow's source pane: an entry opened at its match, the steps from
// match to match, the hierarchy of the selected entry, and Edit and Save.
#include <algorithm>

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/list_view.h"
#include "hosts/libseek-gui/main_window.h"
#include "hosts/libseek-gui/main_window_controls.h"
#include "hosts/libseek-gui/window_helpers.h"
#include "hosts/seekhost/core/text.h"

namespace libseek_gui {

// Opens a row's entry with the match numbered span selected; a negative span selects the hit's
// whole line. The opened hit is noted before its source is loaded, and ShowSource and StepMatch go
// by that note.
void MainWindow::OpenRow(int row, int span) {
  if (!results_.HasRow(row)) return;
  open_hit_ = results_.HitIndex(row);
  open_span_ = span;
  hit_opened_ = true;
  const SearchHit& hit = results_.Hit(open_hit_);
  const std::string key = EntryKey(hit);
  // Another hit in the entry already shown only moves the selection, so there is no load, and
  // unsaved edits stay without a question.
  if (source_open_ && key == source_key_) {
    SelectMatchInSource();
    return;
  }
  if (!MayDropEdits()) return;
  editing_ = false;
  SendMessageA(controls_->source, EM_SETREADONLY, TRUE, 0);
  UpdateEnabled();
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
  // overtaken by another or by a new search.
  if (!hit_opened_ || open_hit_ >= results_.size() || EntryKey(results_.Hit(open_hit_)) != key) return;
  // Two copies are kept: source_text_ with the CR LF ends an edit control needs, so that offsets
  // found in it serve for EM_SETSEL, and opened_source_ as loaded, which SaveSource hands to the
  // backend.
  source_text_ = seekhost::WithCrLfLineEnds(source);
  source_key_ = key;
  source_open_ = true;
  source_hit_ = hit;
  opened_source_ = source;
  UpdateEnabled();
  SetWindowTextA(controls_->source, source_text_.c_str());
  SendMessageA(controls_->source, EM_SETSEL, 0, 0);
  SetStatus(results_.LibraryName(hit.library) + ":" + hit.entry + ", line " + std::to_string(hit.line_number));
  SelectMatchInSource();
}

void MainWindow::SelectMatchInSource() {
  if (!hit_opened_) return;
  const SearchHit& hit = results_.Hit(open_hit_);
  // The line's start, then the hit's text from there: a gridform's match is a
  // word within its line.
  std::size_t line_start = 0;
  for (std::int32_t line = 1; line < hit.line_number && line_start != std::string::npos; ++line) {
    line_start = source_text_.find('\n', line_start);
    if (line_start != std::string::npos) ++line_start;
  }
  if (line_start == std::string::npos) line_start = 0;
  const std::string hit_text = seekhost::WithCrLfLineEnds(hit.line);
  std::size_t start = source_text_.find(hit_text, line_start);
  if (start == std::string::npos) start = line_start;
  std::size_t end = start + hit_text.size();
  if (open_span_ >= 0 && static_cast<std::size_t>(open_span_) < hit.spans.size()) {
    const auto& [offset, length] = hit.spans[static_cast<std::size_t>(open_span_)];
    // A CR LF inside the word moves what follows by the CRs added.
    const std::string before = seekhost::WithCrLfLineEnds(hit.line.substr(0, static_cast<std::size_t>(offset)));
    // With the hit "ab\ncd" and a span at 3 of length 2, the text before it grows to "ab\r\n", so
    // the selection starts 4 characters on, at "cd".
    start += before.size();
    end = start + static_cast<std::size_t>(length);
  }
  HWND source = controls_->source;
  const auto line_index = SendMessageA(source, EM_LINEFROMCHAR, start, 0);
  // EM_LINESCROLL moves by a difference, so the top line is needed too: for a match at line index
  // 40 with 10 on top, it asks for 27 lines, to bring 37 to the top.
  const auto first_visible = SendMessageA(source, EM_GETFIRSTVISIBLELINE, 0, 0);
  // The match's line a few lines below the top, so its context shows.
  SendMessageA(source, EM_LINESCROLL, 0, static_cast<LPARAM>(std::max<LRESULT>(line_index - 3, 0) - first_visible));
  SendMessageA(source, EM_SETSEL, start, static_cast<LPARAM>(end));
  SendMessageA(source, EM_SCROLLCARET, 0, 0);
}

void MainWindow::StepMatch(int direction) {
  const int rows = static_cast<int>(results_.size());
  if (rows == 0) return;
  int row = results_.SelectedRow();
  // The hit opened last, even while its source is still loading: steps come
  // faster than loads.
  const bool on_open_hit = hit_opened_ && row >= 0 && results_.HitIndex(row) == open_hit_;
  // When the selected row is not the open hit, the step goes to that row's first match, whatever
  // the direction.
  int span = on_open_hit ? open_span_ + direction : 0;
  if (!on_open_hit && row < 0) row = direction > 0 ? 0 : rows - 1;
  if (on_open_hit && (span < 0 || static_cast<std::size_t>(span) >= results_.Hit(open_hit_).spans.size())) {
    // Adding rows keeps the remainder from going negative: of 5 rows, 0 - 1 + 5 gives 4, and 4 + 1
    // + 5 gives 0. Going back enters the row at its last match; the max covers a hit without
    // spans.
    row = (row + direction + rows) % rows;
    const SearchHit& next = results_.Hit(results_.HitIndex(row));
    span = direction > 0 ? 0 : std::max(static_cast<int>(next.spans.size()) - 1, 0);
  }
  results_.SelectRow(row);
  OpenRow(row, span);
}

void MainWindow::LoadHierarchy(int row) {
  if (!results_.HasRow(row)) return;
  const SearchHit hit = results_.Hit(results_.HitIndex(row));
  Worker* worker = worker_.get();
  worker_->Post(
      [this, worker, hit, libraries = request_.libraries](Backend& backend) {
        std::string error;
        const std::vector<Ancestor> ancestors = backend.Hierarchy(libraries, hit, &error);
        worker->Deliver([this, hit, ancestors, error] {
          // Only the selected row's: a new search or another row may have
          // come since.
          const int selected = results_.SelectedRow();
          // Compares entries and not row numbers, since a sort may have moved the row while the
          // job ran.
          if (!results_.HasRow(selected) || EntryKey(results_.Hit(results_.HitIndex(selected))) != EntryKey(hit)) {
            return;
          }
          HWND list = controls_->hierarchy;
          ListView_DeleteAllItems(list);
          for (const Ancestor& ancestor : ancestors) {
            AddRow(list,
                   {ancestor.name, ancestor.library.empty() ? "(built in)" : results_.LibraryName(ancestor.library)});
          }
          if (ancestors.empty()) AddRow(list, {error, ""});
        });
      },
      "hierarchy");
}

// Clearing hit_opened_ makes ShowSource drop a load still on its way and keeps StepMatch from
// using open_hit_, an index that means nothing once the results are cleared. Edits go without a
// question here, so a caller that wants one asks MayDropEdits first.
void MainWindow::ClearSource() {
  editing_ = false;
  SendMessageA(controls_->source, EM_SETREADONLY, TRUE, 0);
  opened_source_.clear();
  source_open_ = false;
  source_key_.clear();
  source_text_.clear();
  hit_opened_ = false;
  SetWindowTextA(controls_->source, "");
  ListView_DeleteAllItems(controls_->hierarchy);
}

void MainWindow::EditSource() {
  if (!source_open_ || editing_ || busy_ != Busy::kNo) return;
  editing_ = true;
  SendMessageA(controls_->source, EM_SETREADONLY, FALSE, 0);
  // Starts the flag afresh, since MayDropEdits asks only when it is set.
  SendMessageA(controls_->source, EM_SETMODIFY, FALSE, 0);
  UpdateEnabled();
  SetFocus(controls_->source);
  SetStatus("Editing " + results_.LibraryName(source_hit_.library) + ":" + source_hit_.entry +
            ": Ctrl+S imports and compiles it.");
}

// True when nothing would be lost or the user agrees. No is the default button, so a stray Enter
// keeps the edits.
bool MainWindow::MayDropEdits() {
  if (!editing_ || SendMessageA(controls_->source, EM_GETMODIFY, 0, 0) == 0) return true;
  const std::string question = "Drop the changes to " + source_hit_.entry + " that are not saved?";
  return MessageBoxA(hwnd_, question.c_str(), "libseek-gui", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Imported and compiled as libseek's import does; only over the source the
// pane was opened with, so that what another program wrote since is never
// overwritten.
void MainWindow::SaveSource() {
  if (!editing_ || busy_ != Busy::kNo) return;
  const std::string edited = WindowText(controls_->source);
  // Stays set until SourceSaved runs, and bars a second save, EditSource and SaveEntrySource
  // meanwhile.
  busy_ = Busy::kSaving;
  UpdateEnabled();
  SetStatus("Saving " + source_hit_.entry + "...");
  Worker* worker = worker_.get();
  worker_->Post([this, worker, hit = source_hit_, opened = opened_source_, edited,
                 libraries = request_.libraries](Backend& backend) {
    const Backend::SavedSource saved = backend.SaveSource(libraries, hit, opened, edited);
    worker->Deliver([this, saved, edited] { SourceSaved(saved, edited); });
  });
}

void MainWindow::SourceSaved(const Backend::SavedSource& saved, const std::string& edited) {
  // Reset whatever the outcome; otherwise EditSource and SaveSource would go on refusing.
  busy_ = Busy::kNo;
  const std::string name = results_.LibraryName(source_hit_.library) + ":" + source_hit_.entry;
  if (saved.applied.stored) {
    editing_ = false;
    // The text just stored becomes the one handed over as opened at the next save.
    opened_source_ = edited;
    source_text_ = edited;
    SendMessageA(controls_->source, EM_SETREADONLY, TRUE, 0);
    SendMessageA(controls_->source, EM_SETMODIFY, FALSE, 0);
    errors_window_.Close();
    SetStatus("Saved and compiled " + name + "; the results are as they were found before.");
  } else {
    // editing_ stays set, so the text remains in the pane to be mended and saved again. An error
    // without compiler messages becomes the one entry of the list, so that the window has
    // something to show.
    last_errors_.clear();
    for (const std::string& message : saved.applied.compile_messages) last_errors_.push_back({name, message});
    if (last_errors_.empty()) last_errors_.push_back({name, saved.applied.error});
    last_errors_title_ = saved.changed_elsewhere ? "Not saved" : "Compiler messages";
    errors_window_.Show(hwnd_, instance_, fonts_.message, dpi_, last_errors_title_, last_errors_);
    SetStatus(saved.changed_elsewhere ? "Not saved: " + name + " was changed by another program since it was opened."
                                      : "Not saved: " + name + " does not compile; the library keeps it as it was.");
  }
  UpdateEnabled();
}

}  // namespace libseek_gui
