/*
 * Turns the store's exported C functions into C++ calls. StoreSession binds them and opens the one
 * session that the StoreExtensions objects share; their methods pass its handle along and turn the
 * status into a StoreResult with the store's error text. Operations that a store may lack are
 * tested for first and give an empty optional. Lists and entries come back through callbacks,
 * which get the caller's vector or visitor as an untyped pointer. LibraryJobs builds on this to
 * gather a command's writes into one job per library.
 */
#include "hosts/seekhost/store_extensions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "qxtavi.h"

namespace seekhost {
namespace {

using U32 = StoreExtensions::U32;

constexpr int kErrorTextSize = QXTAVI_ERROR_TEXT_SIZE;
// Library comments are kept whole; this holds any a user would write.
constexpr U32 kLibraryCommentsSize = 65536;

// The store calls this through a plain pointer, so the calling convention and the parameters must
// match what it expects, and `entries` must be the vector type that Directory passes. The cast
// checks neither.
std::int16_t __stdcall CollectEntry(const QXTAVI_DIRECTORY_ENTRY* record, void* entries) {
  StoreEntry entry;
  entry.name = record->entry_name;
  entry.type = static_cast<std::int16_t>(record->entry_type);
  entry.size = record->entry_size;
  // The comments field has a fixed size, and the bound keeps the copy inside it even when no NUL
  // ends the text.
  entry.comments = std::string(record->comments, strnlen(record->comments, sizeof record->comments));
  static_cast<std::vector<StoreEntry>*>(entries)->push_back(std::move(entry));
  return 0;
}

std::int16_t __stdcall CollectJob(const QXTAVI_JOB_RECORD* record, void* jobs) {
  JobInfo job;
  job.job = record->job;
  job.time_stamp = record->time_stamp;
  job.versions = record->versions;
  job.undoes = record->undoes;
  job.undone_by = record->undone_by;
  job.pruned = record->pruned != 0;
  // A std::string must not be built from a null pointer, so a job without a description gets an
  // empty one.
  job.description = record->description != nullptr ? record->description : "";
  static_cast<std::vector<JobInfo>*>(jobs)->push_back(std::move(job));
  return 0;
}

std::int16_t __stdcall CollectVersion(const QXTAVI_VERSION_RECORD* record, void* versions) {
  VersionInfo version;
  version.version = record->version;
  version.written_by = record->written_by;
  version.replaced_by = record->replaced_by;
  version.time_stamp = record->time_stamp;
  version.size = record->source_size;
  version.type = static_cast<std::int16_t>(record->entry_type);
  version.name = record->entry_name;
  version.comments = record->comments != nullptr ? record->comments : "";
  // Set only when the store gives a name, so that a deleted entry stays distinct from one renamed.
  if (record->next_name != nullptr) version.next_name = record->next_name;
  static_cast<std::vector<VersionInfo>*>(versions)->push_back(std::move(version));
  return 0;
}

// Takes the compiler's messages for imports and restores. The length is bounded by the record's
// text size, so a text without a closing NUL is not read past it; a null text still gives an empty
// line.
std::int16_t __stdcall CollectMessage(const QXTAVI_COMPILE_MESSAGE* record, void* messages) {
  static_cast<std::vector<std::string>*>(messages)->push_back(
      record->text != nullptr ? std::string(record->text, strnlen(record->text, QXTAVI_RECORD_TEXT_SIZE)) : "");
  return 0;
}

// A null problem becomes an empty line rather than being dropped, so that the list's length still
// matches the number of problems reported.
std::int16_t __stdcall CollectProblem(const char* problem, void* problems) {
  static_cast<std::vector<std::string>*>(problems)->emplace_back(problem != nullptr ? problem : "");
  return 0;
}

using hostkit::Arg;

// The read's callback: the visitor's exception is kept and thrown again once
// the store has returned, so that none crosses the store's frames.
struct ReadContext {
  // Points to the caller's function, which outlives the read because ReadEntries does not return
  // before the store does.
  const seekhost::EntryReader::Visit* visit;
  std::exception_ptr failure;
};

// Builds the visitor's record from the store's without copying the source or the comments, so they
// must not be used after the visit unless the visitor copies them. The result 1 stops the store's
// read, and 0 lets it go on.
std::int16_t __stdcall VisitEntry(const QXTAVI_ENTRY_RECORD* record, void* user_data) {
  auto* context = static_cast<ReadContext*>(user_data);
  try {
    seekhost::EntryRecord entry;
    entry.name = record->entry_name;
    entry.type = static_cast<std::int16_t>(record->entry_type);
    entry.time_stamp = record->time_stamp;
    entry.comments = std::string_view(record->comments, static_cast<std::size_t>(record->comments_length));
    entry.source_size = record->source_size;
    entry.source = record->source;
    entry.passed_over = (record->entry_flags & QXTAVI_ENTRY_PASSED_OVER) != 0;
    // A store whose records end before the class fields tells no classes.
    const auto holds = [&](std::size_t end) { return static_cast<std::size_t>(record->record_size) >= end; };
    // The size test stands first, so that the names are not touched in a record too short to hold
    // them. For a 4-byte field at offset 60, a record_size of 64 passes and one of 60 does not. A
    // null in either name means that the entry tells no class.
    if (holds(offsetof(QXTAVI_ENTRY_RECORD, ancestor_name) + sizeof record->ancestor_name) &&
        record->class_name != nullptr && record->ancestor_name != nullptr) {
      entry.has_classes = true;
      entry.class_name = record->class_name;
      entry.ancestor_name = record->ancestor_name;
    }
    // Tested apart from the classes, so that a record that holds the class fields but not this
    // count still gives its classes.
    if (holds(offsetof(QXTAVI_ENTRY_RECORD, library_entries) + sizeof record->library_entries)) {
      entry.library_entries = record->library_entries;
    }
    return (*context->visit)(entry) ? 1 : 0;
  } catch (...) {
    // The exception waits in the context, and the 1 makes the store stop; ReadEntries throws it
    // again on its own side.
    context->failure = std::current_exception();
    return 1;
  }
}

// Does for ReadClasses what ReadContext does for ReadEntries.
struct ClassContext {
  const StoreExtensions::ClassVisit* visit;
  std::exception_ptr failure;
};

// Hands the three names on as views of the store's record, so a visitor that keeps them copies
// them. An exception stops the read and is thrown again by ReadClasses.
std::int16_t __stdcall VisitClass(const QXTAVI_CLASS_RECORD* record, void* user_data) {
  auto* context = static_cast<ClassContext*>(user_data);
  try {
    return (*context->visit)(record->entry_name, record->class_name, record->ancestor_name) ? 1 : 0;
  } catch (...) {
    context->failure = std::current_exception();
    return 1;
  }
}

}  // namespace

// Exports that the module lacks stay null. The four that every session relies on are checked here,
// and the others by the methods that use them. module_ is declared before exports_ and so is ready
// when they are bound. When this constructor throws, the destructor does not run, so no close is
// attempted for a session that was never opened.
StoreSession::StoreSession() : exports_(exports::Qxtavi::BindPresent(module_)) {
  const std::pair<bool, const char*> needed[] = {
      {exports_.QXTAVI_OpenSession != nullptr, "QXTAVI_OpenSession"},
      {exports_.QXTAVI_CloseSession != nullptr, "QXTAVI_CloseSession"},
      {exports_.QXTAVI_GetErrorText != nullptr, "QXTAVI_GetErrorText"},
      {exports_.QXTAVI_LibraryDirectory != nullptr, "QXTAVI_LibraryDirectory"},
  };
  for (const auto& [present, name] : needed) {
    if (!present) throw std::runtime_error(std::string("the library store has no ") + name);
  }
  handle_ = static_cast<std::uint32_t>(exports_.QXTAVI_OpenSession());
  if (handle_ == 0) throw std::runtime_error("the library store opens no session");
}

// Members are destroyed after this body, so the module is still held while the session is closed.
StoreSession::~StoreSession() { exports_.QXTAVI_CloseSession(handle_); }

// The static pointer is weak, so it does not keep the session open by itself: when the last holder
// goes, the session closes, and the next call opens a new one. The lock spans both the test and
// the opening, so two threads cannot each open one. It does not guard later use of the session.
std::shared_ptr<StoreSession> StoreSession::Shared() {
  static std::mutex mutex;
  static std::weak_ptr<StoreSession> open;
  const std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<StoreSession> session = open.lock();
  if (session == nullptr) {
    // The constructor is private, which rules out make_shared. If it throws, the static pointer is
    // left as it was, and a later call tries again.
    session.reset(new StoreSession());
    open = session;
  }
  return session;
}

StoreExtensions::StoreExtensions() : session_(StoreSession::Shared()) {}

StoreResult StoreExtensions::Directory(const std::string& library, std::string* comments,
                                       std::vector<StoreEntry>* entries) {
  // Filled with zeros, so that the text read back ends properly even when the store writes
  // nothing. The comments are set whatever the status, and the entries are added to what the
  // vector already holds.
  std::string buffer(kLibraryCommentsSize, '\0');
  const std::int16_t status =
      store().QXTAVI_LibraryDirectory(session(), Arg(library.c_str()), Arg(buffer.data()), kLibraryCommentsSize,
                                      Arg(reinterpret_cast<void*>(&CollectEntry)), Arg(entries));
  *comments = buffer.c_str();
  return Result(status);
}

std::optional<StoreResult> StoreExtensions::DeleteEntry(const std::string& library, const std::string& entry) {
  // An empty optional means that the store cannot delete at all, while a refused delete comes back
  // as a result with a nonzero status. Callers test the optional first; the other optional
  // operations below follow the same pattern.
  if (store().QXTAVI_DeleteEntry == nullptr) return std::nullopt;
  return Result(store().QXTAVI_DeleteEntry(session(), Arg(library.c_str()), Arg(entry.c_str())));
}

std::optional<StoreResult> StoreExtensions::RenameEntry(const std::string& library, const std::string& entry,
                                                        const std::string& new_name) {
  if (store().QXTAVI_RenameEntry == nullptr) return std::nullopt;
  return Result(store().QXTAVI_RenameEntry(session(), Arg(library.c_str()), Arg(entry.c_str()), Arg(new_name.c_str())));
}

// Both texts go with their sizes. The type is widened with its sign, so -1 is passed as 0xFFFFFFFF
// and not as 65535. The zero after it is the place of the comments.
std::optional<StoreResult> StoreExtensions::ImportIfUnchanged(const std::string& library, const std::string& entry,
                                                              std::int16_t type, const std::string& source,
                                                              const std::string& expected,
                                                              std::vector<std::string>* messages) {
  if (store().QXTAVI_ImportIfUnchanged == nullptr) return std::nullopt;
  // Null comments: the entry keeps the comments it holds, whole.
  return Result(store().QXTAVI_ImportIfUnchanged(
      session(), Arg(library.c_str()), Arg(entry.c_str()), static_cast<U32>(static_cast<std::int32_t>(type)), 0,
      Arg(source.c_str()), static_cast<U32>(source.size()), Arg(expected.c_str()), static_cast<U32>(expected.size()),
      Arg(reinterpret_cast<void*>(&CollectMessage)), Arg(messages)));
}

std::optional<StoreResult> StoreExtensions::CheckLibrary(const std::string& library,
                                                         std::vector<std::string>* problems) {
  if (store().QXTAVI_CheckLibrary == nullptr) return std::nullopt;
  return Result(store().QXTAVI_CheckLibrary(session(), Arg(library.c_str()),
                                            Arg(reinterpret_cast<void*>(&CollectProblem)), Arg(problems)));
}

std::optional<seekhost::ReadOutcome> StoreExtensions::ReadEntries(const std::string& library,
                                                                  const seekhost::EntrySelection& selection,
                                                                  const seekhost::EntryReader::Visit& visit,
                                                                  std::string* comments,
                                                                  std::int32_t* library_entries) {
  if (store().QXTAVI_ReadEntries == nullptr) return std::nullopt;
  // The large buffer is made only when the caller wants the comments.
  std::string comments_buffer(comments ? kLibraryCommentsSize : 0, '\0');
  QXTAVI_READ_REQUEST request = {};
  request.request_size = sizeof request;
  // The flag for one type is what makes entry_type count. A request for type 0 and a request
  // without a type both put 0 in that field, and differ in the flag alone.
  request.read_flags = (selection.with_sources ? 0 : QXTAVI_READ_NO_SOURCES) |
                       (selection.name_is_pattern ? QXTAVI_READ_NAME_PATTERN : 0) |
                       (selection.type ? QXTAVI_READ_ONE_TYPE : 0) |
                       (selection.with_classes ? QXTAVI_READ_CLASSES : 0) |
                       (selection.candidates_only ? QXTAVI_READ_CANDIDATES_ONLY : 0);
  // An empty name or candidate text is sent as null, which stands for no such restriction. The
  // pointers lead into `selection`, which must stay unchanged until the store returns.
  request.entry_name = selection.name.empty() ? nullptr : selection.name.c_str();
  request.entry_type = selection.type.value_or(0);
  request.candidate_text = selection.candidate_text.empty() ? nullptr : selection.candidate_text.c_str();
  request.comments_buffer = comments ? comments_buffer.data() : nullptr;
  request.comments_buffer_size = comments ? static_cast<std::int32_t>(kLibraryCommentsSize) : 0;
  // Set before the call, so that -1 still stands for an unknown count if the store does not fill
  // it in.
  if (library_entries != nullptr) *library_entries = -1;
  request.library_entries = library_entries;
  ReadContext context{&visit, nullptr};
  const std::int16_t status = store().QXTAVI_ReadEntries(session(), Arg(library.c_str()), Arg(&request),
                                                         Arg(reinterpret_cast<void*>(&VisitEntry)), Arg(&context));
  // Comes before the status is looked at: the visitor's own exception is the reason the read
  // stopped, and the caller should get that rather than a store result.
  if (context.failure) std::rethrow_exception(context.failure);
  // On a failure the caller's comments are left as they were.
  if (comments != nullptr && status == 0) *comments = comments_buffer.c_str();
  const StoreResult result = Result(status);
  return seekhost::ReadOutcome{result.status, result.error_text};
}

std::optional<seekhost::ReadOutcome> StoreExtensions::ReadClasses(const std::string& library, const ClassVisit& visit) {
  if (store().QXTAVI_ReadClasses == nullptr) return std::nullopt;
  ClassContext context{&visit, nullptr};
  const std::int16_t status = store().QXTAVI_ReadClasses(session(), Arg(library.c_str()),
                                                         Arg(reinterpret_cast<void*>(&VisitClass)), Arg(&context));
  // As in ReadEntries, the visitor's exception goes ahead of the status.
  if (context.failure) std::rethrow_exception(context.failure);
  const StoreResult result = Result(status);
  return seekhost::ReadOutcome{result.status, result.error_text};
}

std::optional<StoreResult> StoreExtensions::BeginJob(const std::string& library, const std::string& description) {
  if (store().QXTAVI_BeginJob == nullptr) return std::nullopt;
  return Result(store().QXTAVI_BeginJob(session(), Arg(library.c_str()), Arg(description.c_str())));
}

std::optional<StoreResult> StoreExtensions::EndJob(const std::string& library, bool commit) {
  if (store().QXTAVI_EndJob == nullptr) return std::nullopt;
  return Result(store().QXTAVI_EndJob(session(), Arg(library.c_str()), commit ? 1 : 0));
}

// Adds to the vector without emptying it, as ListVersions does too, so a caller that uses one
// again clears it first.
std::optional<StoreResult> StoreExtensions::ListJobs(const std::string& library, std::vector<JobInfo>* jobs) {
  if (store().QXTAVI_ListJobs == nullptr) return std::nullopt;
  return Result(
      store().QXTAVI_ListJobs(session(), Arg(library.c_str()), Arg(reinterpret_cast<void*>(&CollectJob)), Arg(jobs)));
}

std::optional<StoreResult> StoreExtensions::ListVersions(const std::string& library, const std::string& entry,
                                                         std::vector<VersionInfo>* versions) {
  if (store().QXTAVI_ListVersions == nullptr) return std::nullopt;
  return Result(store().QXTAVI_ListVersions(session(), Arg(library.c_str()), Arg(entry.c_str()),
                                            Arg(reinterpret_cast<void*>(&CollectVersion)), Arg(versions)));
}

std::optional<StoreResult> StoreExtensions::ExportVersion(const std::string& library, std::int32_t version,
                                                          std::int32_t size, std::string* source) {
  if (store().QXTAVI_VersionExport == nullptr) return std::nullopt;
  // One byte more than the source, for the closing NUL. A size of 100 makes a buffer of 101 bytes,
  // and a negative size counts as 0 and makes one of 1.
  std::string buffer(static_cast<std::size_t>(size < 0 ? 0 : size) + 1, '\0');
  const StoreResult result = Result(store().QXTAVI_VersionExport(
      session(), Arg(library.c_str()), static_cast<U32>(version), Arg(buffer.data()), static_cast<U32>(buffer.size())));
  // Drops just the extra byte. The length comes from `size` and not from the first NUL, so bytes
  // after a NUL inside the source are kept; a size larger than the version's would leave zeros at
  // the end. On a failure `source` is not touched.
  if (result.status == 0) *source = buffer.substr(0, buffer.size() - 1);
  return result;
}

std::optional<StoreResult> StoreExtensions::RestoreVersion(const std::string& library, const std::string& entry,
                                                           std::int32_t version,
                                                           std::vector<std::string>* compile_messages) {
  if (store().QXTAVI_RestoreVersion == nullptr) return std::nullopt;
  return Result(store().QXTAVI_RestoreVersion(session(), Arg(library.c_str()), Arg(entry.c_str()),
                                              static_cast<U32>(version), Arg(reinterpret_cast<void*>(&CollectMessage)),
                                              Arg(compile_messages)));
}

std::optional<StoreResult> StoreExtensions::UndoLastJob(const std::string& library, std::int32_t* undone_job) {
  if (store().QXTAVI_UndoLastJob == nullptr) return std::nullopt;
  return Result(store().QXTAVI_UndoLastJob(session(), Arg(library.c_str()), Arg(undone_job)));
}

std::optional<StoreResult> StoreExtensions::PruneHistory(const std::string& library, std::int32_t keep,
                                                         std::int32_t before, std::int32_t* removed) {
  // The bounds are passed as unsigned 32-bit values, so a keep of -1 goes to the store as
  // 0xFFFFFFFF, the same bits.
  if (store().QXTAVI_PruneHistory == nullptr) return std::nullopt;
  return Result(store().QXTAVI_PruneHistory(session(), Arg(library.c_str()), static_cast<U32>(keep),
                                            static_cast<U32>(before), Arg(removed)));
}

// Commits whatever jobs are still open, also when an exception unwinds the stack, so a command
// that wants its writes taken back calls End(false) before this runs. Failures are dropped here; a
// caller that must know of them calls End itself. store_ is destroyed after this body, so the jobs
// end while the session is still held.
LibraryJobs::~LibraryJobs() { End(true); }

bool LibraryJobs::Enter(const std::string& library, StoreResult* refused) {
  // A second write of the same library joins the job already begun. Names are compared exactly as
  // written.
  if (std::find(libraries_.begin(), libraries_.end(), library) != libraries_.end()) return true;
  // The session is joined at the first write, so a command that writes nothing needs no store.
  // This may throw, as the constructor of StoreExtensions does.
  if (!store_) store_.emplace();
  const std::optional<StoreResult> begun = store_->BeginJob(library, description_);
  if (!begun) return true;  // a store without history: each write is alone
  if (begun->status != 0) {
    if (refused != nullptr) *refused = *begun;
    return false;
  }
  // Noted only once its job has begun, so End does not end a job that was refused, and a later
  // Enter for a refused library tries again.
  libraries_.push_back(library);
  return true;
}

std::vector<std::pair<std::string, StoreResult>> LibraryJobs::End(bool commit) {
  std::vector<std::pair<std::string, StoreResult>> failures;
  for (const std::string& library : libraries_) {
    // store_ is set whenever the list holds a library, as Enter makes it before adding one. A
    // failure is noted and the loop goes on, so that the remaining jobs are not left open.
    const std::optional<StoreResult> ended = store_->EndJob(library, commit);
    if (ended && ended->status != 0) failures.emplace_back(library, *ended);
  }
  // With the list empty, the destructor's End(true) finds nothing to do after an End(false), so
  // what was taken back is not committed later. A new Enter begins new jobs.
  libraries_.clear();
  return failures;
}

// Asks for the error text right after the failed call, on the same session, since the text is
// fetched by session and not by status. The buffer starts empty, so the text stays empty if the
// store writes none.
StoreResult StoreExtensions::Result(std::int16_t status) {
  StoreResult result;
  result.status = status;
  if (status != 0) {
    char text[kErrorTextSize] = "";
    store().QXTAVI_GetErrorText(session(), Arg(text), static_cast<U32>(kErrorTextSize));
    result.error_text = text;
  }
  return result;
}

}  // namespace seekhost
