/*
 * Calls the library store in qxtavi.dll through function pointers, in one session that lasts as
 * long as the object. The constructor looks up the exports and then opens the session, which the
 * calls made here pass first. Arguments cross as 32-bit values, pointers included, so the buffers,
 * the request and the callback's context must outlive the call they are given to. Entries come
 * back through two callbacks, one filling a vector and one calling a visitor. Statuses end in
 * Result, which fetches the store's text for a failure.
 */
#include "store_extensions.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "qxtavi.h"
#include "qxtavi_ordinals.h"

namespace libseek {
namespace {

using U32 = StoreExtensions::U32;

// qxtavi's ordinals
constexpr unsigned kCloseSession = QXTAVI_ORDINAL_QXTAVI_CloseSession;
constexpr unsigned kGetErrorText = QXTAVI_ORDINAL_QXTAVI_GetErrorText;
constexpr unsigned kLibraryDirectory = QXTAVI_ORDINAL_QXTAVI_LibraryDirectory;
constexpr unsigned kOpenSession = QXTAVI_ORDINAL_QXTAVI_OpenSession;
constexpr unsigned kDeleteEntry = QXTAVI_ORDINAL_QXTAVI_DeleteEntry;
constexpr unsigned kRenameEntry = QXTAVI_ORDINAL_QXTAVI_RenameEntry;
constexpr unsigned kReadEntries = QXTAVI_ORDINAL_QXTAVI_ReadEntries;

constexpr int kErrorTextSize = QXTAVI_ERROR_TEXT_SIZE;
// Library comments are kept whole; this holds any a user would write.
constexpr U32 kLibraryCommentsSize = 65536;

// Directory's callback: entries must be the vector that Directory passed, since the cast from
// void* checks nothing.
std::int16_t __stdcall CollectEntry(const QXTAVI_DIRECTORY_ENTRY* record, void* entries) {
  StoreEntry entry;
  entry.name = record->entry_name;
  entry.type = static_cast<std::int16_t>(record->entry_type);
  entry.size = record->entry_size;
  // Comments that fill the array with no terminator are taken up to its end and not read beyond
  // it.
  entry.comments = std::string(record->comments, strnlen(record->comments, sizeof record->comments));
  static_cast<std::vector<StoreEntry>*>(entries)->push_back(std::move(entry));
  return 0;
}

using host::Arg;

// The read's callback: the visitor's exception is kept and thrown again once
// the store has returned, so that none crosses the store's frames.
struct ReadContext {
  // Borrowed from ReadEntries' caller, so it is good only while that call runs.
  const seekhost::EntryReader::Visit* visit;
  // Stays null unless the visitor or the copying of the record threw.
  std::exception_ptr failure;
};

// Turns the store's record into an EntryRecord and passes it to the visitor. The visitor's true
// and a caught exception both return 1, so only context->failure tells them apart afterwards.
std::int16_t __stdcall VisitEntry(const QXTAVI_ENTRY_RECORD* record, void* user_data) {
  auto* context = static_cast<ReadContext*>(user_data);
  try {
    seekhost::EntryRecord entry;
    entry.name = record->entry_name;
    entry.type = static_cast<std::int16_t>(record->entry_type);
    entry.time_stamp = record->time_stamp;
    // The length comes from the record, so a NUL inside the comments does not shorten them.
    entry.comments = std::string_view(record->comments, static_cast<std::size_t>(record->comments_length));
    entry.source_size = record->source_size;
    entry.source = record->source;
    entry.passed_over = (record->entry_flags & QXTAVI_ENTRY_PASSED_OVER) != 0;
    // Read the field only if the record reaches its end: were it at offset 40, a record_size of 44
    // would do and 43 would not. Otherwise the entry keeps its default.
    if (record->record_size >= static_cast<std::int32_t>(offsetof(QXTAVI_ENTRY_RECORD, library_entries) + 4)) {
      entry.library_entries = record->library_entries;
    }
    return (*context->visit)(entry) ? 1 : 0;
  } catch (...) {
    context->failure = std::current_exception();
    return 1;
  }
}

// A null address stays a null pointer, which the callers test before use. R and A must match the
// export exactly, as the cast checks neither.
template <typename R, typename... A>
auto OptionalExport(const host::HostModule& module, unsigned ordinal) {
  return reinterpret_cast<R(__stdcall*)(A...)>(module.Address(ordinal));
}

}  // namespace

// Members are set up in the order the class declares them: store_ must precede the pointers taken
// from it, and session_ comes last.
StoreExtensions::StoreExtensions()
    : close_session_(store_.Export<std::int16_t(U32)>(kCloseSession)),
      get_error_text_(store_.Export<std::int16_t(U32, U32, U32)>(kGetErrorText)),
      library_directory_(store_.Export<std::int16_t(U32, U32, U32, U32, U32, U32)>(kLibraryDirectory)),
      delete_entry_(OptionalExport<std::int16_t, U32, U32, U32>(store_, kDeleteEntry)),
      rename_entry_(OptionalExport<std::int16_t, U32, U32, U32, U32>(store_, kRenameEntry)),
      read_entries_(OptionalExport<std::int16_t, U32, U32, U32, U32, U32>(store_, kReadEntries)),
      session_(store_.Export<U32()>(kOpenSession)()) {
  // Throwing from the constructor means the destructor does not run, so a session of 0 is never
  // closed.
  if (session_ == 0) throw std::runtime_error("the library store opens no session");
}

// The body runs before the members are destroyed, so store_ still exists when the session is
// closed.
StoreExtensions::~StoreExtensions() { close_session_(session_); }

// Both pointers must be non-null. Entries are appended to what the vector already holds, and the
// comments are overwritten whatever the status.
StoreResult StoreExtensions::Directory(const std::string& library, std::string* comments,
                                       std::vector<StoreEntry>* entries) {
  // Zero-filled, so the text read back below is empty if the store writes nothing; it ends at the
  // first NUL.
  std::string buffer(kLibraryCommentsSize, '\0');
  const std::int16_t status =
      library_directory_(session_, Arg(library.c_str()), Arg(buffer.data()), kLibraryCommentsSize,
                         Arg(reinterpret_cast<void*>(&CollectEntry)), Arg(entries));
  *comments = buffer.c_str();
  return Result(status);
}

std::optional<StoreResult> StoreExtensions::DeleteEntry(const std::string& library, const std::string& entry) {
  // No value means the operation does not exist, which differs from a StoreResult whose status
  // reports a failure.
  if (delete_entry_ == nullptr) return std::nullopt;
  return Result(delete_entry_(session_, Arg(library.c_str()), Arg(entry.c_str())));
}

std::optional<StoreResult> StoreExtensions::RenameEntry(const std::string& library, const std::string& entry,
                                                        const std::string& new_name) {
  if (rename_entry_ == nullptr) return std::nullopt;
  return Result(rename_entry_(session_, Arg(library.c_str()), Arg(entry.c_str()), Arg(new_name.c_str())));
}

// Packs the selection into a request and lets the store call VisitEntry during the read. The two
// output pointers may be null.
std::optional<seekhost::ReadOutcome> StoreExtensions::ReadEntries(const std::string& library,
                                                                  const seekhost::EntrySelection& selection,
                                                                  const seekhost::EntryReader::Visit& visit,
                                                                  std::string* comments,
                                                                  std::int32_t* library_entries) {
  if (read_entries_ == nullptr) return std::nullopt;
  std::string comments_buffer(comments ? kLibraryCommentsSize : 0, '\0');
  QXTAVI_READ_REQUEST request = {};
  request.request_size = sizeof request;
  // The type needs its own flag: entry_type is 0 both for no type and for a type of 0, and only
  // the second sets QXTAVI_READ_ONE_TYPE.
  request.read_flags = (selection.with_sources ? 0 : QXTAVI_READ_NO_SOURCES) |
                       (selection.name_is_pattern ? QXTAVI_READ_NAME_PATTERN : 0) |
                       (selection.type ? QXTAVI_READ_ONE_TYPE : 0) |
                       (selection.candidates_only ? QXTAVI_READ_CANDIDATES_ONLY : 0);
  // Points into the caller's selection, which must stay unchanged during the read; an empty name
  // is passed as null.
  request.entry_name = selection.name.empty() ? nullptr : selection.name.c_str();
  request.entry_type = selection.type.value_or(0);
  request.candidate_text = selection.candidate_text.empty() ? nullptr : selection.candidate_text.c_str();
  request.comments_buffer = comments ? comments_buffer.data() : nullptr;
  request.comments_buffer_size = comments ? static_cast<std::int32_t>(kLibraryCommentsSize) : 0;
  // Set before the read, so a count the store does not fill in stays at -1, which no real count
  // can be.
  if (library_entries != nullptr) *library_entries = -1;
  request.library_entries = library_entries;
  ReadContext context{&visit, nullptr};
  const std::int16_t status = read_entries_(session_, Arg(library.c_str()), Arg(&request),
                                            Arg(reinterpret_cast<void*>(&VisitEntry)), Arg(&context));
  // Comes before the status is looked at, because the 1 that VisitEntry returned hides the real
  // cause. The caller's comments are then left untouched.
  if (context.failure) std::rethrow_exception(context.failure);
  // Unlike Directory, a failed read leaves the caller's comments as they were.
  if (comments != nullptr && status == 0) *comments = comments_buffer.c_str();
  const StoreResult result = Result(status);
  return seekhost::ReadOutcome{result.status, result.error_text};
}

StoreResult StoreExtensions::Result(std::int16_t status) {
  StoreResult result;
  result.status = status;
  if (status != 0) {
    // The initializer zeroes the whole array, so the text is empty if the store writes none.
    char text[kErrorTextSize] = "";
    get_error_text_(session_, Arg(text), static_cast<U32>(kErrorTextSize));
    result.error_text = text;
  }
  return result;
}

}  // namespace libseek
