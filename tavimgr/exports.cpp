// The ABI of tavimgr.dll: __stdcall exports with 32-bit arguments over the
// library cache and the session. Ordinals are set in tavimgr.def.
#define TAVIMGR_BUILDING_DLL
#include <windows.h>

#include <cstdio>
#include <new>
#include <type_traits>

#include "core/collectors.h"
#include "core/library_cache.h"
#include "core/message_text.h"
#include "core/source_block.h"
#include "hugestr.h"
#include "qxtavi.h"
#include "session_win32.h"
#include "source_block_win32.h"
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

// An entry type as the API takes it: the host's 16 bits, widened with their sign.
std::int32_t ApiEntryType(std::int32_t host_entry_type) { return Narrow(host_entry_type); }

// Reports a failing API call: what failed, then the API's own text for it.
void ReportApiFailure(const char* what_failed, std::int32_t status) {
  tavimgr::ShowMessage(what_failed, "Message");
  tavimgr::DisplayError(Narrow(status));
}

std::int16_t __stdcall CollectClassName(const QXTAVI_HIERARCHY_NAME* name, void*) {
  tavimgr::CQXHierarchy* under_way = tavimgr::HierarchyCollector();
  return tavimgr::CollectCallbackText(under_way ? &under_way->names : nullptr, tavimgr::CallbackText(),
                                      name ? name->class_name : nullptr, tavimgr::IsLeadByte);
}

// No exception may leave an export: neither the host nor the API's frames
// between a callback and its caller can handle one. Running out of memory
// while the cache grows or is searched is reported as TAVIMGR_NO_MEMORY.
template <typename Work>
std::int16_t UnlessOutOfMemory(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return TAVIMGR_NO_MEMORY;
  }
}

tavimgr::DirectoryEntry ViewOf(const QXTAVI_DIRECTORY_ENTRY& entry) {
  return {entry.comments, entry.time_stamp, entry.entry_size, entry.entry_name, entry.entry_type};
}

}  // namespace

extern "C" {

static_assert(sizeof(QXTAVI_DIRECTORY_ENTRY) >= 272, "directory entry: ends with the entry type");
static_assert(std::is_same_v<decltype(&QXTAVIListProc), QXTAVI_DIRECTORY_PROC>,
              "QXTAVIListProc is a directory callback");
static_assert(std::is_same_v<decltype(&QXCompErrorProc), QXTAVI_COMPILE_MESSAGE_PROC>,
              "QXCompErrorProc is a compile-message callback");
static_assert(std::is_same_v<decltype(&CollectClassName), QXTAVI_HIERARCHY_PROC>,
              "CollectClassName is a hierarchy callback");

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
  for (int replaced = 0; status == QXTAVI_STATUS_REPLACE_SESSION && replaced < kMaxSessionReplacements; ++replaced) {
    QXTAVI_CloseSession(Session());
    Session() = QXTAVI_OpenSession();
    status = QXTAVI_SetLibraries(Session(), library_list, library_count);
  }
  if (status != QXTAVI_STATUS_OK) {
    QXTAVIDisplayError(status);
    return status;
  }
  status = QXTAVI_SetApplication(Session(), first_application_text, second_application_text);
  if (status != QXTAVI_STATUS_OK) {
    QXTAVIDisplayError(status);
    return status;
  }
  return 0;
}

char* __stdcall QXLoadObject(const char* library_name, const char* entry_name, int32_t entry_type) {
  const std::int32_t type = ApiEntryType(entry_type);
  QXTAVI_ENTRY_INFORMATION& information = tavimgr::EntryInformation();
  const std::int16_t information_status =
      QXTAVI_LibraryEntryInformation(Session(), library_name, entry_name, type, &information);
  if (information_status != QXTAVI_STATUS_OK) {
    ReportApiFailure("QXTAVI_LibraryEntryInformation Failed", information_status);
    return nullptr;
  }
  const auto size =
      tavimgr::SourceBlockSize(information.comments, sizeof information.comments, information.source_size);
  char* block = size ? tavimgr::NewSourceBlock(*size) : nullptr;
  if (block == nullptr) {
    tavimgr::ShowMessage("GlobalAllocPtr Failed, Serious Error", "System Error");
    return nullptr;
  }
  const std::int16_t export_status = QXTAVI_LibraryEntryExport(Session(), library_name, entry_name, type, block, *size);
  if (export_status != QXTAVI_STATUS_OK) {
    ReportApiFailure("QXTAVI_LibraryEntryExport Failed", export_status);
    tavimgr::FreeSourceBlock(block);
    return nullptr;
  }
  return block;
}

void* __stdcall QXUnloadObject(void* block) { return block ? tavimgr::FreeSourceBlock(block) : nullptr; }

int32_t __stdcall CreateLibrary(const char* library_name, const char* comments) {
  return QXTAVI_NewLibrary(Session(), library_name, comments);
}

int16_t __stdcall QXCompErrorProc(const QXTAVI_COMPILE_MESSAGE* message, void*) {
  tavimgr::CQXCompError* under_way = tavimgr::CompileMessageCollector();
  return tavimgr::CollectCallbackText(under_way ? &under_way->messages : nullptr, tavimgr::CallbackText(),
                                      message ? message->text : nullptr, tavimgr::IsLeadByte);
}

int16_t __stdcall QXImportObject(const char* source_text, const char* library_name, const char* entry_name,
                                 int32_t entry_type, const char* comments, char* const* message_array) {
  const std::int32_t source_length = Hstrlen(source_text);
  const tavimgr::CollectionUnderWay<tavimgr::CQXCompError> import(tavimgr::CompileMessageCollector());
  if (import.get() == nullptr) return TAVIMGR_NO_MEMORY;
  // The API is given the names in the message buffer as its user data.
  tavimgr::PlaceTextPair(tavimgr::MessageBuffer(), tavimgr::kMessageBufferSize, library_name, entry_name,
                         tavimgr::IsLeadByte);
  const std::int16_t status =
      QXTAVI_ImportAndCompile(Session(), library_name, entry_name, ApiEntryType(entry_type), comments, source_text,
                              source_length, &QXCompErrorProc, tavimgr::MessageBuffer());
  if (status != QXTAVI_STATUS_OK) import.get()->messages.DeliverTo(message_array);
  return status;
}

int16_t __stdcall GetObjectHierarchy(const char* library_name, const char* entry_name, int32_t entry_type,
                                     void* user_data, char* const* name_array) {
  const tavimgr::CollectionUnderWay<tavimgr::CQXHierarchy> query(tavimgr::HierarchyCollector());
  if (query.get() == nullptr) return TAVIMGR_NO_MEMORY;
  const std::int16_t status = QXTAVI_QueryHierarchy(
      Session(), library_name, entry_name, tavimgr::HierarchyEntryType(entry_type), &CollectClassName, user_data);
  if (status == QXTAVI_STATUS_LIBRARY_MISSING) {
    tavimgr::ComposeInMessageBuffer("Error Obtaining Directory of Library ", library_name, "");
    tavimgr::ShowMessage(tavimgr::MessageBuffer(), "LibraryDirectory Error");
    return QXTAVI_STATUS_LIBRARY_MISSING;
  }
  query.get()->names.DeliverTo(name_array);
  return 0;
}

int16_t __stdcall ListLibraryObjects(const char* library_name) {
  return UnlessOutOfMemory([&]() -> std::int16_t {
    const tavimgr::LibraryCache::Listing listing = Cache().BeginListing(library_name);
    char comments[tavimgr::kCommentsSize] = {};
    const std::int16_t status = QXTAVI_LibraryDirectory(Session(), library_name, comments, kDirectoryCommentsSize,
                                                        &QXTAVIListProc, const_cast<char*>(library_name));
    if (status == QXTAVI_STATUS_LIBRARY_MISSING) {
      tavimgr::ComposeInMessageBuffer("Error Obtaining Directory of Library ", library_name, "");
      tavimgr::ShowMessage(tavimgr::MessageBuffer(), "LibraryDirectory Error");
      return QXTAVI_STATUS_LIBRARY_MISSING;
    }
    Cache().EndListing(listing, comments);
    return 0;
  });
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
  return UnlessOutOfMemory([&] { return Cache().AddObject(library_name, ViewOf(*entry)); });
}

int16_t __stdcall GetLibraryComments(const char* library_name, char* comments) {
  return UnlessOutOfMemory([&] { return Cache().LibraryComments(library_name, comments); });
}

int16_t __stdcall GetObjectIndex(const char* library_name, const char* entry_name) {
  return UnlessOutOfMemory([&] { return Cache().EntryPosition(library_name, entry_name); });
}

int16_t __stdcall GetObjectName(const char* library_name, int32_t position, char* name) {
  return UnlessOutOfMemory([&] { return Cache().EntryName(library_name, Narrow(position), name); });
}

int16_t __stdcall EnumLibraryObjects(const char* library_name) {
  return UnlessOutOfMemory([&] { return Cache().EntryCount(library_name); });
}

int16_t __stdcall GetObjectInfoFromIndex(const char* library_name, int32_t position, char* name, int16_t* entry_type,
                                         char* comments_or_null, int32_t* entry_size) {
  return UnlessOutOfMemory([&] {
    return Cache().EntryInfoAt(library_name, Narrow(position), name, entry_type, comments_or_null, entry_size);
  });
}

int16_t __stdcall GetObjectInfoFromName(const char* library_name, const char* entry_name, int16_t* position,
                                        int16_t* entry_type, char* comments_or_null, int32_t* entry_size) {
  return UnlessOutOfMemory([&] {
    return Cache().EntryInfoNamed(library_name, entry_name, position, entry_type, comments_or_null, entry_size);
  });
}

int16_t __stdcall ClearLibrary(const char* library_name, int32_t clear_mode) {
  return UnlessOutOfMemory([&] { return Cache().ClearLibrary(library_name, clear_mode); });
}

}  // extern "C"
