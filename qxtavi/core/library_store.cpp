/*
 * Carries out the library operations of a session: it resolves the handle, checks the arguments,
 * gets a connection, calls LibraryFile, and turns the result into a status plus a text kept in the
 * session. Open fills open_files_, a pool that the sessions share, and Failed drops connections
 * that must not be used again, so a LibraryFile pointer must not be kept across a later Open or
 * Failed. Failed words database errors; Refused words changes that the library declined without
 * one. A job is listed in the session that began it, and CloseSession rolls back those still
 * listed.
 */
#include "qxtavi/core/library_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <utility>

#include "qxtavi/core/class_hierarchy.h"
#include "qxtavi/core/structure_check.h"
#include "qxtavi/core/text_rules.h"

namespace qxtavi {
namespace {

// Constant text, because ErrorText needs an answer even when there is no session to hold one.
constexpr char kNotASessionText[] = "Not an open session";
constexpr char kOutOfMemoryText[] = "Out of memory";
// Libraries kept open at once; a host that searches more reopens some.
constexpr std::size_t kMaxOpenFiles = 16;

// A std::string must not be built from a null pointer, so C strings that callers may leave out
// pass through here, and null becomes an empty string.
std::string Text(const char* text) { return text ? text : ""; }

std::string TypeText(std::int16_t type) { return std::to_string(type); }

// Adds the numeric code to SQLite's own words, as in "disk I/O error (SQLite error 10)". The code
// is printed whole, with any extended part, though Failed chooses the status by the low byte
// alone.
std::string Cause(const DatabaseError& error) {
  return error.message + " (SQLite error " + std::to_string(error.code) + ")";
}

// SOURCE_DATE_EPOCH, when set to a number of seconds, stands for the time of
// every import, so that a rebuilt library has the same bytes.
std::optional<std::int64_t> SourceDateEpoch() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  // Unset, empty or malformed values all yield nullopt, and ImportTime then falls back to the
  // system clock. A sign or a space counts as malformed, so "-5" and "12 " are ignored as a whole.
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::int64_t seconds = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    // Tested before the multiplication, which must not overflow a signed value. The limit is
    // 922337203685477579; ten times that plus a digit of 9 is 9223372036854775799, still below
    // INT64_MAX.
    if (*c < '0' || *c > '9' || seconds > (INT64_MAX - 9) / 10) return std::nullopt;
    seconds = seconds * 10 + (*c - '0');
  }
  return seconds;
}

}  // namespace

// Returns 0 when memory runs out. The counter advances only after the session is in the map, so a
// failed attempt uses up no handle.
LibraryStore::SessionHandle LibraryStore::OpenSession() {
  const SessionHandle handle = next_session_;
  try {
    sessions_.emplace(handle, Session());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  ++next_session_;
  return handle;
}

// Rolls back the session's open jobs before the session goes, since nobody could end them
// afterwards. The files themselves stay open for other sessions until the last session is closed.
std::int16_t LibraryStore::CloseSession(SessionHandle session) {
  const auto found = sessions_.find(session);
  if (found == sessions_.end()) return QXTAVI_STATUS_NOT_A_SESSION;
  for (const std::string& path : found->second.jobs) {
    // The connection may be gone already, for example after Failed closed it; there is then no job
    // left to end.
    if (const auto known = open_files_.find(path); known != open_files_.end()) {
      LibraryFile::Change change = LibraryFile::Change::kDone;
      DatabaseError error;
      // The result is ignored: the session that would hold an error text is about to be erased.
      known->second->EndJob(false, &change, &error);
    }
  }
  sessions_.erase(found);
  if (sessions_.empty()) open_files_.clear();
  return QXTAVI_STATUS_OK;
}

// On success the view points into the session's own buffer, so a later failure overwrites what it
// shows and closing the session ends its life. The length is found from the terminator that
// SetText's copy leaves.
bool LibraryStore::ErrorText(SessionHandle session, std::string_view* text) const {
  const auto found = sessions_.find(session);
  if (found == sessions_.end()) {
    *text = kNotASessionText;
    return false;
  }
  *text = found->second.error_text.data();
  return true;
}

// For callers that hold only a handle, such as ExportEntry. An unknown handle gives its own status
// in place of the one passed in, as there is nowhere to put the text.
std::int16_t LibraryStore::Refuse(SessionHandle session, std::int16_t status, std::string_view text) {
  Session* open = Find(session);
  return open ? Fail(*open, status, text) : QXTAVI_STATUS_NOT_A_SESSION;
}

// Reports the shortage even for an unknown handle. The text is a constant copied into the buffer
// that the session already has, so no string is built here.
std::int16_t LibraryStore::OutOfMemory(SessionHandle session) {
  Session* open = Find(session);
  if (open != nullptr) SetText(*open, kOutOfMemoryText);
  return QXTAVI_STATUS_OUT_OF_MEMORY;
}

// Null for an unknown handle; the callers choose the status for that, since SetLibraries answers
// differently from the others.
LibraryStore::Session* LibraryStore::Find(SessionHandle session) {
  const auto found = sessions_.find(session);
  return found == sessions_.end() ? nullptr : &found->second;
}

// The text goes into a buffer of fixed size inside the session, and that size is passed along as
// the bound.
void LibraryStore::SetText(Session& session, std::string_view text) {
  CopyTerminated(text, session.error_text.data(), session.error_text.size(),
                 [this](unsigned char byte) { return system_.IsLeadByte(byte); });
}

// Returns the status it was given, so that a caller can set the text and leave in one statement.
std::int16_t LibraryStore::Fail(Session& session, std::int16_t status, std::string_view text) {
  SetText(session, text);
  return status;
}

// Finds or makes the connection for a path. A known path is answered from open_files_ without
// looking at the disk; otherwise the path's kind is checked, the file opened and verified, and the
// connection kept for later calls. The store owns the connection, and the caller only borrows the
// pointer.
std::int16_t LibraryStore::Open(Session& session, const char* library_name, Reporting reporting, LibraryFile** file) {
  // With kNoDirectory the various reasons collapse into the one status for a missing library,
  // while the error text still names the real reason.
  const auto status = [&](std::int16_t distinct) {
    return reporting == Reporting::kNoDirectory ? static_cast<std::int16_t>(QXTAVI_STATUS_LIBRARY_MISSING) : distinct;
  };
  if (library_name == nullptr || *library_name == '\0') {
    return Fail(session, status(QXTAVI_STATUS_BAD_ARGUMENT), "No library name");
  }
  const std::string path = library_name;
  // The path is looked up as the caller wrote it; nothing here turns two spellings of a path into
  // one.
  if (const auto known = open_files_.find(path); known != open_files_.end()) {
    *file = known->second.get();
    return QXTAVI_STATUS_OK;
  }
  switch (system_.Kind(path)) {
    // Tested before SQLite sees the path, so that a missing library gets its own text and opening
    // one does not become a way of creating it.
    case StoreSystem::PathKind::kMissing:
      return Fail(session, QXTAVI_STATUS_LIBRARY_MISSING, "Library " + path + " does not exist");
    case StoreSystem::PathKind::kFolder:
      return Fail(session, status(QXTAVI_STATUS_NOT_A_LIBRARY), path + " is not a library file (it is a folder)");
    case StoreSystem::PathKind::kFile:
      break;
  }
  LibraryFile::Opening opening;
  std::unique_ptr<LibraryFile> opened = LibraryFile::Open(system_.DatabaseName(path), &opening);
  switch (opening.verdict) {
    case LibraryFile::Verdict::kLibrary:
      break;
    case LibraryFile::Verdict::kForeign:
      return Fail(session, status(QXTAVI_STATUS_NOT_A_LIBRARY), path + " is not a library file");
    case LibraryFile::Verdict::kOtherVersion:
      return Fail(session, status(QXTAVI_STATUS_NOT_A_LIBRARY),
                  path + " is not a library file (format version " + std::to_string(opening.version) + ")");
    case LibraryFile::Verdict::kDamaged:
      return Fail(session, status(QXTAVI_STATUS_LIBRARY_DAMAGED),
                  "Library " + path + " is damaged: " + opening.error.message);
    case LibraryFile::Verdict::kFailed:
      // Nothing is in open_files_ for this path yet, so Failed has no connection to drop here and
      // only maps the error. The false says that a read failed, not a write.
      return Failed(session, path, false, reporting, opening.error);
  }
  // Makes room before the new connection is added. At 16 open files every one without a job is
  // closed, not just the oldest, and this is why a pointer from an earlier Open may be dead
  // afterwards. If all 16 have jobs, none is closed and the pool grows to 17.
  if (open_files_.size() >= kMaxOpenFiles) {
    // A library with a job open stays: closing it would roll the job back.
    for (auto kept = open_files_.begin(); kept != open_files_.end();) {
      kept = kept->second->job_open() ? std::next(kept) : open_files_.erase(kept);
    }
  }
  *file = opened.get();
  open_files_.emplace(path, std::move(opened));
  return QXTAVI_STATUS_OK;
}

// Turns a database error into a status and a text, and drops the connection when it can no longer
// be relied on. The caller's LibraryFile pointer may therefore be dead when this returns. The
// writing flag matters only for errors that have no case of their own below.
std::int16_t LibraryStore::Failed(Session& session, const std::string& path, bool writing, Reporting reporting,
                                  const DatabaseError& error) {
  // A connection that met damage, a failed read or write, or that may still
  // hold a transaction is closed; the next use opens and checks the file anew.
  if (const auto known = open_files_.find(path); known != open_files_.end()) {
    // The low byte of an extended SQLite code is its primary code: SQLITE_IOERR_READ is 266, or
    // 0x10A, and gives 10, which is SQLITE_IOERR. Without the mask the extended forms would miss
    // these comparisons.
    const int primary = error.code & 0xFF;
    if (!known->second->usable() || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR) {
      open_files_.erase(known);
    }
  }
  // The same collapse as in Open, for failures that come up only once the library is being read.
  const auto unreadable = [&](std::int16_t distinct) {
    return reporting == Reporting::kNoDirectory ? static_cast<std::int16_t>(QXTAVI_STATUS_LIBRARY_MISSING) : distinct;
  };
  const std::string write_failure = "Cannot write library " + path + ": ";
  switch (error.code & 0xFF) {
    case SQLITE_NOMEM:
      return Fail(session, QXTAVI_STATUS_OUT_OF_MEMORY, kOutOfMemoryText);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Fail(session, unreadable(QXTAVI_STATUS_BUSY),
                  "Library " + path + " is busy: another writer held it for more than " +
                      std::to_string(kBusyTimeoutMilliseconds / 1000) + " seconds");
    case SQLITE_FULL:
      return Fail(session, QXTAVI_STATUS_DISK_FULL, write_failure + "the disk is full");
    // Reported as a missing job, because the transaction that the caller was writing in no longer
    // exists.
    case SQLITE_ABORT:
      return Fail(session, QXTAVI_STATUS_NO_JOB, write_failure + "its job was rolled back (" + Cause(error) + ")");
    case SQLITE_READONLY:
      return Fail(session, QXTAVI_STATUS_READ_ONLY, write_failure + "it is read-only (" + Cause(error) + ")");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Fail(session, unreadable(QXTAVI_STATUS_LIBRARY_DAMAGED),
                  "Library " + path + " is damaged: " + error.message);
    default:
      // An error without a case of its own is told apart by what was being done: a failed write
      // has its own status, while a library that cannot be read counts as missing.
      if (writing) return Fail(session, QXTAVI_STATUS_CANNOT_WRITE, write_failure + Cause(error));
      return Fail(session, QXTAVI_STATUS_LIBRARY_MISSING, "Library " + path + " cannot be read: " + Cause(error));
  }
}

// Asks the system before SQLite tries, so that the text can say whether the file or its folder is
// the obstacle. The folder counts too, because SQLite puts its rollback journal beside the
// database. The verb only goes into the text: "write" or "create".
std::int16_t LibraryStore::CheckWritable(Session& session, const std::string& path, const char* verb) {
  if (system_.IsReadOnlyFile(path)) {
    return Fail(session, QXTAVI_STATUS_READ_ONLY,
                std::string("Cannot ") + verb + " library " + path + ": the file is read-only");
  }
  if (system_.IsInReadOnlyFolder(path)) {
    return Fail(session, QXTAVI_STATUS_READ_ONLY,
                std::string("Cannot ") + verb + " library " + path + ": its folder is read-only");
  }
  return QXTAVI_STATUS_OK;
}

// A null name is refused like an empty one and shown as "" in the text.
std::int16_t LibraryStore::CheckEntryName(Session& session, const char* entry_name) {
  if (entry_name != nullptr && IsValidEntryName(entry_name)) return QXTAVI_STATUS_OK;
  return Fail(
      session, QXTAVI_STATUS_BAD_ENTRY_NAME,
      "\"" + Text(entry_name) + "\" is not a valid entry name (1 to 255 bytes, no spaces, no control characters)");
}

// Finds an entry by name and then compares its type, since a library holds one entry per name. On
// a wrong type the status is a refusal but the entry stays filled in, and QueryHierarchy depends
// on that.
std::int16_t LibraryStore::Lookup(Session& session, const char* library_name, const char* entry_name,
                                  std::int16_t entry_type, Reporting reporting, bool with_source, LibraryEntry* entry) {
  if (const std::int16_t status = CheckEntryName(session, entry_name)) return status;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(session, library_name, reporting, &file)) return status;
  DatabaseError error;
  if (!file->ReadEntry(entry_name, with_source, entry, &error)) {
    // A false result has two meanings: a nonzero code is a database error, while zero just means
    // that there is no such name.
    if (error.code != 0) return Failed(session, library_name, false, reporting, error);
    // Any type other than the wanted one makes the comparison below fail, so an absent name and a
    // wrong type share one refusal. For a wanted type 3 this sets 4.
    entry->type = static_cast<std::int16_t>(entry_type + 1);  // none: no type matches
  }
  if (entry->type != entry_type) {
    return Fail(
        session, QXTAVI_STATUS_NO_SUCH_ENTRY,
        "Library " + std::string(library_name) + " has no entry " + entry_name + " of type " + TypeText(entry_type));
  }
  return QXTAVI_STATUS_OK;
}

// Used for entries and job tags alike, so a fixed SOURCE_DATE_EPOCH governs both.
std::int64_t LibraryStore::ImportTime() {
  if (const std::optional<std::int64_t> fixed = SourceDateEpoch()) return *fixed;
  return system_.SecondsSince1970();
}

JobTag LibraryStore::Tag(std::string description) { return JobTag{ImportTime(), std::move(description)}; }

// Shared by the operations on jobs and versions. The file pointer is set even when the library
// turns out not to be writable, so callers must go by the status.
std::int16_t LibraryStore::OpenForWriting(Session& session, const char* library_name, LibraryFile** file) {
  if (const std::int16_t status = Open(session, library_name, Reporting::kDistinct, file)) return status;
  return CheckWritable(session, library_name, "write");
}

// Replaces the session's whole search list, which QueryHierarchy goes through in this order. The
// names are copied but not opened here, so a missing library does not show up at this point. A
// count of 0 empties the list and allows a null array.
std::int16_t LibraryStore::SetLibraries(SessionHandle session, const char* const* library_names, std::int32_t count) {
  Session* open = Find(session);
  // The caller opens a new session on this status and sets its list there.
  if (open == nullptr) return QXTAVI_STATUS_REPLACE_SESSION;
  if (count < 0 || (count > 0 && library_names == nullptr)) {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "Bad library list: count " + std::to_string(count));
  }
  // Built aside and moved in at the end, so a null name halfway through leaves the old list as it
  // was. The text counts from 1: a null at index 0 is "name 1".
  std::vector<std::string> libraries;
  for (std::int32_t i = 0; i < count; ++i) {
    if (library_names[i] == nullptr) {
      return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "Bad library list: name " + std::to_string(i + 1) + " is null");
    }
    libraries.emplace_back(library_names[i]);
  }
  open->libraries = std::move(libraries);
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::SetApplication(SessionHandle session, const char* first_text, const char* second_text) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  // Both copies are made before either member changes, so running out of memory leaves the old
  // pair intact rather than one new text beside one old. Null counts as empty.
  std::string first = Text(first_text), second = Text(second_text);
  open->first_application_text = std::move(first);
  open->second_application_text = std::move(second);
  return QXTAVI_STATUS_OK;
}

// Creates a library file, or takes over an empty one, and undoes a creation that did not finish.
// The new library is not added to open_files_; the next operation on it goes through Open.
std::int16_t LibraryStore::NewLibrary(SessionHandle session, const char* library_name, const char* comments) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (library_name == nullptr || *library_name == '\0') {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "No library name");
  }
  const std::string path = library_name;
  const std::string exists = path + " exists already";
  // An empty file is what a creation killed before its commit leaves; it is
  // taken over. Anything else is there already.
  const StoreSystem::PathKind kind = system_.Kind(path);
  if (kind == StoreSystem::PathKind::kFolder || (kind == StoreSystem::PathKind::kFile && !system_.IsEmptyFile(path))) {
    return Fail(*open, QXTAVI_STATUS_LIBRARY_EXISTS, exists);
  }
  // Comes before the undo guard exists, so a refusal here removes nothing from the disk.
  if (const std::int16_t status = CheckWritable(*open, path, "create")) return status;
  // SQLite makes the file when it opens it. A creation that fails, or that
  // memory runs out in, takes the file away again with any journal that it
  // left: the file first, so that one another creator has open stays whole.
  struct CreationUndo {
    StoreSystem& system;
    const std::string& path;
    bool keep = false;
    // Runs on each way out from here on, exceptions included, and acts unless keep was set. The
    // journal is removed only after the file itself could be: if the file stays, the journal may
    // be needed to recover it.
    ~CreationUndo() {
      if (!keep && system.RemoveFile(path)) system.RemoveFile(path + "-journal");
    }
  } undo{system_, path};
  bool existed = false;
  DatabaseError error;
  if (!LibraryFile::Create(system_.DatabaseName(path), FlattenLineBreaks(Text(comments)), &existed, &error)) {
    // Somebody else created the library between the check of the path's kind and this call; it is
    // reported like one that was there from the start.
    if (existed) {
      undo.keep = true;  // another creator's
      return Fail(*open, QXTAVI_STATUS_LIBRARY_EXISTS, exists);
    }
    // Failed does the mapping of the error, but its texts speak of writing a library. The two
    // statuses below get a text about creating instead, and the others keep what Failed set.
    const std::int16_t status = Failed(*open, path, true, Reporting::kDistinct, error);
    if (status == QXTAVI_STATUS_DISK_FULL) {
      return Fail(*open, status, "Cannot create library " + path + ": the disk is full");
    }
    if (status == QXTAVI_STATUS_CANNOT_WRITE) {
      return Fail(*open, status, "Cannot create library " + path + ": " + Cause(error));
    }
    return status;
  }
  // Only now is the file safe from the guard. A new early return placed above this line would
  // remove the file.
  undo.keep = true;
  return QXTAVI_STATUS_OK;
}

// Opens and reads with kNoDirectory, so a damaged, busy or foreign library gives the same status
// as a missing one, and only the error text tells them apart.
std::int16_t LibraryStore::Directory(SessionHandle session, const char* library_name, std::string* comments,
                                     const EntryVisitor& visit) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kNoDirectory, &file)) return status;
  DatabaseError error;
  if (!file->ReadDirectory(comments, visit, &error)) {
    return Failed(*open, library_name, false, Reporting::kNoDirectory, error);
  }
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::ReadEntry(SessionHandle session, const char* library_name, const char* entry_name,
                                     std::int16_t entry_type, bool with_source, LibraryEntry* entry) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  return Lookup(*open, library_name, entry_name, entry_type, Reporting::kDistinct, with_source, entry);
}

// Reads the whole entry first, because the needed size is known only then. The entry stays filled
// in when the buffer is too small, so the status must be checked before it is used.
std::int16_t LibraryStore::ExportEntry(SessionHandle session, const char* library_name, const char* entry_name,
                                       std::int16_t entry_type, std::int32_t buffer_size, LibraryEntry* entry) {
  if (const std::int16_t status = ReadEntry(session, library_name, entry_name, entry_type, true, entry)) return status;
  // The sign is tested first, since -1 cast to size_t would be larger than any source. A source
  // that fills the buffer exactly is accepted; no byte is set aside for a terminator.
  if (buffer_size < 0 || entry->source.size() > static_cast<std::size_t>(buffer_size)) {
    return Refuse(session, QXTAVI_STATUS_BAD_ARGUMENT,
                  "A buffer of " + std::to_string(buffer_size) + " bytes cannot hold the " +
                      std::to_string(entry->source.size()) + " bytes of entry " + entry_name);
  }
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::ImportAndCompile(SessionHandle session, const char* library_name, const char* entry_name,
                                            std::int16_t entry_type, const char* comments, const char* source_text,
                                            std::int32_t source_length, const TextVisitor& message) {
  return Import(session, library_name, entry_name, entry_type, comments, source_text, source_length, nullptr, message);
}

// Import with a condition: the expected state goes down to LibraryFile::Put, and a mismatch comes
// back as QXTAVI_STATUS_CHANGED_MEANWHILE with nothing stored. ImportAndCompile passes null for it
// instead.
std::int16_t LibraryStore::ImportIfUnchanged(SessionHandle session, const char* library_name, const char* entry_name,
                                             std::int16_t entry_type, const char* comments, const char* source_text,
                                             std::int32_t source_length, const LibraryFile::Expected& expected,
                                             const TextVisitor& message) {
  return Import(session, library_name, entry_name, entry_type, comments, source_text, source_length, &expected,
                message);
}

// Common path of both imports. The checks run from cheap to costly: handle, name, source
// arguments, library, write access, and only then the compile in CompileAndStore.
std::int16_t LibraryStore::Import(SessionHandle session, const char* library_name, const char* entry_name,
                                  std::int16_t entry_type, const char* comments, const char* source_text,
                                  std::int32_t source_length, const LibraryFile::Expected* expected,
                                  const TextVisitor& message) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (const std::int16_t status = CheckEntryName(*open, entry_name)) return status;
  if (source_length < 0 || (source_length > 0 && source_text == nullptr)) {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "Bad source text: length " + std::to_string(source_length));
  }
  // Refused before the compile, so that no messages come for a library that
  // cannot take the entry anyway.
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  const std::string path = library_name;
  // A job's writes were found writable when it began, and hold the library since.
  if (!file->job_open()) {
    if (const std::int16_t status = CheckWritable(*open, path, "write")) return status;
  }
  LibraryEntry entry;
  entry.name = entry_name;
  entry.type = entry_type;
  entry.time_stamp = ImportTime();
  entry.comments = FlattenLineBreaks(Text(comments));
  // The length is given by the caller, so zero bytes inside the source are kept. With length 0 the
  // pointer may be null and is replaced by an empty literal.
  entry.source.assign(source_length > 0 ? source_text : "", static_cast<std::size_t>(source_length));
  // Made before the call below, which moves the entry away; reading its name in the same argument
  // list could find it already emptied.
  const JobTag tag = Tag("import " + entry.name);
  return CompileAndStore(*open, path, *file, std::move(entry), tag, message, expected);
}

// Last step of imports and of RestoreVersion: checks the source's structure, then stores the
// entry. A source with problems never reaches Put, so the library keeps what it had.
std::int16_t LibraryStore::CompileAndStore(Session& session, const std::string& path, LibraryFile& file,
                                           LibraryEntry entry, const JobTag& tag, const TextVisitor& message,
                                           const LibraryFile::Expected* expected) {
  const std::vector<std::string> problems = CheckStructure(entry.source);
  if (!problems.empty()) {
    // The problems go out one by one through the visitor, while the session's text holds only
    // their number, as in "Compile of Foo failed: 2 problems".
    for (const std::string& problem : problems) message(problem);
    return Fail(session, QXTAVI_STATUS_COMPILE_FAILED,
                "Compile of " + entry.name + " failed: " + std::to_string(problems.size()) +
                    (problems.size() == 1 ? " problem" : " problems"));
  }
  LibraryFile::Change change = LibraryFile::Change::kDone;
  DatabaseError error;
  if (!file.Put(entry, tag, &change, &error, expected)) {
    return Failed(session, path, true, Reporting::kDistinct, error);
  }
  // Put succeeded as a database call here; the change tells whether the library accepted the
  // entry.
  switch (change) {
    case LibraryFile::Change::kChangedMeanwhile:
      return Fail(session, QXTAVI_STATUS_CHANGED_MEANWHILE,
                  "Cannot import " + entry.name + ": its entry in library " + path +
                      " changed since it was read (nothing was stored)");
    case LibraryFile::Change::kOtherType: {
      LibraryEntry existing;
      // Read again without the source, only to name the type that is in the way. If this read
      // fails, the text leaves the type out and the conflict is still reported.
      const bool read = file.ReadEntry(entry.name, false, &existing, &error);
      return Fail(session, QXTAVI_STATUS_TYPE_CONFLICT,
                  "Cannot import " + entry.name + " of type " + TypeText(entry.type) + ": library " + path +
                      " has an entry of that name" + (read ? " of type " + TypeText(existing.type) : "") +
                      " (names are keys)");
    }
    case LibraryFile::Change::kFull:
      return Fail(session, QXTAVI_STATUS_LIBRARY_FULL,
                  "Cannot import " + entry.name + ": library " + path + " holds " + std::to_string(QXTAVI_MAX_ENTRIES) +
                      " entries, as many as a library can");
    default:
      return QXTAVI_STATUS_OK;
  }
}

// Checks the file through LibraryFile::Check on its own, not through Open, which would answer from
// a connection already in the pool. That is why the tests for an empty name, a missing file and a
// folder are repeated here.
std::int16_t LibraryStore::CheckLibrary(SessionHandle session, const char* library_name, const TextVisitor& problem) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (library_name == nullptr || *library_name == '\0') {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "No library name");
  }
  const std::string path = library_name;
  switch (system_.Kind(path)) {
    case StoreSystem::PathKind::kMissing:
      return Fail(*open, QXTAVI_STATUS_LIBRARY_MISSING, "Library " + path + " does not exist");
    case StoreSystem::PathKind::kFolder:
      return Fail(*open, QXTAVI_STATUS_NOT_A_LIBRARY, path + " is not a library file (it is a folder)");
    case StoreSystem::PathKind::kFile:
      break;
  }
  // The store's own connection, if it has one, may hold what it read before.
  open_files_.erase(path);
  std::vector<std::string> problems;
  DatabaseError error;
  switch (LibraryFile::Check(system_.DatabaseName(path), &problems, &error)) {
    case LibraryFile::Verdict::kLibrary:
      return QXTAVI_STATUS_OK;
    case LibraryFile::Verdict::kForeign:
    case LibraryFile::Verdict::kOtherVersion:
      return Fail(*open, QXTAVI_STATUS_NOT_A_LIBRARY, path + " is not a library file");
    case LibraryFile::Verdict::kFailed:
      // The pool has no connection for this path any more, so Failed only supplies the status and
      // the text here.
      return Failed(*open, path, false, Reporting::kDistinct, error);
    case LibraryFile::Verdict::kDamaged:
      break;
  }
  // Reached only for a damaged library. Each problem goes to the visitor, and the session's text
  // gives the count: "1 problem" or "3 problems".
  for (const std::string& text : problems) problem(text);
  return Fail(*open, QXTAVI_STATUS_LIBRARY_DAMAGED,
              "Library " + path + " is damaged: " + std::to_string(problems.size()) +
                  (problems.size() == 1 ? " problem" : " problems"));
}

// Reads the starting entry, then lets ClassHierarchy ask for the sources of ancestors through the
// find callback, and reports the resulting names. An ancestor that no library defines is not an
// error here; the callback just returns nothing.
std::int16_t LibraryStore::QueryHierarchy(SessionHandle session, const char* library_name, const char* entry_name,
                                          std::int16_t entry_type, const TextVisitor& class_name) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  LibraryEntry entry;
  std::int16_t status = Lookup(*open, library_name, entry_name, entry_type, Reporting::kNoDirectory, true, &entry);
  // tavimgr queries the types it does not know (above 10) as 0, so for type 0
  // the entry of that name will do, whatever its type.
  if (status == QXTAVI_STATUS_NO_SUCH_ENTRY && entry_type == QXTAVI_TYPE_APPLICATION && !entry.name.empty()) {
    status = QXTAVI_STATUS_OK;
  }
  if (status != QXTAVI_STATUS_OK) return status;
  // The named library first, then the session's libraries in list order;
  // those that cannot be read are passed over, as if they defined nothing.
  std::vector<std::string> search = {library_name};
  // With library A named and the list B, C, the search runs A, B, C and the first definition found
  // wins. Listing A again costs a second look but changes no result.
  search.insert(search.end(), open->libraries.begin(), open->libraries.end());
  const auto find = [&](const std::string& ancestor) -> std::optional<std::string> {
    for (const std::string& path : search) {
      // Takes the texts of libraries that are passed over, so that their failures do not overwrite
      // the text of the caller's session.
      Session scratch;
      LibraryFile* file = nullptr;
      // Opened anew for each ancestor and not remembered between calls, since opening the next
      // library may close this one. A library still in the pool makes this a mere lookup.
      if (Open(scratch, path.c_str(), Reporting::kDistinct, &file) != QXTAVI_STATUS_OK) continue;
      LibraryEntry defining;
      DatabaseError error;
      if (file->ReadEntry(ancestor, true, &defining, &error)) return defining.source;
      // Called for its side effect: it drops a connection that met damage or a failed read. The
      // status is ignored and the search goes on with the next library.
      if (error.code != 0) Failed(scratch, path, false, Reporting::kDistinct, error);
    }
    return std::nullopt;
  };
  for (const std::string& name : ClassHierarchy(entry.name, entry.source, find)) class_name(name);
  return QXTAVI_STATUS_OK;
}

// Asks the library's index for entries that may contain the text. The names are candidates, so the
// caller still has to look into the sources.
std::int16_t LibraryStore::FindCandidates(SessionHandle session, const char* library_name, const char* text,
                                          const NameVisitor& candidate) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (text == nullptr) return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "No text to search for");
  const std::string_view searched(text);
  // Refused with its own status instead of returning nothing, which a caller could take to mean
  // that no entry contains the text.
  if (searched.size() < QXTAVI_MIN_CANDIDATE_TEXT_LENGTH) {
    return Fail(*open, QXTAVI_STATUS_TEXT_TOO_SHORT,
                "\"" + std::string(searched) + "\" is shorter than the " +
                    std::to_string(QXTAVI_MIN_CANDIDATE_TEXT_LENGTH) + " bytes that the index can narrow by");
  }
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  std::vector<std::string> names;
  DatabaseError error;
  if (!file->Candidates(searched, &names, &error)) {
    return Failed(*open, library_name, false, Reporting::kDistinct, error);
  }
  // The names are gathered before the first visit, so a database error is reported before any name
  // went out. The visitor returns true to stop early, and that still counts as success.
  for (const std::string& name : names) {
    if (candidate(name)) break;
  }
  return QXTAVI_STATUS_OK;
}

// Hands the viewer straight to LibraryFile, so classes may have been shown already when an error
// is returned.
std::int16_t LibraryStore::ReadClasses(SessionHandle session, const char* library_name,
                                       const LibraryFile::ClassViewer& view) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  DatabaseError error;
  if (!file->ReadClasses(view, &error)) return Failed(*open, library_name, false, Reporting::kDistinct, error);
  return QXTAVI_STATUS_OK;
}

// Passes a query on to LibraryFile and shows the matching entries to the viewer. The comments and
// the number of entries are optional results.
std::int16_t LibraryStore::ReadEntries(SessionHandle session, const char* library_name, const EntryQuery& query,
                                       std::string* comments, std::int64_t* library_entries,
                                       const LibraryFile::EntryViewer& view) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  bool any = false;
  DatabaseError error;
  // Stand in for results that the caller left null, so that LibraryFile gets valid pointers in
  // either case.
  std::string unused_comments;
  std::int64_t unused_count = 0;
  if (!file->ReadEntries(
          query, comments ? comments : &unused_comments, library_entries ? library_entries : &unused_count,
          [&](const EntryView& entry) {
            // Noted before the viewer runs, so an entry counts as found whatever the viewer
            // returns.
            any = true;
            return view(entry);
          },
          &error)) {
    return Failed(*open, library_name, false, Reporting::kDistinct, error);
  }
  // Only an exact name promises an entry. For the other kinds of query an empty result is an
  // ordinary answer and stays a success.
  if (query.names == EntryQuery::Names::kExact && !any) {
    return Fail(*open, QXTAVI_STATUS_NO_SUCH_ENTRY,
                "Library " + std::string(library_name) + " has no entry " + query.name +
                    (query.type ? " of type " + TypeText(*query.type) : std::string()));
  }
  return QXTAVI_STATUS_OK;
}

// Takes no type, since the name alone identifies an entry within a library. The job tag records
// the deletion with its time and name.
std::int16_t LibraryStore::DeleteEntry(SessionHandle session, const char* library_name, const char* entry_name) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (const std::int16_t status = CheckEntryName(*open, entry_name)) return status;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  const std::string path = library_name;
  if (const std::int16_t status = CheckWritable(*open, path, "write")) return status;
  LibraryFile::Change change = LibraryFile::Change::kDone;
  DatabaseError error;
  if (!file->Delete(entry_name, Tag("delete " + std::string(entry_name)), &change, &error))
    return Failed(*open, path, true, Reporting::kDistinct, error);
  if (change == LibraryFile::Change::kNoSuchEntry) {
    return Fail(*open, QXTAVI_STATUS_NO_SUCH_ENTRY, "Library " + path + " has no entry " + entry_name);
  }
  return QXTAVI_STATUS_OK;
}

// Both names must pass the entry name rules. The old one is checked first, so with two bad names
// the error text speaks of the old one.
std::int16_t LibraryStore::RenameEntry(SessionHandle session, const char* library_name, const char* old_name,
                                       const char* new_name) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (const std::int16_t status = CheckEntryName(*open, old_name)) return status;
  if (const std::int16_t status = CheckEntryName(*open, new_name)) return status;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  const std::string path = library_name;
  if (const std::int16_t status = CheckWritable(*open, path, "write")) return status;
  LibraryFile::Change change = LibraryFile::Change::kDone;
  DatabaseError error;
  if (!file->Rename(old_name, new_name, Tag("rename " + std::string(old_name) + " " + new_name), &change, &error)) {
    return Failed(*open, path, true, Reporting::kDistinct, error);
  }
  // A missing old name and a new name already in use are answers of the library, not database
  // errors, so they are worded here and not by Failed.
  switch (change) {
    case LibraryFile::Change::kNoSuchEntry:
      return Fail(*open, QXTAVI_STATUS_NO_SUCH_ENTRY, "Library " + path + " has no entry " + old_name);
    case LibraryFile::Change::kNameTaken:
      return Fail(
          *open, QXTAVI_STATUS_ENTRY_EXISTS,
          "Cannot rename " + std::string(old_name) + ": library " + path + " has an entry " + new_name + " already");
    default:
      return QXTAVI_STATUS_OK;
  }
}

// Words a change that was declined. What the last argument must hold depends on the change: an
// action such as "begin a job" for job conflicts, "3 of Foo" for a missing version, "job 7" for an
// undo. A new caller has to pick the form that fits the sentence.
std::int16_t LibraryStore::Refused(Session& session, const std::string& path, LibraryFile::Change change,
                                   std::string_view what) {
  if (change == LibraryFile::Change::kDone) return QXTAVI_STATUS_OK;  // without an allocation that could fail it
  const std::string library = "library " + path;
  switch (change) {
    case LibraryFile::Change::kJobOpen:
      return Fail(session, QXTAVI_STATUS_JOB_OPEN, "Cannot " + std::string(what) + ": a job is open on " + library);
    case LibraryFile::Change::kNoJob:
      return Fail(session, QXTAVI_STATUS_NO_JOB,
                  "Cannot " + std::string(what) + ": no job of this session is open on " + library);
    case LibraryFile::Change::kNothingToUndo:
      return Fail(session, QXTAVI_STATUS_NOTHING_TO_UNDO, "Library " + path + " has no job left to undo");
    case LibraryFile::Change::kNoSuchVersion:
      return Fail(session, QXTAVI_STATUS_NO_SUCH_VERSION,
                  "Library " + path + " has no earlier version " + std::string(what));
    // This case and the next share a status, because the job cannot be undone either way; the text
    // tells lost history from entries that changed afterwards.
    case LibraryFile::Change::kPruned:
      return Fail(session, QXTAVI_STATUS_CANNOT_UNDO,
                  "Cannot undo " + std::string(what) + " of " + library + ": some of its earlier versions were pruned");
    case LibraryFile::Change::kHistoryChanged:
      return Fail(session, QXTAVI_STATUS_CANNOT_UNDO,
                  "Cannot undo " + std::string(what) + " of " + library + ": its entries are not as it left them");
    default:
      return QXTAVI_STATUS_OK;
  }
}

// Opens a job on the library and lists its path in the session. EndJob accepts only paths in that
// list, and CloseSession goes through it to roll back what was left open.
std::int16_t LibraryStore::BeginJob(SessionHandle session, const char* library_name, const char* description) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = OpenForWriting(*open, library_name, &file)) return status;
  const std::string path = library_name;
  open->jobs.reserve(open->jobs.size() + 1);  // so that nothing can fail once the job is open
  LibraryFile::Change change = LibraryFile::Change::kDone;
  DatabaseError error;
  if (!file->BeginJob(Tag(Text(description)), &change, &error)) {
    return Failed(*open, path, true, Reporting::kDistinct, error);
  }
  // Declined without a database error, for instance because a job is open on this library already;
  // the path is then not listed.
  if (change != LibraryFile::Change::kDone) return Refused(*open, path, change, "begin a job");
  open->jobs.push_back(path);
  return QXTAVI_STATUS_OK;
}

// Commits or rolls back a job that this session began. The path must be spelled as it was for
// BeginJob, because the list is searched for the same text.
std::int16_t LibraryStore::EndJob(SessionHandle session, const char* library_name, bool commit) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  const std::string path = Text(library_name);
  const auto owned = std::find(open->jobs.begin(), open->jobs.end(), path);
  const auto known = open_files_.find(path);
  // Covers a job that this session never began and one whose connection was closed after an error.
  // In the second case the rollback has happened already, so the stale path is taken off the list
  // here.
  if (owned == open->jobs.end() || known == open_files_.end()) {
    if (owned != open->jobs.end()) open->jobs.erase(owned);
    return Refused(*open, path, LibraryFile::Change::kNoJob, "end the job");
  }
  // Taken off before the attempt: whether the commit works or not, the session no longer claims
  // the job, and a second EndJob gets the status for no job.
  open->jobs.erase(owned);
  LibraryFile::Change change = LibraryFile::Change::kDone;
  DatabaseError error;
  if (!known->second->EndJob(commit, &change, &error)) return Failed(*open, path, true, Reporting::kDistinct, error);
  // The session had the job listed but the connection has none any more. The text says that it was
  // rolled back, so the caller knows that its earlier writes are gone too.
  if (change == LibraryFile::Change::kNoJob) {
    return Fail(*open, QXTAVI_STATUS_NO_JOB,
                "Cannot write library " + path + ": its job was rolled back when one of its writes failed");
  }
  return QXTAVI_STATUS_OK;
}

// Collects the records first and visits them afterwards, so the visitor sees either the whole list
// or nothing.
std::int16_t LibraryStore::ListJobs(SessionHandle session, const char* library_name, const JobVisitor& visit) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  std::vector<JobRecord> jobs;
  DatabaseError error;
  if (!file->ReadJobs(&jobs, &error)) return Failed(*open, library_name, false, Reporting::kDistinct, error);
  for (const JobRecord& job : jobs) visit(job);
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::ListVersions(SessionHandle session, const char* library_name, const char* entry_name,
                                        const VersionVisitor& visit) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (const std::int16_t status = CheckEntryName(*open, entry_name)) return status;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  std::vector<VersionRecord> versions;
  DatabaseError error;
  if (!file->ReadVersions(entry_name, &versions, &error)) {
    return Failed(*open, library_name, false, Reporting::kDistinct, error);
  }
  // The list would show earlier versions of a deleted or renamed entry too, so an empty one means
  // that the name is unknown to the history as well.
  if (versions.empty()) {
    return Fail(*open, QXTAVI_STATUS_NO_SUCH_ENTRY,
                "Library " + std::string(library_name) + " has no entry " + entry_name + ", now or before");
  }
  for (const VersionRecord& version : versions) visit(version);
  return QXTAVI_STATUS_OK;
}

// Reads one version by its number alone, without an entry name. Declined changes are worded by
// Refused, with the number as the detail.
std::int16_t LibraryStore::ReadVersion(SessionHandle session, const char* library_name, std::int32_t version,
                                       std::int32_t buffer_size, VersionRecord* read) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = Open(*open, library_name, Reporting::kDistinct, &file)) return status;
  LibraryFile::Change change = LibraryFile::Change::kDone;
  DatabaseError error;
  if (!file->ReadVersion(version, read, &change, &error)) {
    return Failed(*open, library_name, false, Reporting::kDistinct, error);
  }
  if (change != LibraryFile::Change::kDone) return Refused(*open, library_name, change, std::to_string(version));
  // The same rule as in ExportEntry: the record is already filled in, a negative size is refused
  // before the cast, and an exact fit is accepted.
  if (buffer_size < 0 || read->entry.source.size() > static_cast<std::size_t>(buffer_size)) {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT,
                "A buffer of " + std::to_string(buffer_size) + " bytes cannot hold the " +
                    std::to_string(read->entry.source.size()) + " bytes of version " + std::to_string(version));
  }
  return QXTAVI_STATUS_OK;
}

// Writes an earlier version back as a new import: it is read, given the current time, checked for
// structure again and stored. It can therefore fail like an import, for example when the name now
// belongs to an entry of another type.
std::int16_t LibraryStore::RestoreVersion(SessionHandle session, const char* library_name, const char* entry_name,
                                          std::int32_t version, const TextVisitor& message) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (const std::int16_t status = CheckEntryName(*open, entry_name)) return status;
  if (version < 0) return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "Bad version: " + std::to_string(version));
  LibraryFile* file = nullptr;
  if (const std::int16_t status = OpenForWriting(*open, library_name, &file)) return status;
  const std::string path = library_name;
  std::vector<VersionRecord> versions;
  DatabaseError error;
  if (!file->ReadVersions(entry_name, &versions, &error))
    return Failed(*open, path, false, Reporting::kDistinct, error);
  // Version 0 asks for the last listed version that has a nonzero number. With the listed numbers
  // 4, 7 and 0 the loop sets 4, then 7, skips 0 and ends with 7.
  std::int64_t wanted = version;
  if (wanted == 0) {
    for (const VersionRecord& listed : versions) {
      if (listed.id != 0) wanted = listed.id;
    }
  }
  // ReadVersion goes by number only, so this keeps a number that belongs to another entry from
  // being restored under this name. It also catches version 0 when nothing was listed, since 0
  // never matches.
  const bool of_the_entry = std::any_of(versions.begin(), versions.end(), [&](const VersionRecord& listed) {
    return listed.id != 0 && listed.id == wanted;
  });
  // Fits the sentence in Refused: "3 of Foo" for a given version, plain "of Foo" when the caller
  // asked for the last one.
  const std::string which = (version == 0 ? std::string() : std::to_string(version) + " ") + "of " + entry_name;
  if (!of_the_entry) return Refused(*open, path, LibraryFile::Change::kNoSuchVersion, which);
  VersionRecord restored;
  LibraryFile::Change change = LibraryFile::Change::kDone;
  if (!file->ReadVersion(wanted, &restored, &change, &error)) {
    return Failed(*open, path, false, Reporting::kDistinct, error);
  }
  if (change != LibraryFile::Change::kDone) return Refused(*open, path, change, which);
  LibraryEntry entry = std::move(restored.entry);
  // The caller's spelling of the name replaces the stored one; the type, comments and source come
  // from the old version.
  entry.name = entry_name;
  entry.time_stamp = ImportTime();
  return CompileAndStore(*open, path, *file, std::move(entry),
                         Tag("restore " + std::string(entry_name) + " version " + std::to_string(wanted)), message);
}

// Takes back the most recent job of the library and reports its number, if the caller wants it. An
// open job, pruned versions or entries changed since are declined through Refused.
std::int16_t LibraryStore::UndoLastJob(SessionHandle session, const char* library_name, std::int32_t* undone_job) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  LibraryFile* file = nullptr;
  if (const std::int16_t status = OpenForWriting(*open, library_name, &file)) return status;
  const std::string path = library_name;
  std::int64_t undone = 0;
  LibraryFile::Change change = LibraryFile::Change::kDone;
  DatabaseError error;
  if (!file->Undo(Tag(""), &undone, &change, &error)) return Failed(*open, path, true, Reporting::kDistinct, error);
  // Written before the change is examined, so a declined undo sets it too; callers must go by the
  // status.
  if (undone_job != nullptr) *undone_job = static_cast<std::int32_t>(undone);
  // The undo is stored: nothing may allocate now, or a failed allocation
  // would report it as not done, and a caller that tried again would take
  // back the job before it too.
  if (change == LibraryFile::Change::kDone) return QXTAVI_STATUS_OK;
  // An open job concerns the action, so the text is "Cannot undo: a job is open on library ...";
  // the other refusals name the job, as in "Cannot undo job 7 of library ...".
  return Refused(*open, path, change,
                 change == LibraryFile::Change::kJobOpen ? "undo" : "job " + std::to_string(undone));
}

// Removes old versions by a count to keep, by a time, or both. The two limits go to
// LibraryFile::Prune unchanged, and the number of versions removed comes back through the optional
// pointer.
std::int16_t LibraryStore::PruneHistory(SessionHandle session, const char* library_name, std::int32_t keep,
                                        std::int64_t before, std::int32_t* removed) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  // A negative count and a time of 0 or less each mean that the limit is not given. A count of 0
  // is a real limit, so keep = 0 with before = 0 passes, while keep = -1 with before = 0 is
  // refused.
  if (keep < 0 && before <= 0) {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "Prune needs a count of versions to keep or a time");
  }
  LibraryFile* file = nullptr;
  if (const std::int16_t status = OpenForWriting(*open, library_name, &file)) return status;
  const std::string path = library_name;
  std::int64_t count = 0;
  LibraryFile::Change change = LibraryFile::Change::kDone;
  DatabaseError error;
  if (!file->Prune(keep, before, &count, &change, &error)) {
    return Failed(*open, path, true, Reporting::kDistinct, error);
  }
  if (removed != nullptr) *removed = static_cast<std::int32_t>(count);
  if (change == LibraryFile::Change::kDone) return QXTAVI_STATUS_OK;  // stored: no allocation may fail it now
  return Refused(*open, path, change, "prune");
}

}  // namespace qxtavi
