// One library file: an SQLite database of our own schema, kept open while the
// store uses it. Every read runs in one read transaction and every change in
// one write transaction, so other processes see the library as it was before
// or after a change; writers wait for each other (SQLite's busy timeout).
// docs/library-format.md has the schema.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qxtavi {

// "QXTA": tells our files from any other SQLite database.
inline constexpr std::int32_t kLibraryApplicationId = 0x51585441;
inline constexpr std::int32_t kLibraryFormatVersion = 3;
// The format before history: read as it is, brought forward on its first write.
inline constexpr std::int32_t kPreviousFormatVersion = 2;
// How long a writer or reader waits for another writer before it gives up.
inline constexpr int kBusyTimeoutMilliseconds = 30000;

struct LibraryEntry {
  std::string name;
  std::int16_t type = 0;
  std::int64_t time_stamp = 0;  // seconds since 1970, UTC, of the import
  std::string comments;
  std::int64_t source_size = 0;
  std::string source;  // only where the source was asked for
};

// An entry as a bulk read hands it on: every text points into the read and
// stays valid only during the visit.
struct EntryView {
  std::string_view name;
  std::int16_t type = 0;
  std::int64_t time_stamp = 0;
  std::string_view comments;
  std::int64_t source_size = 0;
  std::string_view source;           // empty unless sources were asked for and the entry is a candidate
  bool candidate = true;             // false: the index shows its source cannot hold the candidate text
  std::int64_t library_entries = 0;  // that the library holds
  // With classes asked for: what the source's "global type X from Y" declares; empty when none.
  std::string_view class_name, ancestor_name;
};

// Which entries a bulk read hands on, and what of them.
struct EntryQuery {
  enum class Names { kAll, kExact, kPattern };
  Names names = Names::kAll;
  std::string name;  // an exact name (any ASCII case), or a pattern of '*' and '?'
  std::optional<std::int16_t> type;
  bool with_sources = true;
  // When it has QXTAVI_MIN_CANDIDATE_TEXT_LENGTH bytes or more: the entries
  // whose source the index shows cannot hold it come without their source.
  std::string candidate_text;
  // With a candidate text: only the entries that the index leaves in.
  bool candidates_only = false;
  // Every entry's class and ancestor, read from its source (also where the
  // source is not handed on).
  bool with_classes = false;
};

// What a write is part of: a job begun by a host, or the write alone, as a
// job of its own with this description.
struct JobTag {
  std::int64_t time_stamp = 0;
  std::string description;
};

// A job as the library keeps it: its writes are undone together.
struct JobRecord {
  std::int64_t id = 0;
  std::int64_t time_stamp = 0;
  std::string description;
  std::int64_t versions = 0;   // its writes: each kept the version before it, if there was one
  std::int64_t undoes = 0;     // the job it took back, when it is an undo
  std::int64_t undone_by = 0;  // the undo that took it back
  bool pruned = false;         // some of its earlier versions were pruned
};

// One version of an entry: an earlier one (id > 0) or the entry as it is (id 0).
struct VersionRecord {
  std::int64_t id = 0;
  std::int64_t written_by = 0;   // the job that wrote it; 0 before the library kept history
  std::int64_t replaced_by = 0;  // the job that replaced, renamed or deleted it; 0 for the current one
  LibraryEntry entry;            // its name, type, time stamp, comments, size (source when asked for)
  bool deleted = false;          // replaced_by deleted the entry
  std::string next_name;         // the name replaced_by left it under, unless it deleted it
};
// What a failed call of SQLite said: its extended result code and message.
struct DatabaseError {
  int code = 0;
  std::string message;
};

class LibraryFile {
 public:
  enum class Verdict { kLibrary, kForeign, kOtherVersion, kDamaged, kFailed };
  struct Opening {
    Verdict verdict = Verdict::kFailed;
    std::int32_t version = 0;  // when kOtherVersion
    DatabaseError error;       // when kDamaged or kFailed
  };
  // Opens an existing file and checks that it is a library of ours; null
  // unless the verdict is kLibrary.
  static std::unique_ptr<LibraryFile> Open(const std::string& database_name, Opening* opening);
  // Makes a new, empty library in a file that does not exist, or that is
  // empty (what a creation killed before its commit leaves). False, with
  // `exists` set, when another writer made a library there first.
  static bool Create(const std::string& database_name, std::string_view comments, bool* exists, DatabaseError* error);

  // Every problem of the file, each one line: SQLite's integrity check and
  // the store's own checks (header, library row, entry count, sources and
  // their sizes, entry names). Opens a connection of its own, read-only, so
  // that a file too damaged to open is checked too. The verdict tells a
  // file that is no library of ours; problems are listed for kLibrary and
  // kDamaged.
  static Verdict Check(const std::string& database_name, std::vector<std::string>* problems, DatabaseError* error);

  ~LibraryFile();
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;

  using EntryVisitor = std::function<void(const LibraryEntry& entry)>;
  // The comments and every entry (no sources), in name order, as of one moment.
  bool ReadDirectory(std::string* comments, const EntryVisitor& visit, DatabaseError* error);
  // The entry of that name (its source too when `with_source`); false with
  // error code 0 when there is none.
  bool ReadEntry(std::string_view name, bool with_source, LibraryEntry* entry, DatabaseError* error);

  // Returns true to stop the read. The texts are valid during the visit only.
  using ClassViewer =
      std::function<bool(std::string_view entry_name, std::string_view class_name, std::string_view ancestor_name)>;
  // Each entry whose source declares a class, in the order of their ids, from
  // one read transaction; the sources are read only where no class is kept.
  bool ReadClasses(const ClassViewer& view, DatabaseError* error);

  // Returns true to stop the read.
  using EntryViewer = std::function<bool(const EntryView& entry)>;
  // The comments and the entries that `query` selects, with their sources,
  // in name order, all from one read transaction: one state of the library.
  bool ReadEntries(const EntryQuery& query, std::string* comments, std::int64_t* library_entries,
                   const EntryViewer& view, DatabaseError* error);

  enum class Change {
    kDone,
    kNoSuchEntry,
    kOtherType,
    kNameTaken,
    kFull,
    kJobOpen,           // BeginJob, Undo, Prune: a job is open on the library
    kNoJob,             // EndJob without a job, or a write into a job that was rolled back
    kNothingToUndo,     // Undo: no job left to take back
    kNoSuchVersion,     // ReadVersion, restore: no earlier version of that number (of that entry)
    kPruned,            // Undo: the last job's earlier versions were pruned
    kHistoryChanged,    // Undo: the entries are not as the job left them
    kChangedMeanwhile,  // Put with Expected: the entry is not as its writer read it
  };
  // What a writer read of the entry it replaces, checked in the writing
  // transaction: no entry of the name, or one of the entry's type with this
  // source. `keep_comments` stores the entry with the comments it holds.
  struct Expected {
    bool absent = false;
    std::string_view source;
    bool keep_comments = false;
  };
  // Every write keeps the entry's previous version and the job that made the
  // change: the open job (BeginJob), or else a job of its own, by `tag`. A
  // library of the previous format is brought forward first.
  // Stores the entry, replacing the one of its name when that has its type;
  // with `expected`, only while the stored entry is as expected
  // (kChangedMeanwhile when not).
  bool Put(const LibraryEntry& entry, const JobTag& tag, Change* change, DatabaseError* error,
           const Expected* expected = nullptr);
  bool Delete(std::string_view name, const JobTag& tag, Change* change, DatabaseError* error);
  bool Rename(std::string_view old_name, std::string_view new_name, const JobTag& tag, Change* change,
              DatabaseError* error);

  // A job: every write until EndJob belongs to it and is held in one
  // transaction, so that the job is stored whole or not at all. EndJob
  // commits it, or rolls it back when `commit` is false.
  bool BeginJob(const JobTag& tag, Change* change, DatabaseError* error);
  bool EndJob(bool commit, Change* change, DatabaseError* error);
  bool job_open() const { return job_ != 0; }
  // Every job, oldest first (none before the library kept history).
  bool ReadJobs(std::vector<JobRecord>* jobs, DatabaseError* error);
  // The earlier versions of the entry of that name (under it before a write,
  // or after), oldest first, and the entry as it is, last, if there is one.
  bool ReadVersions(std::string_view name, std::vector<VersionRecord>* versions, DatabaseError* error);
  // One earlier version, with its source; kNoSuchVersion when there is none.
  bool ReadVersion(std::int64_t id, VersionRecord* version, Change* change, DatabaseError* error);
  // Takes back the last job that is neither undone nor an undo, whole, in one
  // transaction, as a job of its own (`tag`, described after the job).
  bool Undo(const JobTag& tag, std::int64_t* undone, Change* change, DatabaseError* error);
  // Removes earlier versions: beyond the `keep` latest of each entry name
  // (keep >= 0), and those written by jobs before `before` (seconds since
  // 1970; 0 for none). A job that loses versions can no longer be undone.
  bool Prune(std::int64_t keep, std::int64_t before, std::int64_t* removed, Change* change, DatabaseError* error);
  // The names of the entries whose source may hold `text`, ASCII letters in
  // either case; `text` has at least QXTAVI_MIN_CANDIDATE_TEXT_LENGTH bytes.
  bool Candidates(std::string_view text, std::vector<std::string>* names, DatabaseError* error);

  // False once the connection may hold a transaction it could not end; the
  // store then closes it, which ends it.
  bool usable() const;

 private:
  explicit LibraryFile(sqlite3* db) : db_(db) {}
  // Takes over an open connection, closing it when that fails.
  static std::unique_ptr<LibraryFile> Adopt(sqlite3* db);
  // Keeps what the entry's source declares, beside the source.
  bool PutClass(std::int64_t id, std::string_view name, std::string_view source, DatabaseError* error);
  struct KeptClass {
    std::int64_t id;
    std::string class_name, ancestor_name;
  };
  // In the order of their ids; none when the file has no such table.
  bool ReadKeptClasses(std::vector<KeptClass>* classes, DatabaseError* error);
  // How a transaction was begun: on its own, as a savepoint inside the open
  // job's transaction, or (a read) simply inside it.
  enum class Level { kFailed, kOwn, kSavepoint, kInsideJob };
  Level Begin(bool for_writing, DatabaseError* error);
  bool Commit(Level level, DatabaseError* error);
  void Rollback(Level level);
  bool Fail(DatabaseError* error);
  bool IsAsExpected(std::int64_t id, const Expected& expected, bool* unchanged, DatabaseError* error);
  bool Prepare(std::size_t first, std::size_t end, DatabaseError* error);
  // Brings a library of the previous format forward, inside the write
  // transaction begun (at its top level), so that it stays as it was unless
  // the write is stored.
  bool BringForward(DatabaseError* error);
  // After the top-level transaction that brought it forward was taken back.
  void ForgetBringingForward();
  // The open job's id, or a new job of `tag`'s inside the write begun.
  bool JobOf(const JobTag& tag, std::int64_t* job, Change* change, DatabaseError* error);
  bool InsertJob(const JobTag& tag, std::int64_t undoes, std::int64_t* job, DatabaseError* error);
  // The writes themselves, inside a write transaction, for `job`.
  bool WritePut(const LibraryEntry& entry, std::int64_t written_by, std::int64_t job, Change* change,
                DatabaseError* error);
  bool WriteDelete(std::string_view name, std::int64_t job, Change* change, DatabaseError* error);
  bool WriteRename(std::string_view old_name, std::string_view new_name, std::int64_t job, Change* change,
                   DatabaseError* error);
  // The one place where a write keeps what it changes: the entry's version
  // before the write (none for a new one: `entry_id` 0), and the name the
  // write leaves it under (none when it deletes it).
  bool KeepVersion(std::int64_t entry_id, std::string_view name, std::int16_t type, const std::string_view* next_name,
                   std::int64_t job, DatabaseError* error);
  bool FindId(std::string_view name, std::int64_t* id, std::int16_t* type, DatabaseError* error);

  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
  std::int32_t version_ = 0;
  std::int64_t job_ = 0;          // the open job, whose transaction this connection holds
  bool brought_forward_ = false;  // in the top-level transaction under way
  friend class Transaction;
  friend class EntryReading;
};

// The text that the index keeps of a source or a searched text: each byte as
// the character of that number (Latin-1), in UTF-8, so that the index's
// tokenizer sees every byte of the code page as one character of its own.
std::string IndexText(std::string_view bytes);

// Whether `name` matches `pattern`: '*' stands for any run of bytes, '?' for
// one, any other byte for itself, ASCII letters in either case.
bool MatchesNamePattern(std::string_view pattern, std::string_view name);

}  // namespace qxtavi
