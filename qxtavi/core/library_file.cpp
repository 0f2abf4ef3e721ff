/*
 * Keeps a library in one SQLite file: entries, their sources, a trigram index, a class table and a
 * history that lets jobs be undone. Open checks the file and then prepares the statements that the
 * other methods run by index. Put, Delete and Rename each start a transaction, bring an older
 * format forward, settle the job and hand over to WritePut, WriteDelete or WriteRename, which Undo
 * uses as well. Between BeginJob and EndJob such writes are savepoints in one transaction. job_,
 * version_ and brought_forward_ must stay in step with what SQLite has committed or rolled back.
 */
#include "qxtavi/core/library_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "qxtavi.h"
#include "qxtavi/core/class_hierarchy.h"
#include "qxtavi/core/library_file_parts.h"
#include "qxtavi/core/text_rules.h"

namespace qxtavi {
namespace {

// What each entry's source declares ("global type X from Y"), with the
// entry's name (empty where it is the class's, as it mostly is: the rows stay
// small), so that a library's class family is read from this table alone,
// without its sources or its directory. A row holds only while its
// source stays as it was: the triggers drop it whenever any writer, of any
// version of the store, writes or removes the source or the entry, and carry
// a new name over; an entry without a row has its source read instead. Files
// made before the table get it with their next import.
constexpr char kClassSchema[] =
    "CREATE TABLE IF NOT EXISTS entry_class (id INTEGER PRIMARY KEY, entry_name TEXT NOT NULL,"
    " class_name BLOB NOT NULL, ancestor_name BLOB NOT NULL) STRICT;"
    "CREATE TRIGGER IF NOT EXISTS entry_class_after_rename AFTER UPDATE OF name ON entry"
    " BEGIN UPDATE entry_class SET entry_name = new.name WHERE id = new.id; END;"
    "CREATE TRIGGER IF NOT EXISTS entry_class_after_removal AFTER DELETE ON entry"
    " BEGIN DELETE FROM entry_class WHERE id = old.id; END;"
    "CREATE TRIGGER IF NOT EXISTS entry_class_after_insert AFTER INSERT ON entry_source"
    " BEGIN DELETE FROM entry_class WHERE id = new.id; END;"
    "CREATE TRIGGER IF NOT EXISTS entry_class_after_update AFTER UPDATE ON entry_source"
    " BEGIN DELETE FROM entry_class WHERE id IN (old.id, new.id); END;"
    "CREATE TRIGGER IF NOT EXISTS entry_class_after_delete AFTER DELETE ON entry_source"
    " BEGIN DELETE FROM entry_class WHERE id = old.id; END";
constexpr char kHasClassTable[] = "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'entry_class'";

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
    kClassSchema,
};
// The previous format's tables, and what brings a library forward to this
// one: the history, kept beside the entries. Each write keeps one row in
// entry_version: the entry as it was before the write (no source for an
// entry the write made), the job that made the write, and the name it left
// the entry under (none when it deleted it). The source comes last in its row
// so that listing versions reads no source. The index covers the entries as
// they are only.
constexpr const char* kHistorySchema[] = {
    "ALTER TABLE entry ADD COLUMN job INTEGER NOT NULL DEFAULT 0",
    "CREATE TABLE job (id INTEGER PRIMARY KEY, time_stamp INTEGER NOT NULL, description BLOB NOT NULL,"
    " undoes INTEGER NOT NULL DEFAULT 0, undone_by INTEGER NOT NULL DEFAULT 0, pruned INTEGER NOT NULL DEFAULT 0)"
    " STRICT",
    "CREATE TABLE entry_version (id INTEGER PRIMARY KEY, job INTEGER NOT NULL, written_by INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, next_name TEXT COLLATE NOCASE, type INTEGER NOT NULL,"
    " time_stamp INTEGER NOT NULL, comments BLOB NOT NULL, source_size INTEGER NOT NULL, source BLOB) STRICT",
    "CREATE INDEX entry_version_by_job ON entry_version (job)",
    "CREATE INDEX entry_version_by_name ON entry_version (name)",
    "CREATE INDEX entry_version_by_next_name ON entry_version (next_name)",
};
// Open and Check compare this count to see that the tables are there. entry_class is left out,
// because a library may lack it until its next put.
constexpr char kTableCount[] =
    "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"
    " AND name IN ('library', 'entry', 'entry_source', 'entry_index', 'job', 'entry_version')";
constexpr int kPreviousFormatTables = 4;
constexpr int kLibraryTables = 6;

constexpr char kCandidatesSql[] =
    "SELECT entry.name FROM entry_index JOIN entry ON entry.id = entry_index.rowid"
    " WHERE entry_index MATCH ?1 ORDER BY entry.name";

// Indexed by constants such as kLibraryRow, so a string and its constant must move together. Slots
// below kHistoryStatements must also run on the previous format, because Open prepares just those
// for it; later slots may use job, entry_version and entry.job.
constexpr const char* kStatements[kStatementCount] = {
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT one_write",
    "RELEASE one_write",
    "ROLLBACK TO one_write",
    "SELECT comments, entry_count FROM library WHERE id = 1",
    "SELECT name, type, time_stamp, comments, source_size FROM entry ORDER BY name",
    "SELECT id, name, type, time_stamp, comments, source_size FROM entry WHERE name = ?1",
    "SELECT source FROM entry_source WHERE id = ?1",
    kCandidatesSql,
    "SELECT id, name, type, time_stamp, comments, source_size FROM entry ORDER BY name",
    "SELECT rowid FROM entry_index WHERE entry_index MATCH ?1",
    "SELECT e.id, e.name, e.type, e.time_stamp, e.comments, e.source_size, s.source FROM entry AS e"
    " LEFT JOIN entry_source AS s ON s.id = e.id ORDER BY e.name",
    "SELECT id, name, type, time_stamp, comments, source_size FROM entry"
    " WHERE id IN (SELECT rowid FROM entry_index WHERE entry_index MATCH ?1) ORDER BY name",
    "INSERT INTO entry (name, type, time_stamp, comments, source_size, job) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "UPDATE entry SET name = ?1, time_stamp = ?2, comments = ?3, source_size = ?4, job = ?6 WHERE id = ?5",
    "INSERT OR REPLACE INTO entry_source (id, source) VALUES (?1, ?2)",
    "INSERT INTO entry_index (rowid, source) VALUES (?1, ?2)",
    "DELETE FROM entry_index WHERE rowid = ?1",
    "DELETE FROM entry WHERE id = ?1",
    "DELETE FROM entry_source WHERE id = ?1",
    "UPDATE library SET entry_count = entry_count + ?1 WHERE id = 1",
    "UPDATE entry SET name = ?1, job = ?3 WHERE id = ?2",
    "INSERT INTO job (time_stamp, description, undoes) VALUES (?1, ?2, ?3)",
    // The source is copied inside SQLite, never through the store.
    "INSERT INTO entry_version (job, written_by, name, next_name, type, time_stamp, comments, source_size, source)"
    " SELECT ?1, entry.job, entry.name, ?2, entry.type, entry.time_stamp, entry.comments, entry.source_size,"
    " entry_source.source FROM entry JOIN entry_source ON entry_source.id = entry.id WHERE entry.id = ?3",
    "INSERT INTO entry_version (job, written_by, name, next_name, type, time_stamp, comments, source_size, source)"
    " VALUES (?1, 0, ?2, ?2, ?3, 0, x'', 0, NULL)",
    "SELECT job.id, job.time_stamp, job.description, job.undoes, job.undone_by, job.pruned,"
    " (SELECT count(*) FROM entry_version WHERE entry_version.job = job.id) FROM job ORDER BY job.id",
    "SELECT id, job, written_by, name, next_name, type, time_stamp, comments, source_size, source IS NULL"
    " FROM entry_version WHERE (name = ?1 OR next_name = ?1) AND id < ?2 ORDER BY id DESC LIMIT 1",
    "SELECT job FROM entry WHERE id = ?1",
    "SELECT id, job, written_by, name, next_name, type, time_stamp, comments, source_size, source"
    " FROM entry_version WHERE id = ?1 AND source IS NOT NULL",
    "SELECT id, description, pruned FROM job WHERE undoes = 0 AND undone_by = 0 ORDER BY id DESC LIMIT 1",
    "SELECT id FROM entry_version WHERE job = ?1 ORDER BY id DESC",
    "UPDATE job SET undone_by = ?2 WHERE id = ?1",
    "DELETE FROM job WHERE id = ?1 AND NOT EXISTS (SELECT 1 FROM entry_version WHERE job = ?1)",
    "SELECT id, job, written_by, name, next_name, type, time_stamp, comments, source_size, source"
    " FROM entry_version WHERE id = ?1",
};

// Opens the connection with extended result codes, so code that wants the primary one has to look
// at the low byte. Returns null after filling error; a handle that comes back belongs to the
// caller, which gives it to Adopt.
sqlite3* Connect(const std::string& database_name, int flags, DatabaseError* error) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(database_name.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  if (opened != SQLITE_OK) {
    if (db != nullptr) {
      // SQLite usually gives a handle even when opening fails, and the message belongs to that
      // handle, so it is copied before the close below.
      Record(db, error);
    } else {
      error->code = opened;
      error->message = sqlite3_errstr(opened);
    }
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  // Refuses SQL that could damage the file directly, such as writes to the index's shadow tables.
  // The next setting keeps the file's own triggers and views from using functions that SQLite has
  // not marked innocuous.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  Execute(db, "PRAGMA cell_size_check = ON");
  // A job's writes are savepoints: their journals stay in memory, where a
  // file of SQLite's own would be made and removed for each (costly under Wine).
  Execute(db, "PRAGMA temp_store = MEMORY");
  return db;
}

// Sorts a result code by its low byte, the primary code. SQLITE_CORRUPT_VTAB is 267, or 0x10B; its
// low byte 0x0B is 11, SQLITE_CORRUPT, so it counts as damage. Busy, I/O and memory errors say
// nothing of the contents and give kFailed.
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

// SQLite stores header numbers with the most significant byte first: 00 00 10 01 reads as 4097.
std::uint32_t BigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// What SQLite takes from the file's header without checking until it uses
// it: the page count and the free-page list. A list that starts past the
// file's end would have a writer take pages that are not there. Read through
// SQLite's own handle of the file, in a read transaction, so that a journal
// left by a killed writer has been rolled back. Empty when they hold.
std::string HeaderProblem(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    return {};
  }
  unsigned char header[100] = {};
  sqlite3_int64 file_size = 0;
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK ||
      file->pMethods->xFileSize(file, &file_size) != SQLITE_OK) {
    return "its header cannot be read";
  }
  const std::uint32_t page_size_field = (std::uint32_t{header[16]} << 8) | header[17];
  // The two-byte field cannot hold 65536, so the format writes 1 for it. The test below also keeps
  // a size of zero out of the division.
  const std::uint32_t page_size = page_size_field == 1 ? 65536 : page_size_field;
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) {
    return "its header gives a page size of " + std::to_string(page_size);
  }
  const auto file_pages = static_cast<std::uint64_t>(file_size) / page_size;
  const std::string past = " past its " + std::to_string(file_pages) + " pages";
  // The count in the header holds only while its change counter matches.
  const std::uint32_t header_pages = BigEndian32(header + 28);
  if (BigEndian32(header + 24) == BigEndian32(header + 92) && header_pages > file_pages) {
    return "its header counts " + std::to_string(header_pages) + " pages," + past;
  }
  const std::uint32_t first_free = BigEndian32(header + 32), free_pages = BigEndian32(header + 36);
  // Page 1 holds this header and can never be free; 0 means an empty list. In a file of 10 pages
  // the list may start at pages 2 to 10.
  if (first_free > file_pages || first_free == 1) {
    return "its header's free-page list starts at page " + std::to_string(first_free) + "," + past;
  }
  // With page 1 never free, the free pages are fewer than the file's pages, and their count is
  // zero exactly when the list has no first page.
  if (free_pages >= file_pages || (first_free == 0) != (free_pages == 0)) {
    return "its header counts " + std::to_string(free_pages) + " free pages, with the list at page " +
           std::to_string(first_free) + ", in a file of " + std::to_string(file_pages) + " pages";
  }
  return {};
}

}  // namespace

void Record(sqlite3* db, DatabaseError* error) {
  error->code = sqlite3_extended_errcode(db);
  error->message = sqlite3_errmsg(db);
}

bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool Pragma(sqlite3* db, const char* sql, std::int64_t* value) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
  const int step = sqlite3_step(statement);
  if (step == SQLITE_ROW) *value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return step == SQLITE_ROW;
}

// Builds the FTS5 query that asks for each run of three characters in the text: abcd gives "abc"
// AND "bcd". The text goes through IndexText first because the index holds sources in that form. A
// repeated trigram is asked for once, so aaaa gives one term. Fewer than three characters give an
// empty query.
std::string CandidateQuery(std::string_view text) {
  const std::string indexed = IndexText(text);
  std::vector<std::size_t> starts;  // of the characters: one byte, or two for a byte above 0x7F
  for (std::size_t i = 0; i < indexed.size(); ++i) {
    if ((static_cast<unsigned char>(indexed[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  // The end of the text closes the last trigram: for abcd the starts are 0, 1, 2, 3 and 4, and the
  // loop below takes c as 0 and 1.
  starts.push_back(indexed.size());
  std::vector<std::string> trigrams;
  for (std::size_t c = 0; c + 3 < starts.size(); ++c) {
    std::string term = "\"";
    for (std::size_t i = starts[c]; i < starts[c + 3]; ++i) {
      term += indexed[i];
      // A quote inside a quoted FTS5 string is written twice, so a"b becomes "a""b".
      if (indexed[i] == '"') term += '"';
    }
    term += '"';
    if (std::find(trigrams.begin(), trigrams.end(), term) == trigrams.end()) trigrams.push_back(std::move(term));
  }
  std::string query;
  for (const std::string& term : trigrams) query += (query.empty() ? "" : " AND ") + term;
  return query;
}

// Writes each byte as the UTF-8 form of code point 0 to 255, so the index gets valid text whatever
// the source's encoding. Byte 0xE4 becomes 0xC3 0xA4: 0xE4 >> 6 is 3, and 0xE4 & 0x3F is 0x24. A
// two-byte character counts as two here, in sources and searched texts alike.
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

// Takes ownership of the handle, also when making the object throws: the handle is closed before
// the exception goes on. Null passes through, so callers can wrap Connect directly.
std::unique_ptr<LibraryFile> LibraryFile::Adopt(sqlite3* db) {
  if (db == nullptr) return nullptr;
  try {
    return std::unique_ptr<LibraryFile>(new LibraryFile(db));
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

// Opens an existing library and says in opening why it could not. The checks run from the
// application id through version, tables, header and statements to the library row. statements_ is
// empty during the first of them, which is how Begin knows to run plain SQL.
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
  if (version != kLibraryFormatVersion && version != kPreviousFormatVersion) {
    opening->verdict = Verdict::kOtherVersion;
    opening->version = static_cast<std::int32_t>(version);
    return nullptr;
  }
  // From here the file has named itself a library of a known format, so a failure counts as damage
  // unless its code points elsewhere.
  opening->verdict = Verdict::kDamaged;
  if (tables != (version == kLibraryFormatVersion ? kLibraryTables : kPreviousFormatTables)) {
    opening->error = {SQLITE_CORRUPT, "its tables are missing"};
    return nullptr;
  }
  if (std::string problem = HeaderProblem(db); !problem.empty()) {
    opening->error = {SQLITE_CORRUPT, std::move(problem)};
    return nullptr;
  }
  file->version_ = static_cast<std::int32_t>(version);
  file->statements_.assign(kStatementCount, nullptr);
  // For the previous format the history slots stay null; BringForward prepares them at the first
  // write.
  if (!file->Prepare(0, version == kLibraryFormatVersion ? kStatementCount : kHistoryStatements, &opening->error)) {
    // A missing column gives SQLITE_ERROR and stays damage, while a lock or lack of memory tells
    // nothing about the file and becomes kFailed.
    if (VerdictOf(opening->error.code) == Verdict::kFailed && (opening->error.code & 0xFF) != SQLITE_ERROR) {
      opening->verdict = Verdict::kFailed;
    }
    return nullptr;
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

// Makes a library in a new or empty file, in one write transaction, so that a failure leaves no
// half-made schema. When the file already has contents, exists is set and the result is false
// without an error recorded. The lock is taken before that check, so two creators cannot both find
// the file empty.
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
  // The history is laid over kSchema just as BringForward does it, so new libraries and those
  // brought forward get the same tables.
  for (const char* sql : kHistorySchema) {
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

// Collects in problems what is wrong with a library, over a read-only connection. A query that
// fails adds its error as a problem and the later ones still run; missing tables end the check, as
// the queries after that need them. kLibrary means that no problem was found.
LibraryFile::Verdict LibraryFile::Check(const std::string& database_name, std::vector<std::string>* problems,
                                        DatabaseError* error) {
  std::unique_ptr<LibraryFile> file = Adopt(Connect(database_name, SQLITE_OPEN_READONLY, error));
  if (!file) return Verdict::kFailed;
  sqlite3* db = file->db_;
  Transaction reading(*file, false, error);
  std::int64_t application_id = 0, version = 0;
  if (!reading.begun() || !Pragma(db, "PRAGMA application_id", &application_id)) {
    Record(db, error);
    const Verdict verdict = VerdictOf(error->code);
    if (verdict == Verdict::kDamaged) problems->push_back(error->message);
    return verdict;
  }
  if (application_id != kLibraryApplicationId) return Verdict::kForeign;
  if (Pragma(db, "PRAGMA user_version", &version) && version != kLibraryFormatVersion &&
      version != kPreviousFormatVersion) {
    return Verdict::kOtherVersion;
  }
  if (std::string problem = HeaderProblem(db); !problem.empty()) problems->push_back(std::move(problem));
  // Each query gives one problem a row; a query that fails is a problem too.
  const auto rows = [&](const char* sql, const std::function<std::string(sqlite3_stmt*)>& describe) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      problems->push_back(sqlite3_errmsg(db));
      return;
    }
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string problem = describe(statement);
      if (!problem.empty()) problems->push_back(std::move(problem));
    }
    if (step != SQLITE_DONE) problems->push_back(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
  };
  const auto text = [](sqlite3_stmt* statement, int column) {
    const unsigned char* value = sqlite3_column_text(statement, column);
    return value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
  };
  // The argument caps the list at 100 problems. A file without any gives the single row ok, which
  // becomes an empty string that rows drops.
  rows("PRAGMA integrity_check(100)", [&](sqlite3_stmt* statement) {
    std::string line = text(statement, 0);
    return line == "ok" ? std::string() : "SQLite's integrity check: " + line;
  });
  std::int64_t tables = 0;
  if (!Pragma(db, kTableCount, &tables) || tables != kLibraryTables) {
    problems->push_back("its tables are missing");
    return Verdict::kDamaged;
  }
  rows("SELECT count(*) FROM library", [](sqlite3_stmt* statement) {
    const std::int64_t count = sqlite3_column_int64(statement, 0);
    return count == 1 ? std::string() : "it holds " + std::to_string(count) + " library rows, not one";
  });
  // entry_count is kept by hand, one up or down with each insert and delete, so it is compared
  // with the rows themselves.
  rows("SELECT (SELECT entry_count FROM library WHERE id = 1), (SELECT count(*) FROM entry)",
       [](sqlite3_stmt* statement) {
         const std::int64_t kept = sqlite3_column_int64(statement, 0), counted = sqlite3_column_int64(statement, 1);
         return kept == counted ? std::string()
                                : "its entry count is " + std::to_string(kept) + ", but it holds " +
                                      std::to_string(counted) + " entries";
       });
  rows("SELECT name FROM entry WHERE id NOT IN (SELECT id FROM entry_source) ORDER BY name",
       [&](sqlite3_stmt* statement) { return "the source of entry " + text(statement, 0) + " is missing"; });
  rows("SELECT count(*) FROM entry_source WHERE id NOT IN (SELECT id FROM entry)", [](sqlite3_stmt* statement) {
    const std::int64_t count = sqlite3_column_int64(statement, 0);
    return count == 0 ? std::string() : std::to_string(count) + " sources belong to no entry";
  });
  rows(
      "SELECT entry.name, entry.source_size, length(entry_source.source) FROM entry"
      " JOIN entry_source ON entry_source.id = entry.id WHERE entry.source_size != length(entry_source.source)"
      " ORDER BY entry.name",
      [&](sqlite3_stmt* statement) {
        return "entry " + text(statement, 0) + " is listed with " + std::to_string(sqlite3_column_int64(statement, 1)) +
               " bytes of source, but its source holds " + std::to_string(sqlite3_column_int64(statement, 2));
      });
  rows("SELECT name FROM entry ORDER BY name", [&](sqlite3_stmt* statement) {
    const std::string name = text(statement, 0);
    return IsValidEntryName(name) ? std::string() : "\"" + name + "\" is not a valid entry name";
  });
  return problems->empty() ? Verdict::kLibrary : Verdict::kDamaged;
}

// Statements go first, because sqlite3_close refuses a connection that still has some. Null slots
// do no harm to sqlite3_finalize, and a job still open is rolled back by the close.
LibraryFile::~LibraryFile() {
  for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

// Between calls a transaction may be open just for a job. Autocommit off without a job means that
// an earlier transaction did not end, and a new one could not begin.
bool LibraryFile::usable() const { return sqlite3_get_autocommit(db_) != 0 || job_ != 0; }

// Returns false so that a caller can write Run() || Fail(error). It has to follow the failing call
// directly, as Record reads the connection's latest error.
bool LibraryFile::Fail(DatabaseError* error) {
  Record(db_, error);
  return false;
}

// Fills the empty slots from first up to, but not including, end. Filled slots are skipped, so a
// call after a partial failure takes up where that one stopped.
bool LibraryFile::Prepare(std::size_t first, std::size_t end, DatabaseError* error) {
  for (std::size_t i = first; i < end; ++i) {
    if (statements_[i] != nullptr) continue;
    if (sqlite3_prepare_v3(db_, kStatements[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr) != SQLITE_OK) {
      return Fail(error);
    }
  }
  return true;
}

// Chooses how a read or write is fenced. Outside a job it starts a transaction of its own. Inside
// one a read needs nothing more, and a write gets a savepoint, so that its failure takes back that
// write and not the job. Commit and Rollback need the level returned here to end the right thing.
LibraryFile::Level LibraryFile::Begin(bool for_writing, DatabaseError* error) {
  if (job_ != 0) {
    if (sqlite3_get_autocommit(db_) != 0) {
      // SQLite rolled the job's transaction back when a write failed under it.
      ForgetBringingForward();
      *error = {SQLITE_ABORT, "the job was rolled back"};
      // job_ stays set, so later reads and writes of the job fail here too, rather than start
      // transactions of their own, until EndJob clears it.
      return Level::kFailed;
    }
    if (!for_writing) return Level::kInsideJob;
    Use use(statements_[kSavepoint]);
    if (use.Run()) return Level::kSavepoint;
    Fail(error);
    return Level::kFailed;
  }
  sqlite3_stmt* begin =
      statements_.empty() ? nullptr : statements_[static_cast<std::size_t>(for_writing ? kBeginWrite : kBeginRead)];
  if (begin == nullptr) {
    // Before the statements are prepared (while a file is opened or made).
    if (Execute(db_, for_writing ? "BEGIN IMMEDIATE" : "BEGIN")) return Level::kOwn;
    Fail(error);
    return Level::kFailed;
  }
  Use use(begin);
  if (use.Run()) return Level::kOwn;
  Fail(error);
  return Level::kFailed;
}

// Releasing a savepoint just merges the write into the job, and nothing is final before EndJob
// commits. That is why brought_forward_ is cleared after the outer commit alone.
bool LibraryFile::Commit(Level level, DatabaseError* error) {
  switch (level) {
    case Level::kInsideJob:
      return true;
    case Level::kSavepoint:
      return Use(statements_[kRelease]).Run() || Fail(error);
    default: {
      const bool committed = statements_.empty() ? Execute(db_, "COMMIT") : Use(statements_[kCommit]).Run();
      if (!committed) return Fail(error);
      brought_forward_ = false;  // for good
      return true;
    }
  }
}

void LibraryFile::Rollback(Level level) {
  // A library brought forward in the transaction taken back is of the previous format again.
  if (level == Level::kOwn) ForgetBringingForward();
  // SQLite may already have rolled back by itself, and a ROLLBACK without a transaction would be
  // an error.
  if (sqlite3_get_autocommit(db_) != 0 || level == Level::kInsideJob) return;
  if (level == Level::kSavepoint) {
    // Only this write is taken back; the job's earlier ones stay.
    Use(statements_[kRollbackToSavepoint]).Run();
    // ROLLBACK TO undoes the changes but leaves the savepoint in place, so it must be released as
    // well.
    Use(statements_[kRelease]).Run();
  } else if (statements_.empty()) {
    Execute(db_, "ROLLBACK");
  } else {
    Use(statements_[kRollback]).Run();
  }
}

// Adds the history tables to a library of the previous format. It must run inside the caller's
// write transaction, so that the tables, the version number and the write itself come in together
// or not at all. version_ is what this object last knew; the number in the file decides whether
// the tables still have to be made.
bool LibraryFile::BringForward(DatabaseError* error) {
  if (version_ == kLibraryFormatVersion) return true;
  std::int64_t version = 0;
  if (!Pragma(db_, "PRAGMA user_version", &version)) return Fail(error);
  // Another process may have brought it forward since it was opened.
  if (version == kPreviousFormatVersion) {
    for (const char* sql : kHistorySchema) {
      if (!Execute(db_, sql)) return Fail(error);
    }
    const std::string set_version = "PRAGMA user_version = " + std::to_string(kLibraryFormatVersion);
    if (!Execute(db_, set_version.c_str())) return Fail(error);
  }
  version_ = kLibraryFormatVersion;
  // Set before the statements are prepared, so that the rollback after a failed Prepare also
  // restores version_ and the slots. It is set too when another process made the tables; after a
  // rollback the next write looks again.
  brought_forward_ = true;
  return Prepare(kHistoryStatements, kStatementCount, error);
}

// Returns the object to the previous format when the transaction that brought the library forward
// is gone. The history slots are emptied as well, since Prepare skips filled ones.
void LibraryFile::ForgetBringingForward() {
  if (!brought_forward_) return;
  brought_forward_ = false;
  for (std::size_t i = kHistoryStatements; i < kStatementCount; ++i) {
    sqlite3_finalize(statements_[i]);
    statements_[i] = nullptr;
  }
  version_ = kPreviousFormatVersion;
}

// Reads the library's comments and its entries in one transaction, so that both come from the same
// state of the file. Entries arrive in name order without their sources. If a read fails midway,
// visit has already been called for the earlier rows.
bool LibraryFile::ReadDirectory(std::string* comments, const EntryVisitor& visit, DatabaseError* error) {
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  {
    Use row(statements_[kLibraryRow]);
    if (row.Step() != SQLITE_ROW) return Fail(error);
    *comments = row.Bytes(0);
  }
  Use rows(statements_[kDirectory]);
  // One record is reused for the whole walk, so visit must copy what it wants to keep.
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

// Looks an entry up without regard to ASCII case and returns the name as stored. False has two
// meanings: with error reset there is no such entry, otherwise the read failed.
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

// Tells whether the entry is still what the writer saw. id 0 stands for no entry, which is right
// just when absence was expected; otherwise the stored source must equal the expected one byte for
// byte. A false return is a failure, not a difference.
bool LibraryFile::IsAsExpected(std::int64_t id, const Expected& expected, bool* unchanged, DatabaseError* error) {
  if (id == 0 || expected.absent) {
    *unchanged = id == 0 && expected.absent;
    return true;
  }
  Use source(statements_[kSource]);
  const int step = source.Integer(1, id).Step();
  if (step != SQLITE_ROW) {
    if (step == SQLITE_DONE) {
      *error = {SQLITE_CORRUPT, "the source of an entry is missing"};
      return false;
    }
    return Fail(error);
  }
  const void* data = sqlite3_column_blob(source.statement(), 0);
  // The blob pointer of an empty source may be null, so size 0 is settled without memcmp.
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(source.statement(), 0));
  *unchanged = size == expected.source.size() && (size == 0 || std::memcmp(data, expected.source.data(), size) == 0);
  return true;
}

// A missing name is no failure: the result is true with id 0, and type is left alone. Rows that
// SQLite numbers itself start at 1, so 0 is free to mean none.
bool LibraryFile::FindId(std::string_view name, std::int64_t* id, std::int16_t* type, DatabaseError* error) {
  *id = 0;
  Use find(statements_[kFindEntry]);
  const int step = find.Text(1, name).Step();
  if (step == SQLITE_ROW) {
    *id = find.Number(0);
    if (type != nullptr) *type = static_cast<std::int16_t>(find.Number(2));
    return true;
  }
  return step == SQLITE_DONE || Fail(error);
}

bool LibraryFile::InsertJob(const JobTag& tag, std::int64_t undoes, std::int64_t* job, DatabaseError* error) {
  Use insert(statements_[kInsertJob]);
  if (!insert.Integer(1, tag.time_stamp).Blob(2, tag.description).Integer(3, undoes).Run()) return Fail(error);
  *job = sqlite3_last_insert_rowid(db_);
  return true;
}

// Inside a job its number is used and tag is ignored, as BeginJob has stored one already. Outside,
// the single write gets a job row of its own, so Undo can treat both alike.
bool LibraryFile::JobOf(const JobTag& tag, std::int64_t* job, Change* change, DatabaseError* error) {
  if (job_ != 0) {
    *job = job_;
    return true;
  }
  *change = Change::kDone;
  return InsertJob(tag, 0, job, error);
}

// Copies the entry as it stands, so it has to run before the write changes the row. A null
// next_name marks a delete. For a new entry, whose id is 0, there is nothing to copy: the row gets
// no source, which Undo takes as the sign that the write made the entry.
bool LibraryFile::KeepVersion(std::int64_t entry_id, std::string_view name, std::int16_t type,
                              const std::string_view* next_name, std::int64_t job, DatabaseError* error) {
  if (entry_id == 0) {
    Use creation(statements_[kKeepCreation]);
    return creation.Integer(1, job).Text(2, name).Integer(3, type).Run() || Fail(error);
  }
  Use keep(statements_[kKeepVersion]);
  keep.Integer(1, job).Integer(3, entry_id);
  if (next_name != nullptr) keep.Text(2, *next_name);
  return keep.Run() || Fail(error);
}

// Stores an entry, new or existing, and keeps what it replaces. written_by becomes the entry's
// writer, while job is the write under way; they are equal in Put, and Undo passes the restored
// version's own writer. When change comes back as other than kDone some rows may already be
// written, so the caller must not commit.
bool LibraryFile::WritePut(const LibraryEntry& entry, std::int64_t written_by, std::int64_t job, Change* change,
                           DatabaseError* error) {
  // The kept classes' table first, as this store makes it: its triggers fire
  // as the entry and its source are written.
  std::int64_t has_table = 0, has_names = 0;
  if (!Pragma(db_, kHasClassTable, &has_table) || !Pragma(db_, kHasNamedClassTable, &has_names)) return Fail(error);
  // A table that exists but lacks what kHasNamedClassTable looks for is made again. Its rows can
  // be lost, since ReadClasses reads the sources of entries that have none.
  if (has_table != 0 && has_names == 0 && !Execute(db_, "DROP TABLE entry_class")) return Fail(error);
  if (!Execute(db_, kClassSchema)) return Fail(error);
  std::int64_t id = 0;
  std::int16_t type = 0;
  if (!FindId(entry.name, &id, &type, error)) return false;
  if (id != 0 && type != entry.type) {
    *change = Change::kOtherType;
    return true;
  }
  const std::string_view next_name = entry.name;
  if (!KeepVersion(id, entry.name, entry.type, &next_name, job, error)) return false;
  if (id != 0) {
    Use update(statements_[kUpdateEntry]);
    if (!update.Text(1, entry.name)
             .Integer(2, entry.time_stamp)
             .Blob(3, entry.comments)
             .Integer(4, static_cast<std::int64_t>(entry.source.size()))
             .Integer(5, id)
             .Integer(6, written_by)
             .Run()) {
      return Fail(error);
    }
    Use unindex(statements_[kIndexDelete]);
    if (!unindex.Integer(1, id).Run()) return Fail(error);
  } else {
    {
      Use row(statements_[kLibraryRow]);
      if (row.Step() != SQLITE_ROW) return Fail(error);
      // A full library refuses new entries but still takes new sources for those it has, because
      // an existing entry does not come this way.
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
             .Integer(6, written_by)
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
  // After the source and not before: storing the source fires the trigger that deletes the entry's
  // class row.
  if (!PutClass(id, entry.name, entry.source, error)) return false;
  const std::string indexed = IndexText(entry.source);
  Use index(statements_[kIndexInsert]);
  if (!index.Integer(1, id).Text(2, indexed).Run()) return Fail(error);
  *change = Change::kDone;
  return true;
}

// Shows view the class and ancestor that entries declare, until view returns true. Rows of
// entry_class come first; entries without a row have their sources read, so files written before
// the table existed are covered. Entries whose source declares nothing are not shown.
bool LibraryFile::ReadClasses(const ClassViewer& view, DatabaseError* error) {
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  std::int64_t has_table = 0;
  if (!Pragma(db_, kHasNamedClassTable, &has_table)) return Fail(error);
  std::int64_t kept = 0;
  if (has_table != 0) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT entry_name, class_name, ancestor_name FROM entry_class", -1, &statement,
                           nullptr) != SQLITE_OK) {
      return Fail(error);
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(statement, sqlite3_finalize);
    Use rows(statement);
    int step;
    while ((step = rows.Step()) == SQLITE_ROW) {
      ++kept;
      const std::string_view entry_name = rows.View(0).empty() ? rows.View(1) : rows.View(0);
      // The row has been counted even if its class name is empty: that is a source known to
      // declare nothing.
      if (!rows.View(1).empty() && view(entry_name, rows.View(1), rows.View(2))) return reading.Commit(error);
    }
    if (step != SQLITE_DONE) return Fail(error);
  }
  std::int64_t entries = 0;
  {
    Use row(statements_[kLibraryRow]);
    if (row.Step() != SQLITE_ROW) return Fail(error);
    entries = row.Number(1);
  }
  // The triggers drop a row along with its entry, so equal counts mean that each entry has its row
  // and no source need be read.
  if (kept == entries) return reading.Commit(error);
  // The entries that no row tells of: their sources say.
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_,
                         has_table != 0 ? "SELECT id, name FROM entry WHERE id NOT IN (SELECT id FROM entry_class)"
                                        : "SELECT id, name FROM entry",
                         -1, &statement, nullptr) != SQLITE_OK) {
    return Fail(error);
  }
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(statement, sqlite3_finalize);
  Use rows(statement);
  int step;
  while ((step = rows.Step()) == SQLITE_ROW) {
    Use source(statements_[kSource]);
    const int found = source.Integer(1, rows.Number(0)).Step();
    if (found == SQLITE_DONE) {
      *error = {SQLITE_CORRUPT, "the source of entry " + std::string(rows.View(1)) + " is missing"};
      return false;
    }
    if (found != SQLITE_ROW) return Fail(error);
    const std::optional<ClassDeclaration> declaration = FindClassDeclaration(source.View(0));
    if (declaration && view(rows.View(1), declaration->class_name, declaration->ancestor_name)) break;
  }
  // A step still at SQLITE_ROW means that view ended the loop, which is a success.
  if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(error);
  return reading.Commit(error);
}

// Appends just what the table holds, so entries without a row are missing from classes. It opens
// no transaction, so a caller that combines it with other reads has to hold one.
bool LibraryFile::ReadKeptClasses(std::vector<KeptClass>* classes, DatabaseError* error) {
  std::int64_t has_table = 0;
  if (!Pragma(db_, kHasNamedClassTable, &has_table)) return Fail(error);
  if (has_table == 0) return true;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT id, class_name, ancestor_name FROM entry_class ORDER BY id", -1, &statement,
                         nullptr) != SQLITE_OK) {
    return Fail(error);
  }
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(statement, sqlite3_finalize);
  Use rows(statement);
  int step;
  while ((step = rows.Step()) == SQLITE_ROW) {
    classes->push_back({rows.Number(0), std::string(rows.View(1)), std::string(rows.View(2))});
  }
  return step == SQLITE_DONE || Fail(error);
}

// Records what the source declares, with empty class and ancestor when it declares nothing, so
// that ReadClasses need not read it again. An entry w_main that declares global type w_main from
// window is stored as an empty name, w_main and window. A name that differs from the class, even
// in case, is stored itself.
bool LibraryFile::PutClass(std::int64_t id, std::string_view name, std::string_view source, DatabaseError* error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "INSERT OR REPLACE INTO entry_class (id, entry_name, class_name, ancestor_name)"
                         " VALUES (?1, ?2, ?3, ?4)",
                         -1, &statement, nullptr) != SQLITE_OK) {
    return Fail(error);
  }
  const std::optional<ClassDeclaration> declaration = FindClassDeclaration(source);
  const bool named_as_class = declaration && declaration->class_name == name;
  bool stored = false;
  {
    Use use(statement);
    stored = use.Integer(1, id)
                 .Text(2, named_as_class ? std::string_view("") : name)
                 .Blob(3, declaration ? std::string_view(declaration->class_name) : std::string_view())
                 .Blob(4, declaration ? std::string_view(declaration->ancestor_name) : std::string_view())
                 .Run();
  }
  sqlite3_finalize(statement);
  return stored || Fail(error);
}

bool LibraryFile::WriteDelete(std::string_view name, std::int64_t job, Change* change, DatabaseError* error) {
  std::int64_t id = 0;
  std::int16_t type = 0;
  if (!FindId(name, &id, &type, error)) return false;
  if (id == 0) {
    *change = Change::kNoSuchEntry;
    return true;
  }
  if (!KeepVersion(id, name, type, nullptr, job, error)) return false;
  // The source has its own delete because the table's ON DELETE CASCADE works just when foreign
  // keys are switched on, which Connect does not do.
  for (const int statement : {kIndexDelete, kDeleteSource, kDeleteEntry}) {
    Use remove(statements_[static_cast<std::size_t>(statement)]);
    if (!remove.Integer(1, id).Run()) return Fail(error);
  }
  Use count(statements_[kCountEntries]);
  if (!count.Integer(1, -1).Run()) return Fail(error);
  *change = Change::kDone;
  return true;
}

// Changes the name in the entry row alone, since source and index hang on the id. The history
// still gets a full copy first, with new_name as its next name, so that ReadVersions can follow
// the rename back.
bool LibraryFile::WriteRename(std::string_view old_name, std::string_view new_name, std::int64_t job, Change* change,
                              DatabaseError* error) {
  std::int64_t ids[2] = {0, 0};
  std::int16_t type = 0;
  if (!FindId(old_name, &ids[0], &type, error) || !FindId(new_name, &ids[1], nullptr, error)) return false;
  if (ids[0] == 0) {
    *change = Change::kNoSuchEntry;
    return true;
  }
  // A new spelling of the same name renames the entry itself.
  if (ids[1] != 0 && ids[1] != ids[0]) {
    *change = Change::kNameTaken;
    return true;
  }
  if (!KeepVersion(ids[0], old_name, type, &new_name, job, error)) return false;
  Use rename(statements_[kRenameEntry]);
  if (!rename.Text(1, new_name).Integer(2, ids[0]).Integer(3, job).Run()) return Fail(error);
  *change = Change::kDone;
  return true;
}

// Stores an entry as a job of its own or as part of the open one. With expected, it writes just if
// the entry is still as the caller last saw it. True means that the call worked, not that it
// wrote: change says that. Outside a job, a result other than kDone also takes back a format
// change made for the write.
bool LibraryFile::Put(const LibraryEntry& entry, const JobTag& tag, Change* change, DatabaseError* error,
                      const Expected* expected) {
  Transaction writing(*this, true, error);
  if (!writing.begun() || !BringForward(error)) return false;
  LibraryEntry with_stored_comments;
  const LibraryEntry* written = &entry;
  if (expected != nullptr) {
    // Checked in the writing transaction, so that no writer comes between.
    std::int64_t id = 0;
    std::int16_t type = 0;
    std::string stored_comments;
    {
      Use find(statements_[kFindEntry]);
      const int step = find.Text(1, entry.name).Step();
      if (step == SQLITE_ROW) {
        id = find.Number(0);
        type = static_cast<std::int16_t>(find.Number(2));
        stored_comments = find.Bytes(4);
      } else if (step != SQLITE_DONE) {
        return Fail(error);
      }
    }
    bool unchanged = false;
    // An entry of another type is not compared; unchanged stays false and the answer is
    // kChangedMeanwhile, not kOtherType.
    if ((id == 0 || type == entry.type) && !IsAsExpected(id, *expected, &unchanged, error)) return false;
    if (!unchanged) {
      *change = Change::kChangedMeanwhile;
      return true;  // rolled back: nothing written
    }
    if (expected->keep_comments) {
      with_stored_comments = entry;
      with_stored_comments.comments = std::move(stored_comments);
      written = &with_stored_comments;
    }
  }
  std::int64_t job = 0;
  if (!JobOf(tag, &job, change, error) || !WritePut(*written, job, job, change, error)) return false;
  if (*change != Change::kDone) return true;  // rolled back, the job's row with it
  return writing.Commit(error);
}

bool LibraryFile::Delete(std::string_view name, const JobTag& tag, Change* change, DatabaseError* error) {
  Transaction writing(*this, true, error);
  if (!writing.begun() || !BringForward(error)) return false;
  std::int64_t job = 0;
  if (!JobOf(tag, &job, change, error) || !WriteDelete(name, job, change, error)) return false;
  // kNoSuchEntry ends without a commit, so a delete that found nothing leaves no job row behind.
  if (*change != Change::kDone) return true;
  return writing.Commit(error);
}

// Both lookups and the update share one write transaction, so no other writer can take new_name in
// between.
bool LibraryFile::Rename(std::string_view old_name, std::string_view new_name, const JobTag& tag, Change* change,
                         DatabaseError* error) {
  Transaction writing(*this, true, error);
  if (!writing.begun() || !BringForward(error)) return false;
  std::int64_t job = 0;
  if (!JobOf(tag, &job, change, error) || !WriteRename(old_name, new_name, job, change, error)) return false;
  if (*change != Change::kDone) return true;
  return writing.Commit(error);
}

// Opens a transaction that outlives the call, so that the writes up to EndJob count as one for
// commit and undo. It holds the write lock for that time, and other connections cannot write to
// the library. Jobs do not nest: a second call gives kJobOpen.
bool LibraryFile::BeginJob(const JobTag& tag, Change* change, DatabaseError* error) {
  if (job_ != 0) {
    *change = Change::kJobOpen;
    return true;
  }
  Transaction writing(*this, true, error);
  if (!writing.begun() || !BringForward(error)) return false;
  std::int64_t job = 0;
  if (!InsertJob(tag, 0, &job, error)) return false;
  // The transaction stays open until EndJob.
  writing.KeepOpen();
  // Set after the transaction has begun: with job_ set, Begin would look for the job's transaction
  // instead of starting one.
  job_ = job;
  *change = Change::kDone;
  return true;
}

// Commits or takes back the writes since BeginJob. job_ is cleared first, so the object is out of
// the job however this ends, and a failed commit is rolled back so that no transaction stays open.
bool LibraryFile::EndJob(bool commit, Change* change, DatabaseError* error) {
  if (job_ == 0) {
    *change = Change::kNoJob;
    return true;
  }
  const std::int64_t job = job_;
  job_ = 0;
  if (sqlite3_get_autocommit(db_) != 0) {
    ForgetBringingForward();
    *change = Change::kNoJob;  // a failed write took the whole job back
    return true;
  }
  *change = Change::kDone;
  if (!commit) {
    Rollback(Level::kOwn);
    return true;
  }
  // A job that wrote nothing leaves no trace: not even its row, nor a change
  // of the file.
  bool forgotten = false, wrote_nothing = false;
  {
    Use forget(statements_[kDeleteEmptyJob]);
    forgotten = forget.Integer(1, job).Run();
    // The delete affects one row when no version points to the job and none otherwise; the count
    // is read before another change replaces it.
    wrote_nothing = forgotten && sqlite3_changes(db_) != 0;
  }
  if (!forgotten) {
    Fail(error);
    Rollback(Level::kOwn);
    return false;
  }
  if (wrote_nothing) {
    // Rolled back rather than committed, which also takes back a format change that BeginJob made.
    Rollback(Level::kOwn);
    return true;
  }
  if (!Commit(Level::kOwn, error)) {
    Rollback(Level::kOwn);
    return false;
  }
  return true;
}

bool LibraryFile::ReadJobs(std::vector<JobRecord>* jobs, DatabaseError* error) {
  // The previous format has no job table, so the result is success with no jobs.
  if (version_ != kLibraryFormatVersion) return true;
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  Use rows(statements_[kJobs]);
  int step;
  while ((step = rows.Step()) == SQLITE_ROW) {
    JobRecord job;
    job.id = rows.Number(0);
    job.time_stamp = rows.Number(1);
    job.description = rows.Bytes(2);
    job.undoes = rows.Number(3);
    job.undone_by = rows.Number(4);
    job.pruned = rows.Number(5) != 0;
    job.versions = rows.Number(6);
    jobs->push_back(std::move(job));
  }
  if (step != SQLITE_DONE) return Fail(error);
  return reading.Commit(error);
}

namespace {

// The columns id, job, written_by, name, next_name, type, time_stamp,
// comments, source_size (and source) of an entry_version row.
VersionRecord VersionOfRow(const Use& row) {
  VersionRecord version;
  version.id = row.Number(0);
  // replaced_by is the job whose write made this state history; written_by is the one that had
  // stored it.
  version.replaced_by = row.Number(1);
  version.written_by = row.Number(2);
  version.entry.name = row.Bytes(3);
  version.next_name = row.Bytes(4);
  version.deleted = row.IsNull(4);
  version.entry.type = static_cast<std::int16_t>(row.Number(5));
  version.entry.time_stamp = row.Number(6);
  version.entry.comments = row.Bytes(7);
  version.entry.source_size = row.Number(8);
  // The source is left to the caller, because the tenth column is the source in some queries and a
  // null flag in kVersionsOf.
  return version;
}

}  // namespace

// Appends the kept versions of an entry, oldest first, and then the entry as it is now. Say a was
// created in row 1, renamed to b in row 2 and rewritten in row 3. Asked for b, the walk takes row
// 3, then row 2, goes on as a, and passes over row 1, which has no source. versions should come in
// empty, since the reversal turns the whole vector round.
bool LibraryFile::ReadVersions(std::string_view name, std::vector<VersionRecord>* versions, DatabaseError* error) {
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  if (version_ == kLibraryFormatVersion) {
    // Back from the latest write, under the name the entry had at each: a
    // rename takes the walk to the old name; a delete and a new entry of the
    // same name go on under it.
    std::string tracked(name);
    std::int64_t below = INT64_MAX;
    for (;;) {
      Use row(statements_[kVersionsOf]);
      const int step = row.Text(1, tracked).Integer(2, below).Step();
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) return Fail(error);
      VersionRecord version = VersionOfRow(row);
      // Moves down before the test below, so a row that is not ours is not fetched again.
      below = version.id;
      // The query also finds rows where another entry gave up this name: a rename of b to c has
      // the name b but leads away from it. So the name after the write decides, or for a delete
      // the name before it.
      const bool ours = version.deleted ? sqlite3_stricmp(version.entry.name.c_str(), tracked.c_str()) == 0
                                        : sqlite3_stricmp(version.next_name.c_str(), tracked.c_str()) == 0;
      if (!ours) continue;
      tracked = version.entry.name;
      if (row.Number(9) == 0) versions->push_back(std::move(version));  // a new entry has no earlier version
    }
    std::reverse(versions->begin(), versions->end());
  }
  std::int64_t id = 0;
  VersionRecord current;
  {
    Use find(statements_[kFindEntry]);
    const int step = find.Text(1, name).Step();
    if (step == SQLITE_ROW) {
      id = find.Number(0);
      current.entry.name = find.Bytes(1);
      current.entry.type = static_cast<std::int16_t>(find.Number(2));
      current.entry.time_stamp = find.Number(3);
      current.entry.comments = find.Bytes(4);
      current.entry.source_size = find.Number(5);
    } else if (step != SQLITE_DONE) {
      return Fail(error);
    }
  }
  if (id != 0) {
    if (version_ == kLibraryFormatVersion) {
      Use writer(statements_[kCurrentVersion]);
      if (writer.Integer(1, id).Step() != SQLITE_ROW) return Fail(error);
      current.written_by = writer.Number(0);
    }
    versions->push_back(std::move(current));
  }
  return reading.Commit(error);
}

// Reads one kept version with its source. Rows for the making of an entry have no source; the
// query leaves them out, so their ids give kNoSuchVersion like unknown ones.
bool LibraryFile::ReadVersion(std::int64_t id, VersionRecord* version, Change* change, DatabaseError* error) {
  *change = Change::kNoSuchVersion;
  if (version_ != kLibraryFormatVersion) return true;
  Transaction reading(*this, false, error);
  if (!reading.begun()) return false;
  Use row(statements_[kReadVersion]);
  const int step = row.Integer(1, id).Step();
  if (step == SQLITE_DONE) return true;
  if (step != SQLITE_ROW) return Fail(error);
  *version = VersionOfRow(row);
  version->entry.source = row.Bytes(9);
  *change = Change::kDone;
  return reading.Commit(error);
}

// Takes back the newest job that is neither an undo nor already undone, as a job of its own. With
// jobs 1, 2 and 3, the first call undoes 3 and records that as job 4; the second passes over 4 and
// 3 and undoes 2. A step that fails leaves the library as it was.
bool LibraryFile::Undo(const JobTag& tag, std::int64_t* undone, Change* change, DatabaseError* error) {
  *undone = 0;
  if (job_ != 0) {
    *change = Change::kJobOpen;
    return true;
  }
  Transaction writing(*this, true, error);
  if (!writing.begun() || !BringForward(error)) return false;
  std::int64_t last = 0;
  std::string description;
  {
    Use find(statements_[kLastJob]);
    const int step = find.Step();
    if (step == SQLITE_DONE) {
      *change = Change::kNothingToUndo;
      return true;
    }
    if (step != SQLITE_ROW) return Fail(error);
    last = find.Number(0);
    description = find.Bytes(1);
    // A pruned job has lost versions, so it cannot be taken back whole; undone names it and the
    // search does not go on to an older one.
    if (find.Number(2) != 0) {
      *undone = last;
      *change = Change::kPruned;
      return true;
    }
  }
  // The list is read to its end first, because the steps below add rows to the table it comes
  // from.
  std::vector<std::int64_t> rows;
  {
    Use list(statements_[kVersionsOfJob]);
    list.Integer(1, last);
    int step;
    while ((step = list.Step()) == SQLITE_ROW) rows.push_back(list.Number(0));
    if (step != SQLITE_DONE) return Fail(error);
  }
  JobTag undo_tag = tag;
  undo_tag.description = "undo of job " + std::to_string(last) + " (" + description + ")";
  std::int64_t job = 0;
  if (!InsertJob(undo_tag, last, &job, error)) return false;
  // The job's writes taken back in the opposite order, each to the version it
  // replaced: an entry it made is deleted, one it renamed gets its old name,
  // one it replaced or deleted is stored as it was (time stamp and writer too).
  for (const std::int64_t id : rows) {
    VersionRecord before;
    bool made = false;  // the write made the entry: its row keeps no source
    {
      Use row(statements_[kUndoRow]);
      if (row.Integer(1, id).Step() != SQLITE_ROW) return Fail(error);
      before = VersionOfRow(row);
      made = row.IsNull(9);
      before.entry.source = row.Bytes(9);
    }
    Change step_change = Change::kDone;
    bool written = false;
    if (made) {
      written = WriteDelete(before.next_name, job, &step_change, error);
    } else if (!before.deleted && sqlite3_stricmp(before.next_name.c_str(), before.entry.name.c_str()) != 0) {
      written = WriteRename(before.next_name, before.entry.name, job, &step_change, error);
    } else {
      // A rename that changed just the case of letters lands here too: stricmp finds the names
      // equal, and WritePut finds the entry and writes the old spelling over the new.
      written = WritePut(before.entry, before.written_by, job, &step_change, error);
    }
    if (!written) return false;
    // The library no longer fits the history, for example when the name to restore is taken; the
    // steps already done are rolled back.
    if (step_change != Change::kDone) {
      *change = Change::kHistoryChanged;
      return true;
    }
  }
  {
    Use mark(statements_[kMarkUndone]);
    if (!mark.Integer(1, last).Integer(2, job).Run()) return Fail(error);
  }
  if (!writing.Commit(error)) return false;
  *undone = last;
  *change = Change::kDone;
  return true;
}

// Removes old versions: of each name all but the newest keep, and those of jobs older than before.
// A negative keep sets no limit. With keep 2 and versions 3, 7 and 9 of one name, 9 and 7 are
// numbered 1 and 2 and stay, and 3 goes.
bool LibraryFile::Prune(std::int64_t keep, std::int64_t before, std::int64_t* removed, Change* change,
                        DatabaseError* error) {
  *removed = 0;
  if (job_ != 0) {
    *change = Change::kJobOpen;
    return true;
  }
  *change = Change::kDone;
  if (version_ != kLibraryFormatVersion) return true;  // nothing kept yet
  Transaction writing(*this, true, error);
  if (!writing.begun()) return false;
  // The rows to remove, then the jobs that lose some: those can no longer be
  // undone, and stay listed, so that undo stops at them rather than taking
  // back an older job beneath them. Jobs begun before `before` have lost
  // every version and go.
  const char* const steps[] = {
      "CREATE TEMP TABLE pruned_version (id INTEGER PRIMARY KEY)",
      "INSERT INTO pruned_version SELECT id FROM (SELECT id, row_number() OVER (PARTITION BY name ORDER BY id DESC)"
      " AS newer FROM entry_version) WHERE newer > ?1"
      " UNION SELECT entry_version.id FROM entry_version JOIN job ON job.id = entry_version.job"
      " WHERE job.time_stamp < ?2",
      "UPDATE job SET pruned = 1 WHERE id IN (SELECT job FROM entry_version WHERE id IN pruned_version)",
      "DELETE FROM entry_version WHERE id IN pruned_version",
      "DELETE FROM job WHERE time_stamp < ?2",
      "DROP TABLE pruned_version",
  };
  // The order matters: jobs are marked while their versions can still be found, and the table is
  // dropped last so that the next call can make it again. Each step is prepared just before it
  // runs, since later ones name the table that the first creates. UNION drops ids that both rules
  // pick, which the primary key would refuse.
  for (const char* sql : steps) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return Fail(error);
    bool done = false;
    {
      Use step(statement);
      const int parameters = sqlite3_bind_parameter_count(statement);
      // Steps bind just what they name. A statement with ?2 alone still counts two parameters, so
      // the count does not tell and each is looked up by name.
      if (parameters >= 1 && sqlite3_bind_parameter_index(statement, "?1") != 0) {
        step.Integer(1, keep < 0 ? INT64_MAX : keep);
      }
      if (parameters >= 1 && sqlite3_bind_parameter_index(statement, "?2") != 0) step.Integer(2, before);
      done = step.Run();
    }
    sqlite3_finalize(statement);
    if (!done) return Fail(error);
    // Counted as versions: the rows of entries that writes made hold none.
    if (sql == steps[1] && !Pragma(db_,
                                   "SELECT count(*) FROM entry_version WHERE id IN pruned_version"
                                   " AND source IS NOT NULL",
                                   removed)) {
      return Fail(error);
    }
  }
  return writing.Commit(error);
}

// Appends the names of entries that may hold the text. The index knows which trigrams a source
// holds but not where, and it folds case, so a source with abc and bcd apart also matches abcd; a
// caller that needs certainty has to search the sources.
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

// Matches a whole name against a pattern in which * stands for any run of bytes, also none, and ?
// for one byte; ASCII case does not count. With *ab against aab, the star first takes nothing, a
// matches and b fails on the second a, so the star takes one byte and ab matches the rest.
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
      // Gives the last star one byte more and tries the pattern after it again. Earlier stars need
      // not move, as the last one can take up whatever they would have.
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
