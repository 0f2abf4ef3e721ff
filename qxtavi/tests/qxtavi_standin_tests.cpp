// Our own qxtavi.dll, the library store, driven by ordinal as tavimgr drives
// it: library files, compiles, hierarchies, refusals of files that are not
// whole, and the mechanics that keep a library whole when a write fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/source_text.h"
#include "host/host_module.h"
#include "host/import_patch.h"
#include "qxtavi.h"

namespace {

using host::Arg;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using U32 = std::uint32_t;

// Keeps the trailing separator, so a name can be appended directly: "C:\t\tests.exe" gives
// "C:\t\". A path with no separator gives an empty string, because npos + 1 wraps to 0.
std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

using fixtures::Lines;

// Names come in the order the file system returns them, and the ElementsAre checks on this list
// rely on that order. Subfolders are listed but not entered. A missing folder and a pattern
// without matches both give an empty list.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern = "*") {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Gives "<missing>" when the open fails, which keeps an absent file apart from an empty one. A
// folder gives "<missing>" too, since CreateFileA does not open folders without the backup flag.
// The wide sharing flags let a file be read while another handle is open on it.
std::string ReadFileBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  // At the end of the file ReadFile succeeds with zero bytes, so the loop has to test the count as
  // well as the result.
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

// Replaces whatever the file held. The length comes from the string, so zero bytes inside it are
// written too.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// A fresh folder under the temporary folder, removed with what it holds.
class TemporaryFolder {
 public:
  // The process id keeps test programs running side by side apart, and the counter keeps apart the
  // folders made within one process.
  TemporaryFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    path_ =
        std::string(base) + "qxtavi_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter_++);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TemporaryFolder() {
    // DeleteFileA fails on a folder, and RemoveDirectoryA then takes it. This goes one level deep,
    // so a subfolder made by a test has to be empty, as folder.qxl is.
    for (const std::string& name : FilesIn(path_)) {
      const std::string path = path_ + "\\" + name;
      if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
    }
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  // Held without a trailing separator, so users add "\\" before a file name.
  std::string path_;
};

// Owns its strings, so a listing can be checked after the callback that delivered it has returned.
struct Listed {
  std::string name;
  std::string comments;
  std::int32_t size;
  std::int32_t type;
  std::int32_t time_stamp;
};
// The callbacks are plain functions with no access to the fixture, so what they receive goes into
// globals. These outlive a test, and SetUp empties them.
std::vector<Listed> g_listed;
std::vector<std::string> g_texts;
// The user data pointer of the latest callback. Tests compare it with the address they passed in,
// to see that the store hands it through unchanged.
void* g_user_data;

// Has to keep the calling convention and parameters of the store's callback type, since the DLL
// calls it through a pointer.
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
// Appends to the same g_texts as OnMessage, so a test clears it between a compile and a hierarchy,
// or between two hierarchies, unless ImportInto has just done so.
int16_t __stdcall OnClassName(const QXTAVI_HIERARCHY_NAME* name, void* user_data) {
  g_texts.emplace_back(name->class_name);
  g_user_data = user_data;
  return 0;
}

// This and the next two functions stand in for kernel32 imports of the store. They need the exact
// signature and WINAPI convention of the originals. The last error set here shows up in the
// store's error text: ERROR_ACCESS_DENIED is the "error 5" the test expects.
BOOL WINAPI FailingMoveFileExA(LPCSTR, LPCSTR, DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
// Reports zero bytes written along with the failure, as a full disk would. ERROR_DISK_FULL is 112
// in the expected text.
BOOL WINAPI FailingWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  if (written != nullptr) *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
// ERROR_IO_DEVICE is 1117 in the expected text.
BOOL WINAPI FailingFlushFileBuffers(HANDLE) {
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

// Names w_base as ancestor, though most tests store no such entry: importing it does not need the
// ancestor to exist. The damage test looks for "x = 1" in here, so that text has to stay.
const std::string kWindowSource =
    Lines({"forward", "global type w_main from w_base", "end type", "end forward", "", "global type w_main from w_base",
           "end type", "event open;x = 1", "end event"});

// Members are initialized in the order they are declared, and the order matters: the DLL is loaded
// before its functions are looked up, the folder exists before the library path is built from it,
// and OpenSession is resolved before the session is opened. TearDown closes the session before the
// folder and the DLL go.
class Store : public ::testing::Test {
 protected:
  host::HostModule api{OwnFolder() + "standin\\qxtavi.dll"};
  // Each pointer takes its type from the declaration in qxtavi.h, but the ordinal is a bare number
  // the compiler cannot check against it. A wrong ordinal would call another function with these
  // arguments.
  decltype(&QXTAVI_OpenSession) OpenSession = reinterpret_cast<decltype(OpenSession)>(api.Address(43));
  decltype(&QXTAVI_CloseSession) CloseSession = reinterpret_cast<decltype(CloseSession)>(api.Address(3));
  decltype(&QXTAVI_GetErrorText) GetErrorText = reinterpret_cast<decltype(GetErrorText)>(api.Address(4));
  decltype(&QXTAVI_SetLibraries) SetLibraries = reinterpret_cast<decltype(SetLibraries)>(api.Address(5));
  decltype(&QXTAVI_SetApplication) SetApplication = reinterpret_cast<decltype(SetApplication)>(api.Address(6));
  decltype(&QXTAVI_NewLibrary) NewLibrary = reinterpret_cast<decltype(NewLibrary)>(api.Address(8));
  decltype(&QXTAVI_LibraryDirectory) Directory = reinterpret_cast<decltype(Directory)>(api.Address(10));
  decltype(&QXTAVI_LibraryEntryExport) Export = reinterpret_cast<decltype(Export)>(api.Address(15));
  decltype(&QXTAVI_LibraryEntryInformation) Information = reinterpret_cast<decltype(Information)>(api.Address(16));
  decltype(&QXTAVI_ImportAndCompile) Import = reinterpret_cast<decltype(Import)>(api.Address(17));
  decltype(&QXTAVI_QueryHierarchy) Hierarchy = reinterpret_cast<decltype(Hierarchy)>(api.Address(20));

  TemporaryFolder folder;
  // Just a path: the file appears when a test calls NewLibrary.
  const std::string library = folder.path() + "\\app.qxl";
  QXTAVI_SESSION session = OpenSession();

  void SetUp() override {
    g_listed.clear();
    g_texts.clear();
    g_user_data = nullptr;
  }
  void TearDown() override { CloseSession(session); }

  std::string ErrorText() {
    char text[512] = "";
    GetErrorText(session, text, sizeof text);
    return text;
  }
  // Clears g_texts first, so afterwards it holds the messages of this compile alone. An empty
  // g_texts after the call therefore means that no problem was reported.
  std::int16_t ImportInto(const std::string& into, const char* entry, std::int32_t type, const std::string& source,
                          const char* comments = "") {
    g_texts.clear();
    return Import(session, into.c_str(), entry, type, comments, source.c_str(),
                  static_cast<std::int32_t>(source.size()), OnMessage, &g_texts);
  }
  // The comments are derived from the entry name, "about w_main" for w_main, so a test can tell
  // whose comments it got back.
  std::int16_t ImportText(const char* entry, std::int32_t type, const std::string& source) {
    return ImportInto(library, entry, type, source, ("about " + std::string(entry)).c_str());
  }
  // Tells the store that the comments buffer has 254 bytes, so callers must pass at least that
  // much. g_listed is cleared first, and a refused listing leaves it empty.
  std::int16_t ListDirectory(const std::string& of, char* comments) {
    g_listed.clear();
    return Directory(session, of.c_str(), comments, 254, OnEntry, &g_listed);
  }
};

TEST_F(Store, KeepsALibraryInOneReadableFile) {
  // The line break in the comments is stored as a single space, which keeps the header on its
  // line. "Demo objects" is 4 + 1 + 7 = 12 characters, the length the file is expected to state
  // below.
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Demo\r\nobjects"));
  EXPECT_EQ(QXTAVI_STATUS_LIBRARY_EXISTS, NewLibrary(session, library.c_str(), "again"));
  EXPECT_EQ(library + " exists already", ErrorText());
  const std::string counter_source = Lines({"global type u_counter from nonvisualobject", "end type"});
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(0, ImportText("w_main", 2, kWindowSource));
  // The low 16 bits of 0x10006 are 6, the type that the listing then shows.
  EXPECT_EQ(0, ImportText("u_counter", 0x10006, counter_source));  // the type in 16 bits
  EXPECT_THAT(g_texts, IsEmpty());
  // Neither a lock file nor a temporary file may remain once the writes are done.
  EXPECT_THAT(FilesIn(folder.path()), ElementsAre("app.qxl"));
  const std::string file = ReadFileBytes(library);
  EXPECT_THAT(file, StartsWith("QXTAVI-LIBRARY 1\r\nlibrary comments 12:Demo objects\r\n"));
  // The source is stored as it is, preceded by its length, so it can be read in the library file
  // without decoding.
  EXPECT_THAT(file, HasSubstr(" source " + std::to_string(kWindowSource.size()) + "\r\n" + kWindowSource + "\r\n"));

  char comments[256] = "";
  EXPECT_EQ(0, ListDirectory(library, comments));
  EXPECT_STREQ("Demo objects", comments);
  ASSERT_EQ(2u, g_listed.size());
  EXPECT_EQ(&g_listed, g_user_data);
  // u_counter was imported last but is listed first: the order is by name, not by time of import.
  EXPECT_EQ("u_counter", g_listed[0].name);
  EXPECT_EQ(6, g_listed[0].type);
  EXPECT_EQ("w_main", g_listed[1].name);
  EXPECT_EQ("about w_main", g_listed[1].comments);
  EXPECT_EQ(static_cast<std::int32_t>(kWindowSource.size()), g_listed[1].size);
  EXPECT_GE(g_listed[1].time_stamp, before);
  EXPECT_LE(g_listed[1].time_stamp, std::time(nullptr));

  QXTAVI_ENTRY_INFORMATION information = {};
  // The entry was stored as w_main, so finding it as W_MAIN shows that names match without regard
  // to case.
  EXPECT_EQ(0, Information(session, library.c_str(), "W_MAIN", 2, &information));
  EXPECT_STREQ("about w_main", information.comments);
  EXPECT_EQ(static_cast<std::int32_t>(kWindowSource.size()), information.source_size);
  // With room the terminator follows; without it the source alone fits.
  std::string block(kWindowSource.size() + 2, '#');
  // The block is two bytes longer than the source. One takes the terminator, and the last must
  // still be '#', which shows that nothing is written past it.
  EXPECT_EQ(0, Export(session, library.c_str(), "w_main", 2, &block[0], static_cast<std::int32_t>(block.size())));
  EXPECT_EQ(kWindowSource + '\0' + '#', block);
  block.assign(kWindowSource.size() + 1, '#');
  EXPECT_EQ(0,
            Export(session, library.c_str(), "w_main", 2, &block[0], static_cast<std::int32_t>(kWindowSource.size())));
  EXPECT_EQ(kWindowSource + '#', block);
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, Export(session, library.c_str(), "w_main", 2, &block[0], 10));
  // An entry is found by name and type together, so w_main under type 3 does not exist although
  // type 2 does.
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_ENTRY, Information(session, library.c_str(), "w_main", 3, &information));
  EXPECT_EQ("Library " + library + " has no entry w_main of type 3", ErrorText());
}

TEST_F(Store, RecordTextsAreCutToTheirFields) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), std::string(300, 'c').c_str()));
  const std::string long_comments(300, 'e');
  ASSERT_EQ(0, ImportInto(library, "w_main", 2, kWindowSource, long_comments.c_str()));
  char comments[256] = "";
  EXPECT_EQ(0, ListDirectory(library, comments));
  EXPECT_EQ(std::string(253, 'c'), comments);  // the caller gave 254 bytes
  ASSERT_EQ(1u, g_listed.size());
  // The 300 characters are cut to the 255 that the listing's record gives back.
  EXPECT_EQ(std::string(255, 'e'), g_listed[0].comments);
  char small[8] = "";
  EXPECT_EQ(0, GetErrorText(session, small, sizeof small));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ENTRY_NAME, ImportText("two words", 2, kWindowSource));
  EXPECT_EQ(0, GetErrorText(session, small, sizeof small));
  // Eight bytes hold seven characters and the terminator, so the quoted name is cut after "two
  // wo". The call still returns 0.
  EXPECT_STREQ("\"two wo", small);
}

TEST_F(Store, ACompileReportsEachProblemByLineAndLeavesTheLibraryAsItWas) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, ImportText("w_main", 2, kWindowSource));
  const std::string before = ReadFileBytes(library);
  const std::string broken =
      Lines({"global type w_main from window", "end type", "event open;", "x = 1", "on w_main.create", "end event"});
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED, ImportText("w_main", 2, broken));
  EXPECT_EQ(&g_texts, g_user_data);
  EXPECT_THAT(g_texts,
              ElementsAre("line 5: an on script begins inside the event script begun at line 3 (end event missing)",
                          "line 6: end event cannot close the on script begun at line 5 (it needs end on)",
                          "line 5: the on script begun here is not closed (end on missing)"));
  EXPECT_EQ("Compile of w_main failed: 3 problems", ErrorText());
  // The entry existed before, so a failed compile must keep its old source, byte for byte.
  EXPECT_EQ(before, ReadFileBytes(library));
  EXPECT_THAT(FilesIn(folder.path()), ElementsAre("app.qxl"));
}

TEST_F(Store, HierarchiesRunThroughTheSessionsLibraries) {
  const std::string base_library = folder.path() + "\\base.qxl";
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, NewLibrary(session, base_library.c_str(), ""));
  ASSERT_EQ(0, ImportText("w_main", 2, kWindowSource));
  ASSERT_EQ(0, ImportInto(base_library, "w_base", 2, Lines({"global type w_base from window", "end type"})));
  // The session has no library list yet. w_base is still named, since w_main's source gives it as
  // ancestor, but the chain stops there because its own entry cannot be found.
  EXPECT_EQ(0, Hierarchy(session, library.c_str(), "w_main", 2, OnClassName, &g_texts));
  EXPECT_THAT(g_texts, ElementsAre("w_main", "w_base"));  // w_base's library is not in the session's list
  const std::string missing = folder.path() + "\\missing.qxl";
  // The first library does not exist. The walk passes over it without an error and finds w_base in
  // the second, whose source leads on to window.
  const char* libraries[] = {missing.c_str(), base_library.c_str()};
  ASSERT_EQ(0, SetLibraries(session, libraries, 2));
  // OnClassName appends, so the names of the first walk would otherwise stand in front of the
  // second.
  g_texts.clear();
  EXPECT_EQ(0, Hierarchy(session, library.c_str(), "w_main", 2, OnClassName, &g_texts));
  EXPECT_THAT(g_texts, ElementsAre("w_main", "w_base", "window"));
  EXPECT_EQ(&g_texts, g_user_data);
}

TEST_F(Store, FilesThatAreNotWholeLibrariesAreRefusedByEveryOperation) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Demo"));
  ASSERT_EQ(0, ImportText("w_main", 2, kWindowSource));
  const std::string whole = ReadFileBytes(library);
  std::string altered = whole;
  // Changes one byte and no length, so the file still has its full structure and the checksum is
  // what gives it away.
  altered[whole.find("x = 1")] = 'y';
  // The status is what information, export and import return. Listing and hierarchy answer
  // LIBRARY_MISSING in every case, and there the error text tells the cases apart.
  const struct {
    const char* name;
    std::string bytes;
    std::int16_t status;
    std::string text;
  } cases[] = {
      {"cut.qxl", whole.substr(0, whole.size() / 2), QXTAVI_STATUS_LIBRARY_DAMAGED,
       " is damaged: the end of the library is missing (the file is cut short)"},
      {"altered.qxl", altered, QXTAVI_STATUS_LIBRARY_DAMAGED, " is damaged: checksum of entry w_main does not match"},
      {"foreign.qxl", "MZ\x90\0\3\0\0\0", QXTAVI_STATUS_NOT_A_LIBRARY, " is not a library file"},
      {"later.qxl", "QXTAVI-LIBRARY 7\r\nwhatever comes\r\n", QXTAVI_STATUS_NOT_A_LIBRARY,
       " is not a library file (format version 7)"},
      {"folder.qxl", "", QXTAVI_STATUS_NOT_A_LIBRARY, " is not a library file (it is a folder)"},
      {"missing.qxl", "", QXTAVI_STATUS_LIBRARY_MISSING, " does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.path() + "\\" + c.name;
    // The folder case shares its status with two file cases, so it is recognized by its text. The
    // missing case creates nothing.
    if (c.text == " is not a library file (it is a folder)") {
      CreateDirectoryA(path.c_str(), nullptr);
    } else if (c.status != QXTAVI_STATUS_LIBRARY_MISSING) {
      WriteFileBytes(path, c.bytes);
    }
    // Texts that begin with " is not" follow the bare path, the others follow "Library " and the
    // path: "...\foreign.qxl is not a library file", but "Library ...\cut.qxl is damaged: ...".
    const std::string text = (c.text.find(" is not") == 0 ? path : "Library " + path) + c.text;
    // The marker shows that a refused listing does not write to the caller's buffer.
    char comments[256] = "untouched";
    EXPECT_EQ(QXTAVI_STATUS_LIBRARY_MISSING, ListDirectory(path, comments));
    EXPECT_EQ(text, ErrorText());
    EXPECT_STREQ("untouched", comments);
    EXPECT_THAT(g_listed, IsEmpty());
    g_texts.clear();
    EXPECT_EQ(QXTAVI_STATUS_LIBRARY_MISSING, Hierarchy(session, path.c_str(), "w_main", 2, OnClassName, nullptr));
    EXPECT_EQ(text, ErrorText());
    EXPECT_THAT(g_texts, IsEmpty());
    QXTAVI_ENTRY_INFORMATION information = {};
    EXPECT_EQ(c.status, Information(session, path.c_str(), "w_main", 2, &information));
    char block[512] = "";
    EXPECT_EQ(c.status, Export(session, path.c_str(), "w_main", 2, block, sizeof block));
    // An import must not replace a file it cannot read as a library, nor create one that is
    // missing. The check of the bytes below covers both.
    EXPECT_EQ(c.status, ImportInto(path, "w_main", 2, kWindowSource));
    EXPECT_EQ(text, ErrorText());
    EXPECT_THAT(g_texts, IsEmpty());
    // The folder reads as "<missing>" like the absent file, because ReadFileBytes cannot open it.
    EXPECT_EQ(
        c.status == QXTAVI_STATUS_LIBRARY_MISSING || c.text.find("folder") != std::string::npos ? "<missing>" : c.bytes,
        ReadFileBytes(path));
  }
}

TEST_F(Store, AFailedWriteLeavesTheOldLibraryAndNoTemporaryFile) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Demo"));
  ASSERT_EQ(0, ImportText("w_main", 2, kWindowSource));
  const std::string before = ReadFileBytes(library);
  // The step is the common tail of two messages: the import puts "Cannot write library" and its
  // path before it, NewLibrary "Cannot create library" and the new path.
  const struct {
    const char* function;
    void* replacement;
    const char* step;
  } failures[] = {
      {"MoveFileExA", reinterpret_cast<void*>(&FailingMoveFileExA),
       "renaming the temporary file over the library failed (error 5)"},
      {"WriteFile", reinterpret_cast<void*>(&FailingWriteFile), "writing the temporary file failed (error 112)"},
      {"FlushFileBuffers", reinterpret_cast<void*>(&FailingFlushFileBuffers),
       "flushing the temporary file failed (error 1117)"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.function);
    // Patches the imports of the store's module alone, so the test's own file helpers keep the
    // real functions. The patch lasts for one round of the loop.
    host::ImportPatch patch(api.handle(), "kernel32.dll", failure.function, failure.replacement);
    // The source has no compile problem, so the import gets as far as writing and fails there.
    EXPECT_EQ(QXTAVI_STATUS_CANNOT_WRITE, ImportText("u_counter", 6, "x\r\n"));
    EXPECT_EQ("Cannot write library " + library + ": " + failure.step, ErrorText());
    EXPECT_EQ(before, ReadFileBytes(library));
    const std::string fresh = folder.path() + "\\fresh.qxl";
    EXPECT_EQ(QXTAVI_STATUS_CANNOT_WRITE, NewLibrary(session, fresh.c_str(), ""));
    EXPECT_EQ("Cannot create library " + fresh + ": " + failure.step, ErrorText());
    // Neither a temporary file nor a partly made fresh.qxl may be left.
    EXPECT_THAT(FilesIn(folder.path()), ElementsAre("app.qxl"));
  }
  // The same import succeeds with the real functions back, so the failures came from the patches
  // and left nothing that blocks a later write.
  EXPECT_EQ(0, ImportText("u_counter", 6, "x\r\n"));
}

TEST_F(Store, WritersTakeTurnsAndClearAwayWhatDeadWritersLeft) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Demo"));
  // What a writer killed before its rename leaves behind (process ids are
  // multiples of 4, so no process has 999), and what one still at work has
  // written so far.
  WriteFileBytes(library + ".999-1-0.tmp", "half a library");
  // Carries the id of this running process, so the store has to take its writer for alive and
  // leave the file alone.
  const std::string live_writers = library + "." + std::to_string(GetCurrentProcessId()) + "-7-0.tmp";
  WriteFileBytes(live_writers, "a library being written");
  char comments[256] = "";
  EXPECT_EQ(0, ListDirectory(library, comments));
  EXPECT_THAT(g_listed, IsEmpty());
  const std::string lock_path = library + ".lock";
  // Opened without sharing, so a writer cannot open the lock file while this handle is held.
  // Delete on close removes it with the handle, and it is gone from the final list of files.
  HANDLE held = CreateFileA(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  // Lets go of the lock from another thread, because the import below blocks this one until it is
  // free.
  std::thread releaser([held] {
    Sleep(300);
    CloseHandle(held);
  });
  const DWORD started = GetTickCount();
  EXPECT_EQ(0, ImportText("w_main", 2, kWindowSource));
  const DWORD waited = GetTickCount() - started;
  releaser.join();
  // The bound is below the 300 ms sleep because the thread starts sleeping before the clock is
  // read, and GetTickCount moves in steps of several milliseconds.
  EXPECT_GE(waited, 250u);
  EXPECT_EQ(0, ListDirectory(library, comments));
  EXPECT_EQ(1u, g_listed.size());
  // The dead writer's file is gone and the live one's stays. The substr drops the folder and its
  // separator, leaving the bare name that FilesIn returns.
  EXPECT_THAT(FilesIn(folder.path()), ElementsAre("app.qxl", live_writers.substr(folder.path().size() + 1)));
}

TEST_F(Store, SessionsAreDistinctAndAClosedOneAsksToBeReplaced) {
  const QXTAVI_SESSION other = OpenSession();
  EXPECT_NE(session, other);
  const char* libraries[] = {"a.qxl", "b.qxl"};
  // These files do not exist: setting the list does not check them.
  EXPECT_EQ(0, SetLibraries(other, libraries, 2));
  EXPECT_EQ(0, SetApplication(other, "first", "second"));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, SetLibraries(other, libraries, -1));
  EXPECT_EQ(0, CloseSession(other));
  // After the close, SetLibraries answers REPLACE_SESSION while the other calls here answer
  // NOT_A_SESSION, so a caller can learn from it to open a new session.
  EXPECT_EQ(QXTAVI_STATUS_REPLACE_SESSION, SetLibraries(other, libraries, 2));
  EXPECT_EQ(QXTAVI_STATUS_NOT_A_SESSION, SetApplication(other, "first", "second"));
  EXPECT_EQ(QXTAVI_STATUS_NOT_A_SESSION, NewLibrary(other, library.c_str(), ""));
  char text[512] = "";
  // The call fails and still fills the buffer, so a caller with a dead session gets a text to
  // show.
  EXPECT_EQ(QXTAVI_STATUS_NOT_A_SESSION, GetErrorText(other, text, sizeof text));
  EXPECT_STREQ("Not an open session", text);
}

TEST_F(Store, TavimgrListsExportsAndImportsThroughIt) {
  ASSERT_EQ(0, NewLibrary(session, library.c_str(), "Demo objects"));
  ASSERT_EQ(0, ImportText("w_main", 2, kWindowSource));
  ASSERT_EQ(0, ImportText("orders_list", 7, "select everything\r\n"));
  // The store is loaded under the API's name, so tavimgr binds to it.
  host::HostModule tavimgr("tavimgr.dll");
  // Looked up by ordinal, with arguments passed as plain 32-bit values. Arg turns pointers into
  // such values, so the compiler does not check what is passed against what the function expects.
  auto QXLoadObject = tavimgr.Export<U32(U32, U32, U32)>(4);
  auto QXUnloadObject = tavimgr.Export<U32(U32)>(5);
  auto QXImportObject = tavimgr.Export<std::int16_t(U32, U32, U32, U32, U32, U32)>(7);
  auto ListLibraryObjects = tavimgr.Export<std::int16_t(U32)>(8);
  auto GetLibraryComments = tavimgr.Export<std::int16_t(U32, U32)>(11);
  auto GetObjectName = tavimgr.Export<std::int16_t(U32, U32, U32)>(14);
  auto EnumLibraryObjects = tavimgr.Export<std::int16_t(U32)>(15);
  auto GetObjectHierarchy = tavimgr.Export<std::int16_t(U32, U32, U32, U32, U32)>(18);
  const U32 name = Arg(library.c_str());
  EXPECT_EQ(0, ListLibraryObjects(name));
  EXPECT_EQ(2, EnumLibraryObjects(name));
  char text[256] = "";
  // Indexes start at 1: by name orders_list comes before w_main, and index 1 gives the first of
  // them.
  EXPECT_EQ(0, GetObjectName(name, 1, Arg(text)));
  EXPECT_STREQ("orders_list", text);
  EXPECT_EQ(0, GetLibraryComments(name, Arg(text)));
  EXPECT_STREQ("Demo objects", text);

  const char* block = host::PointerFrom(QXLoadObject(name, Arg("w_main"), 2));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(kWindowSource, block);
  // The block belongs to tavimgr and goes back through its own unload function. It must not be
  // used after this.
  EXPECT_EQ(0u, QXUnloadObject(Arg(block)));

  // Two problems fill two buffers. The third keeps its marker, which shows that slots without a
  // message are not written.
  char first[257] = "", second[257] = "", third[257] = "untouched";
  char* messages[] = {first, second, third};
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED,
            QXImportObject(Arg("end type\r\nend on\r\n"), name, Arg("w_main"), 2, Arg(""), Arg(messages)));
  EXPECT_STREQ("line 1: end type closes nothing", first);
  EXPECT_STREQ("line 2: end on closes nothing", second);
  EXPECT_STREQ("untouched", third);

  char class_names[QXTAVI_MAX_HIERARCHY_NAMES][256] = {};
  // The function takes an array of pointers, one for each name it may return, so all slots are
  // pointed at real buffers before the call.
  char* names[QXTAVI_MAX_HIERARCHY_NAMES];
  for (int i = 0; i < QXTAVI_MAX_HIERARCHY_NAMES; ++i) names[i] = class_names[i];
  EXPECT_EQ(0, GetObjectHierarchy(name, Arg("w_main"), 2, 0, Arg(names)));
  EXPECT_STREQ("w_main", class_names[0]);
  EXPECT_STREQ("w_base", class_names[1]);
  // The buffers start zeroed, so an empty third name means the chain ended at w_base, which is not
  // stored in this library.
  EXPECT_STREQ("", class_names[2]);
}

}  // namespace
