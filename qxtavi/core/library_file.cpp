#include "core/library_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "qxtavi.h"

namespace qxtavi {
namespace {

// Names are keys, compared as tavimgr compares them: SQLite's NOCASE folds
// ASCII letters only. Sources live apart from the directory's rows, so that a
// directory read does not read them. The index is contentless and keeps no
// positions: only which sources hold each trigram (see IndexText), so that it
// stays small; a text's candidates are the entries that hold all of its
// trigrams, which every entry holding the text does.
constexpr const char* kSchema[] = {
    "CREATE TABLE library (id INTEGER PRIMARY KEY CHECK (id = 1), comments BLOB NOT NULL,"
    " entry_count INTEGER NOT NULL) STRICT",
    "CREATE TABLE entry (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " type INTEGER NOT NULL, time_stamp INTEGER NOT NULL, comments BLOB NOT NULL,"
    " source_size INTEGER NOT NULL) STRICT",
    "CREATE TABLE entry_source (id INTEGER PRIMARY KEY REFERENCES entry (id) ON DELETE CASCADE,"
    " source BLOB NOT NULL) STRICT",
    "CREATE VIRTUAL TABLE entry_index USING fts5 (source, content = '', contentless_delete = 1,"
    " detail = none, tokenize = 'trigram case_sensitive 0')",
};
constexpr char kTableCount[] =
    "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"
    " AND name IN ('library', 'entry', 'entry_source', 'entry_index')";
constexpr int kLibraryTables = 4;
// As much of a library as a bulk read maps at most: room for the largest
// libraries within a 32-bit process's address space.
constexpr char kMapWhileReading[] = "PRAGMA mmap_size = 1073741824";

constexpr char kCandidatesSql[] =
    "SELECT entry.name FROM entry_index JOIN entry ON entry.id = entry_index.rowid"
    " WHERE entry_index MATCH ?1 ORDER BY entry.name";

enum Statement {
  kBeginRead,
  kBeginWrite,
  kCommit,
  kRollback,
  kLibraryRow,
  kDirectory,
  kFindEntry,
  kSource,
  kInsertEntry,
  kUpdateEntry,
  kPutSource,
  kIndexInsert,
  kIndexDelete,
  kDeleteEntry,
  kDeleteSource,
  kCountEntries,
  kRenameEntry,
  kCandidates,
  kEntriesWithIds,
  kCandidateIds,
  kEntriesWithSources,
  kCandidateEntries,
  kStatementCount
};
constexpr const char* kStatements[kStatementCount] = {
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT comments, entry_count FROM library WHERE id = 1",
    "SELECT name, type, time_stamp, comments, source_size FROM entry ORDER BY name",
    "SELECT id, name, type, time_stamp, comments, source_size FROM entry WHERE name = ?1",
    "SELECT source FROM entry_source WHERE id = ?1",
    "INSERT INTO entry (name, type, time_stamp, comments, source_size) VALUES (?1, ?2, ?3, ?4, ?5)",
    "UPDATE entry SET name = ?1, time_stamp = ?2, comments = ?3, source_size = ?4 WHERE id = ?5",
    "INSERT OR REPLACE INTO entry_source (id, source) VALUES (?1, ?2)",
    "INSERT INTO entry_index (rowid, source) VALUES (?1, ?2)",
    "DELETE FROM entry_index WHERE rowid = ?1",
    "DELETE FROM entry WHERE id = ?1",
    "DELETE FROM entry_source WHERE id = ?1",
    "UPDATE library SET entry_count = entry_count + ?1 WHERE id = 1",
    "UPDATE entry SET name = ?1 WHERE id = ?2",
    kCandidatesSql,
    "SELECT id, name, type, time_stamp, comments, source_size FROM entry ORDER BY name",
    "SELECT rowid FROM entry_index WHERE entry_index MATCH ?1",
    "SELECT e.id, e.name, e.type, e.time_stamp, e.comments, e.source_size, s.source FROM entry AS e"
    " LEFT JOIN entry_source AS s ON s.id = e.id ORDER BY e.name",
    "SELECT id, name, type, time_stamp, comments, source_size FROM entry"
    " WHERE id IN (SELECT rowid FROM entry_index WHERE entry_index MATCH ?1) ORDER BY name",
};

void Record(sqlite3* db, DatabaseError* error) {
  error->code = sqlite3_extended_errcode(db);
  error->message = sqlite3_errmsg(db);
}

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

 private:
  sqlite3_stmt* statement_;
  bool ok_ = true;
};

bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool Pragma(sqlite3* db, const char* sql, std::int64_t* value) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
  const int step = sqlite3_step(statement);
  if (step == SQLITE_ROW) *value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return step == SQLITE_ROW;
}

sqlite3* Connect(const std::string& database_name, int flags, DatabaseError* error) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(database_name.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  if (opened != SQLITE_OK) {
    if (db != nullptr) {
      Record(db, error);
    } else {
      error->code = opened;
      error->message = sqlite3_errstr(opened);
    }
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  Execute(db, "PRAGMA cell_size_check = ON");
  return db;
}

LibraryFile::Verdict VerdictOf(int code) {
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      return LibraryFile::Verdict::kForeign;
    case SQLITE_CORRUPT:
      return LibraryFile::Verdict::kDamaged;
    default:
      return LibraryFile::Verdict::kFailed;
  }
}

// The index query for the entries that hold every trigram of `text`, each
// trigram a quoted term.
std::string CandidateQuery(std::string_view text) {
  const std::string indexed = IndexText(text);
  std::vector<std::size_t> starts;  // of the characters: one byte, or two for a byte above 0x7F
  for (std::size_t i = 0; i < indexed.size(); ++i) {
    if ((static_cast<unsigned char>(indexed[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(indexed.size());
  std::vector<std::string> trigrams;
  for (std::size_t c = 0; c + 3 < starts.size(); ++c) {
    std::string term = "\"";
    for (std::size_t i = starts[c]; i < starts[c + 3]; ++i) {
      term += indexed[i];
      if (indexed[i] == '"') term += '"';
    }
    term += '"';
    if (std::find(trigrams.begin(), trigrams.end(), term) == trigrams.end()) trigrams.push_back(std::move(term));
  }
  std::string query;
  for (const std::string& term : trigrams) query += (query.empty() ? "" : " AND ") + term;
  return query;
}

}  // namespace

class Transaction {
 public:
  Transaction(LibraryFile& file, bool for_writing, DatabaseError* error)
      : file_(file), begun_(file.Begin(for_writing, error)) {}
  ~Transaction() {
    if (begun_) file_.Rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool begun() const { return begun_; }
  bool Commit(DatabaseError* error) {
    if (!file_.Commit(error)) return false;
    begun_ = false;
    return true;
  }

 private:
  LibraryFile& file_;
  bool begun_;
};

std::string IndexText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::unique_ptr<LibraryFile> LibraryFile::Adopt(sqlite3* db) {
  if (db == nullptr) return nullptr;
  try {
    return std::unique_ptr<LibraryFile>(new LibraryFile(db));
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

std::unique_ptr<LibraryFile> LibraryFile::Open(const std::string& database_name, Opening* opening) {
  *opening = Opening();
  std::unique_ptr<LibraryFile> file = Adopt(Connect(database_name, SQLITE_OPEN_READWRITE, &opening->error));
  if (!file) return nullptr;
  sqlite3* db = file->db_;
  std::int64_t application_id = 0, version = 0, tables = 0;
  // One read transaction for every check, so that no writer comes between.
  Transaction reading(*file, false, &opening->error);
  if (!reading.begun() || !Pragma(db, "PRAGMA application_id", &application_id)) {
    Record(db, &opening->error);
    opening->verdict = VerdictOf(opening->error.code);
    return nullptr;
  }
  if (application_id != kLibraryApplicationId) {
    opening->verdict = Verdict::kForeign;
    return nullptr;
  }
  if (!Pragma(db, "PRAGMA user_version", &version) || !Pragma(db, kTableCount, &tables)) {
    Record(db, &opening->error);
    opening->verdict = VerdictOf(opening->error.code);
    return nullptr;
  }
  if (version != kLibraryFormatVersion) {
    opening->verdict = Verdict::kOtherVersion;
    opening->version = static_cast<std::int32_t>(version);
    return nullptr;
  }
  opening->verdict = Verdict::kDamaged;
  if (tables != kLibraryTables) {
    opening->error = {SQLITE_CORRUPT, "its tables are missing"};
    return nullptr;
  }
  file->statements_.assign(kStatementCount, nullptr);
  for (int i = 0; i < kStatementCount; ++i) {
    if (sqlite3_prepare_v3(db, kStatements[i], -1, SQLITE_PREPARE_PERSISTENT, &file->statements_[i], nullptr) !=
        SQLITE_OK) {
      Record(db, &opening->error);
      if (VerdictOf(opening->error.code) == Verdict::kFailed && (opening->error.code & 0xFF) != SQLITE_ERROR) {
        opening->verdict = Verdict::kFailed;
      }
      return nullptr;
    }
  }
  Use row(file->statements_[kLibraryRow]);
  const int step = row.Step();
  if (step != SQLITE_ROW) {
    if (step == SQLITE_DONE) {
      opening->error = {SQLITE_CORRUPT, "its library row is missing"};
    } else {
      Record(db, &opening->error);
      opening->verdict = VerdictOf(opening->error.code) == Verdict::kFailed ? Verdict::kFailed : Verdict::kDamaged;
    }
    return nullptr;
  }
  opening->verdict = Verdict::kLibrary;
  return file;
}

bool LibraryFile::Create(const std::string& database_name, std::string_view comments, bool* exists,
                         DatabaseError* error) {
  *exists = false;
  std::unique_ptr<LibraryFile> file = Adopt(Connect(database_name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error));
  if (!file) return false;
  sqlite3* db = file->db_;
  Transaction writing(*file, true, error);
  if (!writing.begun()) return false;
  std::int64_t objects = 0;
  if (!Pragma(db, "SELECT count(*) FROM sqlite_schema", &objects)) return file->Fail(error);
  if (objects != 0) {
    *exists = true;
    return false;
  }
  const std::string identity = "PRAGMA application_id = " + std::to_string(kLibraryApplicationId) +
                               "; PRAGMA user_version = " + std::to_string(kLibraryFormatVersion);
  if (!Execute(db, identity.c_str())) return file->Fail(error);
  for (const char* sql : kSchema) {
    if (!Execute(db, sql)) return file->Fail(error);
  }
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO library (id, comments, entry_count) VALUES (1, ?1, 0)", -1, &insert,
                         nullptr) != SQLITE_OK) {
    return file->Fail(error);
  }
  bool inserted = false;
  {
    Use use(insert);
    inserted = use.Blob(1, comments).Run();
  }
  sqlite3_finalize(insert);
  if (!inserted) return file->Fail(error);
  return writing.Commit(error);
}

LibraryFile::~LibraryFile() {
  for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

bool LibraryFile::usable() const { return sqlite3_get_autocommit(db_) != 0; }

bool LibraryFile::Fail(DatabaseError* error) {
  Record(db_, error);
  return false;
}

bool LibraryFile::Begin(bool for_writing, DatabaseError* error) {
  sqlite3_stmt* begin =
      statements_.empty() ? nullptr : statements_[static_cast<std::size_t>(for_writing ? kBeginWrite : kBeginRead)];
  if (begin == nullptr) {
    // Before the statements are prepared (while a file is opened or made).
    if (Execute(db_, for_writing ? "BEGIN IMMEDIATE" : "BEGIN")) return true;
    return Fail(error);
  }
  Use use(begin);
  return use.Run() || Fail(error);
}

bool LibraryFile::Commit(DatabaseError* error) {
  const bool committed = statements_.empty() ? Execute(db_, "COMMIT") : Use(statements_[kCommit]).Run();
  return committed || Fail(error);
}

void LibraryFile::Rollback() {
  if (sqlite3_get_autocommit(db_) != 0) return;
  if (statements_.empty()) {
    Execute(db_, "ROLLBACK");
  } else {
    Use(statements_[kRollback]).Run();
  }
}

bool LibraryFile::ReadDirectory(std::string* comments, const EntryVisitor& visit, DatabaseError* error) {
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  {
    Use row(statements_[kLibraryRow]);
    if (row.Step() != SQLITE_ROW) return Fail(error);
    *comments = row.Bytes(0);
  }
  Use rows(statements_[kDirectory]);
  LibraryEntry entry;
  int step;
  while ((step = rows.Step()) == SQLITE_ROW) {
    entry.name = rows.Bytes(0);
    entry.type = static_cast<std::int16_t>(rows.Number(1));
    entry.time_stamp = rows.Number(2);
    entry.comments = rows.Bytes(3);
    entry.source_size = rows.Number(4);
    visit(entry);
  }
  if (step != SQLITE_DONE) return Fail(error);
  return reading.Commit(error);
}

bool LibraryFile::ReadEntry(std::string_view name, bool with_source, LibraryEntry* entry, DatabaseError* error) {
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  std::int64_t id = 0;
  {
    Use find(statements_[kFindEntry]);
    const int step = find.Text(1, name).Step();
    if (step == SQLITE_DONE) {
      *error = DatabaseError();
      return false;
    }
    if (step != SQLITE_ROW) return Fail(error);
    id = find.Number(0);
    entry->name = find.Bytes(1);
    entry->type = static_cast<std::int16_t>(find.Number(2));
    entry->time_stamp = find.Number(3);
    entry->comments = find.Bytes(4);
    entry->source_size = find.Number(5);
  }
  entry->source.clear();
  if (with_source) {
    Use source(statements_[kSource]);
    const int step = source.Integer(1, id).Step();
    if (step == SQLITE_DONE) {
      *error = {SQLITE_CORRUPT, "the source of entry " + entry->name + " is missing"};
      return false;
    }
    if (step != SQLITE_ROW) return Fail(error);
    entry->source = source.Bytes(0);
  }
  return reading.Commit(error);
}

bool LibraryFile::Put(const LibraryEntry& entry, Change* change, DatabaseError* error) {
  Transaction writing(*this, true, error);
  if (!writing.begun()) return false;
  std::int64_t id = 0;
  {
    Use find(statements_[kFindEntry]);
    const int step = find.Text(1, entry.name).Step();
    if (step == SQLITE_ROW) {
      if (find.Number(2) != entry.type) {
        *change = Change::kOtherType;
        return true;
      }
      id = find.Number(0);
    } else if (step != SQLITE_DONE) {
      return Fail(error);
    }
  }
  if (id != 0) {
    Use update(statements_[kUpdateEntry]);
    if (!update.Text(1, entry.name)
             .Integer(2, entry.time_stamp)
             .Blob(3, entry.comments)
             .Integer(4, static_cast<std::int64_t>(entry.source.size()))
             .Integer(5, id)
             .Run()) {
      return Fail(error);
    }
    Use unindex(statements_[kIndexDelete]);
    if (!unindex.Integer(1, id).Run()) return Fail(error);
  } else {
    {
      Use row(statements_[kLibraryRow]);
      if (row.Step() != SQLITE_ROW) return Fail(error);
      if (row.Number(1) >= QXTAVI_MAX_ENTRIES) {
        *change = Change::kFull;
        return true;
      }
    }
    Use insert(statements_[kInsertEntry]);
    if (!insert.Text(1, entry.name)
             .Integer(2, entry.type)
             .Integer(3, entry.time_stamp)
             .Blob(4, entry.comments)
             .Integer(5, static_cast<std::int64_t>(entry.source.size()))
             .Run()) {
      return Fail(error);
    }
    id = sqlite3_last_insert_rowid(db_);
    Use count(statements_[kCountEntries]);
    if (!count.Integer(1, 1).Run()) return Fail(error);
  }
  {
    Use source(statements_[kPutSource]);
    if (!source.Integer(1, id).Blob(2, entry.source).Run()) return Fail(error);
  }
  const std::string indexed = IndexText(entry.source);
  Use index(statements_[kIndexInsert]);
  if (!index.Integer(1, id).Text(2, indexed).Run()) return Fail(error);
  if (!writing.Commit(error)) return false;
  *change = Change::kDone;
  return true;
}

bool LibraryFile::Delete(std::string_view name, Change* change, DatabaseError* error) {
  Transaction writing(*this, true, error);
  if (!writing.begun()) return false;
  std::int64_t id = 0;
  {
    Use find(statements_[kFindEntry]);
    const int step = find.Text(1, name).Step();
    if (step == SQLITE_DONE) {
      *change = Change::kNoSuchEntry;
      return true;
    }
    if (step != SQLITE_ROW) return Fail(error);
    id = find.Number(0);
  }
  for (const int statement : {kIndexDelete, kDeleteSource, kDeleteEntry}) {
    Use remove(statements_[static_cast<std::size_t>(statement)]);
    if (!remove.Integer(1, id).Run()) return Fail(error);
  }
  Use count(statements_[kCountEntries]);
  if (!count.Integer(1, -1).Run()) return Fail(error);
  if (!writing.Commit(error)) return false;
  *change = Change::kDone;
  return true;
}

bool LibraryFile::Rename(std::string_view old_name, std::string_view new_name, Change* change, DatabaseError* error) {
  Transaction writing(*this, true, error);
  if (!writing.begun()) return false;
  std::int64_t ids[2] = {0, 0};
  const std::string_view names[2] = {old_name, new_name};
  for (int i = 0; i < 2; ++i) {
    Use find(statements_[kFindEntry]);
    const int step = find.Text(1, names[i]).Step();
    if (step == SQLITE_ROW) {
      ids[i] = find.Number(0);
    } else if (step != SQLITE_DONE) {
      return Fail(error);
    }
  }
  if (ids[0] == 0) {
    *change = Change::kNoSuchEntry;
    return true;
  }
  // A new spelling of the same name renames the entry itself.
  if (ids[1] != 0 && ids[1] != ids[0]) {
    *change = Change::kNameTaken;
    return true;
  }
  Use rename(statements_[kRenameEntry]);
  if (!rename.Text(1, new_name).Integer(2, ids[0]).Run()) return Fail(error);
  if (!writing.Commit(error)) return false;
  *change = Change::kDone;
  return true;
}

bool LibraryFile::Candidates(std::string_view text, std::vector<std::string>* names, DatabaseError* error) {
  const std::string query = CandidateQuery(text);
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  Use lookup(statements_[kCandidates]);
  lookup.Text(1, query);
  int step;
  while ((step = lookup.Step()) == SQLITE_ROW) names->push_back(lookup.Bytes(0));
  if (step != SQLITE_DONE) return Fail(error);
  return reading.Commit(error);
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
  EntryView entry;
  {
    Use row(statements_[kLibraryRow]);
    if (row.Step() != SQLITE_ROW) return Fail(error);
    *comments = row.Bytes(0);
    entry.library_entries = row.Number(1);
    *library_entries = entry.library_entries;
  }
  // Three ways through the rows, each in name order: the index's candidates
  // alone; every row with its source, in one statement; or every row, told
  // apart by the index, with the sources of those that it leaves in.
  const bool narrowed = query.candidate_text.size() >= QXTAVI_MIN_CANDIDATE_TEXT_LENGTH;
  const bool exact = query.names == EntryQuery::Names::kExact;
  const bool candidates_only = narrowed && query.candidates_only && !exact;
  const bool joined = !narrowed && !exact && query.with_sources;
  std::vector<std::int64_t> candidates;  // sorted; read from the same state as the rows
  if (narrowed && !candidates_only) {
    const std::string match = CandidateQuery(query.candidate_text);
    Use lookup(statements_[kCandidateIds]);
    lookup.Text(1, match);
    int step;
    while ((step = lookup.Step()) == SQLITE_ROW) candidates.push_back(lookup.Number(0));
    if (step != SQLITE_DONE) return Fail(error);
    std::sort(candidates.begin(), candidates.end());
  }
  const std::string match = candidates_only ? CandidateQuery(query.candidate_text) : std::string();
  Use rows(statements_[exact             ? kFindEntry
                       : candidates_only ? kCandidateEntries
                       : joined          ? kEntriesWithSources
                                         : kEntriesWithIds]);
  if (exact) rows.Text(1, query.name);
  if (candidates_only) rows.Text(1, match);
  const auto missing_source = [&] {
    *error = {SQLITE_CORRUPT, "the source of entry " + std::string(entry.name) + " is missing"};
    return false;
  };
  int step;
  while ((step = rows.Step()) == SQLITE_ROW) {
    const std::int64_t id = rows.Number(0);
    entry.name = rows.View(1);
    entry.type = static_cast<std::int16_t>(rows.Number(2));
    if (query.type && entry.type != *query.type) continue;
    if (query.names == EntryQuery::Names::kPattern && !MatchesNamePattern(query.name, entry.name)) continue;
    entry.time_stamp = rows.Number(3);
    entry.comments = rows.View(4);
    entry.source_size = rows.Number(5);
    entry.candidate = !narrowed || candidates_only || std::binary_search(candidates.begin(), candidates.end(), id);
    entry.source = std::string_view();
    if (joined) {
      if (rows.IsNull(6)) return missing_source();
      entry.source = rows.View(6);
    } else if (query.with_sources && entry.candidate) {
      // The texts of the row stay valid while another statement steps: each
      // statement keeps its own row.
      Use source(statements_[kSource]);
      const int found = source.Integer(1, id).Step();
      if (found == SQLITE_DONE) return missing_source();
      if (found != SQLITE_ROW) return Fail(error);
      entry.source = source.View(0);
      if (view(entry)) break;
      continue;
    }
    if (view(entry)) break;
  }
  if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(error);
  return reading.Commit(error);
}

bool MatchesNamePattern(std::string_view pattern, std::string_view name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Greedy with one backtrack point, the last '*': never exponential.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace qxtavi
