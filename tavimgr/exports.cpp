// The ABI of tavimgr.dll: __stdcall exports with 32-bit arguments over the
// library cache and the session. Ordinals are set in tavimgr.def.
#define TAVIMGR_BUILDING_DLL
#include <windows.h>

#include <cstdio>
#include <new>
#include <type_traits>

#include "hostkit/source_block_win32.h"
#include "hugestr.h"
#include "qxtavi.h"
#include "tavimgr.h"
#include "tavimgr/core/collectors.h"
#include "tavimgr/core/library_cache.h"
#include "tavimgr/core/message_text.h"
#include "tavimgr/core/source_block.h"
#include "tavimgr/session_win32.h"
#include "textkit/text.h"

namespace {

using tavimgr::Cache;
using tavimgr::Session;

// Replacing the session cures a -2 from the API once or twice; a session that
// keeps asking to be replaced will not be cured by more.
constexpr int kMaxSessionReplacements = 8;

// A directory call gives the API a comments buffer of kCommentsSize bytes but
// tells it two bytes less; the spare bytes, still zero, keep the text
// terminated whatever the API writes.
constexpr std::int32_t kDirectoryCommentsSize = QXTAVI_LIBRARY_COMMENTS_SIZE;
static_assert(kDirectoryCommentsSize < tavimgr::kCommentsSize);

using textkit::Low16;

// An entry type as the API takes it: the host's 16 bits, widened with their sign.
std::int32_t ApiEntryType(std::int32_t host_entry_type) { return Low16(host_entry_type); }

// Reports a failing API call: what failed, then the API's own text for it.
void ReportApiFailure(const char* what_failed, std::int32_t status) {
  tavimgr::ShowMessage(what_failed, "Message");
  tavimgr::DisplayError(Low16(status));
}

// Every export and callback runs its body through Guarded: no exception may
// leave it, as neither the host nor the API's frames between a callback and
// its caller can handle one. Running out of memory (or anything else thrown)
// ends the call with `failure`, the result by which the export already says
// that it could not do its work: TAVIMGR_NO_MEMORY for a status, null for a
// block, what the callbacks return when they have nothing to add.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
  try {
    // The body's result is converted to Result, which is deduced from `failure` unless the caller
    // names it.
    return body();
  } catch (...) {
    return failure;
  }
}

constexpr std::int16_t kNoMemory = TAVIMGR_NO_MEMORY;

// Copies no text: the view points to the entry's own and must not outlive it. The cache copies
// what it keeps.
tavimgr::DirectoryEntry ViewOf(const QXTAVI_DIRECTORY_ENTRY& entry) {
  return {entry.comments, entry.time_stamp, entry.entry_size, entry.entry_name, entry.entry_type};
}

std::int16_t __stdcall CollectClassName(const QXTAVI_HIERARCHY_NAME* name, void*) {
  return Guarded<std::int16_t>(0, [&] {
    // The API calls back without a pointer to the collection, so it is fetched here. Both it and
    // `name` are tested before use, and null is passed on in their place.
    tavimgr::HierarchyNames* under_way = tavimgr::HierarchyCollector();
    return tavimgr::CollectCallbackText(under_way ? &under_way->names : nullptr, tavimgr::CallbackText(),
                                        name ? name->class_name : nullptr, tavimgr::IsLeadByte);
  });
}

}  // namespace

extern "C" {

// The limits that include/tavimgr.h gives hosts are the ones the core keeps.
static_assert(tavimgr::kMessageBufferSize == TAVIMGR_MESSAGE_BUFFER_SIZE);
static_assert(tavimgr::kCallbackTextSize == TAVIMGR_CALLBACK_TEXT_LENGTH);
static_assert(tavimgr::kCommentsSize == TAVIMGR_COMMENTS_SIZE);
static_assert(tavimgr::kLargestDeliveredCount == TAVIMGR_LARGEST_COUNT);
static_assert(tavimgr::kLargestPosition == TAVIMGR_LARGEST_COUNT);
static_assert(tavimgr::kNotCached == TAVIMGR_NOT_CACHED);
static_assert(tavimgr::LibraryCache::kClearWholeCache == TAVIMGR_CLEAR_WHOLE_CACHE);

static_assert(sizeof(QXTAVI_DIRECTORY_ENTRY) >= 272, "directory entry: ends with the entry type");
// These three hold each callback to the exact pointer type that the API declares, calling
// convention included.
static_assert(std::is_same_v<decltype(&QXTAVIListProc), QXTAVI_DIRECTORY_PROC>,
              "QXTAVIListProc is a directory callback");
static_assert(std::is_same_v<decltype(&QXCompErrorProc), QXTAVI_COMPILE_MESSAGE_PROC>,
              "QXCompErrorProc is a compile-message callback");
static_assert(std::is_same_v<decltype(&CollectClassName), QXTAVI_HIERARCHY_PROC>,
              "CollectClassName is a hierarchy callback");

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Thread notices and detaching do nothing here. TRUE is returned whatever became of the session,
  // so a failure to open it does not stop the DLL from loading.
  if (reason == DLL_PROCESS_ATTACH) tavimgr::OpenSessionAtAttach();
  return TRUE;
}

// Does no work and ignores its argument; it simply reports 0.
int16_t __stdcall LoadTAVIMGR(int32_t) { return 0; }

int16_t __stdcall QXTAVIDisplayError(int32_t code) {
  return Guarded<std::int16_t>(0, [&] { return tavimgr::DisplayError(Low16(code)); });
}

// Gives the session its library list and then its application; the second step is reached only
// when the first succeeded. A failing status is shown to the user and also returned. Note that the
// second application text comes before the first in the parameters, while the API takes them in
// the opposite order.
int16_t __stdcall QXInitAppl(const char* const* library_list, int32_t count, const char* second_application_text,
                             const char* first_application_text) {
  return Guarded(kNoMemory, [&]() -> std::int16_t {
    const std::int32_t library_count = Low16(count);
    std::int16_t status = QXTAVI_SetLibraries(Session(), library_list, library_count);
    // The first attempt is made above, so the API is asked at most nine times: once, and once
    // after each of eight replacements. Any other status ends the loop at once.
    for (int replaced = 0; status == QXTAVI_STATUS_REPLACE_SESSION && replaced < kMaxSessionReplacements; ++replaced) {
      QXTAVI_CloseSession(Session());
      // Session() yields a reference, so the new handle is the one that all later exports use.
      Session() = QXTAVI_OpenSession();
      status = QXTAVI_SetLibraries(Session(), library_list, library_count);
    }
    // Also reached when the replacements ran out; the request to replace the session is then
    // reported like any other failure.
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
  });
}

// Exports an entry's source into a new block in three steps: ask the API for the entry's
// information, allocate a block of the size worked out from it, and have the API fill it. Each
// failure shows a message and returns null. On success the block belongs to the caller, who gives
// it back through QXUnloadObject.
char* __stdcall QXLoadObject(const char* library_name, const char* entry_name, int32_t entry_type) {
  return Guarded<char*>(nullptr, [&]() -> char* {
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
    // A size that could not be worked out and an allocation that failed both end as a null block,
    // and so share the message below. Past that test `size` is known to hold a value.
    char* block =
        size ? hostkit::NewSourceBlock(hostkit::BlockKind::kMoveable, static_cast<std::size_t>(*size)) : nullptr;
    if (block == nullptr) {
      tavimgr::ShowMessage("GlobalAllocPtr Failed, Serious Error", "System Error");
      return nullptr;
    }
    const std::int16_t export_status =
        QXTAVI_LibraryEntryExport(Session(), library_name, entry_name, type, block, *size);
    if (export_status != QXTAVI_STATUS_OK) {
      ReportApiFailure("QXTAVI_LibraryEntryExport Failed", export_status);
      // The caller gets null and could never release the block, so it has to be freed here.
      hostkit::FreeSourceBlock(block);
      return nullptr;
    }
    return block;
  });
}

// Null is accepted and gives null. If something is thrown, the block itself comes back, telling
// the host that it was not released.
void* __stdcall QXUnloadObject(void* block) {
  return Guarded(block, [&] { return block ? hostkit::FreeSourceBlock(block) : nullptr; });
}

// Hands the API's status on without showing a message; the host has to look at it.
int32_t __stdcall CreateLibrary(const char* library_name, const char* comments) {
  return Guarded<std::int32_t>(kNoMemory, [&] { return QXTAVI_NewLibrary(Session(), library_name, comments); });
}

// Called by the API during QXImportObject's compile. It ignores the user data and adds the text to
// the collection that QXImportObject set up, passing null on when there is none or when no message
// came.
int16_t __stdcall QXCompErrorProc(const QXTAVI_COMPILE_MESSAGE* message, void*) {
  return Guarded<std::int16_t>(0, [&] {
    tavimgr::CompileMessages* under_way = tavimgr::CompileMessageCollector();
    return tavimgr::CollectCallbackText(under_way ? &under_way->messages : nullptr, tavimgr::CallbackText(),
                                        message ? message->text : nullptr, tavimgr::IsLeadByte);
  });
}

int16_t __stdcall QXImportObject(const char* source_text, const char* library_name, const char* entry_name,
                                 int32_t entry_type, const char* comments, char* const* message_array) {
  return Guarded(kNoMemory, [&]() -> std::int16_t {
    const std::int32_t source_length = Hstrlen(source_text);
    // Must exist before the API call, since QXCompErrorProc looks for the collection while the
    // compile runs. A null get() means that it could not be made, and nothing is compiled then.
    const tavimgr::CollectionUnderWay<tavimgr::CompileMessages> import(tavimgr::CompileMessageCollector());
    if (import.get() == nullptr) return kNoMemory;
    // The API is given the names in the message buffer as its user data.
    tavimgr::PlaceTextPair(tavimgr::MessageBuffer(), tavimgr::kMessageBufferSize, library_name, entry_name,
                           tavimgr::IsLeadByte);
    // The message buffer is in use as user data until this returns, so nothing that runs during
    // the compile may compose a message in it.
    const std::int16_t status =
        QXTAVI_ImportAndCompile(Session(), library_name, entry_name, ApiEntryType(entry_type), comments, source_text,
                                source_length, &QXCompErrorProc, tavimgr::MessageBuffer());
    // After a successful compile the host's array is left as it was, even if messages were
    // collected.
    if (status != QXTAVI_STATUS_OK) import.get()->messages.DeliverTo(message_array);
    return status;
  });
}

// Collects the class names that the API reports through CollectClassName and copies them to the
// host's array at the end. `user_data` only passes through the API; the callback does not read it.
int16_t __stdcall GetObjectHierarchy(const char* library_name, const char* entry_name, int32_t entry_type,
                                     void* user_data, char* const* name_array) {
  return Guarded(kNoMemory, [&]() -> std::int16_t {
    const tavimgr::CollectionUnderWay<tavimgr::HierarchyNames> query(tavimgr::HierarchyCollector());
    if (query.get() == nullptr) return kNoMemory;
    const std::int16_t status = QXTAVI_QueryHierarchy(
        Session(), library_name, entry_name, tavimgr::HierarchyEntryType(entry_type), &CollectClassName, user_data);
    // Only a missing library counts as failure here, and `name_array` is then not written. After
    // any other status the names collected so far are delivered and 0 is returned.
    if (status == QXTAVI_STATUS_LIBRARY_MISSING) {
      tavimgr::ComposeInMessageBuffer("Error Obtaining Directory of Library ", library_name, "");
      tavimgr::ShowMessage(tavimgr::MessageBuffer(), "LibraryDirectory Error");
      return QXTAVI_STATUS_LIBRARY_MISSING;
    }
    query.get()->names.DeliverTo(name_array);
    return 0;
  });
}

// Fills the cache from a library's directory. The record must be made before the API call, because
// the API calls QXTAVIListProc during it, and AddObject there looks the library up by name.
int16_t __stdcall ListLibraryObjects(const char* library_name) {
  return Guarded(kNoMemory, [&]() -> std::int16_t {
    const tavimgr::LibraryCache::Listing listing = Cache().BeginListing(library_name);
    char comments[tavimgr::kCommentsSize] = {};
    // The library name travels as user data so that the callback knows which record to fill. The
    // cast is needed because user data is not const; the callback only reads it.
    const std::int16_t status = QXTAVI_LibraryDirectory(Session(), library_name, comments, kDirectoryCommentsSize,
                                                        &QXTAVIListProc, const_cast<char*>(library_name));
    // EndListing is skipped, so the library's comments are not touched.
    if (status == QXTAVI_STATUS_LIBRARY_MISSING) {
      tavimgr::ComposeInMessageBuffer("Error Obtaining Directory of Library ", library_name, "");
      tavimgr::ShowMessage(tavimgr::MessageBuffer(), "LibraryDirectory Error");
      return QXTAVI_STATUS_LIBRARY_MISSING;
    }
    // Has to follow the directory call, which is what fills `comments`.
    Cache().EndListing(listing, comments);
    return 0;
  });
}

int16_t __stdcall QXTAVIListProc(const QXTAVI_DIRECTORY_ENTRY* entry, void* library_name) {
  return Guarded<std::int16_t>(0, [&] {
    // Goes through the exported AddObject, which has its own guard, so running out of memory
    // arrives here as a status and is shown like any other.
    const std::int16_t result = AddObject(static_cast<const char*>(library_name), entry);
    if (result != 0) {
      // A 16-bit result needs at most 7 bytes, as in "-32768" with its terminator.
      char number[16];
      std::snprintf(number, sizeof number, "%d", result);
      tavimgr::ComposeInMessageBuffer("AddObject returned : ", number, "");
      tavimgr::ShowMessage(tavimgr::MessageBuffer(), "AddObject Error");
    }
    // A failed entry has been shown to the user by now; the API gets 0 in either case.
    return std::int16_t{0};
  });
}

// The library must already have a record, as ListLibraryObjects makes one; otherwise the result is
// TAVIMGR_NOT_CACHED. `entry` is dereferenced without a test and must not be null.
int16_t __stdcall AddObject(const char* library_name, const QXTAVI_DIRECTORY_ENTRY* entry) {
  return Guarded(kNoMemory, [&] { return Cache().AddObject(library_name, ViewOf(*entry)); });
}

// The buffer needs TAVIMGR_COMMENTS_SIZE bytes, the most that stored comments take with their
// terminator. It is not written when the library is unknown.
int16_t __stdcall GetLibraryComments(const char* library_name, char* comments) {
  return Guarded(kNoMemory, [&] { return Cache().LibraryComments(library_name, comments); });
}

int16_t __stdcall GetObjectIndex(const char* library_name, const char* entry_name) {
  return Guarded(kNoMemory, [&] { return Cache().EntryPosition(library_name, entry_name); });
}

int16_t __stdcall GetObjectName(const char* library_name, int32_t position, char* name) {
  // Only the low 16 bits of the position count: 65537 asks for entry 1. The name is copied whole,
  // so the buffer must hold the longest stored name and its terminator.
  return Guarded(kNoMemory, [&] { return Cache().EntryName(library_name, Low16(position), name); });
}

int16_t __stdcall EnumLibraryObjects(const char* library_name) {
  // The count is also the last position to ask for, so a host can walk from 1 up to it. In a list
  // longer than 32767, later entries are reached by name.
  return Guarded(kNoMemory, [&] { return Cache().EntryCount(library_name); });
}

int16_t __stdcall GetObjectInfoFromIndex(const char* library_name, int32_t position, char* name, int16_t* entry_type,
                                         char* comments_or_null, int32_t* entry_size) {
  // For a position that is not held, `name` becomes empty and the other outputs stay as they were.
  // A null `comments_or_null` leaves the comments out.
  return Guarded(kNoMemory, [&] {
    return Cache().EntryInfoAt(library_name, Low16(position), name, entry_type, comments_or_null, entry_size);
  });
}

int16_t __stdcall GetObjectInfoFromName(const char* library_name, const char* entry_name, int16_t* position,
                                        int16_t* entry_type, char* comments_or_null, int32_t* entry_size) {
  // When the name is not found, `position` receives -1 and the other outputs are not written.
  return Guarded(kNoMemory, [&] {
    return Cache().EntryInfoNamed(library_name, entry_name, position, entry_type, comments_or_null, entry_size);
  });
}

int16_t __stdcall ClearLibrary(const char* library_name, int32_t clear_mode) {
  return Guarded(kNoMemory, [&] { return Cache().ClearLibrary(library_name, clear_mode); });
}

}  // extern "C"
