// tavimgr.dll driven as a host drives it (by ordinal, __stdcall, 32-bit
// arguments) against the scripted library-access API.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mbctype.h>
#include <mbstring.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostkit/host_module.h"
#include "hostkit/message_box_capture.h"
#include "qxtavi.h"
#include "tavimgr.h"
#include "tavimgr/tests/tavimgr_dll.h"
#include "tavimgr_exports.h"
#include "tavimgr_ordinals.h"
#include "testing/fixtures/export_table.h"
#include "testing/qxtavi_double/qxdouble_control.h"
#include "testing/rig/expected_box.h"

namespace {

using hostkit::Arg;
using rig::ExpectedBox;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using U32 = std::uint32_t;
using tavimgr_test::Calls;
using tavimgr_test::FreshDouble;
using tavimgr_test::NextAllocationFails;
using tavimgr_test::Operations;

// Limits the text of a message box. The terminator takes one of these bytes, so the tests of long
// texts expect at most kMessageBufferSize - 1 characters.
constexpr std::size_t kMessageBufferSize = TAVIMGR_MESSAGE_BUFFER_SIZE;
// Room for the longest entry name.
constexpr std::size_t kNameSize = QXTAVI_MAX_ENTRY_NAME_LENGTH + 1;

// The multibyte code page belongs to the process, so a test that changes it must put it back for
// the tests that follow. Doing this in a destructor also covers a failed ASSERT, which returns
// from the test early. Create the guard before the first _setmbcp, as `saved` is read on
// construction.
struct CodePageGuard {
  int saved = _getmbcp();
  ~CodePageGuard() { _setmbcp(saved); }
};

// Loads tavimgr.dll for one test and binds its exports as members, so a test body calls them by
// their plain names. The order of the members matters: fresh_double resets the scripted API, then
// dll loads the module, whose attach makes the first recorded call. The constructor body runs
// after both and can therefore bind the loaded module.
class TavimgrDll : public ::testing::Test, protected exports::Tavimgr {
 protected:
  TavimgrDll() { BindEvery(dll); }
  FreshDouble fresh_double;
  hostkit::HostModule dll{"tavimgr.dll"};

  // The result code is dropped and the buffer returned as it stands. A refused position gives "",
  // because GetObjectName empties the name; "untouched" would mean that nothing was written.
  std::string NameAt(const char* library, U32 position) {
    char name[kNameSize] = "untouched";
    GetObjectName(Arg(library), position, Arg(name));
    return name;
  }
  // A library that is not cached has the count -1, so the loop does not run and the list is empty,
  // just as for a cached library without entries. Tests that must tell the two apart ask
  // EnumLibraryObjects itself.
  std::vector<std::string> Names(const char* library) {
    std::vector<std::string> names;
    const std::int16_t count = EnumLibraryObjects(Arg(library));
    for (std::int16_t position = 1; position <= count; ++position) names.push_back(NameAt(library, position));
    return names;
  }
  // Gives "untouched" for a library that is not cached and "" for a cached one without comments,
  // so the two cases stay distinguishable although the result code is dropped.
  std::string CommentsOf(const char* library) {
    char comments[TAVIMGR_COMMENTS_SIZE] = "untouched";
    GetLibraryComments(Arg(library), Arg(comments));
    return comments;
  }

  // The outputs of one GetObjectInfoFromIndex call, copied into strings so that they outlive the
  // buffers.
  struct Info {
    std::int16_t result;
    std::string name;
    std::int16_t entry_type;
    std::string comments;
    std::int32_t entry_size;
  };
  // Fills the outputs with marks before the call, 99 for the numbers and "untouched" for the
  // texts, so that a test can see which of them a failing call left alone. The position stays 32
  // bits wide, which lets tests pass values with bits set above the low 16.
  Info InfoAt(const char* library, U32 position) {
    Info info{0, "", 99, "", 99};
    char name[kNameSize] = "untouched";
    char comments[TAVIMGR_COMMENTS_SIZE] = "untouched";
    info.result = GetObjectInfoFromIndex(Arg(library), position, Arg(name), Arg(&info.entry_type), Arg(comments),
                                         Arg(&info.entry_size));
    info.name = name;
    info.comments = comments;
    return info;
  }
};

// Gives the entries values derived from their place, counted from 1: the second entry has type 2,
// size 200 and the comments "about " plus its name. Tests rely on these numbers to prove that a
// lookup described the right entry.
void AddLibrary(const char* library, const char* comments, const std::vector<std::string>& entries) {
  QxDouble_AddLibrary(library, comments);
  std::int32_t type = 1;
  for (const auto& entry : entries) {
    QxDouble_AddEntry(library, entry.c_str(), type, ("about " + entry).c_str(), 1000 + type, 100 * type, "");
    ++type;
  }
}

// Lifecycle and session

TEST_F(TavimgrDll, ExportsEachFunctionUnderItsNameAndOrdinal) {
  // Compares the names and ordinals of the loaded module with the signatures that the fixture
  // binds by.
  fixtures::ExpectExportTable(dll, exports::kTavimgrSignatures, TAVIMGR_ORDINAL_LAST);
}

// What a host is told when its tavimgr.dll lacks an export: seekutil.dll
// stands in for one that has ordinals 1 to 10 only.
TEST(TavimgrExportTable, BindingAModuleWithoutAnExportNamesTheFirstMissingOne) {
  hostkit::HostModule shorter("seekutil.dll");
  try {
    exports::Tavimgr::Bind(shorter);
    ADD_FAILURE() << "bound a module without ordinal 11";
  } catch (const std::runtime_error& error) {
    // Binding stops at the lowest ordinal that is absent. The text names tavimgr.dll, the module
    // that the signatures describe, and not the file that was really loaded.
    EXPECT_STREQ("tavimgr.dll has no GetLibraryComments (ordinal 11)", error.what());
  }
  const exports::Tavimgr present = exports::Tavimgr::BindPresent(shorter);
  EXPECT_EQ(shorter.Address(9), reinterpret_cast<void*>(present.QXTAVIListProc));
  EXPECT_EQ(nullptr, present.GetLibraryComments);
  EXPECT_EQ(nullptr, present.CreateLibrary);
}

TEST_F(TavimgrDll, AttachOpensOneSessionAndLoadDoesNothing) {
  EXPECT_THAT(Operations(), ElementsAre("QXTAVI_OpenSession"));
  EXPECT_EQ(0, LoadTAVIMGR(0));
  EXPECT_EQ(0, LoadTAVIMGR(0xFFFFFFFFu));
  // The count is still that of the attach: neither call of LoadTAVIMGR reached the API, whatever
  // its argument.
  EXPECT_EQ(1u, Calls().size());
}

// The code is cut to its low 16 bits and read as signed: 65525 becomes 65525 - 65536 = -11,
// 0x10005 loses its upper half and becomes 5, and 0x7FFF is the largest value that stays positive.
TEST_F(TavimgrDll, DisplayErrorShowsTheApiTextAndTheLow16BitsOfTheCode) {
  const struct {
    U32 code;
    const char* shown;
  } cases[] = {{0, "0"}, {static_cast<U32>(-11), "-11"}, {65525, "-11"}, {0x10005, "5"}, {0x7FFF, "32767"}};
  for (const auto& c : cases) {
    // Empties the call log, so that the single fetch expected below is the one made for this case.
    QxDouble_Reset();
    QxDouble_SetErrorText("Entry is locked");
    hostkit::MessageBoxCapture boxes;
    EXPECT_EQ(0, QXTAVIDisplayError(c.code));
    EXPECT_THAT(boxes.boxes(), ElementsAre(ExpectedBox("QXTAVI Error Message",
                                                       std::string("Entry is locked\r\nError No : ") + c.shown)));
    const auto fetches = Calls("QXTAVI_GetErrorText");
    ASSERT_EQ(1u, fetches.size());
    EXPECT_EQ(QxDouble_LatestSession(), fetches[0].session);
    EXPECT_EQ(512, fetches[0].size);
  }
}

// The number must survive the shortening, so the text of the API gives way. The suffix has 16
// characters, which leaves kMessageBufferSize - 17 for the text.
TEST_F(TavimgrDll, DisplayErrorShortensALongApiTextToFitTheMessageBuffer) {
  const std::string long_text(kMessageBufferSize - 1, 'e');
  QxDouble_SetErrorText(long_text.c_str());
  hostkit::MessageBoxCapture boxes;
  QXTAVIDisplayError(static_cast<U32>(-11));
  ASSERT_EQ(1u, boxes.boxes().size());
  const std::string suffix = "\r\nError No : -11";
  EXPECT_EQ(long_text.substr(0, kMessageBufferSize - 1 - suffix.size()) + suffix, boxes.boxes()[0].text);
}

// The host passes the two application texts in the opposite order to the API: the third argument
// arrives as the second text and the fourth as the first. The literals are named after the place
// where they must arrive.
TEST_F(TavimgrDll, InitApplSetsTheLibrariesThenTheApplicationWithItsTextsSwapped) {
  const char* libraries[] = {"one.lib", "two.lib"};
  hostkit::MessageBoxCapture boxes;
  // Only the low 16 bits of the count count.
  EXPECT_EQ(0, QXInitAppl(Arg(libraries), 0x10002, Arg("second"), Arg("first")));
  EXPECT_THAT(boxes.boxes(), IsEmpty());
  EXPECT_THAT(Operations(), ElementsAre("QXTAVI_OpenSession", "QXTAVI_SetLibraries", "QXTAVI_SetApplication"));
  const auto set_libraries = Calls("QXTAVI_SetLibraries")[0];
  EXPECT_EQ(QxDouble_LatestSession(), set_libraries.session);
  // Compares addresses, not contents: the host's own array is handed on without a copy.
  EXPECT_EQ(static_cast<const void*>(libraries), set_libraries.address);
  EXPECT_EQ(2, set_libraries.size);
  ASSERT_EQ(2, set_libraries.library_count);
  EXPECT_STREQ("two.lib", set_libraries.library_names[1]);
  const auto set_application = Calls("QXTAVI_SetApplication")[0];
  EXPECT_EQ(QxDouble_LatestSession(), set_application.session);
  EXPECT_STREQ("first", set_application.first_text);
  EXPECT_STREQ("second", set_application.second_text);
}

TEST_F(TavimgrDll, InitApplWidensTheCountWithItsSign) {
  const char* libraries[] = {"one.lib"};
  QXInitAppl(Arg(libraries), 0xFFFF, Arg("second"), Arg("first"));
  // 0xFFFF is taken as a signed 16-bit value and widened to -1, not to 65535.
  EXPECT_EQ(-1, Calls("QXTAVI_SetLibraries")[0].size);
}

// Status -2 from QXTAVI_SetLibraries asks for a new session: tavimgr closes the one in use, opens
// another and tries again. The two scripted statuses are used up one per attempt, so the third
// attempt succeeds and the application is set once.
TEST_F(TavimgrDll, InitApplReplacesTheSessionWhileTheApiAsksForIt) {
  const char* libraries[] = {"one.lib"};
  QxDouble_ScriptStatus("QXTAVI_SetLibraries", -2);
  QxDouble_ScriptStatus("QXTAVI_SetLibraries", -2);
  // Must be read before QXInitAppl, as each session opened there becomes the latest.
  const U32 first_session = QxDouble_LatestSession();
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(0, QXInitAppl(Arg(libraries), 1, Arg("second"), Arg("first")));
  EXPECT_THAT(boxes.boxes(), IsEmpty());
  EXPECT_THAT(Operations(), ElementsAre("QXTAVI_OpenSession", "QXTAVI_SetLibraries", "QXTAVI_CloseSession",
                                        "QXTAVI_OpenSession", "QXTAVI_SetLibraries", "QXTAVI_CloseSession",
                                        "QXTAVI_OpenSession", "QXTAVI_SetLibraries", "QXTAVI_SetApplication"));
  // The indexes below follow the list of operations just checked: 1, 4 and 7 set the libraries, 2
  // and 5 close a session, and 8 sets the application.
  const auto calls = Calls();
  EXPECT_EQ(first_session, calls[2].session);  // the session closed is the one in use
  EXPECT_EQ(calls[4].session, calls[5].session);
  EXPECT_NE(first_session, calls[4].session);
  const U32 third_session = QxDouble_LatestSession();
  EXPECT_NE(calls[4].session, third_session);
  EXPECT_EQ(third_session, calls[7].session);
  EXPECT_EQ(third_session, calls[8].session);
  // Every later call uses the new session.
  ListLibraryObjects(Arg("any.lib"));
  EXPECT_EQ(third_session, Calls("QXTAVI_LibraryDirectory")[0].session);
}

TEST_F(TavimgrDll, InitApplGivesUpOnASessionThatKeepsAskingToBeReplaced) {
  const char* libraries[] = {"one.lib"};
  // Far more refusals than tavimgr may take, so the call can end only through a limit of its own.
  for (int i = 0; i < 1000; ++i) QxDouble_ScriptStatus("QXTAVI_SetLibraries", -2);
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(-2, QXInitAppl(Arg(libraries), 1, Arg("second"), Arg("first")));
  EXPECT_THAT(boxes.boxes(),
              ElementsAre(ExpectedBox("QXTAVI Error Message", "Library access failed\r\nError No : -2")));
  EXPECT_THAT(Calls("QXTAVI_SetApplication"), IsEmpty());
  const std::size_t attempts = Calls("QXTAVI_SetLibraries").size();
  // The exact limit is left open. Three is the least that works, since the test before this one
  // needs a third attempt to succeed.
  EXPECT_GE(attempts, 3u);
  EXPECT_LT(attempts, 1000u);
  // The last attempt is not followed by a close, so one session remains open after tavimgr has
  // given up.
  EXPECT_EQ(attempts - 1, Calls("QXTAVI_CloseSession").size());
}

// A status other than 0 and -2 ends the call at once, whether negative or positive, and is both
// shown and returned. After a failure to set the libraries the application is not set at all;
// after a failure to set the application its one call is on record.
TEST_F(TavimgrDll, InitApplReportsAFailureToSetTheLibrariesOrTheApplication) {
  const struct {
    const char* failing;
    std::int32_t status;
    std::size_t applications_set;
  } cases[] = {{"QXTAVI_SetLibraries", -5, 0}, {"QXTAVI_SetLibraries", 7, 0}, {"QXTAVI_SetApplication", -9, 1}};
  const char* libraries[] = {"one.lib"};
  for (const auto& c : cases) {
    QxDouble_Reset();
    QxDouble_SetErrorText("No such application");
    QxDouble_ScriptStatus(c.failing, c.status);
    hostkit::MessageBoxCapture boxes;
    EXPECT_EQ(c.status, QXInitAppl(Arg(libraries), 1, Arg("second"), Arg("first"))) << c.failing;
    EXPECT_THAT(boxes.boxes(), ElementsAre(ExpectedBox("QXTAVI Error Message", "No such application\r\nError No : " +
                                                                                   std::to_string(c.status))));
    EXPECT_EQ(1u, Calls("QXTAVI_SetLibraries").size());
    EXPECT_EQ(c.applications_set, Calls("QXTAVI_SetApplication").size());
    // Replacing the session is reserved for -2, so these failures must not close it.
    EXPECT_THAT(Calls("QXTAVI_CloseSession"), IsEmpty());
  }
}

// Library directory cache

TEST_F(TavimgrDll, ListingCachesTheLibraryWithItsCommentsAndEntriesInDirectoryOrder) {
  AddLibrary("app.lib", "Application objects", {"main_view", "orders_list", "util_service"});
  hostkit::MessageBoxCapture boxes;
  // Kept in a variable because its address is compared below with the user data that the API
  // received.
  const char* library = "app.lib";
  EXPECT_EQ(0, ListLibraryObjects(Arg(library)));
  EXPECT_THAT(boxes.boxes(), IsEmpty());

  const auto directory = Calls("QXTAVI_LibraryDirectory");
  ASSERT_EQ(1u, directory.size());
  EXPECT_EQ(QxDouble_LatestSession(), directory[0].session);
  EXPECT_STREQ("app.lib", directory[0].library_name);
  EXPECT_EQ(254, directory[0].size);
  // tavimgr passes its own exported QXTAVIListProc as the callback and the host's pointer to the
  // library name as its user data. That is how the callback knows which cached library an entry
  // belongs to.
  EXPECT_EQ(dll.Address(TAVIMGR_ORDINAL_QXTAVIListProc), directory[0].callback);
  EXPECT_EQ(static_cast<const void*>(library), directory[0].user_data);

  EXPECT_EQ(3, EnumLibraryObjects(Arg("app.lib")));
  EXPECT_THAT(Names("app.lib"), ElementsAre("main_view", "orders_list", "util_service"));
  EXPECT_EQ("Application objects", CommentsOf("app.lib"));
  // The second entry got type 2 and size 200 from AddLibrary.
  const Info second = InfoAt("app.lib", 2);
  EXPECT_EQ(0, second.result);
  EXPECT_EQ("orders_list", second.name);
  EXPECT_EQ(2, second.entry_type);
  EXPECT_EQ("about orders_list", second.comments);
  EXPECT_EQ(200, second.entry_size);
}

TEST_F(TavimgrDll, ListingAgainRefreshesEntryCommentsAddsNewEntriesAndKeepsTheLibraryComments) {
  AddLibrary("app.lib", "Old comments", {"main_view", "orders_list"});
  ListLibraryObjects(Arg("app.lib"));
  // Clears the scripted libraries but not the cache inside tavimgr, so the next listing meets a
  // record that already has two entries.
  QxDouble_Reset();
  QxDouble_AddLibrary("app.lib", "New comments");
  QxDouble_AddEntry("app.lib", "new_entry", 5, "brand new", 0, 50, "");
  QxDouble_AddEntry("app.lib", "ORDERS_LIST", 9, "refreshed", 0, 999, "");  // other case and type: the same entry

  EXPECT_EQ(0, ListLibraryObjects(Arg("APP.LIB")));  // the same library in other case
  // The cache merges rather than replaces: known entries keep their positions, and new_entry goes
  // to the end although the directory now gives it first.
  EXPECT_THAT(Names("app.lib"), ElementsAre("main_view", "orders_list", "new_entry"));
  EXPECT_EQ("Old comments", CommentsOf("App.Lib"));
  const Info refreshed = InfoAt("app.lib", 2);
  EXPECT_EQ("orders_list", refreshed.name);
  EXPECT_EQ("refreshed", refreshed.comments);
  // A match by name refreshes the comments and nothing else. The type and size stay 2 and 200 from
  // the first listing, not the 9 and 999 given now, and the name keeps its first spelling.
  EXPECT_EQ(2, refreshed.entry_type);
  EXPECT_EQ(200, refreshed.entry_size);
  EXPECT_EQ("about main_view", InfoAt("app.lib", 1).comments);  // entries that left the library stay
}

TEST_F(TavimgrDll, TheCacheKeepsItsOwnCopiesOfTheDirectoryTexts) {
  // The double overwrites every text of a directory entry after its callback.
  const std::string long_comments(255, 'c');
  QxDouble_AddLibrary("app.lib", "");
  QxDouble_AddEntry("app.lib", "main_view", 1, long_comments.c_str(), 0, 1, "");
  ListLibraryObjects(Arg("app.lib"));
  EXPECT_EQ("main_view", NameAt("app.lib", 1));
  // All 255 characters must come back, so the copy may neither shorten the comments nor point into
  // the memory of the API.
  EXPECT_EQ(long_comments, InfoAt("app.lib", 1).comments);
}

// Status -11 is the one directory failure that is shown and returned. The record of the library is
// made before the API is asked, so it exists afterwards without entries.
TEST_F(TavimgrDll, NoDirectoryShowsTheErrorAndLeavesAnEmptyRecord) {
  QxDouble_ScriptStatus("QXTAVI_LibraryDirectory", -11);
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(-11, ListLibraryObjects(Arg("gone.lib")));
  EXPECT_THAT(boxes.boxes(),
              ElementsAre(ExpectedBox("LibraryDirectory Error", "Error Obtaining Directory of Library gone.lib")));
  // 0 and not -1: the library counts as cached, though empty.
  EXPECT_EQ(0, EnumLibraryObjects(Arg("gone.lib")));
  EXPECT_EQ("", CommentsOf("gone.lib"));

  // The record stays, so its comments are never taken again.
  AddLibrary("gone.lib", "Back again", {"main_view"});
  EXPECT_EQ(0, ListLibraryObjects(Arg("gone.lib")));
  EXPECT_EQ("", CommentsOf("gone.lib"));
  EXPECT_THAT(Names("gone.lib"), ElementsAre("main_view"));
}

TEST_F(TavimgrDll, NoDirectoryKeepsTheEntriesAddedBeforeTheFailure) {
  AddLibrary("app.lib", "Comments", {"main_view", "orders_list"});
  // The arguments are the status, the number of callbacks made before it, and whether the API
  // fills in the library comments. The first entry is therefore delivered and the second is not.
  // Comments are written as well, yet on -11 tavimgr does not store them.
  QxDouble_ScriptOutcome("QXTAVI_LibraryDirectory", -11, 1, 1);
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(-11, ListLibraryObjects(Arg("app.lib")));
  EXPECT_EQ(1u, boxes.boxes().size());
  EXPECT_THAT(Names("app.lib"), ElementsAre("main_view"));
  EXPECT_EQ("", CommentsOf("app.lib"));
}

// With a status such as -5 the host gets 0 and no box, and the cache keeps what the API delivered.
// If the API wrote no library comments, they must read as empty.
TEST_F(TavimgrDll, OtherDirectoryFailuresAreNotReported) {
  const struct {
    std::int32_t writes_comments;
    const char* comments;
  } cases[] = {{1, "Partly read"}, {0, ""}};
  for (const auto& c : cases) {
    // Mode 1 drops the whole cache whatever library is named. Without it the second case would
    // find the record of the first, whose comments are not taken again, and would read "Partly
    // read".
    ClearLibrary(Arg(""), 1);
    QxDouble_Reset();
    AddLibrary("app.lib", "Partly read", {"main_view"});
    QxDouble_ScriptOutcome("QXTAVI_LibraryDirectory", -5, QXDOUBLE_ALL_CALLBACKS, c.writes_comments);
    hostkit::MessageBoxCapture boxes;
    EXPECT_EQ(0, ListLibraryObjects(Arg("app.lib")));
    EXPECT_THAT(boxes.boxes(), IsEmpty());
    EXPECT_EQ(c.comments, CommentsOf("app.lib"));
    EXPECT_THAT(Names("app.lib"), ElementsAre("main_view"));
  }
}

// The name is cut and the fixed words stay whole. The prefix has 37 characters, so
// kMessageBufferSize - 38 characters of the name are shown.
TEST_F(TavimgrDll, ALongLibraryNameIsShortenedToFitTheMessageBuffer) {
  const std::string name(700, 'n');
  QxDouble_ScriptStatus("QXTAVI_LibraryDirectory", -11);
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(-11, ListLibraryObjects(Arg(name.c_str())));
  ASSERT_EQ(1u, boxes.boxes().size());
  const std::string prefix = "Error Obtaining Directory of Library ";
  EXPECT_EQ(prefix + name.substr(0, kMessageBufferSize - 1 - prefix.size()), boxes.boxes()[0].text);
}

TEST_F(TavimgrDll, AddObjectStoresOnlyIntoACachedLibrary) {
  QXTAVI_DIRECTORY_ENTRY entry = {};
  std::strcpy(entry.comments, "by hand");
  entry.time_stamp = -5;
  entry.entry_size = 77;
  entry.entry_name = "by_hand";
  entry.entry_type = 0x12345;
  EXPECT_EQ(-1, AddObject(Arg("app.lib"), Arg(&entry)));
  // The refused AddObject did not create a record; records come from ListLibraryObjects.
  EXPECT_EQ(-1, EnumLibraryObjects(Arg("app.lib")));

  AddLibrary("app.lib", "", {});
  ListLibraryObjects(Arg("app.lib"));
  EXPECT_EQ(0, AddObject(Arg("APP.lib"), Arg(&entry)));
  const Info added = InfoAt("app.lib", 1);
  EXPECT_EQ("by_hand", added.name);
  EXPECT_EQ("by hand", added.comments);
  // 0x12345 does not fit the 16-bit type that queries return, so the upper bits are dropped.
  EXPECT_EQ(0x2345, added.entry_type);  // the low 16 bits
  EXPECT_EQ(77, added.entry_size);
}

// The callback itself returns 0 to the API although the entry could not be stored; the -1 of
// AddObject reaches the user through the box. No record is made for the unknown library.
TEST_F(TavimgrDll, ListProcReportsAnEntryForALibraryThatIsNotCached) {
  QXTAVI_DIRECTORY_ENTRY entry = {};
  entry.entry_name = "main_view";
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(0, QXTAVIListProc(Arg(&entry), Arg("other.lib")));
  EXPECT_THAT(boxes.boxes(), ElementsAre(ExpectedBox("AddObject Error", "AddObject returned : -1")));
  EXPECT_EQ(-1, EnumLibraryObjects(Arg("other.lib")));
}

TEST_F(TavimgrDll, RunningOutOfMemoryIsReportedNotThrownAtTheHostOrTheApi) {
  AddLibrary("app.lib", "", {"first"});
  {
    // The inner scope ends the failing of allocations before the next listing, which must succeed
    // and so shows that the cache is still usable.
    NextAllocationFails no_memory(dll.handle());
    EXPECT_EQ(TAVIMGR_NO_MEMORY, ListLibraryObjects(Arg("app.lib")));
  }
  ASSERT_EQ(0, ListLibraryObjects(Arg("app.lib")));
  QXTAVI_DIRECTORY_ENTRY entry = {};
  entry.entry_name = "second";
  hostkit::MessageBoxCapture boxes;
  {
    NextAllocationFails no_memory(dll.handle());
    EXPECT_EQ(0, QXTAVIListProc(Arg(&entry), Arg("app.lib")));
    // Proves that an allocation was attempted and refused; otherwise the checks below could not be
    // put down to lack of memory.
    EXPECT_TRUE(no_memory.failed());
  }
  EXPECT_THAT(boxes.boxes(), ElementsAre(ExpectedBox("AddObject Error", "AddObject returned : -32768")));
  // Just "first" is there: an addition that fails leaves no partial entry behind.
  EXPECT_EQ(1, EnumLibraryObjects(Arg("app.lib")));
}

// Directory queries

TEST_F(TavimgrDll, PositionsCountFromOneUpToTheNumberOfEntries) {
  AddLibrary("app.lib", "", {"first", "middle", "last"});
  ListLibraryObjects(Arg("app.lib"));
  // The position is the low 16 bits read as signed, so 0xFFFF is -1 and 0x8000 is -32768, both
  // refused, while 0x10001 is 1 and finds the first entry. With three entries, 4 is the first
  // position past the end.
  const struct {
    U32 position;
    std::int16_t result;
    const char* name;
  } cases[] = {{0, -1, ""},          {static_cast<U32>(-1), -1, ""},
               {0xFFFF, -1, ""},     {0x8000, -1, ""},
               {1, 0, "first"},      {3, 0, "last"},
               {4, -1, ""},          {5, -1, ""},
               {0x10001, 0, "first"}};
  for (const auto& c : cases) {
    char name[64] = "untouched";
    EXPECT_EQ(c.result, GetObjectName(Arg("app.lib"), c.position, Arg(name))) << c.position;
    EXPECT_STREQ(c.name, name) << c.position;
    const Info info = InfoAt("app.lib", c.position);
    EXPECT_EQ(c.result, info.result) << c.position;
    EXPECT_EQ(c.name, info.name) << c.position;
    // A refused position empties the name and leaves the other outputs as the caller had them.
    if (c.result != 0) {
      EXPECT_EQ(99, info.entry_type) << "untouched";
      EXPECT_EQ(99, info.entry_size) << "untouched";
      EXPECT_EQ("untouched", info.comments);
    }
  }
}

TEST_F(TavimgrDll, QueriesOfALibraryThatIsNotCached) {
  char name[64] = "untouched";
  EXPECT_EQ(-1, EnumLibraryObjects(Arg("app.lib")));
  EXPECT_EQ(-1, GetObjectName(Arg("app.lib"), 1, Arg(name)));
  // The two text outputs differ on failure: GetObjectName empties its buffer, while
  // GetLibraryComments below leaves its buffer alone. A host must therefore check the result
  // before it uses the comments.
  EXPECT_STREQ("", name);
  EXPECT_EQ(-1, InfoAt("app.lib", 1).result);
  EXPECT_EQ("", InfoAt("app.lib", 1).name);
  EXPECT_EQ(-1, GetObjectIndex(Arg("app.lib"), Arg("main_view")));
  char comments[64] = "untouched";
  EXPECT_EQ(-1, GetLibraryComments(Arg("app.lib"), Arg(comments)));
  EXPECT_STREQ("untouched", comments);
}

TEST_F(TavimgrDll, AnEmptyLibraryHasNoPositions) {
  AddLibrary("empty.lib", "Nothing yet", {});
  ListLibraryObjects(Arg("empty.lib"));
  // A cached library without entries counts 0, where one that is not cached gives -1.
  EXPECT_EQ(0, EnumLibraryObjects(Arg("empty.lib")));
  EXPECT_EQ(-1, InfoAt("empty.lib", 1).result);
  EXPECT_EQ("Nothing yet", CommentsOf("empty.lib"));
}

TEST_F(TavimgrDll, LookupsByNameIgnoreCaseAndGiveTheNameAsListed) {
  AddLibrary("app.lib", "", {"main_View", "orders_list"});
  ListLibraryObjects(Arg("app.lib"));
  EXPECT_EQ(2, GetObjectIndex(Arg("APP.LIB"), Arg("Orders_List")));
  EXPECT_EQ("orders_list", NameAt("app.lib", 2));
  EXPECT_EQ(1, GetObjectIndex(Arg("app.lib"), Arg("MAIN_VIEW")));
  // The whole name has to match; a leading part of a listed name is not enough.
  EXPECT_EQ(-1, GetObjectIndex(Arg("app.lib"), Arg("main_vie")));

  std::int16_t position = 0, entry_type = 0;
  std::int32_t entry_size = 0;
  char comments[TAVIMGR_COMMENTS_SIZE] = "";
  EXPECT_EQ(0, GetObjectInfoFromName(Arg("app.lib"), Arg("ORDERS_LIST"), Arg(&position), Arg(&entry_type),
                                     Arg(comments), Arg(&entry_size)));
  EXPECT_EQ(2, position);
  EXPECT_EQ(2, entry_type);
  EXPECT_EQ(200, entry_size);
  EXPECT_STREQ("about orders_list", comments);
}

// A null comments pointer means that the comments are not wanted. It is no error, and the outputs
// after it are still filled.
TEST_F(TavimgrDll, InfoWithoutACommentsBufferFillsTheRest) {
  AddLibrary("app.lib", "", {"main_view"});
  ListLibraryObjects(Arg("app.lib"));
  char name[64] = "";
  std::int16_t position = 0, entry_type = 0;
  std::int32_t entry_size = 0;
  EXPECT_EQ(0, GetObjectInfoFromIndex(Arg("app.lib"), 1, Arg(name), Arg(&entry_type), 0, Arg(&entry_size)));
  EXPECT_STREQ("main_view", name);
  EXPECT_EQ(1, entry_type);
  EXPECT_EQ(100, entry_size);
  // Set back to 0 so that the value checked below must come from the lookup by name.
  entry_type = 0;
  EXPECT_EQ(0, GetObjectInfoFromName(Arg("app.lib"), Arg("main_view"), Arg(&position), Arg(&entry_type), 0,
                                     Arg(&entry_size)));
  EXPECT_EQ(1, position);
  EXPECT_EQ(1, entry_type);
}

TEST_F(TavimgrDll, InfoForAMissingNameSetsOnlyThePosition) {
  AddLibrary("app.lib", "", {"main_view"});
  ListLibraryObjects(Arg("app.lib"));
  // The first library is cached but lacks the name, the second is not cached. The host cannot tell
  // these apart: both give -1 and position -1 and leave the other outputs alone.
  for (const char* library : {"app.lib", "other.lib"}) {
    std::int16_t position = 5, entry_type = 6;
    std::int32_t entry_size = 7;
    char comments[64] = "untouched";
    EXPECT_EQ(-1, GetObjectInfoFromName(Arg(library), Arg("none_such"), Arg(&position), Arg(&entry_type), Arg(comments),
                                        Arg(&entry_size)));
    EXPECT_EQ(-1, position);
    EXPECT_EQ(6, entry_type);
    EXPECT_EQ(7, entry_size);
    EXPECT_STREQ("untouched", comments);
  }
}

TEST_F(TavimgrDll, QueriesDoNotCallTheApi) {
  AddLibrary("app.lib", "", {"main_view"});
  ListLibraryObjects(Arg("app.lib"));
  // Taken after the listing, which does call the API. From here on the answers must come from the
  // cache, and clearing it needs no call either.
  const std::size_t calls = Calls().size();
  Names("app.lib");
  InfoAt("app.lib", 1);
  GetObjectIndex(Arg("app.lib"), Arg("main_view"));
  CommentsOf("app.lib");
  ClearLibrary(Arg("app.lib"), 1);
  EXPECT_EQ(calls, Calls().size());
}

// Mode 1 drops all records, so both libraries then count -1. The other modes empty the named
// library and keep its record, so it counts 0 and other.lib keeps its entry. The mode is compared
// in all its 32 bits, unlike a position: 0x10001 does not act as 1.
TEST_F(TavimgrDll, ClearingEmptiesALibraryOrTheWholeCache) {
  const struct {
    U32 clear_mode;
    std::int16_t count_after;
    std::int16_t other_count_after;
  } cases[] = {{0, 0, 1}, {2, 0, 1}, {0x10001, 0, 1}, {1, -1, -1}};
  for (const auto& c : cases) {
    // Starts the case from an empty cache; a record kept from the case before would hold on to its
    // old comments.
    ClearLibrary(Arg(""), 1);
    QxDouble_Reset();
    AddLibrary("app.lib", "App", {"main_view", "orders_list"});
    AddLibrary("other.lib", "Other", {"other_view"});
    ListLibraryObjects(Arg("app.lib"));
    ListLibraryObjects(Arg("other.lib"));
    EXPECT_EQ(0, ClearLibrary(Arg("APP.lib"), c.clear_mode));
    EXPECT_EQ(c.count_after, EnumLibraryObjects(Arg("app.lib"))) << c.clear_mode;
    EXPECT_EQ(c.other_count_after, EnumLibraryObjects(Arg("other.lib"))) << c.clear_mode;
    EXPECT_EQ(-1, InfoAt("app.lib", 1).result);

    // Listing again: a kept record keeps its comments, a new one takes them.
    QxDouble_Reset();
    AddLibrary("app.lib", "App, later", {"orders_list"});
    ListLibraryObjects(Arg("app.lib"));
    EXPECT_THAT(Names("app.lib"), ElementsAre("orders_list"));
    EXPECT_EQ(c.clear_mode == 1 ? "App, later" : "App", CommentsOf("app.lib")) << c.clear_mode;
  }
}

// In mode 0 an unknown name changes nothing and still gives 0. In mode 1 the name does not matter,
// so app.lib goes although other.lib was named.
TEST_F(TavimgrDll, ClearingALibraryThatIsNotCached) {
  AddLibrary("app.lib", "", {"main_view"});
  ListLibraryObjects(Arg("app.lib"));
  EXPECT_EQ(0, ClearLibrary(Arg("other.lib"), 0));
  EXPECT_EQ(1, EnumLibraryObjects(Arg("app.lib")));
  EXPECT_EQ(0, ClearLibrary(Arg("other.lib"), 1));
  EXPECT_EQ(-1, EnumLibraryObjects(Arg("app.lib")));
}

// Counts and positions are signed 16-bit values, so a library with more entries reports 32767.
// Entries beyond that are stored but cannot be reached by position, as 0x8000 already reads as
// -32768. They can still be looked up by name.
TEST_F(TavimgrDll, CountsAndPositionsBeyond32767AreClamped) {
  constexpr int kEntries = 40000;
  QxDouble_AddLibrary("big.lib", "");
  for (int i = 1; i <= kEntries; ++i) {
    QxDouble_AddEntry("big.lib", ("e" + std::to_string(i)).c_str(), i % 7, "", 0, i, "");
  }
  EXPECT_EQ(0, ListLibraryObjects(Arg("big.lib")));
  EXPECT_EQ(32767, EnumLibraryObjects(Arg("big.lib")));
  EXPECT_EQ("e32767", NameAt("big.lib", 32767));
  EXPECT_EQ(-1, InfoAt("big.lib", 0x8000).result);
  EXPECT_EQ(32767, GetObjectIndex(Arg("big.lib"), Arg("e35000")));
  std::int16_t position = 0, entry_type = 0;
  std::int32_t entry_size = 0;
  EXPECT_EQ(
      0, GetObjectInfoFromName(Arg("big.lib"), Arg("E35000"), Arg(&position), Arg(&entry_type), 0, Arg(&entry_size)));
  // The clamped position does not lead back to the entry: position 32767 is e32767, while the size
  // below is that of e35000. For such entries the lookup by name is the one to use.
  EXPECT_EQ(32767, position);
  EXPECT_EQ(35000 % 7, entry_type);  // the named entry's own description
  EXPECT_EQ(35000, entry_size);
}

// Names in multibyte code pages

// Full-width Latin capital A and small a (equal in code page 932), and two
// katakana whose trail bytes are the ASCII letters A and a (not equal).
const char kFullWidthA[] = "\x82\x60";
const char kFullWidthSmallA[] = "\x82\x81";
const char kKatakanaA[] = "\x83\x41";
const char kKatakanaSmallYa[] = "\x83\x61";

// Comparing byte by byte would go wrong here, because the second byte of a two-byte character can
// look like an ASCII letter.
TEST_F(TavimgrDll, NamesCompareByCharactersOfTheCurrentMultibyteCodePage) {
  CodePageGuard guard;
  ASSERT_EQ(0, _setmbcp(932));
  const std::string full_width = std::string("x_") + kFullWidthA;
  const std::string katakana = std::string("x_") + kKatakanaA;
  AddLibrary("app.lib", "", {full_width, katakana});
  ListLibraryObjects(Arg("app.lib"));
  // The full-width letters differ in case alone and match. The two katakana differ in a trail byte
  // that would match if folded as ASCII, so they must not. The last name ends in a lead byte
  // without its trail byte and matches neither entry.
  const struct {
    std::string name;
    std::int16_t position;
  } cases[] = {{"X_" + std::string(kFullWidthSmallA), 1},
               {"X_" + std::string(kKatakanaA), 2},
               {"x_" + std::string(kKatakanaSmallYa), -1},
               {"x_\x83", -1}};
  for (const auto& c : cases) EXPECT_EQ(c.position, GetObjectIndex(Arg("app.lib"), Arg(c.name.c_str())));
}

TEST_F(TavimgrDll, LookupsFollowTheCodePageInForceAtEachCall) {
  // tavimgr shares this process's C run-time, so the code page set here is
  // the one that its comparisons use.
  CodePageGuard guard;
  // The listing is made under the single-byte page, where 0x60 and 0x81 are different characters,
  // so both names are stored.
  ASSERT_EQ(0, _setmbcp(1252));
  AddLibrary("app.lib", "", {kFullWidthA, kFullWidthSmallA});
  ListLibraryObjects(Arg("app.lib"));
  EXPECT_EQ(2, EnumLibraryObjects(Arg("app.lib")));  // four single-byte characters: two names
  EXPECT_EQ(2, GetObjectIndex(Arg("app.lib"), Arg(kFullWidthSmallA)));
  ASSERT_EQ(0, _setmbcp(932));
  EXPECT_EQ(1, GetObjectIndex(Arg("app.lib"), Arg(kFullWidthSmallA)));  // now one name: the first listed
  // Going back finds the second entry again: the lookup under page 932 neither merged the two
  // entries nor fixed an order that depends on that page.
  ASSERT_EQ(0, _setmbcp(1252));
  EXPECT_EQ(2, GetObjectIndex(Arg("app.lib"), Arg(kFullWidthSmallA)));
}

// Checks the lookups of tavimgr against a plain linear scan with _mbsicmp, under a double-byte and
// a single-byte code page. `listed` models the cache: names in the order of their first
// appearance, without those that equal an earlier one.
TEST_F(TavimgrDll, LookupsAgreeWithAScanUnderTheRunTimeComparison) {
  CodePageGuard guard;
  const std::vector<std::string> pieces = {"a",        "A",        "z",        "_",        "\x82\x60",
                                           "\x82\x81", "\x83\x41", "\x83\x61", "\x84\x40", "\x84\x70",
                                           "\x81\x40", "\xb1",     "\xe0\x41", "\xe0\x61"};
  // The fixed seed makes a failure repeatable. Names of one to three pieces out of 14 repeat
  // often, so both duplicates and hits occur.
  std::mt19937 random(42);
  auto random_name = [&] {
    std::string name;
    const int length = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < length; ++i) name += pieces[random() % pieces.size()];
    return name;
  };
  for (const int code_page : {932, 1252}) {
    ASSERT_EQ(0, _setmbcp(code_page));
    // Drops the entries listed under the previous code page, which would otherwise stay in the
    // cache and shift the positions.
    ClearLibrary(Arg(""), 1);
    QxDouble_Reset();
    std::vector<std::string> listed;
    QxDouble_AddLibrary("app.lib", "");
    for (int i = 0; i < 300; ++i) {
      const std::string name = random_name();
      QxDouble_AddEntry("app.lib", name.c_str(), 1, "", 0, 0, "");
      bool known = false;
      for (const auto& kept : listed) {
        known = known || _mbsicmp(reinterpret_cast<const unsigned char*>(kept.c_str()),
                                  reinterpret_cast<const unsigned char*>(name.c_str())) == 0;
      }
      // The first spelling wins, as in the cache, where a later equal name does not add an entry.
      if (!known) listed.push_back(name);
    }
    ListLibraryObjects(Arg("app.lib"));
    ASSERT_EQ(static_cast<std::int16_t>(listed.size()), EnumLibraryObjects(Arg("app.lib"))) << code_page;
    for (int i = 0; i < 300; ++i) {
      const std::string probe = random_name();
      std::int16_t expected = -1;
      // Stops at the first match, since several listed names must not compete for one probe;
      // positions count from 1, hence at + 1 below.
      for (std::size_t at = 0; at < listed.size() && expected < 0; ++at) {
        if (_mbsicmp(reinterpret_cast<const unsigned char*>(listed[at].c_str()),
                     reinterpret_cast<const unsigned char*>(probe.c_str())) == 0) {
          expected = static_cast<std::int16_t>(at + 1);
        }
      }
      EXPECT_EQ(expected, GetObjectIndex(Arg("app.lib"), Arg(probe.c_str()))) << code_page;
    }
  }
}

}  // namespace
