// tavimgr.dll's source export, library creation, import and compile, and
// hierarchy query, driven as a host drives them against the scripted
// library-access API.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/host_module.h"
#include "hostkit/message_box_capture.h"
#include "qxtavi.h"
#include "tavimgr.h"
#include "tavimgr/tests/tavimgr_dll.h"
#include "tavimgr_exports.h"
#include "tavimgr_ordinals.h"
#include "testing/qxtavi_double/qxdouble_control.h"
#include "testing/rig/expected_box.h"
#include "testing/rig/import_patch.h"

namespace {

using hostkit::Arg;
using rig::ExpectedBox;
using tavimgr_test::CallbackResults;
using tavimgr_test::Calls;
using tavimgr_test::FreshDouble;
using tavimgr_test::NextAllocationFails;
using tavimgr_test::Operations;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using U32 = std::uint32_t;

constexpr std::size_t kMessageBufferSize = TAVIMGR_MESSAGE_BUFFER_SIZE;
constexpr std::size_t kCallbackTextSize = TAVIMGR_CALLBACK_TEXT_LENGTH;
constexpr std::size_t kLargestDeliveredCount = TAVIMGR_LARGEST_COUNT;

// The host's array of text buffers; every buffer starts out "untouched".
class HostBuffers {
 public:
  // With the default 300 bytes a full text of 256 characters and its NUL fits. Each pointer aims
  // into a row of buffers_, which does not change size after this constructor, so the pointers
  // stay good; `size` has to be at least 10 for "untouched" and its NUL.
  explicit HostBuffers(std::size_t count, std::size_t size = 300) : buffers_(count, std::vector<char>(size, '\0')) {
    for (auto& buffer : buffers_) {
      std::strcpy(buffer.data(), "untouched");
      pointers_.push_back(buffer.data());
    }
  }
  // An export gets the table of pointers, not the texts, and writes through it; operator[] and
  // First then read the same buffers up to their NUL.
  U32 array() const { return Arg(pointers_.data()); }
  std::string operator[](std::size_t i) const { return pointers_[i]; }
  std::vector<std::string> First(std::size_t count) const {
    return std::vector<std::string>(pointers_.begin(), pointers_.begin() + static_cast<std::ptrdiff_t>(count));
  }

 private:
  std::vector<std::vector<char>> buffers_;
  std::vector<char*> pointers_;
};

// tavimgr's global-memory calls, watched and made to fail on demand.
class GlobalMemoryWatch {
 public:
  // The replacements are called like the Windows functions, with no object to work on, so the
  // lists and flags are static. Clearing them here lets each watch start afresh; it also means
  // that a test sets its fail flags after making the watch, and keeps one watch at a time.
  explicit GlobalMemoryWatch(void* module)
      : alloc_(module, "kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&Alloc)),
        lock_(module, "kernel32.dll", "GlobalLock", reinterpret_cast<void*>(&Lock)),
        free_(module, "kernel32.dll", "GlobalFree", reinterpret_cast<void*>(&Free)) {
    allocated.clear();
    flags.clear();
    freed.clear();
    fail_alloc = fail_lock = fail_free = false;
  }

  static inline std::vector<HGLOBAL> allocated;
  static inline std::vector<UINT> flags;
  static inline std::vector<HGLOBAL> freed;
  static inline bool fail_alloc = false;
  static inline bool fail_lock = false;
  static inline bool fail_free = false;

 private:
  static HGLOBAL WINAPI Alloc(UINT alloc_flags, SIZE_T size) {
    // A refused allocation is left out of the lists, so `allocated` can be compared directly with
    // `freed`.
    if (fail_alloc) return nullptr;
    HGLOBAL handle = GlobalAlloc(alloc_flags, size);
    allocated.push_back(handle);
    flags.push_back(alloc_flags);
    return handle;
  }
  static LPVOID WINAPI Lock(HGLOBAL handle) { return fail_lock ? nullptr : GlobalLock(handle); }
  static HGLOBAL WINAPI Free(HGLOBAL handle) {
    // Recorded before the outcome is decided, so a refused free counts too. Returning the handle
    // is how GlobalFree reports failure, and the block then still exists.
    freed.push_back(handle);
    return fail_free ? handle : GlobalFree(handle);
  }

  rig::ImportPatch alloc_, lock_, free_;
};

class TavimgrObjects : public ::testing::Test, protected exports::Tavimgr {
 protected:
  TavimgrObjects() { BindEvery(dll); }
  // Declared before dll so that the double is ready when the DLL's attach opens a session; that
  // call is why the record of a test without a reset starts with QXTAVI_OpenSession.
  FreshDouble fresh_double;
  hostkit::HostModule dll{"tavimgr.dll"};

  std::int16_t Import(const char* source, const char* library, const char* entry, U32 entry_type,
                      const HostBuffers& messages, const char* comments = "edited") {
    return QXImportObject(Arg(source), Arg(library), Arg(entry), entry_type, Arg(comments), messages.array());
  }
  std::int16_t Hierarchy(const char* library, const char* entry, U32 entry_type, const HostBuffers& names,
                         U32 user_data = 0) {
    return GetObjectHierarchy(Arg(library), Arg(entry), entry_type, user_data, names.array());
  }
};

// DisplayError joins the API's text and its code line, so this matches only after a test has set
// that error text and made an operation fail with -3.
const auto kApiErrorBox = ExpectedBox("QXTAVI Error Message", "Library access failed\r\nError No : -3");

// Source export

TEST_F(TavimgrObjects, LoadExportsTheSourceIntoAMoveableZeroedBlockOfCommentsPlusSourcePlusOne) {
  const std::string source = "global type main_view from base_view\r\nend type\r\n";
  // The block size is comments plus source plus one: "0123456789" and 100 characters give 10 + 100
  // + 1 = 111, and an entry with neither still gets 1 byte.
  const struct {
    const char* entry;
    const char* comments;
    std::string source;
    std::int32_t block_size;
  } cases[] = {
      {"empty_one", "", "", 1},
      {"sized_one", "0123456789", std::string(100, 's'), 111},
      {"main_view", "Main window", source, static_cast<std::int32_t>(11 + source.size() + 1)},
  };
  for (const auto& c : cases) {
    GlobalMemoryWatch memory(dll.handle());
    hostkit::MessageBoxCapture boxes;
    // Resetting drops the calls of the previous case, and in the first case the attach's session
    // call, so index 0 below is this case's own call.
    QxDouble_Reset();
    QxDouble_AddLibrary("app.lib", "");
    QxDouble_AddEntry("app.lib", c.entry, 3, c.comments, 0, 0, c.source.c_str());
    char* block = hostkit::PointerFrom(QXLoadObject(Arg("app.lib"), Arg(c.entry), 3));
    ASSERT_NE(nullptr, block) << c.entry;
    EXPECT_EQ(c.source, block);
    EXPECT_THAT(boxes.boxes(), IsEmpty());
    EXPECT_THAT(Operations(), ElementsAre("QXTAVI_LibraryEntryInformation", "QXTAVI_LibraryEntryExport"));
    const auto information = Calls("QXTAVI_LibraryEntryInformation")[0];
    const auto exported = Calls("QXTAVI_LibraryEntryExport")[0];
    for (const auto& call : {information, exported}) {
      EXPECT_EQ(QxDouble_LatestSession(), call.session);
      EXPECT_STREQ("app.lib", call.library_name);
      EXPECT_STREQ(c.entry, call.entry_name);
      EXPECT_EQ(3, call.entry_type);
    }
    // The API wrote straight into the block that the host receives; an intermediate copy would
    // show another address.
    EXPECT_EQ(static_cast<const void*>(block), exported.address);
    EXPECT_EQ(c.block_size, exported.size);
    ASSERT_EQ(1u, memory.allocated.size());
    EXPECT_EQ(static_cast<UINT>(GMEM_MOVEABLE | GMEM_ZEROINIT), memory.flags[0]);
    EXPECT_EQ(memory.allocated[0], GlobalHandle(block));
    EXPECT_EQ(static_cast<SIZE_T>(c.block_size), GlobalSize(GlobalHandle(block)));
    EXPECT_EQ(0u, QXUnloadObject(Arg(block)));
    // Equal lists mean that the one block made was freed once, under its handle and not its locked
    // pointer.
    EXPECT_EQ(memory.allocated, memory.freed);
  }
}

// Both entries are called main_view and differ in type, so the source that comes back tells which
// type was looked up. 0x10001 keeps its low half, 1; 0xFFFF becomes -1.
TEST_F(TavimgrObjects, LoadWidensTheLow16BitsOfTheEntryTypeWithTheirSign) {
  QxDouble_AddLibrary("app.lib", "");
  QxDouble_AddEntry("app.lib", "main_view", 1, "", 0, 0, "one");
  QxDouble_AddEntry("app.lib", "main_view", -1, "", 0, 0, "minus one");
  const struct {
    U32 host_type;
    std::int32_t api_type;
    const char* source;
  } cases[] = {{0x10001, 1, "one"}, {0xFFFF, -1, "minus one"}};
  for (const auto& c : cases) {
    const U32 block = QXLoadObject(Arg("app.lib"), Arg("main_view"), c.host_type);
    ASSERT_NE(0u, block);
    EXPECT_STREQ(c.source, hostkit::PointerFrom(block));
    EXPECT_EQ(c.api_type, Calls("QXTAVI_LibraryEntryInformation").back().entry_type);
    EXPECT_EQ(c.api_type, Calls("QXTAVI_LibraryEntryExport").back().entry_type);
    QXUnloadObject(block);
  }
}

TEST_F(TavimgrObjects, LoadFailuresShowTheirBoxesInOrderAndLeaveNoBlock) {
  QxDouble_AddLibrary("app.lib", "");
  QxDouble_AddEntry("app.lib", "main_view", 3, "comments", 0, 0, "source");
  const auto alloc_box = ExpectedBox("System Error", "GlobalAllocPtr Failed, Serious Error");
  // In the order in which the load can fail. A refused lock shows the same box as a refused
  // allocation, but one handle exists by then, hence its allocation count of 1.
  enum class Failing { kInformation, kAlloc, kLock, kExport };
  const struct {
    Failing failing;
    std::vector<hostkit::MessageBoxSeen> boxes;
    std::vector<std::string> operations;
    std::size_t allocations;
  } cases[] = {
      {Failing::kInformation,
       {ExpectedBox("Message", "QXTAVI_LibraryEntryInformation Failed"), kApiErrorBox},
       {"QXTAVI_LibraryEntryInformation", "QXTAVI_GetErrorText"},
       0},
      {Failing::kAlloc, {alloc_box}, {"QXTAVI_LibraryEntryInformation"}, 0},
      {Failing::kLock, {alloc_box}, {"QXTAVI_LibraryEntryInformation"}, 1},
      {Failing::kExport,
       {ExpectedBox("Message", "QXTAVI_LibraryEntryExport Failed"), kApiErrorBox},
       {"QXTAVI_LibraryEntryInformation", "QXTAVI_LibraryEntryExport", "QXTAVI_GetErrorText"},
       1},
  };
  for (const auto& c : cases) {
    QxDouble_Reset();
    QxDouble_SetErrorText("Library access failed");
    QxDouble_AddLibrary("app.lib", "");
    QxDouble_AddEntry("app.lib", "main_view", 3, "comments", 0, 0, "source");
    GlobalMemoryWatch memory(dll.handle());
    if (c.failing == Failing::kInformation) QxDouble_ScriptStatus("QXTAVI_LibraryEntryInformation", -3);
    if (c.failing == Failing::kExport) QxDouble_ScriptStatus("QXTAVI_LibraryEntryExport", -3);
    // Set only now because making the watch clears the flags.
    memory.fail_alloc = c.failing == Failing::kAlloc;
    memory.fail_lock = c.failing == Failing::kLock;
    hostkit::MessageBoxCapture boxes;
    EXPECT_EQ(0u, QXLoadObject(Arg("app.lib"), Arg("main_view"), 3));
    EXPECT_EQ(c.boxes, boxes.boxes());
    // The error text is fetched only after an API failure; the memory failures have no API status
    // to explain.
    EXPECT_EQ(c.operations, Operations());
    EXPECT_EQ(c.allocations, memory.allocated.size());
    EXPECT_EQ(memory.allocated, memory.freed) << "every block made is freed";
  }
}

TEST_F(TavimgrObjects, UnloadFreesBlocksOfEitherKindAndReportsAFailedFree) {
  QxDouble_AddLibrary("app.lib", "");
  QxDouble_AddEntry("app.lib", "main_view", 3, "", 0, 0, "source");
  GlobalMemoryWatch memory(dll.handle());

  const U32 loaded = QXLoadObject(Arg("app.lib"), Arg("main_view"), 3);
  ASSERT_NE(0u, loaded);
  const HGLOBAL loaded_handle = GlobalHandle(hostkit::PointerFrom(loaded));
  EXPECT_EQ(0u, QXUnloadObject(loaded));
  EXPECT_THAT(memory.freed, ElementsAre(loaded_handle));

  // A fixed block, as comment stripping makes, is freed the same way.
  const HGLOBAL fixed = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 16);
  // For a fixed block GlobalLock returns the handle's own value as the pointer, and the export
  // still finds the handle through GlobalHandle.
  EXPECT_EQ(0u, QXUnloadObject(Arg(GlobalLock(fixed))));
  EXPECT_THAT(memory.freed, ElementsAre(loaded_handle, fixed));

  const HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  void* block = GlobalLock(moveable);
  memory.fail_free = true;
  // For a moveable block the handle differs from the locked pointer, so this shows that the handle
  // is what comes back.
  EXPECT_EQ(Arg(moveable), QXUnloadObject(Arg(block)));
  EXPECT_NE(0u, Arg(moveable));
  memory.fail_free = false;
  // The refused free left the block in place, so the test frees it itself, past the watch, which
  // sees only the DLL's calls.
  GlobalFree(moveable);

  // The failed attempt was recorded as well; from an empty list, a null block must add no free.
  memory.freed.clear();
  EXPECT_EQ(0u, QXUnloadObject(0));
  EXPECT_THAT(memory.freed, IsEmpty());
}

// Library creation

TEST_F(TavimgrObjects, CreateLibraryReturnsTheApiStatusWithAll32BitsAndNoBox) {
  // Cut to 16 bits, 0x10000 would read as 0, a success, and 0x12345678 as 0x5678; -5 has to keep
  // its upper bits set.
  for (const std::int32_t status : {0x12345678, -5, 0x10000}) {
    QxDouble_Reset();
    QxDouble_ScriptStatus("QXTAVI_NewLibrary", status);
    hostkit::MessageBoxCapture boxes;
    EXPECT_EQ(static_cast<U32>(status), CreateLibrary(Arg("new.lib"), Arg("New objects")));
    EXPECT_THAT(boxes.boxes(), IsEmpty());
  }
}

TEST_F(TavimgrObjects, ACreatedLibraryEntersTheCacheOnlyWhenListed) {
  EXPECT_EQ(0u, CreateLibrary(Arg("new.lib"), Arg("New objects")));
  const auto call = Calls("QXTAVI_NewLibrary").at(0);
  EXPECT_EQ(QxDouble_LatestSession(), call.session);
  EXPECT_STREQ("new.lib", call.library_name);
  EXPECT_STREQ("New objects", call.first_text);
  // -1 stands for a library that the cache does not hold, while 0 after the listing is a library
  // held with no entries.
  EXPECT_EQ(-1, EnumLibraryObjects(Arg("new.lib")));
  EXPECT_EQ(0, ListLibraryObjects(Arg("new.lib")));
  EXPECT_EQ(0, EnumLibraryObjects(Arg("new.lib")));
  char comments[TAVIMGR_COMMENTS_SIZE] = "";
  GetLibraryComments(Arg("new.lib"), Arg(comments));
  EXPECT_STREQ("New objects", comments);
}

// Import and compile

void AddCompileMessages(const std::vector<std::string>& messages) {
  for (const auto& message : messages) QxDouble_AddCompileMessage(message.c_str());
}
void ScriptFailingCompile(std::int32_t status) {
  // Every scripted message is reported before the failing status comes back, so the collector is
  // filled by the time the import knows that it failed.
  QxDouble_ScriptOutcome("QXTAVI_ImportAndCompile", status, QXDOUBLE_ALL_CALLBACKS, 0);
}

TEST_F(TavimgrObjects, AFailedImportDeliversTheCompilerMessagesInOrder) {
  AddCompileMessages({"a", "b", "c"});
  ScriptFailingCompile(-7);
  const char* source = "global type main_view from base_view\r\n";
  const char* library = "alpha";
  const char* entry = "beta";
  HostBuffers messages(5);
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(-7, Import(source, library, entry, 3, messages, "Main window"));
  EXPECT_THAT(messages.First(5), ElementsAre("a", "b", "c", "untouched", "untouched"));
  EXPECT_THAT(boxes.boxes(), IsEmpty());

  ASSERT_THAT(Operations(), ElementsAre("QXTAVI_OpenSession", "QXTAVI_ImportAndCompile"));
  const auto call = Calls("QXTAVI_ImportAndCompile")[0];
  EXPECT_EQ(QxDouble_LatestSession(), call.session);
  EXPECT_STREQ(library, call.library_name);
  EXPECT_STREQ(entry, call.entry_name);
  EXPECT_EQ(3, call.entry_type);
  EXPECT_STREQ("Main window", call.first_text);
  // The same address, so the source is passed on without a copy, and its length leaves out the
  // NUL.
  EXPECT_EQ(static_cast<const void*>(source), call.address);
  EXPECT_EQ(static_cast<std::int32_t>(std::strlen(source)), call.size);
  EXPECT_EQ(dll.Address(TAVIMGR_ORDINAL_QXCompErrorProc), call.callback);
  EXPECT_THAT(CallbackResults(call), ElementsAre(1, 2, 3));
  // The user data is the message buffer, holding both names: the buffer into
  // which the API's error text is fetched.
  EXPECT_EQ(0, std::memcmp("alpha\0beta\0", call.user_data, 11));
  // Comes after the comparison above because fetching the error text overwrites the names. The
  // capture still in scope takes the box that it shows.
  QXTAVIDisplayError(0);
  EXPECT_EQ(call.user_data, Calls("QXTAVI_GetErrorText").at(0).address);
}

TEST_F(TavimgrObjects, ASuccessfulImportDiscardsItsMessagesAndTheNextImportStartsAfresh) {
  AddCompileMessages({"warning one", "warning two"});
  HostBuffers messages(3);
  EXPECT_EQ(0, Import("source\r\n", "app.lib", "main_view", 3, messages));
  EXPECT_THAT(messages.First(3), ElementsAre("untouched", "untouched", "untouched"));

  ScriptFailingCompile(-7);
  EXPECT_EQ(-7, Import("source\r\n", "app.lib", "main_view", 3, messages));
  // The third slot stays untouched, and the second import's callback results restart at 1 instead
  // of going on to 3: nothing is carried over from the first.
  EXPECT_THAT(messages.First(3), ElementsAre("warning one", "warning two", "untouched"));
  const auto imports = Calls("QXTAVI_ImportAndCompile");
  ASSERT_EQ(2u, imports.size());
  EXPECT_THAT(CallbackResults(imports[0]), ElementsAre(1, 2));
  EXPECT_THAT(CallbackResults(imports[1]), ElementsAre(1, 2));
}

TEST_F(TavimgrObjects, AFailedImportWithoutMessagesLeavesTheArrayAsItWas) {
  ScriptFailingCompile(-7);
  HostBuffers messages(2);
  EXPECT_EQ(-7, Import("source\r\n", "app.lib", "main_view", 3, messages));
  EXPECT_THAT(messages.First(2), ElementsAre("untouched", "untouched"));
}

TEST_F(TavimgrObjects, ImportPassesTheSourceAsItIsAndTheEntryTypeWidened) {
  const struct {
    const char* source;
    U32 host_type;
    std::int32_t api_type;
  } cases[] = {{"", 3, 3}, {"x\r\n", 0x10001, 1}, {"x\r\n", 0xFFFF, -1}};
  for (const auto& c : cases) {
    QxDouble_Reset();
    HostBuffers messages(1);
    // A separate copy, so a change made through the pointer would show when it is compared with
    // the literal below.
    std::string source = c.source;
    EXPECT_EQ(0, Import(source.c_str(), "app.lib", "main_view", c.host_type, messages));
    const auto call = Calls("QXTAVI_ImportAndCompile").at(0);
    EXPECT_EQ(static_cast<std::int32_t>(source.size()), call.size);
    EXPECT_EQ(c.api_type, call.entry_type);
    EXPECT_EQ(c.source, source) << "the source is the host's and stays as it was";
  }
}

TEST_F(TavimgrObjects, ALongMessageIsShortenedTo256Characters) {
  // Exactly at the limit, so kept whole; the 1000 characters after it are cut to 256. Buffers of
  // 2000 bytes have room for an uncut text, which would then fail the comparison without
  // overrunning memory.
  const std::string longest(kCallbackTextSize, 'm');
  AddCompileMessages({longest, std::string(1000, 'n'), "short"});
  ScriptFailingCompile(-7);
  HostBuffers messages(3, 2000);
  Import("x\r\n", "app.lib", "main_view", 3, messages);
  EXPECT_THAT(messages.First(3), ElementsAre(longest, std::string(kCallbackTextSize, 'n'), "short"));
}

TEST_F(TavimgrObjects, NamesThatDoNotBothFitTheMessageBufferAreShortenedAndTheImportStillRuns) {
  const std::string long_library(600, 'l');
  const std::string long_entry(600, 'e');
  const struct {
    std::string library, entry;
    // Two NULs leave 510 of the 512 bytes for characters. A short name is kept whole and the long
    // one gets the rest, 506 beside "beta" and 505 beside "alpha"; two long names get 255 each.
    std::size_t library_kept, entry_kept;
  } cases[] = {
      {long_library, "beta", kMessageBufferSize - 2 - 4, 4},
      {"alpha", long_entry, 5, kMessageBufferSize - 2 - 5},
      {long_library, long_entry, 255, 255},
  };
  for (const auto& c : cases) {
    QxDouble_Reset();
    ScriptFailingCompile(-7);
    HostBuffers messages(1);
    EXPECT_EQ(-7, Import("x\r\n", c.library.c_str(), c.entry.c_str(), 3, messages));
    const auto call = Calls("QXTAVI_ImportAndCompile").at(0);
    // Only the copy in the user data is shortened; the operation gets both names in full.
    EXPECT_EQ(c.library, call.library_name);
    EXPECT_EQ(c.entry, call.entry_name);
    const char* user_data = static_cast<const char*>(call.user_data);
    EXPECT_EQ(c.library.substr(0, c.library_kept), std::string(user_data));
    EXPECT_EQ(c.entry.substr(0, c.entry_kept), std::string(user_data + c.library_kept + 1));
  }
}

TEST_F(TavimgrObjects, TheCompileCallbackDoesNothingWhenNoImportIsUnderWay) {
  const std::string text = "stray message";
  QXTAVI_COMPILE_MESSAGE record = {};
  record.text = text.c_str();
  EXPECT_EQ(0, QXCompErrorProc(Arg(&record), 0));
  HostBuffers messages(2);
  ScriptFailingCompile(-7);
  AddCompileMessages({"from the compile"});
  Import("x\r\n", "app.lib", "main_view", 3, messages);
  EXPECT_EQ(0, QXCompErrorProc(Arg(&record), 0)) << "after the import, too";
  // The second slot would hold the stray text if a call outside the import still reached the
  // host's array.
  EXPECT_THAT(messages.First(2), ElementsAre("from the compile", "untouched"));
}

TEST_F(TavimgrObjects, AtMost32767MessagesOrNamesAreDelivered) {
  // Three more than can be counted: in a signed 16-bit count, 32767 + 1 would wrap to -32768. The
  // host's arrays have a slot for each report, so one delivered too many would be seen and not
  // written past the end.
  constexpr std::size_t kReported = kLargestDeliveredCount + 3;
  for (std::size_t i = 0; i < kReported; ++i) {
    QxDouble_AddCompileMessage("m");
    QxDouble_AddHierarchyName("n");
  }
  ScriptFailingCompile(-7);
  HostBuffers messages(kReported, 16);
  EXPECT_EQ(-7, Import("x\r\n", "app.lib", "main_view", 3, messages));
  EXPECT_EQ("m", messages[kLargestDeliveredCount - 1]);
  EXPECT_EQ("untouched", messages[kLargestDeliveredCount]);
  HostBuffers names(kReported, 16);
  EXPECT_EQ(0, Hierarchy("app.lib", "main_view", 3, names));
  EXPECT_EQ("n", names[kLargestDeliveredCount - 1]);
  EXPECT_EQ("untouched", names[kLargestDeliveredCount]);
  for (const auto& call : {Calls("QXTAVI_ImportAndCompile")[0], Calls("QXTAVI_QueryHierarchy")[0]}) {
    const auto results = CallbackResults(call);
    // The surplus callbacks are still made, and the last one still returns the limit.
    ASSERT_EQ(kReported, results.size());
    EXPECT_EQ(TAVIMGR_LARGEST_COUNT, results.back()) << "never a negative count";
  }
}

TEST_F(TavimgrObjects, WithoutMemoryForACollectorImportAndQueryFailAndCallNothing) {
  AddCompileMessages({"a"});
  QxDouble_AddHierarchyName("n");
  HostBuffers buffers(2);
  hostkit::MessageBoxCapture boxes;
  std::int16_t import_status = 0, query_status = 0;
  {
    // Each call gets a fault of its own, ended with the scope, so that both allocations are tested
    // separately.
    NextAllocationFails no_memory(dll.handle());
    import_status = Import("x\r\n", "app.lib", "main_view", 3, buffers);
    EXPECT_TRUE(no_memory.failed());
  }
  {
    NextAllocationFails no_memory(dll.handle());
    query_status = Hierarchy("app.lib", "main_view", 3, buffers);
    EXPECT_TRUE(no_memory.failed());
  }
  EXPECT_EQ(TAVIMGR_NO_MEMORY, import_status);
  EXPECT_EQ(TAVIMGR_NO_MEMORY, query_status);
  // Only the attach's call is there: the collector is made before the operation is started.
  EXPECT_THAT(Operations(), ElementsAre("QXTAVI_OpenSession"));
  EXPECT_THAT(boxes.boxes(), IsEmpty());
  EXPECT_THAT(buffers.First(2), ElementsAre("untouched", "untouched"));
  // With memory again, both work.
  ScriptFailingCompile(-7);
  EXPECT_EQ(-7, Import("x\r\n", "app.lib", "main_view", 3, buffers));
  EXPECT_EQ("a", buffers[0]);
}

// Hierarchy query

TEST_F(TavimgrObjects, AQueryDeliversTheClassNamesInOrderWhateverItsStatusButNoDirectory) {
  // Besides 0, a failing status other than -11 still counts as a success for the host: result 0,
  // names delivered, no box.
  for (const std::int32_t status : {0, -3}) {
    QxDouble_Reset();
    for (const char* name : {"a", "b", "c"}) QxDouble_AddHierarchyName(name);
    QxDouble_ScriptOutcome("QXTAVI_QueryHierarchy", status, QXDOUBLE_ALL_CALLBACKS, 0);
    HostBuffers names(4);
    hostkit::MessageBoxCapture boxes;
    EXPECT_EQ(0, Hierarchy("app.lib", "main_view", 3, names, 0x12345678)) << status;
    EXPECT_THAT(names.First(4), ElementsAre("a", "b", "c", "untouched")) << status;
    EXPECT_THAT(boxes.boxes(), IsEmpty()) << status;
    const auto call = Calls("QXTAVI_QueryHierarchy").at(0);
    EXPECT_EQ(QxDouble_LatestSession(), call.session);
    EXPECT_STREQ("app.lib", call.library_name);
    EXPECT_STREQ("main_view", call.entry_name);
    EXPECT_EQ(3, call.entry_type);
    EXPECT_NE(nullptr, call.callback);
    EXPECT_NE(dll.Address(TAVIMGR_ORDINAL_QXCompErrorProc), call.callback) << "the hierarchy callback is its own";
    // An arbitrary number and not the address of an object here; the names still arrive, so the
    // callback finds its collector elsewhere than in the user data.
    EXPECT_EQ(reinterpret_cast<const void*>(0x12345678), call.user_data);
    EXPECT_THAT(CallbackResults(call), ElementsAre(1, 2, 3));
  }
}

TEST_F(TavimgrObjects, NoDirectoryShowsOneBoxAndLeavesTheNamesAlone) {
  for (const char* name : {"a", "b"}) QxDouble_AddHierarchyName(name);
  // All callbacks are made before the -11 comes back, so two names have been collected and must
  // then be discarded.
  QxDouble_ScriptOutcome("QXTAVI_QueryHierarchy", -11, QXDOUBLE_ALL_CALLBACKS, 0);
  HostBuffers names(3);
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(-11, Hierarchy("gone.lib", "main_view", 3, names));
  EXPECT_THAT(boxes.boxes(),
              ElementsAre(ExpectedBox("LibraryDirectory Error", "Error Obtaining Directory of Library gone.lib")));
  EXPECT_THAT(names.First(3), ElementsAre("untouched", "untouched", "untouched"));

  // The next query starts with an empty collector.
  EXPECT_EQ(0, Hierarchy("app.lib", "main_view", 3, names));
  // The scripted -11 applied to one call. The counts restart at 1, so the names collected by the
  // failed query are gone.
  EXPECT_THAT(names.First(3), ElementsAre("a", "b", "untouched"));
  EXPECT_THAT(CallbackResults(Calls("QXTAVI_QueryHierarchy").at(1)), ElementsAre(1, 2));
}

TEST_F(TavimgrObjects, ALongLibraryNameIsShortenedToFitTheNoDirectoryBox) {
  const std::string library(600, 'l');
  QxDouble_ScriptStatus("QXTAVI_QueryHierarchy", -11);
  HostBuffers names(1);
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(-11, Hierarchy(library.c_str(), "main_view", 3, names));
  const std::string before = "Error Obtaining Directory of Library ";
  ASSERT_EQ(1u, boxes.boxes().size());
  // The prefix takes 37 characters and the NUL one, so 512 - 1 - 37 = 474 of the 600 characters
  // remain.
  EXPECT_EQ(before + library.substr(0, kMessageBufferSize - 1 - before.size()), boxes.boxes()[0].text);
}

TEST_F(TavimgrObjects, TheQueryKnowsEntryTypes0To10AndTakesOthersAs0) {
  // The value is first cut to 16 bits and then checked against the range: 0x10001 becomes 1 and is
  // accepted, while 0xFFFF becomes -1 and falls back to 0. Import and load pass that -1 on
  // instead.
  const struct {
    U32 host_type;
    std::int32_t queried;
  } cases[] = {{0, 0}, {5, 5}, {10, 10}, {11, 0}, {0xFFFF, 0}, {0x7FFF, 0}, {0x10001, 1}};
  for (const auto& c : cases) {
    QxDouble_Reset();
    HostBuffers names(1);
    Hierarchy("app.lib", "main_view", c.host_type, names);
    EXPECT_EQ(c.queried, Calls("QXTAVI_QueryHierarchy").at(0).entry_type) << c.host_type;
  }
}

TEST_F(TavimgrObjects, TheUserDataReachesTheQueryUnchanged) {
  // Null, all bits set and the top bit alone are values that a null test, a range check or a cut
  // to 16 bits on the way could alter.
  for (const U32 user_data : {0u, 0xFFFFFFFFu, 0x80000000u, 7u}) {
    QxDouble_Reset();
    HostBuffers names(1);
    Hierarchy("app.lib", "main_view", 3, names, user_data);
    EXPECT_EQ(user_data, Arg(Calls("QXTAVI_QueryHierarchy").at(0).user_data));
  }
}

TEST_F(TavimgrObjects, ALongClassNameIsShortenedTo256Characters) {
  QxDouble_AddHierarchyName(std::string(400, 'k').c_str());
  // Room for all 400 characters, so a missing cut shows in the comparison and does not overrun the
  // buffer.
  HostBuffers names(1, 1000);
  Hierarchy("app.lib", "main_view", 3, names);
  EXPECT_EQ(std::string(kCallbackTextSize, 'k'), names[0]);
}

}  // namespace
