// The operations of the library-access API over library files: sessions,
// their error texts and library lists, and each operation's checks, reads and
// writes. Each library is an SQLite database (LibraryFile), kept open while a
// session is open, so that a host that exports every entry in turn opens and
// checks the file once. The exports turn records and callbacks into calls of
// this class.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qxtavi.h"
#include "qxtavi/core/library_file.h"
#include "qxtavi/core/store_system.h"

namespace qxtavi {

class LibraryStore {
 public:
  using SessionHandle = std::uint32_t;
  using EntryVisitor = std::function<void(const LibraryEntry& entry)>;
  using TextVisitor = std::function<void(const std::string& text)>;
  // Returns true to stop.
  using NameVisitor = std::function<bool(const std::string& name)>;

  explicit LibraryStore(StoreSystem& system) : system_(system) {}

  // 0 when there is no memory for another session.
  SessionHandle OpenSession();
  std::int16_t CloseSession(SessionHandle session);
  // The text of the session's latest failure; false, with a text that says
  // so, when the handle is not an open session.
  bool ErrorText(SessionHandle session, std::string_view* text) const;
  // For the failures that only the exports can see (a null record, say).
  std::int16_t Refuse(SessionHandle session, std::int16_t status, std::string_view text);
  // What an export returns when the memory ran out under it; allocates nothing.
  std::int16_t OutOfMemory(SessionHandle session);
  // Runs the body of an export so that no exception leaves it: whatever is
  // thrown (the standard library throws only when memory or a size runs
  // out) becomes QXTAVI_STATUS_OUT_OF_MEMORY. A write under way is rolled
  // back as the exception unwinds it.
  template <typename Body>
  auto Guard(SessionHandle session, Body body) -> decltype(body()) {
    try {
      return body();
    } catch (...) {
      return OutOfMemory(session);
    }
  }

  std::int16_t SetLibraries(SessionHandle session, const char* const* library_names, std::int32_t count);
  std::int16_t SetApplication(SessionHandle session, const char* first_text, const char* second_text);
  std::int16_t NewLibrary(SessionHandle session, const char* library_name, const char* comments);
  std::int16_t Directory(SessionHandle session, const char* library_name, std::string* comments,
                         const EntryVisitor& visit);
  // The entry itself, for its comments, source and size.
  std::int16_t ReadEntry(SessionHandle session, const char* library_name, const char* entry_name,
                         std::int16_t entry_type, bool with_source, LibraryEntry* entry);
  // ReadEntry with its source, refused when that does not fit a buffer of that size.
  std::int16_t ExportEntry(SessionHandle session, const char* library_name, const char* entry_name,
                           std::int16_t entry_type, std::int32_t buffer_size, LibraryEntry* entry);
  std::int16_t ImportAndCompile(SessionHandle session, const char* library_name, const char* entry_name,
                                std::int16_t entry_type, const char* comments, const char* source_text,
                                std::int32_t source_length, const TextVisitor& message);
  // ImportAndCompile, storing only while the library's entry of that name
  // is still as the caller read it (`expected`), checked in the writing
  // transaction; QXTAVI_STATUS_CHANGED_MEANWHILE when it is not.
  std::int16_t ImportIfUnchanged(SessionHandle session, const char* library_name, const char* entry_name,
                                 std::int16_t entry_type, const char* comments, const char* source_text,
                                 std::int32_t source_length, const LibraryFile::Expected& expected,
                                 const TextVisitor& message);
  // Every problem of the library file, each one line to `problem`: 0 when
  // there is none, QXTAVI_STATUS_LIBRARY_DAMAGED when there are.
  std::int16_t CheckLibrary(SessionHandle session, const char* library_name, const TextVisitor& problem);
  std::int16_t QueryHierarchy(SessionHandle session, const char* library_name, const char* entry_name,
                              std::int16_t entry_type, const TextVisitor& class_name);
  std::int16_t FindCandidates(SessionHandle session, const char* library_name, const char* text,
                              const NameVisitor& candidate);
  // The entries that `query` selects, in one read of one state of the
  // library; `view` returns true to stop. With an exact name, that no entry
  // was handed on is QXTAVI_STATUS_NO_SUCH_ENTRY.
  std::int16_t ReadClasses(SessionHandle session, const char* library_name, const LibraryFile::ClassViewer& view);
  std::int16_t ReadEntries(SessionHandle session, const char* library_name, const EntryQuery& query,
                           std::string* comments, std::int64_t* library_entries, const LibraryFile::EntryViewer& view);
  std::int16_t ReadEntries(SessionHandle session, const char* library_name, const EntryQuery& query,
                           std::string* comments, const LibraryFile::EntryViewer& view) {
    return ReadEntries(session, library_name, query, comments, nullptr, view);
  }
  std::int16_t DeleteEntry(SessionHandle session, const char* library_name, const char* entry_name);
  std::int16_t RenameEntry(SessionHandle session, const char* library_name, const char* old_name, const char* new_name);

  // History. A job is begun by a session on one library; until it ends, every
  // write of that library through this store belongs to it, whichever session
  // makes it (tavimgr's own, say), and it is held in one transaction: stored
  // whole at EndJob (commit), or not at all. Writes outside a job are each a
  // job of their own. A session's jobs still open when it closes are rolled back.
  std::int16_t BeginJob(SessionHandle session, const char* library_name, const char* description);
  std::int16_t EndJob(SessionHandle session, const char* library_name, bool commit);
  using JobVisitor = std::function<void(const JobRecord& job)>;
  using VersionVisitor = std::function<void(const VersionRecord& version)>;
  std::int16_t ListJobs(SessionHandle session, const char* library_name, const JobVisitor& visit);
  // The entry's earlier versions, oldest first, then the entry as it is (id 0).
  std::int16_t ListVersions(SessionHandle session, const char* library_name, const char* entry_name,
                            const VersionVisitor& visit);
  // One earlier version with its source, refused when that does not fit a
  // buffer of that size.
  std::int16_t ReadVersion(SessionHandle session, const char* library_name, std::int32_t version,
                           std::int32_t buffer_size, VersionRecord* read);
  // Stores an earlier version of the entry back as the entry, compiled as an
  // import is; version 0 is the latest earlier one.
  std::int16_t RestoreVersion(SessionHandle session, const char* library_name, const char* entry_name,
                              std::int32_t version, const TextVisitor& message);
  std::int16_t UndoLastJob(SessionHandle session, const char* library_name, std::int32_t* undone_job);
  // keep < 0: no bound by count; before 0: no bound by time.
  std::int16_t PruneHistory(SessionHandle session, const char* library_name, std::int32_t keep, std::int64_t before,
                            std::int32_t* removed);

 private:
  struct Session {
    std::array<char, QXTAVI_ERROR_TEXT_SIZE> error_text = {};
    std::vector<std::string> libraries;
    std::string first_application_text;
    std::string second_application_text;
    std::vector<std::string> jobs;  // the libraries it has a job open on
  };
  // How a library that cannot be read is reported: the directory operations
  // give "no directory" for every such library, the others tell them apart.
  enum class Reporting { kNoDirectory, kDistinct };

  Session* Find(SessionHandle session);
  std::int16_t Fail(Session& session, std::int16_t status, std::string_view text);
  void SetText(Session& session, std::string_view text);
  std::int16_t Open(Session& session, const char* library_name, Reporting reporting, LibraryFile** file);
  // The status and text of a failed step of SQLite on the library; closes a
  // connection that may no longer be trusted.
  std::int16_t Failed(Session& session, const std::string& path, bool writing, Reporting reporting,
                      const DatabaseError& error);
  std::int16_t CheckWritable(Session& session, const std::string& path, const char* verb);
  std::int16_t CheckEntryName(Session& session, const char* entry_name);
  std::int16_t Lookup(Session& session, const char* library_name, const char* entry_name, std::int16_t entry_type,
                      Reporting reporting, bool with_source, LibraryEntry* entry);
  std::int64_t ImportTime();
  // Every import's checks, compile and store: with `expected`, a compare-and-store.
  std::int16_t Import(SessionHandle session, const char* library_name, const char* entry_name, std::int16_t entry_type,
                      const char* comments, const char* source_text, std::int32_t source_length,
                      const LibraryFile::Expected* expected, const TextVisitor& message);
  JobTag Tag(std::string description);
  // Opens a library to write it: refused when it cannot be written.
  std::int16_t OpenForWriting(Session& session, const char* library_name, LibraryFile** file);
  // Every import's path once the entry is known: the compile, then the write
  // (which keeps the previous version), and the status of what came of it.
  std::int16_t CompileAndStore(Session& session, const std::string& path, LibraryFile& file, LibraryEntry entry,
                               const JobTag& tag, const TextVisitor& message,
                               const LibraryFile::Expected* expected = nullptr);
  // The status of a write that the file turned down.
  std::int16_t Refused(Session& session, const std::string& path, LibraryFile::Change change, std::string_view what);

  StoreSystem& system_;
  std::map<SessionHandle, Session> sessions_;
  SessionHandle next_session_ = 1;
  // Libraries kept open, by path, while any session is open.
  std::map<std::string, std::unique_ptr<LibraryFile>> open_files_;
};

}  // namespace qxtavi
