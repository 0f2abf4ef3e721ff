// The library store's own operations that tavimgr does not pass on (deleting
// and renaming an entry, reading a library's entries and sources in one
// read), reached by ordinal in the qxtavi.dll that tavimgr loaded, in the
// hosts' one session; and the store's directory of a library. A store
// without them is told apart, so that a host can say what the store cannot do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostkit/host_module.h"
#include "hosts/seekhost/core/entry_reader.h"
#include "qxtavi_exports.h"

namespace seekhost {

struct StoreEntry {
  std::string name;
  std::int16_t type = 0;
  std::int32_t size = 0;
  std::string comments;  // as the directory record holds them: at most 255 bytes
};

struct StoreResult {
  std::int16_t status = 0;
  std::string error_text;  // the store's text for a failure
};

// A job of a library's history, as the store lists it.
struct JobInfo {
  std::int32_t job = 0;
  std::int32_t time_stamp = 0;  // seconds since 1970, UTC, of its start
  std::int32_t versions = 0;    // earlier versions it kept: one per write
  std::int32_t undoes = 0;      // the job it took back, when it is an undo
  std::int32_t undone_by = 0;   // the undo that took it back
  bool pruned = false;          // it lost versions to a prune: it cannot be undone
  std::string description;
};

// A version of an entry: an earlier one, or (version 0) the entry as it is.
struct VersionInfo {
  std::int32_t version = 0;
  std::int32_t written_by = 0;   // its job; 0 when that was before the library kept history
  std::int32_t replaced_by = 0;  // the job that replaced, renamed or deleted it
  std::int32_t time_stamp = 0;
  std::int32_t size = 0;
  std::int16_t type = 0;
  std::string name, comments;
  std::optional<std::string> next_name;  // the name replaced_by left, none when it deleted the entry
};

// The hosts' one session in the store, in the qxtavi.dll that tavimgr loaded
// (the program's folder): shared by Dlls and every StoreExtensions, opened by
// the first of them and closed when the last goes, which takes back the jobs
// it still has open. The store is not for two threads at once, and neither is
// its session.
class StoreSession {
 public:
  // The open session, or a new one; throws when qxtavi.dll cannot be loaded,
  // lacks the sessions and directories every host uses, or opens no session.
  static std::shared_ptr<StoreSession> Shared();
  ~StoreSession();
  StoreSession(const StoreSession&) = delete;
  StoreSession& operator=(const StoreSession&) = delete;

  // Null where an older store lacks an operation.
  const exports::Qxtavi& exports() const { return exports_; }
  std::uint32_t handle() const { return handle_; }

 private:
  StoreSession();

  hostkit::HostModule module_{"qxtavi.dll"};
  const exports::Qxtavi exports_;
  std::uint32_t handle_ = 0;
};

class StoreExtensions {
 public:
  using U32 = std::uint32_t;

  // Joins the hosts' session (StoreSession::Shared), and throws as it does.
  StoreExtensions();

  // The library's whole comments and every entry, read by the store itself:
  // tavimgr's cache shows one entry of a name only, when entries of several
  // types share it.
  StoreResult Directory(const std::string& library, std::string* comments, std::vector<StoreEntry>* entries);

  // The entries of the library in one read of one state of it (see
  // EntryReader); nothing when the store has no such read.
  std::optional<seekhost::ReadOutcome> ReadEntries(const std::string& library,
                                                   const seekhost::EntrySelection& selection,
                                                   const seekhost::EntryReader::Visit& visit,
                                                   std::string* comments = nullptr,
                                                   std::int32_t* library_entries = nullptr);
  bool has_bulk_read() const { return store().QXTAVI_ReadEntries != nullptr; }

  // The class that each entry's source declares, with the ancestor it names,
  // for the entries that declare one, in one read; nothing when the store has
  // no such read. `visit` returns true to stop.
  using ClassVisit =
      std::function<bool(std::string_view entry, std::string_view class_name, std::string_view ancestor_name)>;
  std::optional<seekhost::ReadOutcome> ReadClasses(const std::string& library, const ClassVisit& visit);

  // Nothing when the store has no such operation.
  std::optional<StoreResult> DeleteEntry(const std::string& library, const std::string& entry);
  std::optional<StoreResult> RenameEntry(const std::string& library, const std::string& entry,
                                         const std::string& new_name);

  // Imports and compiles `source` as the entry only while the library's
  // entry is still of `type` with the source `expected` (what the caller
  // read), keeping its comments; QXTAVI_STATUS_CHANGED_MEANWHILE when not.
  // The compiler's messages go to `messages`. Nothing when the store has no
  // such operation.
  std::optional<StoreResult> ImportIfUnchanged(const std::string& library, const std::string& entry, std::int16_t type,
                                               const std::string& source, const std::string& expected,
                                               std::vector<std::string>* messages);

  // Every problem of the library file, each one line; status 0 when whole.
  // Nothing when the store has no such operation.
  std::optional<StoreResult> CheckLibrary(const std::string& library, std::vector<std::string>* problems);

  // History: nothing when the store keeps none.
  // A job of this object's session on the library: every write of the
  // library in this process (through tavimgr too) belongs to it until
  // EndJob, and is stored whole at EndJob(commit) or not at all. The
  // session's jobs still open when this object goes are taken back.
  std::optional<StoreResult> BeginJob(const std::string& library, const std::string& description);
  std::optional<StoreResult> EndJob(const std::string& library, bool commit);
  std::optional<StoreResult> ListJobs(const std::string& library, std::vector<JobInfo>* jobs);
  std::optional<StoreResult> ListVersions(const std::string& library, const std::string& entry,
                                          std::vector<VersionInfo>* versions);
  // The source of an earlier version; `size` from its VersionInfo.
  std::optional<StoreResult> ExportVersion(const std::string& library, std::int32_t version, std::int32_t size,
                                           std::string* source);
  // Stores version `version` (0: the latest earlier one) back as the entry,
  // compiled; the compiler's messages when that fails.
  std::optional<StoreResult> RestoreVersion(const std::string& library, const std::string& entry, std::int32_t version,
                                            std::vector<std::string>* compile_messages);
  // Takes back the library's last job, whole: what the window's Undo does.
  std::optional<StoreResult> UndoLastJob(const std::string& library, std::int32_t* undone_job);
  // keep < 0: no bound by count; before 0: none by time.
  std::optional<StoreResult> PruneHistory(const std::string& library, std::int32_t keep, std::int32_t before,
                                          std::int32_t* removed);

 private:
  StoreResult Result(std::int16_t status);

  const exports::Qxtavi& store() const { return session_->exports(); }
  U32 session() const { return session_->handle(); }

  std::shared_ptr<StoreSession> session_;
};

// One job on each library a command writes: begun as the command first
// writes a library, each ended (committed) when the command is done, or
// taken back by Abandon. Without history in the store, writes go on alone.
class LibraryJobs {
 public:
  explicit LibraryJobs(std::string description) : description_(std::move(description)) {}
  ~LibraryJobs();
  LibraryJobs(const LibraryJobs&) = delete;
  LibraryJobs& operator=(const LibraryJobs&) = delete;

  // Before a write of the library; false (with the store's reason) when the
  // job cannot be begun: the write should not go ahead alone.
  bool Enter(const std::string& library, StoreResult* refused = nullptr);
  // Ends every job: committed, or taken back. The failures, one per library.
  std::vector<std::pair<std::string, StoreResult>> End(bool commit = true);

 private:
  std::string description_;
  std::optional<StoreExtensions> store_;
  std::vector<std::string> libraries_;
};

}  // namespace seekhost
