// The operations of the library-access API over library files: sessions,
// their error texts and library lists, and each operation's checks, reads and
// writes. The files themselves are reached through LibraryFiles, which the
// Win32 layer implements; the exports turn records and callbacks into calls
// of this class.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/library_format.h"
#include "core/text_rules.h"

namespace qxtavi {

class LibraryFiles {
 public:
  virtual ~LibraryFiles() = default;

  enum class ReadOutcome { kRead, kMissing, kNotAFile, kFailed };
  struct ReadResult {
    ReadOutcome outcome = ReadOutcome::kFailed;
    std::string bytes;    // when kRead: the whole file
    std::string failure;  // when kFailed: what went wrong
    std::string version;  // when kRead: Version() of the file that was read, or empty
  };
  virtual ReadResult Read(const std::string& path) = 0;
  // A text that changes whenever the file at `path` changes (another file
  // renamed over it, or its bytes rewritten); empty when there is no file or
  // it cannot be told, and then nothing read from it is reused.
  virtual std::string Version(const std::string& path) = 0;

  enum class WriteOutcome { kWritten, kExists, kFailed };
  struct WriteResult {
    WriteOutcome outcome = WriteOutcome::kFailed;
    std::string failure;  // when kFailed: what went wrong
  };
  // Both write the whole file so that readers see either no file or the old
  // one, or the new one complete. Create refuses a path that exists.
  virtual WriteResult Create(const std::string& path, std::string_view bytes) = 0;
  virtual WriteResult Replace(const std::string& path, std::string_view bytes) = 0;

  // Held while a writer reads a library, changes it and writes it back, so
  // that writers in several processes take turns.
  class WriterLock {
   public:
    virtual ~WriterLock() = default;
  };
  // Null, with `failure` set, when the lock cannot be had in reasonable time.
  virtual std::unique_ptr<WriterLock> LockForWriting(const std::string& path, std::string* failure) = 0;

  virtual std::int64_t SecondsSince1970() = 0;
};

class LibraryStore {
 public:
  using SessionHandle = std::uint32_t;
  using EntryVisitor = std::function<void(const LibraryEntry& entry)>;
  using TextVisitor = std::function<void(const std::string& text)>;

  explicit LibraryStore(LibraryFiles& files) : files_(files) {}

  SessionHandle OpenSession();
  std::int16_t CloseSession(SessionHandle session);
  // The text of the session's latest failure; false, with a text that says
  // so, when the handle is not an open session.
  bool ErrorText(SessionHandle session, std::string* text) const;
  // For the failures that only the exports can see (a null record, say).
  std::int16_t Refuse(SessionHandle session, std::int16_t status, std::string text);

  std::int16_t SetLibraries(SessionHandle session, const char* const* library_names, std::int32_t count);
  std::int16_t SetApplication(SessionHandle session, const char* first_text, const char* second_text);
  std::int16_t NewLibrary(SessionHandle session, const char* library_name, const char* comments);
  std::int16_t Directory(SessionHandle session, const char* library_name, std::string* comments,
                         const EntryVisitor& visit);
  // The entry itself, for its comments, source and size.
  std::int16_t ReadEntry(SessionHandle session, const char* library_name, const char* entry_name,
                         std::int16_t entry_type, LibraryEntry* entry);
  // ReadEntry, refused when the source does not fit a buffer of that size.
  std::int16_t ExportEntry(SessionHandle session, const char* library_name, const char* entry_name,
                           std::int16_t entry_type, std::int32_t buffer_size, LibraryEntry* entry);
  std::int16_t ImportAndCompile(SessionHandle session, const char* library_name, const char* entry_name,
                                std::int16_t entry_type, const char* comments, const char* source_text,
                                std::int32_t source_length, const TextVisitor& message);
  std::int16_t QueryHierarchy(SessionHandle session, const char* library_name, const char* entry_name,
                              std::int16_t entry_type, const TextVisitor& class_name);

 private:
  struct Session {
    std::string error_text;
    std::vector<std::string> libraries;
    std::string first_application_text;
    std::string second_application_text;
  };
  // How a library that cannot be read is reported: the directory operations
  // give "no directory" for every such library, the others tell them apart.
  enum class Reporting { kNoDirectory, kDistinct };

  Session* Find(SessionHandle session);
  std::int16_t Fail(Session& session, std::int16_t status, std::string text);
  using SharedLibrary = std::shared_ptr<const Library>;
  std::int16_t Load(Session& session, const char* library_name, Reporting reporting, SharedLibrary* library);
  std::int16_t CheckEntryName(Session& session, const char* entry_name);
  std::int16_t Lookup(Session& session, const char* library_name, const char* entry_name, std::int16_t entry_type,
                      Reporting reporting, SharedLibrary* library, const LibraryEntry** entry);

  LibraryFiles& files_;
  std::map<SessionHandle, Session> sessions_;
  SessionHandle next_session_ = 1;
  // Libraries as last read, by path, for as long as their files stay the
  // same: a host that exports every entry of a library in turn would
  // otherwise read and check the whole file twice per entry.
  struct ReadLibrary {
    std::string version;
    SharedLibrary library;
  };
  std::map<std::string, ReadLibrary> read_libraries_;
};

}  // namespace qxtavi
