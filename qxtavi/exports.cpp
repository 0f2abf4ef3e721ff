// The library-access API over library files. Ordinals are set in the API's
// .def (qxtavi/qxtavi.def); statuses, limits, entry types and records are in
// include/qxtavi.h. The exports turn records and callbacks into calls of the
// store, which does the work. Every export runs its body under one guard, so
// that no exception crosses the ABI: running out of memory anywhere gives
// QXTAVI_STATUS_OUT_OF_MEMORY.
#define QXTAVI_BUILDING_DLL
#include <windows.h>

#include <cstring>
#include <exception>
#include <string>

#include "qxtavi.h"
#include "qxtavi/core/library_store.h"
#include "qxtavi/core/text_rules.h"
#include "qxtavi/store_system_win32.h"

namespace {

// The store is built from g_system, so this must stay defined first: objects of one source file
// are constructed in order of definition and destroyed in reverse. Any work in these two
// constructors happens while the DLL is being loaded, under the loader lock, so it must not load
// libraries or wait for threads.
qxtavi::Win32StoreSystem g_system;
// One store serves the whole process. The exports keep no state of their own; callers are told
// apart by the session they pass.
qxtavi::LibraryStore g_store(g_system);

// The result type is the body's own, so a lambda's return type becomes what the export hands back.
// Bodies with several return statements name int16_t, because deduction needs one and the same
// type from them all.
template <typename Body>
auto Guarded(QXTAVI_SESSION session, Body body) -> decltype(body()) {
  return g_store.Guard(session, body);
}

// Decides where a text may be cut. On a double-byte page such as 932, 0x81 starts a character, so
// a cut that would leave it as the last byte drops it too. On a single-byte page such as 1252 no
// byte is a lead byte and a text may be cut anywhere.
bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

// Entry types travel as 16-bit values widened to 32 bits.
std::int16_t EntryType(int32_t entry_type) { return textkit::Low16(entry_type); }

// `field` must have room for QXTAVI_RECORD_TEXT_SIZE bytes: the array arrives as a bare pointer,
// so its size cannot be verified here. A text of that many bytes or more is cut to leave a place
// for the NUL.
void CopyRecordText(const std::string& text, char* field) {
  qxtavi::CopyTerminated(text, field, QXTAVI_RECORD_TEXT_SIZE, IsAnsiLeadByte);
}

// Exact for sizes up to 2,147,483,647 bytes, the most that the int32_t fields of the records can
// carry.
std::int32_t Size32(std::int64_t size) { return static_cast<std::int32_t>(size); }

}  // namespace

extern "C" {

// Guarded needs a session and none exists yet, so the store is called directly. The result is the
// handle that the other exports take.
QXTAVI_SESSION __stdcall QXTAVI_OpenSession(void) { return g_store.OpenSession(); }

// The session is closed from within its own guard, so LibraryStore::Guard must not count on the
// session still being there once the body has returned.
int16_t __stdcall QXTAVI_CloseSession(QXTAVI_SESSION session) {
  return Guarded(session, [&] { return g_store.CloseSession(session); });
}

int16_t __stdcall QXTAVI_GetErrorText(QXTAVI_SESSION session, char* buffer, int32_t buffer_size) {
  std::string_view text;
  // The status is kept for later, because the buffer is filled even when the session is not open:
  // `text` starts empty, so the caller then gets an empty string unless the store supplied a text.
  const bool open = g_store.ErrorText(session, &text);
  // Tested before the cast, since a negative size would turn into a huge std::size_t. With no room
  // nothing is written, and the status still tells whether the session is open.
  if (buffer_size > 0) {
    qxtavi::CopyTerminated(text, buffer, static_cast<std::size_t>(buffer_size), IsAnsiLeadByte);
  }
  return open ? QXTAVI_STATUS_OK : QXTAVI_STATUS_NOT_A_SESSION;
}

int16_t __stdcall QXTAVI_SetLibraries(QXTAVI_SESSION session, const char* const* library_names, int32_t count) {
  return Guarded(session, [&] { return g_store.SetLibraries(session, library_names, count); });
}

int16_t __stdcall QXTAVI_SetApplication(QXTAVI_SESSION session, const char* first_application_text,
                                        const char* second_application_text) {
  return Guarded(session,
                 [&] { return g_store.SetApplication(session, first_application_text, second_application_text); });
}

// The result is 32 bits wide, unlike the 16-bit statuses around it. Naming the lambda's type makes
// Guarded return int32_t whatever the store's method returns.
int32_t __stdcall QXTAVI_NewLibrary(QXTAVI_SESSION session, const char* library_name, const char* comments) {
  return Guarded(session, [&]() -> int32_t { return g_store.NewLibrary(session, library_name, comments); });
}

int16_t __stdcall QXTAVI_LibraryDirectory(QXTAVI_SESSION session, const char* library_name, char* comments_buffer,
                                          int32_t comments_buffer_size, QXTAVI_DIRECTORY_PROC directory_proc,
                                          void* user_data) {
  return Guarded(session, [&] {
    std::string comments;
    // The store fills `comments` and calls back for the entries during this one call, so the
    // library's comments reach the caller's buffer after the last entry was reported.
    const int16_t status = g_store.Directory(session, library_name, &comments, [&](const qxtavi::LibraryEntry& entry) {
      // A caller that wants just the library's comments may pass no callback.
      if (directory_proc == nullptr) return;
      QXTAVI_DIRECTORY_ENTRY record = {};
      CopyRecordText(entry.comments, record.comments);
      record.time_stamp = static_cast<int32_t>(entry.time_stamp);
      record.entry_size = Size32(entry.source_size);
      // The name is not copied, unlike the comments, which sit inside the record. It points into
      // the store's entry, so a callback that wants to keep it must copy it before returning.
      record.entry_name = entry.name.c_str();
      record.entry_type = entry.type;
      directory_proc(&record, user_data);
    });
    // After a failure the caller's buffer stays as it was. A null buffer needs no test here
    // because CopyTerminated ignores it.
    if (status == QXTAVI_STATUS_OK && comments_buffer_size > 0) {
      qxtavi::CopyTerminated(comments, comments_buffer, static_cast<std::size_t>(comments_buffer_size), IsAnsiLeadByte);
    }
    return status;
  });
}

int16_t __stdcall QXTAVI_LibraryEntryExport(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                            int32_t entry_type, char* buffer, int32_t buffer_size) {
  return Guarded(session, [&]() -> int16_t {
    qxtavi::LibraryEntry entry;
    // buffer_size goes along with the request because the copy below has no size test of its own:
    // an OK status from ExportEntry has to mean that the source fits into buffer_size bytes.
    const int16_t status =
        g_store.ExportEntry(session, library_name, entry_name, EntryType(entry_type), buffer_size, &entry);
    if (status != QXTAVI_STATUS_OK) return status;
    // Tested after the read, so a failed lookup reports its own status first, and an empty source
    // can be exported without any buffer.
    if (buffer == nullptr && !entry.source.empty()) {
      return g_store.Refuse(session, QXTAVI_STATUS_BAD_ARGUMENT, "No buffer for the source");
    }
    // memcpy must not be given a null pointer even for zero bytes, and with an empty source the
    // buffer may be null.
    if (!entry.source.empty()) std::memcpy(buffer, entry.source.data(), entry.source.size());
    // The NUL is a courtesy when there is room. A source of 100 bytes in a buffer of 101 gets one
    // at index 100; in a buffer of 100 it gets none and the call still succeeds. Callers must
    // therefore go by the length, which QXTAVI_LibraryEntryInformation gives, and not look for a
    // NUL.
    if (buffer != nullptr && entry.source.size() < static_cast<std::size_t>(buffer_size)) {
      buffer[entry.source.size()] = '\0';
    }
    return QXTAVI_STATUS_OK;
  });
}

int16_t __stdcall QXTAVI_LibraryEntryInformation(QXTAVI_SESSION session, const char* library_name,
                                                 const char* entry_name, int32_t entry_type,
                                                 QXTAVI_ENTRY_INFORMATION* information) {
  return Guarded(session, [&]() -> int16_t {
    qxtavi::LibraryEntry entry;
    const int16_t status = g_store.ReadEntry(session, library_name, entry_name, EntryType(entry_type), false, &entry);
    if (status != QXTAVI_STATUS_OK) return status;
    if (information == nullptr) {
      return g_store.Refuse(session, QXTAVI_STATUS_BAD_ARGUMENT, "No entry-information record");
    }
    CopyRecordText(entry.comments, information->comments);
    // Taken from the entry's size field and not from the length of entry.source, so the result
    // does not depend on the source text having been read.
    information->source_size = Size32(entry.source_size);
    return QXTAVI_STATUS_OK;
  });
}

int16_t __stdcall QXTAVI_ImportAndCompile(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                          int32_t entry_type, const char* comments, const char* source_text,
                                          int32_t source_length, QXTAVI_COMPILE_MESSAGE_PROC message_proc,
                                          void* user_data) {
  return Guarded(session, [&] {
    return g_store.ImportAndCompile(session, library_name, entry_name, EntryType(entry_type), comments, source_text,
                                    source_length, [&](const std::string& message) {
                                      // Without a callback the messages are dropped; the status is
                                      // still the one the store returns.
                                      if (message_proc == nullptr) return;
                                      // The text and the record live on the stack for one message,
                                      // so the callback must copy what it wants to keep. Messages
                                      // too long for the record's text size arrive shortened.
                                      char text[QXTAVI_RECORD_TEXT_SIZE];
                                      CopyRecordText(message, text);
                                      QXTAVI_COMPILE_MESSAGE record = {};
                                      record.text = text;
                                      message_proc(&record, user_data);
                                    });
  });
}

int16_t __stdcall QXTAVI_QueryHierarchy(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                        int32_t entry_type, QXTAVI_HIERARCHY_PROC hierarchy_proc, void* user_data) {
  return Guarded(session, [&] {
    return g_store.QueryHierarchy(session, library_name, entry_name, EntryType(entry_type),
                                  [&](const std::string& class_name) {
                                    if (hierarchy_proc == nullptr) return;
                                    // The class name is passed uncut, as a pointer into the
                                    // store's string that is good for the length of the callback.
                                    QXTAVI_HIERARCHY_NAME record = {class_name.c_str()};
                                    hierarchy_proc(&record, user_data);
                                  });
  });
}

int16_t __stdcall QXTAVI_FindCandidateEntries(QXTAVI_SESSION session, const char* library_name, const char* text,
                                              QXTAVI_CANDIDATE_PROC candidate_proc, void* user_data) {
  return Guarded(session, [&] {
    return g_store.FindCandidates(session, library_name, text, [&](const std::string& name) {
      // A nonzero answer from the callback goes back to the store as true. Without a callback the
      // answer is false for each name, and the caller learns nothing but the status.
      return candidate_proc != nullptr && candidate_proc(name.c_str(), user_data) != 0;
    });
  });
}

int16_t __stdcall QXTAVI_DeleteEntry(QXTAVI_SESSION session, const char* library_name, const char* entry_name) {
  return Guarded(session, [&] { return g_store.DeleteEntry(session, library_name, entry_name); });
}

int16_t __stdcall QXTAVI_RenameEntry(QXTAVI_SESSION session, const char* library_name, const char* old_name,
                                     const char* new_name) {
  return Guarded(session, [&] { return g_store.RenameEntry(session, library_name, old_name, new_name); });
}

int16_t __stdcall QXTAVI_ImportIfUnchanged(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                           int32_t entry_type, const char* comments, const char* source_text,
                                           int32_t source_length, const char* expected_source, int32_t expected_length,
                                           QXTAVI_COMPILE_MESSAGE_PROC message_proc, void* user_data) {
  return Guarded(session, [&]() -> int16_t {
    // A length of 0 may come with a null pointer, as an empty expected source has no bytes to
    // point at. A positive length needs the pointer.
    if (expected_length < QXTAVI_EXPECT_NO_ENTRY || (expected_length > 0 && expected_source == nullptr)) {
      return g_store.Refuse(session, QXTAVI_STATUS_BAD_ARGUMENT,
                            "Bad expected source: length " + std::to_string(expected_length));
    }
    qxtavi::LibraryFile::Expected expected;
    expected.absent = expected_length == QXTAVI_EXPECT_NO_ENTRY;
    // The expected text is taken by length, so it needs no NUL and may contain one. With a length
    // of 12 the view covers exactly the first 12 bytes; with 0 the pointer is not used.
    if (expected_length > 0) expected.source = std::string_view(expected_source, static_cast<size_t>(expected_length));
    // Null and an empty string are different requests: null alone sets keep_comments.
    expected.keep_comments = comments == nullptr;
    return g_store.ImportIfUnchanged(session, library_name, entry_name, EntryType(entry_type), comments, source_text,
                                     source_length, expected, [&](const std::string& message) {
                                       // QXTAVI_ImportAndCompile and QXTAVI_RestoreVersion build
                                       // their message records in the same way, so a change to the
                                       // record has to be made in all three.
                                       if (message_proc == nullptr) return;
                                       char text[QXTAVI_RECORD_TEXT_SIZE];
                                       CopyRecordText(message, text);
                                       QXTAVI_COMPILE_MESSAGE record = {};
                                       record.text = text;
                                       message_proc(&record, user_data);
                                     });
  });
}

int16_t __stdcall QXTAVI_CheckLibrary(QXTAVI_SESSION session, const char* library_name,
                                      QXTAVI_PROBLEM_PROC problem_proc, void* user_data) {
  return Guarded(session, [&] {
    // This callback returns nothing to the store, so the caller's wish to stop cannot end the
    // check. The flag merely silences the caller's callback from then on, and the status is still
    // the one for the store's full run.
    bool stopped = false;
    return g_store.CheckLibrary(session, library_name, [&](const std::string& problem) {
      if (problem_proc != nullptr && !stopped) stopped = problem_proc(problem.c_str(), user_data) != 0;
    });
  });
}

int16_t __stdcall QXTAVI_ReadClasses(QXTAVI_SESSION session, const char* library_name, QXTAVI_CLASS_PROC class_proc,
                                     void* user_data) {
  return Guarded(session, [&]() -> int16_t {
    // Refused here, whereas the directory, job and version listings accept a null callback and
    // skip their records.
    if (class_proc == nullptr) return g_store.Refuse(session, QXTAVI_STATUS_BAD_ARGUMENT, "No callback");
    std::string name, class_name, ancestor_name;  // terminated copies, reused
    return g_store.ReadClasses(
        session, library_name, [&](std::string_view entry, std::string_view declared, std::string_view ancestor) {
          // The store hands over views, which need not end in a NUL, while the record promises C
          // strings. Assigning to the same three strings reuses their memory, but it also
          // overwrites the previous record's names, so the pointers are good for one callback.
          name.assign(entry);
          class_name.assign(declared);
          ancestor_name.assign(ancestor);
          // The record begins with its own size, from which a callback can tell which fields it
          // holds. Using sizeof on the variable inside its own initializer is fine, as the operand
          // is not evaluated.
          const QXTAVI_CLASS_RECORD record = {sizeof record, name.c_str(), class_name.c_str(), ancestor_name.c_str()};
          return class_proc(&record, user_data) != 0;
        });
  });
}

int16_t __stdcall QXTAVI_ReadEntries(QXTAVI_SESSION session, const char* library_name,
                                     const QXTAVI_READ_REQUEST* request, QXTAVI_ENTRY_PROC entry_proc,
                                     void* user_data) {
  return Guarded(session, [&]() -> int16_t {
    // The order matters: request_size can be read only once the pointer is known not to be null.
    // The shortest request accepted ends just before library_entries, so callers built without
    // that field still work.
    if (request == nullptr || entry_proc == nullptr ||
        request->request_size < static_cast<int32_t>(offsetof(QXTAVI_READ_REQUEST, library_entries))) {
      return g_store.Refuse(session, QXTAVI_STATUS_BAD_ARGUMENT, "No read request, or a short one, or no callback");
    }
    qxtavi::EntryQuery query;
    // With a null or empty name, `names` and `name` keep the defaults of EntryQuery, and the
    // pattern flag has no effect.
    if (request->entry_name != nullptr && *request->entry_name != '\0') {
      query.names = (request->read_flags & QXTAVI_READ_NAME_PATTERN) != 0 ? qxtavi::EntryQuery::Names::kPattern
                                                                          : qxtavi::EntryQuery::Names::kExact;
      query.name = request->entry_name;
    }
    // entry_type is looked at only under this flag, so a caller that wants entries of any type
    // need not set it.
    if ((request->read_flags & QXTAVI_READ_ONE_TYPE) != 0) query.type = EntryType(request->entry_type);
    // The flag is a negative one: a caller that passes no flags gets the sources.
    query.with_sources = (request->read_flags & QXTAVI_READ_NO_SOURCES) == 0;
    // A null text keeps the query's default; an empty string is assigned like any other text.
    if (request->candidate_text != nullptr) query.candidate_text = request->candidate_text;
    query.candidates_only = (request->read_flags & QXTAVI_READ_CANDIDATES_ONLY) != 0;
    query.with_classes = (request->read_flags & QXTAVI_READ_CLASSES) != 0;
    std::string comments;
    std::string name, entry_comments, class_name, ancestor_name;  // terminated copies, reused
    std::int64_t library_entries = 0;
    const int16_t status = g_store.ReadEntries(
        session, library_name, query, &comments, &library_entries, [&](const qxtavi::EntryView& entry) {
          name.assign(entry.name);
          entry_comments.assign(entry.comments);
          QXTAVI_ENTRY_RECORD record = {};
          record.record_size = sizeof record;
          record.entry_name = name.c_str();
          record.entry_type = entry.type;
          record.time_stamp = static_cast<int32_t>(entry.time_stamp);
          record.comments = entry_comments.c_str();
          record.comments_length = static_cast<int32_t>(entry_comments.size());
          // A passed-over entry comes without its source even if sources were asked for, so
          // callbacks must test `source` for null. When it is set, it has to be read by
          // source_size, since nothing here adds a NUL.
          const bool has_source = query.with_sources && entry.candidate;
          // With the source, its own length: the bytes the pointer covers.
          record.source_size = has_source ? static_cast<int32_t>(entry.source.size()) : Size32(entry.source_size);
          // A source of no bytes is an empty text, not a missing one.
          record.source = has_source ? (entry.source.empty() ? "" : entry.source.data()) : nullptr;
          record.entry_flags = entry.candidate ? 0 : QXTAVI_ENTRY_PASSED_OVER;
          record.library_entries = static_cast<int32_t>(entry.library_entries);
          // When classes were not asked for, both pointers stay null from the record's
          // initializer. When they were, an entry without a class name gives an empty string, so a
          // callback can tell the two cases apart.
          if (query.with_classes) {
            class_name.assign(entry.class_name);
            ancestor_name.assign(entry.ancestor_name);
            record.class_name = class_name.c_str();
            record.ancestor_name = ancestor_name.c_str();
          }
          return entry_proc(&record, user_data) != 0;
        });
    // What a caller's record holds of the fields after the first ones.
    const bool with_count = request->request_size >=
                            static_cast<int32_t>(offsetof(QXTAVI_READ_REQUEST, library_entries) + sizeof(int32_t*));
    // with_count must be tested before the field is touched, because a shorter request ends before
    // it and the read would run past the caller's memory. A request that reaches only part of the
    // pointer passes the first check too, but gets no count.
    if (status == QXTAVI_STATUS_OK && with_count && request->library_entries != nullptr) {
      *request->library_entries = static_cast<int32_t>(library_entries);
    }
    // Written after the last callback and only on success, so entry_proc cannot count on finding
    // the library's comments in this buffer.
    if (status == QXTAVI_STATUS_OK && request->comments_buffer != nullptr && request->comments_buffer_size > 0) {
      qxtavi::CopyTerminated(comments, request->comments_buffer,
                             static_cast<std::size_t>(request->comments_buffer_size), IsAnsiLeadByte);
    }
    return status;
  });
}

int16_t __stdcall QXTAVI_BeginJob(QXTAVI_SESSION session, const char* library_name, const char* description) {
  return Guarded(session, [&] { return g_store.BeginJob(session, library_name, description); });
}

int16_t __stdcall QXTAVI_EndJob(QXTAVI_SESSION session, const char* library_name, int32_t commit) {
  // Any nonzero value commits, -1 as well as 1.
  return Guarded(session, [&] { return g_store.EndJob(session, library_name, commit != 0); });
}

int16_t __stdcall QXTAVI_ListJobs(QXTAVI_SESSION session, const char* library_name, QXTAVI_JOB_PROC job_proc,
                                  void* user_data) {
  return Guarded(session, [&] {
    return g_store.ListJobs(session, library_name, [&](const qxtavi::JobRecord& job) {
      // Without a callback the listing still runs, so its status can be used to see whether the
      // jobs can be read.
      if (job_proc == nullptr) return;
      QXTAVI_JOB_RECORD record = {};
      record.job = static_cast<int32_t>(job.id);
      record.time_stamp = static_cast<int32_t>(job.time_stamp);
      record.versions = static_cast<int32_t>(job.versions);
      record.undoes = static_cast<int32_t>(job.undoes);
      record.undone_by = static_cast<int32_t>(job.undone_by);
      record.pruned = job.pruned ? 1 : 0;
      // Points into the store's job record, so it must be copied to outlast the callback.
      record.description = job.description.c_str();
      job_proc(&record, user_data);
    });
  });
}

int16_t __stdcall QXTAVI_ListVersions(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                      QXTAVI_VERSION_PROC version_proc, void* user_data) {
  return Guarded(session, [&] {
    return g_store.ListVersions(session, library_name, entry_name, [&](const qxtavi::VersionRecord& version) {
      if (version_proc == nullptr) return;
      QXTAVI_VERSION_RECORD record = {};
      record.version = static_cast<int32_t>(version.id);
      record.written_by = static_cast<int32_t>(version.written_by);
      record.replaced_by = static_cast<int32_t>(version.replaced_by);
      record.time_stamp = static_cast<int32_t>(version.entry.time_stamp);
      record.source_size = Size32(version.entry.source_size);
      record.entry_type = version.entry.type;
      record.entry_name = version.entry.name.c_str();
      record.comments = version.entry.comments.c_str();
      // Null marks version 0 and deleted versions. In other cases the pointer is set even if the
      // name is empty, so callbacks must test for null and for an empty text separately.
      record.next_name = version.id == 0 || version.deleted ? nullptr : version.next_name.c_str();
      version_proc(&record, user_data);
    });
  });
}

int16_t __stdcall QXTAVI_VersionExport(QXTAVI_SESSION session, const char* library_name, int32_t version, char* buffer,
                                       int32_t buffer_size) {
  return Guarded(session, [&]() -> int16_t {
    qxtavi::VersionRecord read;
    // Same contract as in QXTAVI_LibraryEntryExport: an OK status has to mean that the source fits
    // into buffer_size bytes, because the copy below relies on it.
    const int16_t status = g_store.ReadVersion(session, library_name, version, buffer_size, &read);
    if (status != QXTAVI_STATUS_OK) return status;
    const std::string& source = read.entry.source;
    if (buffer == nullptr && !source.empty()) {
      return g_store.Refuse(session, QXTAVI_STATUS_BAD_ARGUMENT, "No buffer for the source");
    }
    if (!source.empty()) std::memcpy(buffer, source.data(), source.size());
    // As with entries, a source that fills the buffer exactly gets no NUL; the length is the
    // source_size that QXTAVI_ListVersions reports.
    if (buffer != nullptr && source.size() < static_cast<std::size_t>(buffer_size)) buffer[source.size()] = '\0';
    return QXTAVI_STATUS_OK;
  });
}

int16_t __stdcall QXTAVI_RestoreVersion(QXTAVI_SESSION session, const char* library_name, const char* entry_name,
                                        int32_t version, QXTAVI_COMPILE_MESSAGE_PROC message_proc, void* user_data) {
  return Guarded(session, [&] {
    // A restore can produce compile messages just as an import does, and they are cut to the same
    // record size.
    return g_store.RestoreVersion(session, library_name, entry_name, version, [&](const std::string& message) {
      if (message_proc == nullptr) return;
      char text[QXTAVI_RECORD_TEXT_SIZE];
      CopyRecordText(message, text);
      QXTAVI_COMPILE_MESSAGE record = {};
      record.text = text;
      message_proc(&record, user_data);
    });
  });
}

int16_t __stdcall QXTAVI_UndoLastJob(QXTAVI_SESSION session, const char* library_name, int32_t* undone_job) {
  // undone_job is handed on untouched, so whether and when it is written is up to the store.
  return Guarded(session, [&] { return g_store.UndoLastJob(session, library_name, undone_job); });
}

int16_t __stdcall QXTAVI_PruneHistory(QXTAVI_SESSION session, const char* library_name, int32_t keep, int32_t before,
                                      int32_t* removed) {
  return Guarded(session, [&] { return g_store.PruneHistory(session, library_name, keep, before, removed); });
}

}  // extern "C"
