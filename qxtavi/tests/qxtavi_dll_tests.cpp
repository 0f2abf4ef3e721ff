// Our own qxtavi.dll, the library store, driven by ordinal as tavimgr drives
// it: library files, compiles, hierarchies, refusals of files that are not
// whole or not ours, writers that wait for each other, and the extensions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/host_module.h"
#include "qxtavi.h"
#include "qxtavi/tests/store_scenarios.h"
#include "qxtavi_ordinals.h"
#include "tavimgr_exports.h"
#include "testing/fixtures/fault_loop.h"
#include "testing/fixtures/source_text.h"
#include "testing/rig/allocation_faults.h"

namespace {

using hostkit::Arg;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using U32 = std::uint32_t;

// The result keeps its closing separator, so callers append a relative path directly:
// "C:\t\tests.exe" gives "C:\t\", and "store\\qxtavi.dll" can follow. A path with no separator
// gives an empty folder, since npos + 1 is 0.
std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

using fixtures::Lines;

// Returns bare names, not paths, and takes in subfolders as well as files. A folder that cannot be
// searched and a pattern that matches nothing both give an empty list.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern = "*") {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    // The two dot entries are no content of the folder. Left in, they would break the exact
    // comparisons of file lists and send the clean-up of TemporaryFolder after the folder itself
    // and its parent.
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Shares reading, writing and deleting, so a file that a session or SQLite still has open can be
// read too. A file that cannot be opened, for whatever reason, reads as "<missing>", which the
// fault test compares against to show that a file is not there.
std::string ReadFileBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

// Replaces the whole content: CREATE_ALWAYS empties a file that is there, so no tail of a longer
// one stays behind. It shares nothing, so no one else may have the file open at that moment.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// A fresh folder under the temporary folder, removed with what it holds.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // Wine reuses process ids, so a folder that a killed run left is passed over.
    do {
      // The counter moves on with each try, so a name that is taken is not tried again: with
      // process id 40 and a leftover qxtavi_test_40_0, the second try makes qxtavi_test_40_1. The
      // counter is shared by the class, so two folders of one run differ too.
      path_ =
          std::string(base) + "qxtavi_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter_++);
    } while (!CreateDirectoryA(path_.c_str(), nullptr));
  }
  // Clears one level only. DeleteFileA fails on a subfolder, which RemoveDirectoryA then takes if
  // it is empty. A file that is still open or read-only would stay, and the folder with it, so
  // sessions must be closed and attributes put back before this runs.
  ~TemporaryFolder() {
    for (const std::string& name : FilesIn(path_)) {
      const std::string path = path_ + "\\" + name;
      if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
    }
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

// A copy of one directory entry. The texts are held as strings, so a test can look at them after
// the call that listed them has returned.
struct Listed {
  std::string name;
  std::string comments;
  std::int32_t size;
  std::int32_t type;
  std::int32_t time_stamp;
};
std::vector<Listed> g_listed;
// Shared by OnMessage and OnClassName, so it holds compile messages or class names depending on
// the last call. ImportInto clears it before each compile.
std::vector<std::string> g_texts;
// The user data that the last callback received, kept so a test can compare it with the pointer it
// passed in.
void* g_user_data;

int16_t __stdcall OnEntry(const QXTAVI_DIRECTORY_ENTRY* entry, void* user_data) {
  g_listed.push_back({entry->entry_name, entry->comments, entry->entry_size, entry->entry_type, entry->time_stamp});
  g_user_data = user_data;
  return 0;
}
int16_t __stdcall OnMessage(const QXTAVI_COMPILE_MESSAGE* message, void* user_data) {
  g_texts.emplace_back(message->text);
  g_user_data = user_data;
  return 0;
}
// Accepts null user data, which the allocation test passes: the name is then dropped and only the
// pointer is recorded.
int16_t __stdcall OnCandidate(const char* name, void* user_data) {
  if (user_data != nullptr) static_cast<std::vector<std::string>*>(user_data)->emplace_back(name);
  g_user_data = user_data;
  return 0;
}
int16_t __stdcall OnClassName(const QXTAVI_HIERARCHY_NAME* name, void* user_data) {
  g_texts.emplace_back(name->class_name);
  g_user_data = user_data;
  return 0;
}

// Several tests lean on this text: the ancestor w_base is what the hierarchy queries report after
// w_main, and the word "open" is what the candidate searches of the allocation test look for.
const std::string kWindowSource =
    Lines({"forward", "global type w_main from w_base", "end type", "end forward", "", "global type w_main from w_base",
           "end type", "event open;x = 1", "end event"});

// The store's exports, by ordinal, from the qxtavi.dll at `path`.
struct StoreExports {
  explicit StoreExports(const std::string& path) : api(path) {}

  // Must stay the first member. Members are initialised in the order of declaration, and each
  // pointer below is looked up in this module, so the DLL has to be loaded by then. The pointers
  // are good only while this object lives.
  hostkit::HostModule api;
  // The type comes from the header's prototype, so calls are checked against it at compile time.
  // The cast from the address is not checked, so the ordinal must be that of the same export; this
  // holds for each pointer below.
  decltype(&QXTAVI_OpenSession) OpenSession =
      reinterpret_cast<decltype(OpenSession)>(api.Address(QXTAVI_ORDINAL_QXTAVI_OpenSession));
  decltype(&QXTAVI_CloseSession) CloseSession =
      reinterpret_cast<decltype(CloseSession)>(api.Address(QXTAVI_ORDINAL_QXTAVI_CloseSession));
  decltype(&QXTAVI_GetErrorText) GetErrorText =
      reinterpret_cast<decltype(GetErrorText)>(api.Address(QXTAVI_ORDINAL_QXTAVI_GetErrorText));
  decltype(&QXTAVI_SetLibraries) SetLibraries =
      reinterpret_cast<decltype(SetLibraries)>(api.Address(QXTAVI_ORDINAL_QXTAVI_SetLibraries));
  decltype(&QXTAVI_SetApplication) SetApplication =
      reinterpret_cast<decltype(SetApplication)>(api.Address(QXTAVI_ORDINAL_QXTAVI_SetApplication));
  decltype(&QXTAVI_NewLibrary) NewLibrary =
      reinterpret_cast<decltype(NewLibrary)>(api.Address(QXTAVI_ORDINAL_QXTAVI_NewLibrary));
  decltype(&QXTAVI_LibraryDirectory) Directory =
      reinterpret_cast<decltype(Directory)>(api.Address(QXTAVI_ORDINAL_QXTAVI_LibraryDirectory));
  decltype(&QXTAVI_LibraryEntryExport) Export =
      reinterpret_cast<decltype(Export)>(api.Address(QXTAVI_ORDINAL_QXTAVI_LibraryEntryExport));
  decltype(&QXTAVI_LibraryEntryInformation) Information =
      reinterpret_cast<decltype(Information)>(api.Address(QXTAVI_ORDINAL_QXTAVI_LibraryEntryInformation));
  decltype(&QXTAVI_ImportAndCompile) Import =
      reinterpret_cast<decltype(Import)>(api.Address(QXTAVI_ORDINAL_QXTAVI_ImportAndCompile));
  decltype(&QXTAVI_QueryHierarchy) Hierarchy =
      reinterpret_cast<decltype(Hierarchy)>(api.Address(QXTAVI_ORDINAL_QXTAVI_QueryHierarchy));
  decltype(&QXTAVI_FindCandidateEntries) FindCandidates =
      reinterpret_cast<decltype(FindCandidates)>(api.Address(QXTAVI_ORDINAL_QXTAVI_FindCandidateEntries));
  decltype(&QXTAVI_DeleteEntry) DeleteEntry =
      reinterpret_cast<decltype(DeleteEntry)>(api.Address(QXTAVI_ORDINAL_QXTAVI_DeleteEntry));
  decltype(&QXTAVI_RenameEntry) RenameEntry =
      reinterpret_cast<decltype(RenameEntry)>(api.Address(QXTAVI_ORDINAL_QXTAVI_RenameEntry));
  decltype(&QXTAVI_ReadEntries) ReadEntries =
      reinterpret_cast<decltype(ReadEntries)>(api.Address(QXTAVI_ORDINAL_QXTAVI_ReadEntries));
};

// The exports are a base class, so tests call them by their short names, and the DLL is loaded
// before the members below are initialised, one of which already calls OpenSession.
class Store : public ::testing::Test, protected StoreExports {
 protected:
  Store() : StoreExports(OwnFolder() + "store\\qxtavi.dll") {}

  TemporaryFolder folder;
  // Only a path: the file does not exist until a test creates it. It is built from folder, which
  // must therefore be declared above it.
  const std::string library = folder.path() + "\\app.qxl";
  QXTAVI_SESSION session = OpenSession();

  // The googletest framework builds a new fixture for each test, but the globals outlive it, so
  // what an earlier test collected is dropped here.
  void SetUp() override {
    g_listed.clear();
    g_texts.clear();
    g_user_data = nullptr;
  }
  // Runs before the members are destroyed, so the session is closed before folder removes its
  // files. A test that closes the session itself has to put a new one in its place.
  void TearDown() override { CloseSession(session); }

  // The buffer starts empty, so a call that writes nothing gives an empty string.
  std::string ErrorText() {
    char text[512] = "";
    GetErrorText(session, text, sizeof text);
    return text;
  }
  // The length goes along with the text, so a source with a zero byte inside arrives whole.
  // Clearing g_texts first means that it holds the messages of this compile alone.
  std::int16_t ImportInto(const std::string& into, const char* entry, std::int32_t type, const std::string& source,
                          const char* comments = "") {
    g_texts.clear();
    return Import(session, into.c_str(), entry, type, comments, source.c_str(),
                  static_cast<std::int32_t>(source.size()), OnMessage, &g_texts);
  }
  std::int16_t ImportText(const char* entry, std::int32_t type, const std::string& source) {
    return ImportInto(library, entry, type, source, ("about " + std::string(entry)).c_str());
  }
  // Always claims 254 bytes of room, whatever the caller has, so the buffer behind comments must
  // be at least that large.
  std::int16_t ListDirectory(const std::string& of, char* comments) {
    g_listed.clear();
    return Directory(session, of.c_str(), comments, 254, OnEntry, &g_listed);
  }
};

// What the exports add to a library's scenario of the table: a type passed
// in 32 bits is read in 16, the directory hands its caller's data back, and
// an export writes the terminator when there is room for it.
TEST_F(Store, ExportsNarrowTypesAndWriteTheTerminatorWhenThereIsRoom) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Demo"));
  const std::string counter_source = Lines({"global type u_counter from nonvisualobject", "end type"});
  EXPECT_EQ(0, ImportText("w_main", 2, kWindowSource));
  EXPECT_EQ(0, ImportText("u_counter", 0x10006, counter_source));  // the type in 16 bits
  char comments[256] = "";
  EXPECT_EQ(0, ListDirectory(library, comments));
  // The listing follows the names, not the order of import: u_counter comes first although w_main
  // was imported before it.
  ASSERT_EQ(2u, g_listed.size());
  EXPECT_EQ(&g_listed, g_user_data);
  EXPECT_EQ("u_counter", g_listed[0].name);
  EXPECT_EQ(6, g_listed[0].type);
  // With room the terminator follows; without it the source alone fits.
  std::string block(kWindowSource.size() + 2, '#');
  // The block is two bytes longer than the source. The first spare byte takes the terminator, and
  // the second must still be '#', which shows that nothing is written past it.
  EXPECT_EQ(0, Export(session, library.c_str(), "w_main", 2, &block[0], static_cast<std::int32_t>(block.size())));
  EXPECT_EQ(kWindowSource + '\0' + '#', block);
  // Here the room given equals the source's length, while the block has one byte more. That byte
  // must stay '#': the terminator is left out rather than written beyond the room.
  block.assign(kWindowSource.size() + 1, '#');
  EXPECT_EQ(0,
            Export(session, library.c_str(), "w_main", 2, &block[0], static_cast<std::int32_t>(kWindowSource.size())));
  EXPECT_EQ(kWindowSource + '#', block);
  // Ten bytes cannot hold the source, which is refused instead of being cut.
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, Export(session, library.c_str(), "w_main", 2, &block[0], 10));
}

TEST_F(Store, RecordTextsAreCutToTheirFields) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), std::string(300, 'c').c_str()));
  const std::string long_comments(300, 'e');
  ASSERT_EQ(0, ImportInto(library, "w_main", 2, kWindowSource, long_comments.c_str()));
  char comments[256] = "";
  EXPECT_EQ(0, ListDirectory(library, comments));
  EXPECT_EQ(std::string(253, 'c'), comments);  // the caller gave 254 bytes
  ASSERT_EQ(1u, g_listed.size());
  // An entry's comments in the directory listing stop at 255 characters, so 45 of the 300 are lost
  // here. ReadEntries hands on all 300, as the next test shows.
  EXPECT_EQ(std::string(255, 'e'), g_listed[0].comments);
  char small[8] = "";
  EXPECT_EQ(0, GetErrorText(session, small, sizeof small));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ENTRY_NAME, ImportText("two words", 2, kWindowSource));
  EXPECT_EQ(0, GetErrorText(session, small, sizeof small));
  // Eight bytes of room give seven characters and the terminator: the opening quote, "two", the
  // space and "wo". A cut text still counts as success.
  EXPECT_STREQ("\"two wo", small);
}

// has_source tells a null source from an empty one, since source is "" in both cases.
struct ReadEntry {
  std::string name, comments, source;
  std::int32_t type, size, flags;
  bool has_source;
};
// Copies comments and source by the lengths in the record, not up to a terminator, so zero bytes
// inside them survive.
int16_t __stdcall OnReadEntry(const QXTAVI_ENTRY_RECORD* record, void* user_data) {
  auto* read = static_cast<std::vector<ReadEntry>*>(user_data);
  read->push_back({record->entry_name, std::string(record->comments, static_cast<std::size_t>(record->comments_length)),
                   record->source ? std::string(record->source, static_cast<std::size_t>(record->source_size)) : "",
                   record->entry_type, record->source_size, record->entry_flags, record->source != nullptr});
  // The store and this test must agree on the layout of the record, and its size is the sign of
  // that.
  EXPECT_EQ(static_cast<std::int32_t>(sizeof *record), record->record_size);
  // An entry named "stop" makes the callback return 1, which ends the read. The last part of the
  // next test depends on this.
  return read->back().name == "stop" ? 1 : 0;
}

TEST_F(Store, OneReadHandsOnEachEntryWithItsWholeCommentsAndSource) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Shop"));
  const std::string long_comments(300, 'e');
  // The text has 24 characters with a zero byte as the 17th, and the count of 25 takes in the
  // literal's own terminator. Code that stopped at the first zero would keep only 16 bytes.
  const std::string with_nul = std::string("x = 1 // total\r\n\0y = 2\r\n", 25);
  ASSERT_EQ(0, ImportInto(library, "w_main", 2, kWindowSource, long_comments.c_str()));
  ASSERT_EQ(0, ImportInto(library, "f_total", 4, with_nul));
  std::vector<ReadEntry> read;
  char comments[16] = "";
  QXTAVI_READ_REQUEST request = {};
  // The size tells the store how much of the structure the caller knows. It has to be set before
  // the call, and the test shortens it further down.
  request.request_size = sizeof request;
  request.comments_buffer = comments;
  request.comments_buffer_size = sizeof comments;
  ASSERT_EQ(0, ReadEntries(session, library.c_str(), &request, OnReadEntry, &read));
  EXPECT_STREQ("Shop", comments);
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ("f_total", read[0].name);
  EXPECT_EQ(with_nul, read[0].source);
  EXPECT_EQ(25, read[0].size);
  EXPECT_EQ(long_comments, read[1].comments);
  EXPECT_EQ(kWindowSource, read[1].source);
  EXPECT_EQ(2, read[1].type);

  read.clear();
  // The type filter leaves only w_main. Its source pointer is null, yet its size still gives the
  // full length, so a caller can learn sizes without the texts.
  request.read_flags = QXTAVI_READ_NO_SOURCES | QXTAVI_READ_ONE_TYPE;
  request.entry_type = 2;
  ASSERT_EQ(0, ReadEntries(session, library.c_str(), &request, OnReadEntry, &read));
  ASSERT_EQ(1u, read.size());
  EXPECT_FALSE(read[0].has_source);
  EXPECT_EQ(static_cast<std::int32_t>(kWindowSource.size()), read[0].size);

  read.clear();
  request.read_flags = 0;
  // Case does not count, neither in the text that is searched for nor in the entry's name.
  // entry_type still holds 2 while f_total has type 4: without QXTAVI_READ_ONE_TYPE it filters
  // nothing.
  request.candidate_text = "TOTAL";
  request.entry_name = "F_TOTAL";
  ASSERT_EQ(0, ReadEntries(session, library.c_str(), &request, OnReadEntry, &read));
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ(0, read[0].flags);
  request.entry_name = "f_none";
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_ENTRY, ReadEntries(session, library.c_str(), &request, OnReadEntry, &read));
  request.entry_name = "F_TOTAL";
  request.request_size = offsetof(QXTAVI_READ_REQUEST, library_entries);  // a caller that knows no count
  EXPECT_EQ(0, ReadEntries(session, library.c_str(), &request, OnReadEntry, &read));
  // Eight bytes are too few for a request, unlike the size above, which leaves off only the end of
  // the structure.
  request.request_size = 8;
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, ReadEntries(session, library.c_str(), &request, OnReadEntry, &read));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, ReadEntries(session, library.c_str(), nullptr, OnReadEntry, &read));

  // The library now holds f_total, stop, u_last and w_main, in the order they are read. The
  // callback ends the read at the second, so u_last must not appear.
  ASSERT_EQ(0, ImportInto(library, "stop", 4, "x\r\n"));
  ASSERT_EQ(0, ImportInto(library, "u_last", 6, "x\r\n"));
  read.clear();
  QXTAVI_READ_REQUEST all = {};
  all.request_size = sizeof all;
  // A text that no entry contains does not shorten the list: entries are still handed on, but
  // flagged as passed over and without their source.
  all.candidate_text = "no such text";
  std::int32_t held = 0;
  all.library_entries = &held;
  ASSERT_EQ(0, ReadEntries(session, library.c_str(), &all, OnReadEntry, &read));
  ASSERT_EQ(2u, read.size());  // up to the entry whose callback stopped the read
  EXPECT_EQ(QXTAVI_ENTRY_PASSED_OVER, read[0].flags);
  EXPECT_FALSE(read[0].has_source);
  // The count covers the whole library, not the two entries that were handed on before the read
  // stopped.
  EXPECT_EQ(4, held);
  read.clear();
  // With this flag, entries without the text are left out altogether instead of being flagged, so
  // the callback never sees "stop" and the read runs to its end.
  all.read_flags = QXTAVI_READ_CANDIDATES_ONLY;
  all.candidate_text = "TOTAL";
  ASSERT_EQ(0, ReadEntries(session, library.c_str(), &all, OnReadEntry, &read));
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ("f_total", read[0].name);
}

// Another program holds the library for writing for a while: an import
// waits for it, and succeeds when it lets go.
TEST_F(Store, AWriterWaitsForAnotherOne) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Demo"));
  sqlite3* holder = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(library.c_str(), &holder));
  // BEGIN IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would take none until the
  // first write, and the import would find nothing to wait for.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  std::thread releaser([holder] {
    Sleep(500);
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  });
  const DWORD started = GetTickCount();
  EXPECT_EQ(0, ImportText("w_main", 2, kWindowSource));
  const DWORD waited = GetTickCount() - started;
  // The thread uses holder, so it has to end before the connection is closed.
  releaser.join();
  sqlite3_close(holder);
  // The limit lies below the 500 ms of the sleep because the thread may start sleeping before
  // started is read, and GetTickCount moves in coarse steps.
  EXPECT_GE(waited, 400u);
  char comments[256] = "";
  EXPECT_EQ(0, ListDirectory(library, comments));
  EXPECT_EQ(1u, g_listed.size());
  // The library is alone in its folder, so neither writer left a journal behind.
  EXPECT_THAT(FilesIn(folder.path()), ElementsAre("app.qxl"));
}

// What the exports add to the sessions' rules (the rest is a scenario of
// the table): a count below 0, and the error text's status.
TEST_F(Store, AClosedSessionsTextAndABadCountAreRefused) {
  const QXTAVI_SESSION other = OpenSession();
  const char* libraries[] = {"a.qxl", "b.qxl"};
  // The array holds two valid names, so the negative count is the only ground for refusal.
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, SetLibraries(other, libraries, -1));
  EXPECT_EQ(0, CloseSession(other));
  char text[512] = "";
  // The call is refused and still fills the buffer, so a caller that ignores the status gets a
  // readable text.
  EXPECT_EQ(QXTAVI_STATUS_NOT_A_SESSION, GetErrorText(other, text, sizeof text));
  EXPECT_STREQ("Not an open session", text);
}

TEST_F(Store, TavimgrListsExportsAndImportsThroughIt) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Demo objects")) << ErrorText();
  ASSERT_EQ(0, ImportText("w_main", 2, kWindowSource));
  ASSERT_EQ(0, ImportText("orders_list", 7, "select everything\r\n"));
  // The store is loaded under the API's name, so tavimgr binds to it.
  hostkit::HostModule tavimgr("tavimgr.dll");
  const exports::Tavimgr dll = exports::Tavimgr::Bind(tavimgr);
  const U32 name = Arg(library.c_str());
  EXPECT_EQ(0, dll.ListLibraryObjects(name));
  EXPECT_EQ(2, dll.EnumLibraryObjects(name));
  char text[256] = "";
  // Positions count from 1: orders_list is the first of the two by name, although it was imported
  // last.
  EXPECT_EQ(0, dll.GetObjectName(name, 1, Arg(text)));
  EXPECT_STREQ("orders_list", text);
  EXPECT_EQ(0, dll.GetLibraryComments(name, Arg(text)));
  EXPECT_STREQ("Demo objects", text);

  const char* block = hostkit::PointerFrom(dll.QXLoadObject(name, Arg("w_main"), 2));
  ASSERT_NE(nullptr, block);
  // The comparison reads the block as a C string, so it also needs the terminator that tavimgr
  // puts after the source.
  EXPECT_EQ(kWindowSource, block);
  EXPECT_EQ(0u, dll.QXUnloadObject(Arg(block)));

  char first[257] = "", second[257] = "", third[257] = "untouched";
  // Three slots for two messages: the third must keep its text, which shows that slots without a
  // message are not written.
  char* messages[] = {first, second, third};
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED,
            dll.QXImportObject(Arg("end type\r\nend on\r\n"), name, Arg("w_main"), 2, Arg(""), Arg(messages)));
  EXPECT_STREQ("line 1: end type closes nothing", first);
  EXPECT_STREQ("line 2: end on closes nothing", second);
  EXPECT_STREQ("untouched", third);

  char class_names[QXTAVI_MAX_HIERARCHY_NAMES][256] = {};
  char* names[QXTAVI_MAX_HIERARCHY_NAMES];
  // The call takes an array of pointers, so each must point to a row of its own before the call.
  for (int i = 0; i < QXTAVI_MAX_HIERARCHY_NAMES; ++i) names[i] = class_names[i];
  EXPECT_EQ(0, dll.GetObjectHierarchy(name, Arg("w_main"), 2, 0, Arg(names)));
  EXPECT_STREQ("w_main", class_names[0]);
  // No w_base was imported here, yet it is named: the chain goes on to an ancestor that the
  // library does not hold, and ends there.
  EXPECT_STREQ("w_base", class_names[1]);
  EXPECT_STREQ("", class_names[2]);
}

// ------------------------------------------------------ the scenarios, by DLL

// The store's scenarios through a qxtavi.dll: ours, or the test double that
// tavimgr's tests load in its place.
class DllStore : public store_scenarios::StoreUnderTest {
 public:
  // The session comes from the DLL, so dll_ must be ready first. That follows from the order in
  // which the members are declared, not from this list.
  explicit DllStore(const std::string& path) : dll_(path), session_(dll_.OpenSession()) {}
  ~DllStore() override { dll_.CloseSession(session_); }

  std::string Path(const std::string& name) const override { return folder_.path() + "\\" + name; }
  std::vector<std::string> FilesInFolder() const override { return FilesIn(folder_.path()); }
  std::string ReadBytes(const std::string& path) const override { return ReadFileBytes(path); }
  void WriteBytes(const std::string& path, const std::string& bytes) const override { WriteFileBytes(path, bytes); }
  void MakeFolder(const std::string& path) const override { CreateDirectoryA(path.c_str(), nullptr); }
  // Sets the attributes outright instead of changing one bit. A scenario that makes a file
  // read-only has to undo it, or the temporary folder cannot be removed.
  void SetReadOnly(const std::string& path, bool read_only) const override {
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
  }

  void ReopenSession() override {
    dll_.CloseSession(session_);
    session_ = dll_.OpenSession();
  }
  std::uint32_t Session() const override { return session_; }
  // Swaps the handle that later calls use and closes nothing. Whatever handle is current at the
  // end is the one that the destructor closes.
  void UseSession(std::uint32_t session) override { session_ = session; }
  // The new session becomes the current one while the former stays open, so a scenario that wants
  // both must keep the old handle and close it.
  std::uint32_t OpenSession() override { return session_ = dll_.OpenSession(); }
  // Leaves session_ as it is, even when that is the session being closed, so a scenario can go on
  // to use a closed handle.
  std::int16_t CloseSession(std::uint32_t session) override { return dll_.CloseSession(session); }
  std::int16_t SetApplication(const std::string& first, const std::string& second) override {
    return dll_.SetApplication(session_, first.c_str(), second.c_str());
  }
  std::int64_t Now() const override { return std::time(nullptr); }
  void LetTimePass() override {}  // the clock is the machine's
  std::string ErrorText() override {
    char text[512] = "";
    dll_.GetErrorText(session_, text, sizeof text);
    return text;
  }
  std::int16_t NewLibrary(const std::string& library, const std::string& comments) override {
    return static_cast<std::int16_t>(dll_.NewLibrary(session_, library.c_str(), comments.c_str()));
  }
  std::int16_t Import(const std::string& library, const std::string& entry, std::int32_t type,
                      const std::string& source, const std::string& comments,
                      std::vector<std::string>* messages) override {
    messages->clear();
    return dll_.Import(session_, library.c_str(), entry.c_str(), type, comments.c_str(), source.c_str(),
                       static_cast<std::int32_t>(source.size()), OnText, messages);
  }
  std::int16_t Directory(const std::string& library, std::string* comments,
                         std::vector<std::string>* entries) override {
    entries->clear();
    char buffer[256] = "";
    // The caller's text goes in first, cut to 255 characters, and the buffer is copied back
    // whatever the status. After a refusal the caller thus sees whether the store touched it.
    comments->copy(buffer, sizeof buffer - 1);
    const std::int16_t status = dll_.Directory(session_, library.c_str(), buffer, 254, OnListed, entries);
    *comments = buffer;
    return status;
  }
  std::int16_t Information(const std::string& library, const std::string& entry, std::int32_t type,
                           std::string* comments, std::int32_t* source_size) override {
    QXTAVI_ENTRY_INFORMATION information = {};
    const std::int16_t status = dll_.Information(session_, library.c_str(), entry.c_str(), type, &information);
    // Both results are set only on success, so after a refusal the caller's values are unchanged.
    if (status == 0) *comments = information.comments, *source_size = information.source_size;
    return status;
  }
  std::int16_t Export(const std::string& library, const std::string& entry, std::int32_t type, std::int32_t room,
                      std::string* source) override {
    // One zeroed byte more than the store is told of. A source of 10 bytes exported into a room of
    // 10 gets no terminator from the store, and this byte ends the string.
    std::string buffer(static_cast<std::size_t>(room) + 1, '\0');
    const std::int16_t status = dll_.Export(session_, library.c_str(), entry.c_str(), type, &buffer[0], room);
    if (status == 0) *source = buffer.c_str();
    return status;
  }
  std::int16_t SetLibraries(const std::vector<std::string>& libraries) override {
    // The pointers borrow from the strings in libraries, which outlive the call.
    std::vector<const char*> names;
    for (const std::string& library : libraries) names.push_back(library.c_str());
    return dll_.SetLibraries(session_, names.data(), static_cast<std::int32_t>(names.size()));
  }
  std::int16_t Hierarchy(const std::string& library, const std::string& entry, std::int32_t type,
                         std::vector<std::string>* names) override {
    names->clear();
    return dll_.Hierarchy(session_, library.c_str(), entry.c_str(), type, OnClass, names);
  }
  std::int16_t Candidates(const std::string& library, const std::string& text,
                          std::vector<std::string>* names) override {
    names->clear();
    return dll_.FindCandidates(session_, library.c_str(), text.c_str(), OnName, names);
  }
  std::int16_t Delete(const std::string& library, const std::string& entry) override {
    return dll_.DeleteEntry(session_, library.c_str(), entry.c_str());
  }
  std::int16_t Rename(const std::string& library, const std::string& from, const std::string& to) override {
    return dll_.RenameEntry(session_, library.c_str(), from.c_str(), to.c_str());
  }

  hostkit::HostModule& api() { return dll_.api; }

 private:
  // Each callback reaches the caller's list through the user data that the
  // call was given.
  static std::vector<std::string>* List(void* user_data) { return static_cast<std::vector<std::string>*>(user_data); }
  static int16_t __stdcall OnText(const QXTAVI_COMPILE_MESSAGE* message, void* user_data) {
    List(user_data)->emplace_back(message->text);
    return 0;
  }
  // Packs an entry into one string for easy comparison, as name/type/comments/size/time: type 4,
  // comments "c", size 3 and time 9 for f_a give "f_a/4/c/3/9".
  static int16_t __stdcall OnListed(const QXTAVI_DIRECTORY_ENTRY* entry, void* user_data) {
    List(user_data)->push_back(std::string(entry->entry_name) + "/" + std::to_string(entry->entry_type) + "/" +
                               entry->comments + "/" + std::to_string(entry->entry_size) + "/" +
                               std::to_string(entry->time_stamp));
    return 0;
  }
  static int16_t __stdcall OnClass(const QXTAVI_HIERARCHY_NAME* name, void* user_data) {
    List(user_data)->emplace_back(name->class_name);
    return 0;
  }
  static int16_t __stdcall OnName(const char* name, void* user_data) {
    List(user_data)->emplace_back(name);
    return 0;
  }

  // The order matters both ways. The session needs the DLL, and at the end the DLL object is
  // destroyed before the folder, whose files can then be removed.
  TemporaryFolder folder_;
  StoreExports dll_;
  QXTAVI_SESSION session_;
};

// Carries one scenario of the table. Each runs twice, once through the store and once against the
// double, so both are held to the same expectations.
class StoreScenario : public ::testing::TestWithParam<store_scenarios::Scenario> {};

TEST_P(StoreScenario, ThroughTheDll) {
  DllStore store(OwnFolder() + "store\\qxtavi.dll");
  // The first argument is false here and true for the double, so the checks know which of the two
  // they judge; double_lacks comes from the scenario.
  store_scenarios::Checks checks(false, GetParam().double_lacks);
  GetParam().run(store, checks);
}

// The double is built as qxtavi.dll beside the tests; loaded here, and
// unloaded after, it begins with no library.
TEST_P(StoreScenario, AgainstTheDouble) {
  DllStore store(OwnFolder() + "qxtavi.dll");
  const auto reset = reinterpret_cast<void(__cdecl*)()>(store.api().AddressOf("QxDouble_Reset"));
  // Both DLLs have the same file name, and only the double exports this function. Without the
  // check, a wrong file beside the tests would be judged as if it were the double.
  ASSERT_NE(nullptr, reset) << "the qxtavi.dll beside the tests is not the double";
  reset();
  store_scenarios::Checks checks(true, GetParam().double_lacks);
  GetParam().run(store, checks);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreScenario, ::testing::ValuesIn(store_scenarios::kScenarios),
                         store_scenarios::ScenarioName);

// ---------------------------------------------------------------- allocation faults

// The store's every allocation, SQLite's and the C++ library's alike, goes
// through the C run-time's malloc family that qxtavi.dll imports, which
// rig::AllocationFaults patches.

// Each export, with its 1st, 2nd, ... allocation failed until it runs with
// none failed: each failure gives a clear status, frees what it took and
// leaves the library as it was.
TEST_F(Store, EveryExportSurvivesEachFailedAllocation) {
  const std::string base_library = folder.path() + "\\base.qxl";
  const std::string pristine = folder.path() + "\\pristine.qxl";
  ASSERT_EQ(0, NewLibrary(session, pristine.c_str(), "Demo"));
  ASSERT_EQ(0, ImportInto(pristine, "w_main", 2, kWindowSource, "about w_main"));
  // The ancestor lives in a library of its own, so QueryHierarchy has to follow the session's
  // library list to reach it.
  ASSERT_EQ(0, NewLibrary(session, base_library.c_str(), ""));
  ASSERT_EQ(0, ImportInto(base_library, "w_base", 2, Lines({"global type w_base from window", "end type"})));
  // The bytes read next serve as the reference for every run, so the session that wrote them is
  // closed first.
  CloseSession(session);
  const std::string pristine_bytes = ReadFileBytes(pristine);
  const std::string fresh = folder.path() + "\\fresh.qxl";
  const std::string source = Lines({"global type w_new from window", "end type"});
  const char* list[] = {base_library.c_str()};
  using Call = std::function<std::int32_t(QXTAVI_SESSION)>;
  char buffer[1024];
  // Each call gets a new session and gives its status as 32 bits, whatever width the export
  // returns. The lambdas capture by reference, so the paths and buffers above must outlive the
  // table.
  const struct {
    const char* name;
    Call call;
  } exports[] = {
      {"SetLibraries", [&](QXTAVI_SESSION s) { return SetLibraries(s, list, 1); }},
      {"SetApplication",
       [&](QXTAVI_SESSION s) { return SetApplication(s, "the first application text", "the second one"); }},
      {"NewLibrary", [&](QXTAVI_SESSION s) { return NewLibrary(s, fresh.c_str(), "new"); }},
      {"LibraryDirectory",
       [&](QXTAVI_SESSION s) { return Directory(s, library.c_str(), buffer, 254, OnEntry, &g_listed); }},
      {"LibraryEntryInformation",
       [&](QXTAVI_SESSION s) {
         QXTAVI_ENTRY_INFORMATION information = {};
         return Information(s, library.c_str(), "w_main", 2, &information);
       }},
      {"LibraryEntryExport",
       [&](QXTAVI_SESSION s) { return Export(s, library.c_str(), "w_main", 2, buffer, sizeof buffer); }},
      {"ImportAndCompile",
       [&](QXTAVI_SESSION s) {
         return Import(s, library.c_str(), "w_new", 2, "c", source.c_str(), static_cast<std::int32_t>(source.size()),
                       OnMessage, &g_texts);
       }},
      {"QueryHierarchy",
       [&](QXTAVI_SESSION s) {
         // The session is new on each run, so its library list is set inside the call, which puts
         // these allocations under the faults too. The status is dropped, so a failure here can
         // leave the call with status 0.
         SetLibraries(s, list, 1);
         return Hierarchy(s, library.c_str(), "w_main", 2, OnClassName, &g_texts);
       }},
      {"FindCandidateEntries",
       [&](QXTAVI_SESSION s) { return FindCandidates(s, library.c_str(), "open", OnCandidate, nullptr); }},
      {"ReadEntries",
       [&](QXTAVI_SESSION s) {
         QXTAVI_READ_REQUEST request = {};
         request.request_size = sizeof request;
         request.candidate_text = "open";
         std::vector<ReadEntry> read;
         return ReadEntries(s, library.c_str(), &request, OnReadEntry, &read);
       }},
      {"DeleteEntry", [&](QXTAVI_SESSION s) { return DeleteEntry(s, library.c_str(), "w_main"); }},
      {"RenameEntry", [&](QXTAVI_SESSION s) { return RenameEntry(s, library.c_str(), "w_main", "w_renamed"); }},
      {"GetErrorText", [&](QXTAVI_SESSION s) { return GetErrorText(s, buffer, sizeof buffer); }},
      {"CloseSession", [&](QXTAVI_SESSION s) { return CloseSession(s); }},
  };
  // The first exception thrown sets up, once, what the unwinder keeps for
  // good; that is no leak of the call that throws it.
  {
    const QXTAVI_SESSION handle = OpenSession();
    rig::AllocationFaults faults(api.handle(), 1);
    SetLibraries(handle, list, 1);
    faults.StopFailing();
    CloseSession(handle);
  }
  for (const auto& exported : exports) {
    SCOPED_TRACE(exported.name);
    // The result says whether to go on. If a call makes three allocations, the runs that fail the
    // 1st, 2nd and 3rd return true, and the fourth fails none and returns false, which ends the
    // loop.
    const unsigned failing_runs = fixtures::RunFailingEachAllocation([&](unsigned fail_at) {
      // Calls such as DeleteEntry change the library, so each run starts again from the same
      // bytes. That also makes the comparison after a failure exact.
      WriteFileBytes(library, pristine_bytes);
      DeleteFileA(fresh.c_str());
      g_listed.clear();
      g_texts.clear();
      // Opened before the faults begin, so the session's own allocations are neither failed nor
      // counted among the blocks that the call left.
      const QXTAVI_SESSION handle = OpenSession();
      rig::AllocationFaults faults(api.handle(), fail_at);
      const std::int32_t status = exported.call(handle);
      const bool failed = faults.failed();
      // From here on allocations work again, so closing the session and the checks below are not
      // hit by the fault.
      faults.StopFailing();
      // Has to come before the count of live blocks, because a session may rightly keep what the
      // call gave it, such as its library list. For the CloseSession export the handle is closed
      // already, and this second status is ignored.
      CloseSession(handle);
      EXPECT_EQ(0u, faults.live()) << "blocks the call left";
      if (!failed) {
        EXPECT_EQ(0, status) << "with no allocation failed";
        return false;
      }
      // A failed allocation with status 0 is allowed: SQLite can carry on without some of them.
      // The call may then have done its work, so the library is compared with its former bytes
      // only after a refusal.
      if (status != 0) {
        EXPECT_EQ(QXTAVI_STATUS_OUT_OF_MEMORY, status);
        // A commit whose journal could not be deleted did not happen: the
        // next open rolls the journal back.
        const std::string journal = library + "-journal";
        const bool rolled_back = ReadFileBytes(journal) != "<missing>";
        if (rolled_back) {
          // Listing through a new session makes SQLite open the library and play the journal back.
          // Without this, the bytes compared below would be those of the commit that did not hold.
          const QXTAVI_SESSION reader = OpenSession();
          char comments[256];
          EXPECT_EQ(0, Directory(reader, library.c_str(), comments, 254, nullptr, nullptr));
          CloseSession(reader);
        }
        EXPECT_EQ(pristine_bytes, ReadFileBytes(library)) << (rolled_back ? "rolled back" : "");
        EXPECT_EQ("<missing>", ReadFileBytes(journal));
        EXPECT_EQ("<missing>", ReadFileBytes(fresh));
      }
      // Stops at the first run that fails a check, so that one fault does not repeat its messages
      // for each later allocation. HasFailure covers the whole test, so later exports stop early
      // as well.
      return !HasFailure();
    });
    // The loop reaches the store's allocations: every export but those that
    // only copy what the session holds failed some.
    if (std::string(exported.name) != "GetErrorText" && std::string(exported.name) != "CloseSession") {
      EXPECT_GT(failing_runs, 0u);
    }
    // Puts the number of failing runs into the test report under the export's name.
    RecordProperty(exported.name, static_cast<int>(failing_runs));
  }
  // The fixture's session was closed near the start, and TearDown closes whatever handle is here,
  // so it gets an open one again.
  session = OpenSession();
}

}  // namespace
