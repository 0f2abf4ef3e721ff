// What library_file.cpp shares with library_file_read.cpp, the bulk read:
// the prepared statements, their use and the transactions they run in.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qxtavi/core/library_file.h"

namespace qxtavi {

// Files made while the table was being built may hold it without the
// entries' names: readers pass it over, the next import makes it anew.
constexpr char kHasNamedClassTable[] =
    "SELECT count(*) FROM pragma_table_info('entry_class') WHERE name = 'entry_name'";
// As much of a library as a bulk read maps at most: room for the largest
// libraries within a 32-bit process's address space.
constexpr char kMapWhileReading[] = "PRAGMA mmap_size = 1073741824";
// Index candidates fewer than one entry in this many are read by themselves.
constexpr std::size_t kFewCandidates = 8;

// The statements up to kHistoryStatements read both formats; the rest are
// prepared once the library is of this one.
enum Statement {
  kBeginRead,
  kBeginWrite,
  kCommit,
  kRollback,
  kSavepoint,
  kRelease,
  kRollbackToSavepoint,
  kLibraryRow,
  kDirectory,
  kFindEntry,
  kSource,
  kCandidates,
  kEntriesWithIds,
  kCandidateIds,
  kEntriesWithSources,
  kCandidateEntries,
  kHistoryStatements,
  kInsertEntry = kHistoryStatements,
  kUpdateEntry,
  kPutSource,
  kIndexInsert,
  kIndexDelete,
  kDeleteEntry,
  kDeleteSource,
  kCountEntries,
  kRenameEntry,
  kInsertJob,
  kKeepVersion,
  kKeepCreation,
  kJobs,
  kVersionsOf,
  kCurrentVersion,
  kReadVersion,
  kLastJob,
  kVersionsOfJob,
  kMarkUndone,
  kDeleteEmptyJob,
  kUndoRow,
  kStatementCount
};

// A statement's parameters stay bound only for one use.
class Use {
 public:
  explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
  ~Use() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  Use& Text(int index, std::string_view text) {
    if (ok_) ok_ = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) == 0;
    return *this;
  }
  Use& Blob(int index, std::string_view bytes) {
    // A zero-length blob, not NULL, for an empty text.
    if (ok_) {
      ok_ = (bytes.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                           : sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                                               SQLITE_STATIC)) == SQLITE_OK;
    }
    return *this;
  }
  std::string_view View(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::string_view()
                           : std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  Use& Integer(int index, std::int64_t value) {
    if (ok_) ok_ = sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
    return *this;
  }
  bool bound() const { return ok_ && statement_ != nullptr; }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return bound() ? sqlite3_step(statement_) : SQLITE_ERROR; }
  bool Run() { return Step() == SQLITE_DONE; }

  std::string Bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::string()
                           : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  std::int64_t Number(int column) const { return sqlite3_column_int64(statement_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  sqlite3_stmt* statement() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
  bool ok_ = true;
};

class Transaction {
 public:
  Transaction(LibraryFile& file, bool for_writing, DatabaseError* error)
      : file_(file), level_(file.Begin(for_writing, error)), pending_(level_ != LibraryFile::Level::kFailed) {}
  ~Transaction() {
    if (pending_) file_.Rollback(level_);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool begun() const { return level_ != LibraryFile::Level::kFailed; }
  bool Commit(DatabaseError* error) {
    if (!file_.Commit(level_, error)) return false;
    pending_ = false;
    return true;
  }
  // Leaves the transaction open, for a job that goes on past this call.
  void KeepOpen() { pending_ = false; }

 private:
  LibraryFile& file_;
  LibraryFile::Level level_;
  bool pending_;
};

void Record(sqlite3* db, DatabaseError* error);
bool Execute(sqlite3* db, const char* sql);
bool Pragma(sqlite3* db, const char* sql, std::int64_t* value);
// The index query for the entries that hold every trigram of `text`, each
// trigram a quoted term.
std::string CandidateQuery(std::string_view text);

}  // namespace qxtavi
