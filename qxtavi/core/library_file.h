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
inline constexpr std::int32_t kLibraryFormatVersion = 2;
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

  ~LibraryFile();
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;

  using EntryVisitor = std::function<void(const LibraryEntry& entry)>;
  // The comments and every entry (no sources), in name order, as of one moment.
  bool ReadDirectory(std::string* comments, const EntryVisitor& visit, DatabaseError* error);
  // The entry of that name (its source too when `with_source`); false with
  // error code 0 when there is none.
  bool ReadEntry(std::string_view name, bool with_source, LibraryEntry* entry, DatabaseError* error);

  // Returns true to stop the read.
  using EntryViewer = std::function<bool(const EntryView& entry)>;
  // The comments and the entries that `query` selects, with their sources,
  // in name order, all from one read transaction: one state of the library.
  bool ReadEntries(const EntryQuery& query, std::string* comments, std::int64_t* library_entries,
                   const EntryViewer& view, DatabaseError* error);

  enum class Change { kDone, kNoSuchEntry, kOtherType, kNameTaken, kFull };
  // Stores the entry, replacing the one of its name when that has its type.
  bool Put(const LibraryEntry& entry, Change* change, DatabaseError* error);
  bool Delete(std::string_view name, Change* change, DatabaseError* error);
  bool Rename(std::string_view old_name, std::string_view new_name, Change* change, DatabaseError* error);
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
  bool Begin(bool for_writing, DatabaseError* error);
  bool Commit(DatabaseError* error);
  void Rollback();
  bool Fail(DatabaseError* error);

  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
  friend class Transaction;
};

// The text that the index keeps of a source or a searched text: each byte as
// the character of that number (Latin-1), in UTF-8, so that the index's
// tokenizer sees every byte of the code page as one character of its own.
std::string IndexText(std::string_view bytes);

// Whether `name` matches `pattern`: '*' stands for any run of bytes, '?' for
// one, any other byte for itself, ASCII letters in either case.
bool MatchesNamePattern(std::string_view pattern, std::string_view name);

}  // namespace qxtavi
