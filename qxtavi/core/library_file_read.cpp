#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qxtavi.h"
#include "qxtavi/core/class_hierarchy.h"
#include "qxtavi/core/library_file.h"
#include "qxtavi/core/library_file_parts.h"

namespace qxtavi {

// One read of the entries that a query selects, step by step, inside the
// read transaction that ReadEntries holds. Its statements stay in use (their
// rows valid) until it ends.
class EntryReading {
 public:
  EntryReading(LibraryFile& file, const EntryQuery& query, const LibraryFile::EntryViewer& view, DatabaseError* error)
      : file_(file),
        query_(query),
        view_(view),
        error_(error),
        narrowed_(query.candidate_text.size() >= QXTAVI_MIN_CANDIDATE_TEXT_LENGTH),
        exact_(query.names == EntryQuery::Names::kExact) {}
  EntryReading(const EntryReading&) = delete;
  EntryReading& operator=(const EntryReading&) = delete;

  // False on a failure, with the error set.
  bool Read(std::string* comments, std::int64_t* library_entries);

 private:
  enum class Next { kGoOn, kStop, kFailed };

  bool ReadLibraryRow(std::string* comments, std::int64_t* library_entries);
  bool ReadCandidateIds();
  void ChooseWayThroughRows();
  bool PrepareClasses();
  bool PrepareClassLookup();
  void StartRows();
  bool WalkRows();
  bool TakeRow(std::int64_t id);
  Next HandOnJoined();
  Next HandOn(std::int64_t id);
  bool FindKeptClass(std::int64_t id);
  bool LookUpClass(Use& looked_up, std::int64_t id, bool* class_known);
  Next HandOnWithSource(std::int64_t id, bool hands_source, bool class_known);
  Next Visit() { return view_(entry_) ? Next::kStop : Next::kGoOn; }
  Next MissingSource();
  bool Fail() { return file_.Fail(error_); }
  sqlite3_stmt* statement(std::size_t index) const { return file_.statements_[index]; }

  LibraryFile& file_;
  const EntryQuery& query_;
  const LibraryFile::EntryViewer& view_;
  DatabaseError* error_;
  const bool narrowed_;
  const bool exact_;
  bool candidates_only_ = false;
  bool joined_ = false;
  bool hand_on_passed_over_ = false;
  EntryView entry_;
  std::vector<std::int64_t> candidates_;  // sorted; read from the same state as the rows
  std::vector<LibraryFile::KeptClass> kept_classes_;
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> kept_lookup_{nullptr, sqlite3_finalize};
  std::string match_;
  std::optional<Use> rows_;
};

bool EntryReading::Read(std::string* comments, std::int64_t* library_entries) {
  if (!ReadLibraryRow(comments, library_entries)) return false;
  if (narrowed_ && !ReadCandidateIds()) return false;
  ChooseWayThroughRows();
  if (!PrepareClasses()) return false;
  StartRows();
  return WalkRows();
}

bool EntryReading::ReadLibraryRow(std::string* comments, std::int64_t* library_entries) {
  Use row(statement(kLibraryRow));
  if (row.Step() != SQLITE_ROW) return Fail();
  *comments = row.Bytes(0);
  entry_.library_entries = row.Number(1);
  *library_entries = entry_.library_entries;
  return true;
}

bool EntryReading::ReadCandidateIds() {
  const std::string match = CandidateQuery(query_.candidate_text);
  Use lookup(statement(kCandidateIds));
  lookup.Text(1, match);
  int step;
  while ((step = lookup.Step()) == SQLITE_ROW) candidates_.push_back(lookup.Number(0));
  if (step != SQLITE_DONE) return Fail();
  std::sort(candidates_.begin(), candidates_.end());
  return true;
}

// Three ways through the rows, each in name order: the index's candidates
// alone, when they are few; every row with its source, in one statement
// (the candidates picked out, when they are many); or every row, told
// apart by the index, with the sources of those that it leaves in.
void EntryReading::ChooseWayThroughRows() {
  // Candidates of one entry in eight or more are read in the walk of every
  // row: sorting them by name costs more than passing over the others.
  const bool few = candidates_.size() * kFewCandidates < static_cast<std::size_t>(entry_.library_entries);
  candidates_only_ = narrowed_ && query_.candidates_only && !exact_ && few;
  joined_ = (!narrowed_ || (query_.candidates_only && !few)) && !exact_ && query_.with_sources && !query_.with_classes;
  hand_on_passed_over_ = !(narrowed_ && query_.candidates_only);
}

// The classes kept for the entries (none in a file made before the
// table), read in one pass in the order they are stored: looked up row by
// row in name order, they would be read page by page again and again. An
// entry without one has its source read for it.
// A read of a few rows (the index's candidates, one name) looks each up.
bool EntryReading::PrepareClasses() {
  if (!query_.with_classes) return true;
  if (candidates_only_ || exact_) return PrepareClassLookup();
  return file_.ReadKeptClasses(&kept_classes_, error_);
}

bool EntryReading::PrepareClassLookup() {
  std::int64_t has_table = 0;
  if (!Pragma(file_.db_, kHasNamedClassTable, &has_table)) return Fail();
  if (has_table == 0) return true;
  sqlite3_stmt* lookup = nullptr;
  if (sqlite3_prepare_v2(file_.db_, "SELECT class_name, ancestor_name FROM entry_class WHERE id = ?1", -1, &lookup,
                         nullptr) != SQLITE_OK) {
    return Fail();
  }
  kept_lookup_.reset(lookup);
  return true;
}

void EntryReading::StartRows() {
  if (candidates_only_) match_ = CandidateQuery(query_.candidate_text);
  rows_.emplace(statement(exact_             ? kFindEntry
                          : candidates_only_ ? kCandidateEntries
                          : joined_          ? kEntriesWithSources
                                             : kEntriesWithIds));
  if (exact_) rows_->Text(1, query_.name);
  if (candidates_only_) rows_->Text(1, match_);
}

bool EntryReading::WalkRows() {
  int step;
  while ((step = rows_->Step()) == SQLITE_ROW) {
    const std::int64_t id = rows_->Number(0);
    if (!TakeRow(id)) continue;
    const Next next = joined_ ? HandOnJoined() : HandOn(id);
    if (next == Next::kFailed) return false;
    if (next == Next::kStop) break;
  }
  if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail();
  return true;
}

// False for a row that the query passes over.
bool EntryReading::TakeRow(std::int64_t id) {
  const Use& rows = *rows_;
  entry_.name = rows.View(1);
  entry_.type = static_cast<std::int16_t>(rows.Number(2));
  if (query_.type && entry_.type != *query_.type) return false;
  if (query_.names == EntryQuery::Names::kPattern && !MatchesNamePattern(query_.name, entry_.name)) return false;
  entry_.time_stamp = rows.Number(3);
  entry_.comments = rows.View(4);
  entry_.source_size = rows.Number(5);
  entry_.candidate = !narrowed_ || candidates_only_ || std::binary_search(candidates_.begin(), candidates_.end(), id);
  if (!entry_.candidate && !hand_on_passed_over_) return false;
  entry_.source = std::string_view();
  entry_.class_name = entry_.ancestor_name = std::string_view();
  return true;
}

EntryReading::Next EntryReading::HandOnJoined() {
  if (rows_->IsNull(6)) return MissingSource();
  entry_.source = rows_->View(6);
  return Visit();
}

EntryReading::Next EntryReading::HandOn(std::int64_t id) {
  const bool hands_source = query_.with_sources && entry_.candidate;
  bool class_known = FindKeptClass(id);
  Use looked_up(kept_lookup_.get());  // its row's texts stay valid while it lives
  if (!LookUpClass(looked_up, id, &class_known)) return Next::kFailed;
  if (hands_source || (query_.with_classes && !class_known)) return HandOnWithSource(id, hands_source, class_known);
  return Visit();
}

bool EntryReading::FindKeptClass(std::int64_t id) {
  const auto kept = std::lower_bound(kept_classes_.begin(), kept_classes_.end(), id,
                                     [](const LibraryFile::KeptClass& row, std::int64_t key) { return row.id < key; });
  if (kept == kept_classes_.end() || kept->id != id) return false;
  entry_.class_name = kept->class_name;
  entry_.ancestor_name = kept->ancestor_name;
  return true;
}

bool EntryReading::LookUpClass(Use& looked_up, std::int64_t id, bool* class_known) {
  if (kept_lookup_ == nullptr) return true;
  const int found = looked_up.Integer(1, id).Step();
  if (found == SQLITE_ROW) {
    *class_known = true;
    entry_.class_name = looked_up.View(0);
    entry_.ancestor_name = looked_up.View(1);
  } else if (found != SQLITE_DONE) {
    return Fail();
  }
  return true;
}

EntryReading::Next EntryReading::HandOnWithSource(std::int64_t id, bool hands_source, bool class_known) {
  // The texts of the row stay valid while another statement steps: each
  // statement keeps its own row.
  Use source(statement(kSource));
  const int found = source.Integer(1, id).Step();
  if (found == SQLITE_DONE) return MissingSource();
  if (found != SQLITE_ROW) {
    Fail();
    return Next::kFailed;
  }
  // The class is read from the same row as the source it is searched in.
  std::optional<ClassDeclaration> declaration;
  if (query_.with_classes && !class_known) declaration = FindClassDeclaration(source.View(0));
  if (declaration) {
    entry_.class_name = declaration->class_name;
    entry_.ancestor_name = declaration->ancestor_name;
  }
  if (hands_source) entry_.source = source.View(0);
  return Visit();
}

EntryReading::Next EntryReading::MissingSource() {
  *error_ = {SQLITE_CORRUPT, "the source of entry " + std::string(entry_.name) + " is missing"};
  return Next::kFailed;
}

bool LibraryFile::ReadEntries(const EntryQuery& query, std::string* comments, std::int64_t* library_entries,
                              const EntryViewer& view, DatabaseError* error) {
  // The file is read through a mapping of it, not a read of each page (which
  // costs a round of system calls each, more under Wine), for this read only:
  // while it lasts no writer can change the file, and no mapping stays to
  // keep another process from shrinking it later. Where no mapping can be
  // made, SQLite reads the pages as ever.
  struct Mapping {
    sqlite3* db;
    explicit Mapping(sqlite3* mapped) : db(mapped) { Execute(db, kMapWhileReading); }
    ~Mapping() { Execute(db, "PRAGMA mmap_size = 0"); }
  } mapping(db_);
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  // Ends after the commit: its statements stay in use until then.
  EntryReading read(*this, query, view, error);
  if (!read.Read(comments, library_entries)) return false;
  return reading.Commit(error);
}

}  // namespace qxtavi
