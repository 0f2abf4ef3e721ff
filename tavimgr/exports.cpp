// The ABI of tavimgr.dll: __stdcall exports with 32-bit arguments over the
// library cache and the session. Ordinals are set in tavimgr.def.
#define TAVIMGR_BUILDING_DLL
#include <windows.h>

#include <cstdio>
#include <type_traits>

#include "core/library_cache.h"
#include "session_win32.h"
#include "tavi_api.h"
#include "tavimgr.h"

namespace {

using tavimgr::Cache;
using tavimgr::Session;

// Replacing the session cures a -2 from the API once or twice; a session that
// keeps asking to be replaced will not be cured by more.
constexpr int kMaxSessionReplacements = 8;

// The comments buffer of a directory call is one byte larger than the size
// given to the API, so that its text is always terminated.
constexpr std::int32_t kDirectoryCommentsSize = 254;

std::int16_t Narrow(std::int32_t value) { return static_cast<std::int16_t>(value); }

tavimgr::DirectoryEntry ViewOf(const QXTAVI_DIRECTORY_ENTRY& entry) {
  return {entry.comments, entry.time_stamp, entry.entry_size, entry.entry_name, entry.entry_type};
}

}  // namespace

extern "C" {

static_assert(sizeof(QXTAVI_DIRECTORY_ENTRY) >= 272, "directory entry: ends with the entry type");
static_assert(std::is_same_v<decltype(&QXTAVIListProc), QXTAVI_DIRECTORY_PROC>,
              "QXTAVIListProc is a directory callback");

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) tavimgr::OpenSessionAtAttach(module);
  return TRUE;
}

int16_t __stdcall LoadTAVIMGR(int32_t) { return 0; }

int16_t __stdcall QXTAVIDisplayError(int32_t code) { return tavimgr::DisplayError(Narrow(code)); }

int16_t __stdcall QXInitAppl(const char* const* library_list, int32_t count, const char* second_application_text,
                             const char* first_application_text) {
  const std::int32_t library_count = Narrow(count);
  std::int16_t status = QXTAVI_SetLibraries(Session(), library_list, library_count);
  for (int replaced = 0; status == QXTAVI_REPLACE_SESSION && replaced < kMaxSessionReplacements; ++replaced) {
    QXTAVI_CloseSession(Session());
    Session() = QXTAVI_OpenSession();
    status = QXTAVI_SetLibraries(Session(), library_list, library_count);
  }
  if (status != QXTAVI_OK) {
    QXTAVIDisplayError(status);
    return status;
  }
  status = QXTAVI_SetApplication(Session(), first_application_text, second_application_text);
  if (status != QXTAVI_OK) {
    QXTAVIDisplayError(status);
    return status;
  }
  return 0;
}

int16_t __stdcall ListLibraryObjects(const char* library_name) {
  const tavimgr::LibraryCache::Listing listing = Cache().BeginListing(library_name);
  char comments[tavimgr::kCommentsSize] = {};
  const std::int16_t status = QXTAVI_LibraryDirectory(Session(), library_name, comments, kDirectoryCommentsSize,
                                                      &QXTAVIListProc, const_cast<char*>(library_name));
  if (status == QXTAVI_NO_DIRECTORY) {
    tavimgr::ComposeInMessageBuffer("Error Obtaining Directory of Library ", library_name, "");
    tavimgr::ShowMessage(tavimgr::MessageBuffer(), "LibraryDirectory Error");
    return QXTAVI_NO_DIRECTORY;
  }
  Cache().EndListing(listing, comments);
  return 0;
}

int16_t __stdcall QXTAVIListProc(const QXTAVI_DIRECTORY_ENTRY* entry, void* library_name) {
  const std::int16_t result = AddObject(static_cast<const char*>(library_name), entry);
  if (result != 0) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", result);
    tavimgr::ComposeInMessageBuffer("AddObject returned : ", number, "");
    tavimgr::ShowMessage(tavimgr::MessageBuffer(), "AddObject Error");
  }
  return 0;
}

int16_t __stdcall AddObject(const char* library_name, const QXTAVI_DIRECTORY_ENTRY* entry) {
  return Cache().AddObject(library_name, ViewOf(*entry));
}

int16_t __stdcall GetLibraryComments(const char* library_name, char* comments) {
  return Cache().LibraryComments(library_name, comments);
}

int16_t __stdcall GetObjectIndex(const char* library_name, const char* entry_name) {
  return Cache().EntryPosition(library_name, entry_name);
}

int16_t __stdcall GetObjectName(const char* library_name, int32_t position, char* name) {
  return Cache().EntryName(library_name, Narrow(position), name);
}

int16_t __stdcall EnumLibraryObjects(const char* library_name) { return Cache().EntryCount(library_name); }

int16_t __stdcall GetObjectInfoFromIndex(const char* library_name, int32_t position, char* name, int16_t* entry_type,
                                         char* comments_or_null, int32_t* entry_size) {
  return Cache().EntryInfoAt(library_name, Narrow(position), name, entry_type, comments_or_null, entry_size);
}

int16_t __stdcall GetObjectInfoFromName(const char* library_name, const char* entry_name, int16_t* position,
                                        int16_t* entry_type, char* comments_or_null, int32_t* entry_size) {
  return Cache().EntryInfoNamed(library_name, entry_name, position, entry_type, comments_or_null, entry_size);
}

int16_t __stdcall ClearLibrary(const char* library_name, int32_t clear_mode) {
  return Cache().ClearLibrary(library_name, clear_mode);
}

}  // extern "C"
