// A scripted library-access API for tests: operations return the statuses a
// test scripts, drive callbacks over the libraries the test describes, and
// record every call with its arguments.
#define QXTAVI_BUILDING_DLL
#define QXDOUBLE_BUILDING_DLL
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qxtavi.h"
#include "testing/qxtavi_double/qxdouble_control.h"

namespace {

// The size is kept apart from the source: QxDouble_AddEntry stores whatever size it is given, so a
// directory can report one that differs from the length of the text.
struct Entry {
  std::string name;
  std::int32_t type;
  std::string comments;
  std::int32_t time_stamp;
  std::int32_t size;
  std::string source;
};

// Entries stay in the order they were added, which is also the order in which callbacks receive
// them. Adding or erasing an entry can invalidate pointers into the vector, so operations that
// call back while listing entries work on a copy.
struct Library {
  std::string name;
  std::string comments;
  std::vector<Entry> entries;
};

// The defaults describe full success. The three fields are independent, so a script can ask for a
// failing status after two callbacks and still have the caller's buffer written.
struct Outcome {
  std::int32_t status = 0;
  std::int32_t callbacks = QXDOUBLE_ALL_CALLBACKS;
  bool writes_output = true;
};

using Text = std::optional<std::string>;

// One recorded operation, owning copies of the texts it was given. The optional texts keep a null
// argument distinct from an empty one. The address, callback and user data are kept as plain
// values for a test to compare and are not followed later.
struct Call {
  std::string operation;
  std::uint32_t session = 0;
  Text library_name, entry_name, first_text, second_text;
  std::int32_t entry_type = 0;
  std::int32_t size = 0;
  const void* address = nullptr;
  const void* callback = nullptr;
  const void* user_data = nullptr;
  std::vector<std::string> library_names;
  // Points into library_names, so it is filled only once that vector has its final length.
  std::vector<const char*> library_name_pointers;
  std::vector<std::int16_t> callback_results;
};

// Everything that a reset discards. Nothing here is locked, so operations and control calls must
// not overlap between threads.
struct State {
  std::vector<Library> libraries;
  // One first-in, first-out queue for each operation name. The key has to match the exported
  // function's name exactly; an outcome queued under any other spelling is never taken.
  std::map<std::string, std::deque<Outcome>> scripts;
  std::deque<Call> calls;  // a deque keeps the recorded texts in place as it grows
  std::string error_text;
  std::vector<std::string> compile_messages;
  std::vector<std::string> hierarchy_names;
};

State g_state;
// The session counters stay outside State so that a reset leaves them alone and handles do not
// repeat.
std::uint32_t g_latest_session = 0;
std::int32_t g_sessions_opened = 0;
constexpr std::uint32_t kFirstSession = 0x5E550001;

// Null becomes an empty optional, which PointerTo turns back into null when the call is read out.
Text Copy(const char* text) { return text ? Text(text) : std::nullopt; }
const char* PointerTo(const Text& text) { return text ? text->c_str() : nullptr; }

// Appends the record before an outcome is chosen, so failing calls are recorded too. The returned
// reference stays valid when a callback makes further API calls, because appending to a deque does
// not move its elements. A reset from inside a callback would destroy the record still being
// filled.
Call& Record(const char* operation, std::uint32_t session) {
  Call& call = g_state.calls.emplace_back();
  call.operation = operation;
  call.session = session;
  return call;
}

// Takes one queued outcome for each call, and a scripted outcome wins over the status the
// operation would give by itself. With a single scripted 5, the first call returns 5 and the next
// falls back to unscripted_status. Operations must call this exactly once, or later scripts would
// land on the wrong call.
Outcome NextOutcome(const char* operation, std::int32_t unscripted_status = 0) {
  auto& queue = g_state.scripts[operation];
  if (queue.empty()) {
    Outcome outcome;
    outcome.status = unscripted_status;
    // A failure that arises from the test's own data, such as a missing library, behaves like a
    // scripted failure: no callbacks and no output.
    if (unscripted_status != 0) outcome.callbacks = 0, outcome.writes_output = false;
    return outcome;
  }
  const Outcome outcome = queue.front();
  queue.pop_front();
  return outcome;
}

// A negative count means all, and any other count is capped by what there is to deliver. With
// three entries, -1 gives 3, 2 gives 2 and 5 gives 3.
std::size_t CallbacksToMake(const Outcome& outcome, std::size_t available) {
  return outcome.callbacks < 0 ? available : std::min(available, static_cast<std::size_t>(outcome.callbacks));
}

// Names compare as the API's users expect: without regard to ASCII case.
Library* FindLibrary(const char* name) {
  // Null matches nothing, so operations can pass the caller's argument on unchecked.
  if (name == nullptr) return nullptr;
  for (auto& library : g_state.libraries) {
    // The first match wins. The pointer refers into the vector and must not be kept across the
    // adding of another library.
    if (lstrcmpiA(library.name.c_str(), name) == 0) return &library;
  }
  return nullptr;
}

// Accepts a null library so that it can be chained directly onto FindLibrary. The type is part of
// the key: two entries may share a name when their types differ. The result is invalid once
// entries are added or erased.
Entry* FindEntry(Library* library, const char* name, std::int32_t type) {
  if (library == nullptr || name == nullptr) return nullptr;
  for (auto& entry : library->entries) {
    if (entry.type == type && lstrcmpiA(entry.name.c_str(), name) == 0) return &entry;
  }
  return nullptr;
}

// Truncates to fit and always terminates what it writes: "abcdef" with size 4 becomes "abc" and a
// terminator, and size 1 leaves an empty string. The early return leaves a null or empty buffer
// alone and also keeps size - 1 from wrapping round to a huge length.
void CopyBounded(const std::string& text, char* buffer, std::int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// After a callback returns, what its record pointed to is gone, as with the
// real API: a caller that kept a pointer reads this instead.
void Scribble(std::string& text) { std::fill(text.begin(), text.end(), '#'); }

constexpr std::int16_t kNoSuchEntry = QXTAVI_STATUS_NO_SUCH_ENTRY;

// What an import and a compare-and-store share. `unchanged` is null for a
// plain import; otherwise whether the entry is as its caller read it.
int16_t ImportEntry(const char* operation, QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                    int32_t entry_type, const char* comments, const char* source_text, int32_t source_length,
                    QXTAVI_COMPILE_MESSAGE_PROC message_proc, void* user_data, const bool* unchanged) {
  // The order is record, choose the outcome, deliver messages, then store. A message callback that
  // looks at the library therefore still sees the entry as it was before this import.
  Call& call = Record(operation, session);
  call.library_name = Copy(library_name);
  call.entry_name = Copy(entry_name);
  call.entry_type = entry_type;
  call.first_text = Copy(comments);
  // The source is taken by its length and not up to a terminator, so embedded zero bytes are kept.
  // A negative length is recorded as an empty text.
  if (source_text != nullptr)
    call.second_text = std::string(source_text, static_cast<std::size_t>(std::max(0, source_length)));
  call.address = source_text;
  call.size = source_length;
  call.callback = reinterpret_cast<const void*>(message_proc);
  call.user_data = user_data;
  // A plain import and a matching comparison both default to success, and a failed comparison to
  // the changed-meanwhile status. A scripted outcome overrides the comparison: with status 0
  // scripted, the entry is stored even though it had changed.
  const Outcome outcome =
      NextOutcome(operation, unchanged == nullptr || *unchanged ? 0 : QXTAVI_STATUS_CHANGED_MEANWHILE);
  // A copy, so that a callback may add messages for later imports without disturbing this loop.
  const std::vector<std::string> messages = g_state.compile_messages;
  const std::size_t count = CallbacksToMake(outcome, messages.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Each message goes out in a string of its own, which is scribbled over afterwards while the
    // scripted list stays intact for the next import. The callback must not be null when there are
    // messages to deliver.
    std::string text = messages[i];
    QXTAVI_COMPILE_MESSAGE record = {};
    record.text = text.c_str();
    call.callback_results.push_back(message_proc(&record, user_data));
    Scribble(text);
  }
  // Only status 0 stores anything; a scripted failure leaves the entry as it was even when it asks
  // for output. The library is looked up here, after the callbacks, because they may have added or
  // changed libraries and made an earlier pointer stale.
  if (outcome.writes_output && outcome.status == 0) {
    Library* library = FindLibrary(library_name);
    Entry* entry = FindEntry(library, entry_name, entry_type);
    if (library != nullptr && entry == nullptr) {
      // The new entry starts with placeholders that the lines below fill in, except for its time
      // stamp, which stays 0. An entry that already exists keeps the time stamp it had.
      library->entries.push_back({entry_name, entry_type, "", 0, 0, ""});
      // Taken after push_back, which may have moved the whole vector.
      entry = &library->entries.back();
    }
    // The entry is null here only when the library is missing. Nothing is stored then, and the
    // status is still the one chosen above.
    if (entry != nullptr) {
      entry->comments = comments ? comments : "";
      entry->source = *call.second_text;
      entry->size = source_length;
    }
  }
  return static_cast<int16_t>(outcome.status);
}

}  // namespace

extern "C" {

// Replacing the whole State means that a field added to it is reset without further code. Pointers
// handed out earlier by QxDouble_GetCall end here.
void __cdecl QxDouble_Reset(void) { g_state = State(); }

// Both texts must be non-null, since they become strings. Names are not checked for duplicates: a
// second library of the same name is kept, but lookups go on finding the first.
void __cdecl QxDouble_AddLibrary(const char* library_name, const char* comments) {
  g_state.libraries.push_back({library_name, comments, {}});
}

void __cdecl QxDouble_AddEntry(const char* library_name, const char* entry_name, std::int32_t entry_type,
                               const char* comments, std::int32_t time_stamp, std::int32_t entry_size,
                               const char* source_text) {
  Library* library = FindLibrary(library_name);
  // An unknown library makes the call do nothing and report nothing, so the library has to be
  // added before its entries.
  if (library == nullptr) return;
  // A repeated name and type is listed twice by the directory, while lookups by name and type
  // return the first.
  library->entries.push_back({entry_name, entry_type, comments, time_stamp, entry_size, source_text});
}

void __cdecl QxDouble_ScriptStatus(const char* operation, std::int32_t status) {
  // Zero stands for full success with every callback and the output, and any other status for a
  // bare failure with neither.
  QxDouble_ScriptOutcome(operation, status, status == 0 ? QXDOUBLE_ALL_CALLBACKS : 0, status == 0);
}

void __cdecl QxDouble_ScriptOutcome(const char* operation, std::int32_t status, std::int32_t callbacks,
                                    std::int32_t writes_output) {
  // Outcomes for one operation add up: after scripting 3 and then 0, the first call returns 3 and
  // the second succeeds.
  g_state.scripts[operation].push_back({status, callbacks, writes_output != 0});
}

void __cdecl QxDouble_SetErrorText(const char* text) { g_state.error_text = text; }
void __cdecl QxDouble_AddCompileMessage(const char* text) { g_state.compile_messages.emplace_back(text); }
void __cdecl QxDouble_AddHierarchyName(const char* text) { g_state.hierarchy_names.emplace_back(text); }

// Counts API operations, QXTAVI_OpenSession included; the QxDouble control functions are not
// recorded.
std::int32_t __cdecl QxDouble_CallCount(void) { return static_cast<std::int32_t>(g_state.calls.size()); }

std::int32_t __cdecl QxDouble_GetCall(std::int32_t index, QXDOUBLE_CALL* out) {
  // Without such a call, `out` is left untouched and only the return value says so.
  if (index < 0 || static_cast<std::size_t>(index) >= g_state.calls.size()) return 0;
  const Call& call = g_state.calls[static_cast<std::size_t>(index)];
  out->operation = call.operation.c_str();
  out->session = call.session;
  out->library_name = PointerTo(call.library_name);
  out->entry_name = PointerTo(call.entry_name);
  out->entry_type = call.entry_type;
  out->first_text = PointerTo(call.first_text);
  out->second_text = PointerTo(call.second_text);
  out->size = call.size;
  out->address = call.address;
  out->callback = call.callback;
  out->user_data = call.user_data;
  out->library_count = static_cast<std::int32_t>(call.library_names.size());
  // An empty vector may give null here or not, so a reader has to go by library_count.
  out->library_names = call.library_name_pointers.data();
  out->callback_count = static_cast<std::int32_t>(call.callback_results.size());
  // Points into the record's own vector. While that call is still running, a further callback
  // result can move the array, so a copy fetched from inside a callback may go stale.
  out->callback_results = call.callback_results.data();
  return 1;
}

std::int32_t __cdecl QxDouble_SessionsOpened(void) { return g_sessions_opened; }
std::uint32_t __cdecl QxDouble_LatestSession(void) { return g_latest_session; }

// The API itself.

QXTAVI_SESSION __stdcall QXTAVI_OpenSession(void) {
  // No outcome is taken here, so a status scripted for this operation has no effect and opening
  // always succeeds.
  Record("QXTAVI_OpenSession", 0);
  // The counter is used before it is raised: the first session in the process is 0x5E550001 and
  // the second 0x5E550002.
  g_latest_session = kFirstSession + static_cast<std::uint32_t>(g_sessions_opened++);
  return g_latest_session;
}

int16_t __stdcall QXTAVI_CloseSession(QXTAVI_SESSION session) {
  // The handle is recorded but not checked against those opened, here and in the other operations;
  // a test compares the recorded value itself.
  Record("QXTAVI_CloseSession", session);
  return static_cast<int16_t>(NextOutcome("QXTAVI_CloseSession").status);
}

int16_t __stdcall QXTAVI_GetErrorText(QXTAVI_SESSION session, char* buffer, int32_t buffer_size) {
  Call& call = Record("QXTAVI_GetErrorText", session);
  call.address = buffer;
  call.size = buffer_size;
  const Outcome outcome = NextOutcome("QXTAVI_GetErrorText");
  // Nothing ties the text to the last failure: it is whatever QxDouble_SetErrorText gave, cut to
  // the buffer, and empty after a reset.
  if (outcome.writes_output) CopyBounded(g_state.error_text, buffer, buffer_size);
  return static_cast<int16_t>(outcome.status);
}

int16_t __stdcall QXTAVI_SetLibraries(QXTAVI_SESSION session, const char* const* library_names, int32_t count) {
  Call& call = Record("QXTAVI_SetLibraries", session);
  call.address = library_names;
  call.size = count;
  // A null name is stored as an empty string, so that the copies keep the positions of the
  // caller's list. A null list, or a count of zero or less, copies nothing.
  for (int32_t i = 0; library_names != nullptr && i < count; ++i) {
    call.library_names.emplace_back(library_names[i] ? library_names[i] : "");
  }
  // A separate loop, because a growing vector moves its strings, and a short string can hold its
  // characters inside the object itself. Pointers taken during the first loop could dangle.
  for (const auto& name : call.library_names) call.library_name_pointers.push_back(name.c_str());
  return static_cast<int16_t>(NextOutcome("QXTAVI_SetLibraries").status);
}

int16_t __stdcall QXTAVI_SetApplication(QXTAVI_SESSION session, const char* first_application_text,
                                        const char* second_application_text) {
  Call& call = Record("QXTAVI_SetApplication", session);
  call.first_text = Copy(first_application_text);
  call.second_text = Copy(second_application_text);
  return static_cast<int16_t>(NextOutcome("QXTAVI_SetApplication").status);
}

int32_t __stdcall QXTAVI_NewLibrary(QXTAVI_SESSION session, const char* library_name, const char* comments) {
  Call& call = Record("QXTAVI_NewLibrary", session);
  call.library_name = Copy(library_name);
  call.first_text = Copy(comments);
  const Outcome outcome = NextOutcome("QXTAVI_NewLibrary");
  // Creation follows writes_output and not the status, so a script can return a failure and still
  // leave the library behind. An existing library keeps its comments and entries, and an
  // unscripted call reports success for it as well.
  if (outcome.writes_output && library_name != nullptr && FindLibrary(library_name) == nullptr) {
    QxDouble_AddLibrary(library_name, comments ? comments : "");
  }
  return outcome.status;
}

int16_t __stdcall QXTAVI_LibraryDirectory(QXTAVI_SESSION session, const char* library_name, char* comments_buffer,
                                          int32_t comments_buffer_size, QXTAVI_DIRECTORY_PROC directory_proc,
                                          void* user_data) {
  Call& call = Record("QXTAVI_LibraryDirectory", session);
  call.library_name = Copy(library_name);
  call.address = comments_buffer;
  call.size = comments_buffer_size;
  call.callback = reinterpret_cast<const void*>(directory_proc);
  call.user_data = user_data;
  // The lookup comes before the outcome because it decides the status of an unscripted call.
  Library* library = FindLibrary(library_name);
  const Outcome outcome = NextOutcome("QXTAVI_LibraryDirectory", library ? 0 : QXTAVI_STATUS_LIBRARY_MISSING);
  // With no library there are no entries to deliver, so a scripted callback count has no effect
  // here. The scripted outcome has been used up all the same.
  if (library == nullptr) return static_cast<int16_t>(outcome.status);
  // Copies, so that the test may change the library from inside a callback.
  const std::vector<Entry> entries = library->entries;
  const std::string comments = library->comments;
  if (outcome.writes_output) CopyBounded(comments, comments_buffer, comments_buffer_size);
  const std::size_t count = CallbacksToMake(outcome, entries.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Entry& entry = entries[i];
    std::string name = entry.name;
    QXTAVI_DIRECTORY_ENTRY record = {};
    // The record holds its comments in a fixed array, so longer ones arrive truncated.
    CopyBounded(entry.comments, record.comments, sizeof record.comments);
    record.time_stamp = entry.time_stamp;
    record.entry_size = entry.size;
    record.entry_name = name.c_str();
    record.entry_type = entry.type;
    // The result is recorded, but a nonzero one does not end the listing, unlike in
    // QXTAVI_FindCandidateEntries and QXTAVI_ReadEntries.
    call.callback_results.push_back(directory_proc(&record, user_data));
    Scribble(name);
    // The last byte is spared so that the array still ends in a terminator, and a caller that kept
    // the pointer reads a bounded string of marks.
    std::memset(record.comments, '#', sizeof record.comments - 1);
  }
  return static_cast<int16_t>(outcome.status);
}

int16_t __stdcall QXTAVI_LibraryEntryExport(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                            int32_t entry_type, char* buffer, int32_t buffer_size) {
  Call& call = Record("QXTAVI_LibraryEntryExport", session);
  call.library_name = Copy(library_name);
  call.entry_name = Copy(entry_name);
  call.entry_type = entry_type;
  call.address = buffer;
  call.size = buffer_size;
  const Entry* entry = FindEntry(FindLibrary(library_name), entry_name, entry_type);
  // The type takes part in the lookup, so the right name under another type counts as no such
  // entry.
  const Outcome outcome = NextOutcome("QXTAVI_LibraryEntryExport", entry ? 0 : kNoSuchEntry);
  if (entry != nullptr && outcome.writes_output && buffer != nullptr && buffer_size > 0) {
    // Copies raw bytes and adds no terminator. A source of "abc" fills three bytes of a ten-byte
    // buffer and leaves the rest as it was; a two-byte buffer gets "ab", and the status does not
    // tell of the cut. Callers learn the length from the entry information.
    std::memcpy(buffer, entry->source.data(), std::min(entry->source.size(), static_cast<std::size_t>(buffer_size)));
  }
  return static_cast<int16_t>(outcome.status);
}

int16_t __stdcall QXTAVI_LibraryEntryInformation(QXTAVI_SESSION session, const char* library_name,
                                                 const char* entry_name, int32_t entry_type,
                                                 QXTAVI_ENTRY_INFORMATION* information) {
  Call& call = Record("QXTAVI_LibraryEntryInformation", session);
  call.library_name = Copy(library_name);
  call.entry_name = Copy(entry_name);
  call.entry_type = entry_type;
  call.address = information;
  const Entry* entry = FindEntry(FindLibrary(library_name), entry_name, entry_type);
  const Outcome outcome = NextOutcome("QXTAVI_LibraryEntryInformation", entry ? 0 : kNoSuchEntry);
  if (entry != nullptr && outcome.writes_output && information != nullptr) {
    CopyBounded(entry->comments, information->comments, sizeof information->comments);
    // Measured from the stored source, whereas the directory reports the entry's separate size
    // field. An entry added with size 40 and source "abc" gives 3 here and 40 there.
    information->source_size = static_cast<int32_t>(entry->source.size());
  }
  return static_cast<int16_t>(outcome.status);
}

int16_t __stdcall QXTAVI_ImportAndCompile(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                          int32_t entry_type, const char* comments, const char* source_text,
                                          int32_t source_length, QXTAVI_COMPILE_MESSAGE_PROC message_proc,
                                          void* user_data) {
  // The null at the end marks a plain import, which skips the comparison and cannot give the
  // changed-meanwhile status by itself.
  return ImportEntry("QXTAVI_ImportAndCompile", session, library_name, entry_name, entry_type, comments, source_text,
                     source_length, message_proc, user_data, nullptr);
}

// Compares the source only; a null `comments` keeps the entry's.
int16_t __stdcall QXTAVI_ImportIfUnchanged(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                           int32_t entry_type, const char* comments, const char* source_text,
                                           int32_t source_length, const char* expected_source, int32_t expected_length,
                                           QXTAVI_COMPILE_MESSAGE_PROC message_proc, void* user_data) {
  const Entry* entry = FindEntry(FindLibrary(library_name), entry_name, entry_type);
  // When the caller expects no entry, only a missing one counts as unchanged. Otherwise the entry
  // must exist and equal the expected bytes over their full length: against a stored "abc", length
  // 3 of "abc" matches, while length 2 compares "ab" and fails. A null expected text compares as
  // empty, and any other negative length never matches.
  const bool unchanged =
      expected_length == QXTAVI_EXPECT_NO_ENTRY
          ? entry == nullptr
          : entry != nullptr && expected_length >= 0 &&
                entry->source == std::string(expected_source ? expected_source : "",
                                             expected_source ? static_cast<std::size_t>(expected_length) : 0);
  // A copy, since message callbacks run before the entry is stored and may change or remove it.
  // When the caller passes null, the recorded call shows these kept comments and not the null.
  const std::string kept = entry != nullptr ? entry->comments : "";
  return ImportEntry("QXTAVI_ImportIfUnchanged", session, library_name, entry_name, entry_type,
                     comments != nullptr ? comments : kept.c_str(), source_text, source_length, message_proc, user_data,
                     &unchanged);
}

int16_t __stdcall QXTAVI_QueryHierarchy(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                        int32_t entry_type, QXTAVI_HIERARCHY_PROC hierarchy_proc, void* user_data) {
  Call& call = Record("QXTAVI_QueryHierarchy", session);
  call.library_name = Copy(library_name);
  call.entry_name = Copy(entry_name);
  call.entry_type = entry_type;
  call.callback = reinterpret_cast<const void*>(hierarchy_proc);
  call.user_data = user_data;
  // Neither the library nor the entry is looked up, so an unscripted query succeeds for any name
  // and delivers the same scripted list.
  const Outcome outcome = NextOutcome("QXTAVI_QueryHierarchy");
  const std::vector<std::string> names = g_state.hierarchy_names;
  const std::size_t count = CallbacksToMake(outcome, names.size());
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = names[i];
    QXTAVI_HIERARCHY_NAME record = {name.c_str()};
    // The result is only recorded; every name up to the count is delivered whatever the callback
    // returns.
    call.callback_results.push_back(hierarchy_proc(&record, user_data));
    Scribble(name);
  }
  return static_cast<int16_t>(outcome.status);
}

// The extensions: every entry of the library is a candidate (which is always
// a right answer); deletes and renames change the test's library.
int16_t __stdcall QXTAVI_FindCandidateEntries(QXTAVI_SESSION session, const char* library_name, const char* text,
                                              QXTAVI_CANDIDATE_PROC candidate_proc, void* user_data) {
  Call& call = Record("QXTAVI_FindCandidateEntries", session);
  call.library_name = Copy(library_name);
  call.first_text = Copy(text);
  call.callback = reinterpret_cast<const void*>(candidate_proc);
  call.user_data = user_data;
  Library* library = FindLibrary(library_name);
  const Outcome outcome = NextOutcome("QXTAVI_FindCandidateEntries", library ? 0 : QXTAVI_STATUS_LIBRARY_MISSING);
  if (library == nullptr) return static_cast<int16_t>(outcome.status);
  // A copy, so that a callback may delete or rename entries while the candidates are being listed.
  const std::vector<Entry> entries = library->entries;
  const std::size_t count = CallbacksToMake(outcome, entries.size());
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = entries[i].name;
    const int16_t stop = candidate_proc(name.c_str(), user_data);
    // Recorded before the stop is acted on, so the last result in the list shows what ended the
    // search. Stopping early does not change the returned status.
    call.callback_results.push_back(stop);
    Scribble(name);
    if (stop != 0) break;
  }
  return static_cast<int16_t>(outcome.status);
}

int16_t __stdcall QXTAVI_DeleteEntry(QXTAVI_SESSION session, const char* library_name, const char* entry_name) {
  Call& call = Record("QXTAVI_DeleteEntry", session);
  call.library_name = Copy(library_name);
  call.entry_name = Copy(entry_name);
  Library* library = FindLibrary(library_name);
  // The operation receives no type, so the first entry with that name is chosen whatever its type.
  // Without a library the iterator is only a placeholder, and `exists` tests the library first so
  // that it is never compared.
  auto found = library == nullptr
                   ? std::vector<Entry>::iterator()
                   : std::find_if(library->entries.begin(), library->entries.end(), [&](const Entry& entry) {
                       return entry_name != nullptr && lstrcmpiA(entry.name.c_str(), entry_name) == 0;
                     });
  const bool exists = library != nullptr && found != library->entries.end();
  const Outcome outcome = NextOutcome("QXTAVI_DeleteEntry", exists ? 0 : kNoSuchEntry);
  // Only the status decides: a scripted failure keeps the entry, and writes_output is not
  // consulted.
  if (exists && outcome.status == 0) library->entries.erase(found);
  return static_cast<int16_t>(outcome.status);
}

// Records the call; the scripted libraries keep no classes, so it hands on none.
int16_t __stdcall QXTAVI_ReadClasses(QXTAVI_SESSION session, const char* library_name, QXTAVI_CLASS_PROC class_proc,
                                     void* user_data) {
  Call& call = Record("QXTAVI_ReadClasses", session);
  call.library_name = Copy(library_name);
  call.callback = reinterpret_cast<const void*>(class_proc);
  call.user_data = user_data;
  // The callback is recorded but never called, even when a script asks for callbacks.
  return static_cast<int16_t>(
      NextOutcome("QXTAVI_ReadClasses", FindLibrary(library_name) ? 0 : QXTAVI_STATUS_LIBRARY_MISSING).status);
}

int16_t __stdcall QXTAVI_RenameEntry(QXTAVI_SESSION session, const char* library_name, const char* old_name,
                                     const char* new_name) {
  Call& call = Record("QXTAVI_RenameEntry", session);
  call.library_name = Copy(library_name);
  call.entry_name = Copy(old_name);
  call.first_text = Copy(new_name);
  Library* library = FindLibrary(library_name);
  Entry* entry = nullptr;
  if (library != nullptr && old_name != nullptr) {
    for (Entry& candidate : library->entries) {
      // No type is passed in, so entries are matched by name alone.
      if (lstrcmpiA(candidate.name.c_str(), old_name) == 0) entry = &candidate;
    }
  }
  const Outcome outcome = NextOutcome("QXTAVI_RenameEntry", entry ? 0 : kNoSuchEntry);
  // The new name is not compared with the other entries, so a test that wants a name clash has to
  // script its status.
  if (entry != nullptr && outcome.status == 0 && new_name != nullptr) entry->name = new_name;
  return static_cast<int16_t>(outcome.status);
}

// Whole, unless a status is scripted; the scripted compile messages stand
// for the problems.
int16_t __stdcall QXTAVI_CheckLibrary(QXTAVI_SESSION session, const char* library_name,
                                      QXTAVI_PROBLEM_PROC problem_proc, void* user_data) {
  Call& call = Record("QXTAVI_CheckLibrary", session);
  call.library_name = Copy(library_name);
  call.callback = reinterpret_cast<const void*>(problem_proc);
  call.user_data = user_data;
  const Outcome outcome =
      NextOutcome("QXTAVI_CheckLibrary", FindLibrary(library_name) ? 0 : QXTAVI_STATUS_LIBRARY_MISSING);
  // Problems are reported only for the damaged status, which a test has to script. Every compile
  // message is then delivered whatever callback count was scripted, so QxDouble_ScriptStatus is
  // enough even though it asks for no callbacks.
  if (outcome.status == QXTAVI_STATUS_LIBRARY_DAMAGED && problem_proc != nullptr) {
    // Each text is a copy that can be scribbled over, but the loop walks the live list, so the
    // callback must not add compile messages or reset the double.
    for (std::string text : g_state.compile_messages) {
      call.callback_results.push_back(problem_proc(text.c_str(), user_data));
      Scribble(text);
    }
  }
  return static_cast<int16_t>(outcome.status);
}
// Every entry in list order, whatever the request selects by name or type
// no narrower than the test's library holds; no entry is passed over.
int16_t __stdcall QXTAVI_ReadEntries(QXTAVI_SESSION session, const char* library_name,
                                     const QXTAVI_READ_REQUEST* request, QXTAVI_ENTRY_PROC entry_proc,
                                     void* user_data) {
  Call& call = Record("QXTAVI_ReadEntries", session);
  call.library_name = Copy(library_name);
  call.address = request;
  call.callback = reinterpret_cast<const void*>(entry_proc);
  call.user_data = user_data;
  Library* library = FindLibrary(library_name);
  const Outcome outcome = NextOutcome("QXTAVI_ReadEntries", library ? 0 : QXTAVI_STATUS_LIBRARY_MISSING);
  // Any of the three being null ends the call with the chosen status, before the request is read.
  if (library == nullptr || request == nullptr || entry_proc == nullptr) return static_cast<int16_t>(outcome.status);
  // The request's fields go into the general slots of the record: the candidate text is the first
  // text and the read flags are the size.
  call.entry_name = Copy(request->entry_name);
  call.first_text = Copy(request->candidate_text);
  call.entry_type = request->entry_type;
  call.size = request->read_flags;
  const std::vector<Entry> entries = library->entries;
  if (outcome.writes_output) CopyBounded(library->comments, request->comments_buffer, request->comments_buffer_size);
  // The caller states how large its request is, and library_entries is read only when the full
  // structure is there. The total it receives counts all entries, before any selection.
  if (outcome.writes_output && request->request_size >= static_cast<int32_t>(sizeof *request) &&
      request->library_entries != nullptr) {
    *request->library_entries = static_cast<int32_t>(entries.size());
  }
  // A null or empty name selects every entry. So does a pattern, which is not evaluated here: the
  // caller gets all names and has to do its own matching.
  const bool one_name = request->entry_name != nullptr && *request->entry_name != '\0' &&
                        (request->read_flags & QXTAVI_READ_NAME_PATTERN) == 0;
  // The count limits the entries looked at, not those delivered. With three entries, a scripted
  // count of 1 and a requested name that matches only the third, no callback is made.
  std::size_t count = CallbacksToMake(outcome, entries.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Entry& entry = entries[i];
    if (one_name && lstrcmpiA(entry.name.c_str(), request->entry_name) != 0) continue;
    if ((request->read_flags & QXTAVI_READ_ONE_TYPE) != 0 && entry.type != request->entry_type) continue;
    // Copies for this one callback, scribbled over once it returns. The text pointers in the
    // record are valid only during that call.
    std::string name = entry.name, comments = entry.comments, source = entry.source;
    QXTAVI_ENTRY_RECORD record = {};
    record.record_size = sizeof record;
    record.entry_name = name.c_str();
    record.entry_type = entry.type;
    record.time_stamp = entry.time_stamp;
    record.comments = comments.c_str();
    record.comments_length = static_cast<int32_t>(comments.size());
    const bool with_source = (request->read_flags & QXTAVI_READ_NO_SOURCES) == 0;
    // Without sources the size comes from the entry's own size field, so the same entry can report
    // different sizes: added with size 40 and source "abc", it gives 3 with sources and 40
    // without.
    record.source_size = with_source ? static_cast<int32_t>(source.size()) : entry.size;
    record.source = with_source ? source.c_str() : nullptr;
    record.library_entries = static_cast<int32_t>(entries.size());
    const int16_t stop = entry_proc(&record, user_data);
    call.callback_results.push_back(stop);
    Scribble(name), Scribble(comments), Scribble(source);
    // A nonzero result ends the reading after it has been recorded, and the status stays the one
    // chosen before the first callback.
    if (stop != 0) break;
  }
  return static_cast<int16_t>(outcome.status);
}

// History: recorded, with the scripted status; the double keeps no history,
// so lists are empty and there is no version to read, restore or undo.
int16_t __stdcall QXTAVI_BeginJob(QXTAVI_SESSION session, const char* library_name, const char* description) {
  Call& call = Record("QXTAVI_BeginJob", session);
  call.library_name = Copy(library_name);
  call.first_text = Copy(description);
  // The library is not looked up, so an unscripted job begins even for a library the test never
  // added.
  return static_cast<int16_t>(NextOutcome("QXTAVI_BeginJob").status);
}

int16_t __stdcall QXTAVI_EndJob(QXTAVI_SESSION session, const char* library_name, int32_t) {
  // The number passed in is not recorded, so a test can check only the session and the library.
  Record("QXTAVI_EndJob", session).library_name = Copy(library_name);
  return static_cast<int16_t>(NextOutcome("QXTAVI_EndJob").status);
}

int16_t __stdcall QXTAVI_ListJobs(QXTAVI_SESSION session, const char* library_name, QXTAVI_JOB_PROC, void*) {
  // Neither the callback nor its user data is recorded or used; a script can change the status but
  // cannot make jobs appear.
  Record("QXTAVI_ListJobs", session).library_name = Copy(library_name);
  return static_cast<int16_t>(NextOutcome("QXTAVI_ListJobs").status);
}

int16_t __stdcall QXTAVI_ListVersions(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                      QXTAVI_VERSION_PROC, void*) {
  Call& call = Record("QXTAVI_ListVersions", session);
  call.library_name = Copy(library_name);
  call.entry_name = Copy(entry_name);
  // Fails by default even for an entry that the library holds. A test that wants an empty list
  // with success has to script status 0.
  return static_cast<int16_t>(NextOutcome("QXTAVI_ListVersions", kNoSuchEntry).status);
}

int16_t __stdcall QXTAVI_VersionExport(QXTAVI_SESSION session, const char* library_name, int32_t, char*, int32_t) {
  Record("QXTAVI_VersionExport", session).library_name = Copy(library_name);
  // The buffer is never written, so a scripted success leaves the caller's bytes as they were.
  return static_cast<int16_t>(NextOutcome("QXTAVI_VersionExport", QXTAVI_STATUS_NO_SUCH_VERSION).status);
}

int16_t __stdcall QXTAVI_RestoreVersion(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                        int32_t, QXTAVI_COMPILE_MESSAGE_PROC, void*) {
  Call& call = Record("QXTAVI_RestoreVersion", session);
  call.library_name = Copy(library_name);
  call.entry_name = Copy(entry_name);
  // No entry is changed and no message delivered, whatever status is scripted.
  return static_cast<int16_t>(NextOutcome("QXTAVI_RestoreVersion", QXTAVI_STATUS_NO_SUCH_VERSION).status);
}

int16_t __stdcall QXTAVI_UndoLastJob(QXTAVI_SESSION session, const char* library_name, int32_t* undone_job) {
  Record("QXTAVI_UndoLastJob", session).library_name = Copy(library_name);
  // Set before the status is chosen, so the caller reads 0 on success and failure alike.
  if (undone_job != nullptr) *undone_job = 0;
  return static_cast<int16_t>(NextOutcome("QXTAVI_UndoLastJob", QXTAVI_STATUS_NOTHING_TO_UNDO).status);
}

int16_t __stdcall QXTAVI_PruneHistory(QXTAVI_SESSION session, const char* library_name, int32_t, int32_t,
                                      int32_t* removed) {
  Record("QXTAVI_PruneHistory", session).library_name = Copy(library_name);
  if (removed != nullptr) *removed = 0;
  // Unlike undo and restore, pruning succeeds by default, with 0 removed.
  return static_cast<int16_t>(NextOutcome("QXTAVI_PruneHistory").status);
}

}  // extern "C"
