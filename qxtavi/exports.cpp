// The library-access API over library folders on disk. Ordinals are set in
// the API's .def (tavimgr/tavi_api/qxtavi.def).
#define QXTAVI_BUILDING_DLL
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/entry_file.h"
#include "library_folder_win32.h"
#include "tavi_api.h"

namespace {

using qxtavi::EntryKey;

// Statuses of this implementation beside the two that callers act on.
constexpr std::int16_t kNotASession = -9;
constexpr std::int16_t kNoSuchEntry = -3;
constexpr std::int16_t kBadEntryName = -4;
constexpr std::int16_t kLibraryExists = -5;
constexpr std::int16_t kCannotWrite = -6;
constexpr std::int16_t kCompileFailed = -7;
constexpr std::int16_t kBadArgument = -8;

// Ancestors are followed inside the library up to this depth, which also
// ends a chain that loops.
constexpr int kMaxHierarchyDepth = 64;

struct Session {
  std::string error_text;
  std::vector<std::string> libraries;
  std::string first_application_text;
  std::string second_application_text;
};

std::map<QXTAVI_SESSION, Session> g_sessions;
QXTAVI_SESSION g_next_session = 1;

Session* Find(QXTAVI_SESSION handle) {
  const auto found = g_sessions.find(handle);
  return found == g_sessions.end() ? nullptr : &found->second;
}

std::int16_t Fail(Session& session, std::int16_t status, const std::string& text) {
  session.error_text = text;
  return status;
}

void CopyBounded(const std::string& text, char* buffer, std::int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

std::string Text(const char* text) { return text ? text : ""; }

// The entry's file, when the library and the entry exist.
std::int16_t OpenEntry(Session& session, const char* library_name, const char* entry_name, std::int32_t entry_type,
                       qxtavi::EntryText* entry) {
  if (library_name == nullptr || !qxtavi::FolderExists(library_name)) {
    return Fail(session, QXTAVI_NO_DIRECTORY, "Library " + Text(library_name) + " has no directory");
  }
  if (entry_name == nullptr || !qxtavi::IsValidEntryName(entry_name)) {
    return Fail(session, kBadEntryName, "Not a valid entry name: " + Text(entry_name));
  }
  const auto contents =
      qxtavi::ReadWholeFile(qxtavi::PathIn(library_name, qxtavi::EntryFileName(entry_name, entry_type)));
  if (!contents) return Fail(session, kNoSuchEntry, "No entry " + Text(entry_name) + " in " + library_name);
  *entry = qxtavi::ParseEntryFile(*contents);
  return QXTAVI_OK;
}

}  // namespace

extern "C" {

QXTAVI_SESSION __stdcall QXTAVI_OpenSession(void) {
  const QXTAVI_SESSION handle = g_next_session++;
  g_sessions[handle] = Session();
  return handle;
}

int16_t __stdcall QXTAVI_CloseSession(QXTAVI_SESSION session) {
  return g_sessions.erase(session) ? QXTAVI_OK : kNotASession;
}

int16_t __stdcall QXTAVI_GetErrorText(QXTAVI_SESSION handle, char* buffer, int32_t buffer_size) {
  Session* session = Find(handle);
  CopyBounded(session ? session->error_text : "Not an open session", buffer, buffer_size);
  return session ? QXTAVI_OK : kNotASession;
}

int16_t __stdcall QXTAVI_SetLibraries(QXTAVI_SESSION handle, const char* const* library_names, int32_t count) {
  Session* session = Find(handle);
  // A session that has ended is replaced by the caller, who then sets its
  // libraries again.
  if (session == nullptr) return QXTAVI_REPLACE_SESSION;
  if (count < 0 || (count > 0 && library_names == nullptr)) {
    return Fail(*session, kBadArgument, "Bad library list");
  }
  session->libraries.assign(library_names, library_names + count);
  return QXTAVI_OK;
}

int16_t __stdcall QXTAVI_SetApplication(QXTAVI_SESSION handle, const char* first_application_text,
                                        const char* second_application_text) {
  Session* session = Find(handle);
  if (session == nullptr) return kNotASession;
  session->first_application_text = Text(first_application_text);
  session->second_application_text = Text(second_application_text);
  return QXTAVI_OK;
}

int32_t __stdcall QXTAVI_NewLibrary(QXTAVI_SESSION handle, const char* library_name, const char* comments) {
  Session* session = Find(handle);
  if (session == nullptr) return kNotASession;
  if (library_name == nullptr || *library_name == '\0') return Fail(*session, kBadArgument, "No library name");
  if (qxtavi::FolderExists(library_name)) return Fail(*session, kLibraryExists, Text(library_name) + " exists");
  if (!qxtavi::CreateFolder(library_name) ||
      !qxtavi::WriteWholeFile(qxtavi::PathIn(library_name, qxtavi::kLibraryCommentsFile), Text(comments))) {
    return Fail(*session, kCannotWrite, "Cannot create " + Text(library_name));
  }
  return QXTAVI_OK;
}

int16_t __stdcall QXTAVI_LibraryDirectory(QXTAVI_SESSION handle, const char* library_name, char* comments_buffer,
                                          int32_t comments_buffer_size, QXTAVI_DIRECTORY_PROC directory_proc,
                                          void* user_data) {
  Session* session = Find(handle);
  if (session == nullptr) return kNotASession;
  if (library_name == nullptr || !qxtavi::FolderExists(library_name)) {
    return Fail(*session, QXTAVI_NO_DIRECTORY, "Library " + Text(library_name) + " has no directory");
  }
  const auto comments = qxtavi::ReadWholeFile(qxtavi::PathIn(library_name, qxtavi::kLibraryCommentsFile));
  CopyBounded(comments ? *comments : "", comments_buffer, comments_buffer_size);
  for (const auto& found : qxtavi::ListEntries(library_name)) {
    const auto contents = qxtavi::ReadWholeFile(found.file_path);
    if (!contents || directory_proc == nullptr) continue;
    const qxtavi::EntryText entry = qxtavi::ParseEntryFile(*contents);
    QXTAVI_DIRECTORY_ENTRY record = {};
    CopyBounded(entry.comments, record.comments, sizeof record.comments);
    record.time_stamp = found.time_stamp;
    record.entry_size = static_cast<int32_t>(entry.source.size());
    record.entry_name = found.key.name.c_str();
    record.entry_type = found.key.type;
    directory_proc(&record, user_data);
  }
  return QXTAVI_OK;
}

int16_t __stdcall QXTAVI_LibraryEntryExport(QXTAVI_SESSION handle, const char* library_name, const char* entry_name,
                                            int32_t entry_type, char* buffer, int32_t buffer_size) {
  Session* session = Find(handle);
  if (session == nullptr) return kNotASession;
  qxtavi::EntryText entry;
  if (const std::int16_t status = OpenEntry(*session, library_name, entry_name, entry_type, &entry)) return status;
  if (buffer == nullptr || buffer_size < 0) return Fail(*session, kBadArgument, "No buffer");
  std::memcpy(buffer, entry.source.data(), std::min(entry.source.size(), static_cast<std::size_t>(buffer_size)));
  return QXTAVI_OK;
}

int16_t __stdcall QXTAVI_LibraryEntryInformation(QXTAVI_SESSION handle, const char* library_name,
                                                 const char* entry_name, int32_t entry_type,
                                                 QXTAVI_ENTRY_INFORMATION* information) {
  Session* session = Find(handle);
  if (session == nullptr) return kNotASession;
  qxtavi::EntryText entry;
  if (const std::int16_t status = OpenEntry(*session, library_name, entry_name, entry_type, &entry)) return status;
  if (information == nullptr) return Fail(*session, kBadArgument, "No information record");
  CopyBounded(entry.comments, information->comments, sizeof information->comments);
  information->source_size = static_cast<int32_t>(entry.source.size());
  return QXTAVI_OK;
}

int16_t __stdcall QXTAVI_ImportAndCompile(QXTAVI_SESSION handle, const char* library_name, const char* entry_name,
                                          int32_t entry_type, const char* comments, const char* source_text,
                                          int32_t source_length, QXTAVI_COMPILE_MESSAGE_PROC message_proc,
                                          void* user_data) {
  Session* session = Find(handle);
  if (session == nullptr) return kNotASession;
  if (library_name == nullptr || !qxtavi::FolderExists(library_name)) {
    return Fail(*session, QXTAVI_NO_DIRECTORY, "Library " + Text(library_name) + " has no directory");
  }
  if (entry_name == nullptr || !qxtavi::IsValidEntryName(entry_name)) {
    return Fail(*session, kBadEntryName, "Not a valid entry name: " + Text(entry_name));
  }
  if (source_length < 0 || (source_length > 0 && source_text == nullptr)) {
    return Fail(*session, kBadArgument, "Bad source text");
  }
  const std::string source(source_text ? source_text : "", static_cast<std::size_t>(source_length));
  const std::string path = qxtavi::PathIn(library_name, qxtavi::EntryFileName(entry_name, entry_type));
  if (!qxtavi::WriteWholeFile(path, qxtavi::ComposeEntryFile(Text(comments), source))) {
    return Fail(*session, kCannotWrite, "Cannot write " + path);
  }
  // The compiler checks only that there is something to compile.
  if (source.find_first_not_of(" \t\r\n") == std::string::npos) {
    const std::string message = std::string(entry_name) + ": the source text is empty";
    if (message_proc != nullptr) {
      QXTAVI_COMPILE_MESSAGE record = {};
      record.text = message.c_str();
      message_proc(&record, user_data);
    }
    return Fail(*session, kCompileFailed, "Compile of " + std::string(entry_name) + " failed");
  }
  return QXTAVI_OK;
}

int16_t __stdcall QXTAVI_QueryHierarchy(QXTAVI_SESSION handle, const char* library_name, const char* entry_name,
                                        int32_t entry_type, QXTAVI_HIERARCHY_PROC hierarchy_proc, void* user_data) {
  Session* session = Find(handle);
  if (session == nullptr) return kNotASession;
  qxtavi::EntryText entry;
  if (const std::int16_t status = OpenEntry(*session, library_name, entry_name, entry_type, &entry)) return status;
  std::string name = entry_name;
  std::string source = entry.source;
  const auto library_entries = qxtavi::ListEntries(library_name);
  for (int depth = 0; depth < kMaxHierarchyDepth; ++depth) {
    if (hierarchy_proc != nullptr) {
      QXTAVI_HIERARCHY_NAME record = {name.c_str()};
      hierarchy_proc(&record, user_data);
    }
    const auto ancestor = qxtavi::AncestorOf(name, source);
    if (!ancestor) break;
    name = *ancestor;
    // An ancestor outside the library is reported, with nothing above it.
    source.clear();
    for (const auto& other : library_entries) {
      if (lstrcmpiA(other.key.name.c_str(), name.c_str()) != 0) continue;
      if (const auto contents = qxtavi::ReadWholeFile(other.file_path))
        source = qxtavi::ParseEntryFile(*contents).source;
      break;
    }
  }
  return QXTAVI_OK;
}

}  // extern "C"
