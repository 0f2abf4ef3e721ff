// Our own qxtavi.dll over library folders, driven by ordinal; then tavimgr
// bound to it, end to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_module.h"
#include "tavi_api.h"

namespace {

using host::Arg;
using ::testing::ElementsAre;
using U32 = std::uint32_t;

std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// A fresh folder under the temporary folder, removed with what it holds.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    path_ =
        std::string(base) + "qxtavi_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter_++);
  }
  ~TemporaryFolder() { Remove(path_); }
  const std::string& path() const { return path_; }

 private:
  static void Remove(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        DeleteFileA((folder + "\\" + name).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
  }
  static inline int counter_ = 0;
  std::string path_;
};

struct Listed {
  std::string name;
  std::string comments;
  std::int32_t size;
  std::int32_t type;
};
std::vector<Listed> g_listed;
std::vector<std::string> g_texts;

int16_t __stdcall OnEntry(const QXTAVI_DIRECTORY_ENTRY* entry, void*) {
  g_listed.push_back({entry->entry_name, entry->comments, entry->entry_size, entry->entry_type});
  return 0;
}
int16_t __stdcall OnMessage(const QXTAVI_COMPILE_MESSAGE* message, void*) {
  g_texts.emplace_back(message->text);
  return 0;
}
int16_t __stdcall OnClassName(const QXTAVI_HIERARCHY_NAME* name, void*) {
  g_texts.emplace_back(name->class_name);
  return 0;
}

class StandIn : public ::testing::Test {
 protected:
  host::HostModule api{OwnFolder() + "standin\\qxtavi.dll"};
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
  QXTAVI_SESSION session = OpenSession();

  void SetUp() override {
    g_listed.clear();
    g_texts.clear();
  }
  std::string ErrorText() {
    char text[512] = "";
    GetErrorText(session, text, sizeof text);
    return text;
  }
  std::int16_t ImportText(const char* entry, std::int32_t type, const std::string& source) {
    return Import(session, folder.path().c_str(), entry, type, ("about " + std::string(entry)).c_str(), source.c_str(),
                  static_cast<std::int32_t>(source.size()), OnMessage, nullptr);
  }
};

TEST_F(StandIn, KeepsLibrariesAsFoldersOfEntries) {
  const char* library = folder.path().c_str();
  ASSERT_EQ(0, NewLibrary(session, library, "Demo objects"));
  EXPECT_EQ(-5, NewLibrary(session, library, "again"));

  std::string base_source = "global type base_view from base_class\r\nend type\r\n";
  std::string main_source = "global type main_view from base_view\r\nend type\r\n";
  EXPECT_EQ(0, ImportText("main_view", 3, main_source));
  EXPECT_EQ(0, ImportText("base_view", 3, base_source));
  EXPECT_EQ(0, ImportText("util_service", 5, "global type util_service from base_service\r\n"));

  char comments[256] = "";
  EXPECT_EQ(0, Directory(session, library, comments, 254, OnEntry, nullptr));
  EXPECT_STREQ("Demo objects", comments);
  ASSERT_EQ(3u, g_listed.size());
  // In order of name.
  EXPECT_EQ("base_view", g_listed[0].name);
  EXPECT_EQ("util_service", g_listed[2].name);
  EXPECT_EQ(5, g_listed[2].type);
  EXPECT_EQ("main_view", g_listed[1].name);
  EXPECT_EQ(3, g_listed[1].type);
  EXPECT_EQ("about main_view", g_listed[1].comments);
  EXPECT_EQ(static_cast<std::int32_t>(main_source.size()), g_listed[1].size);

  QXTAVI_ENTRY_INFORMATION information = {};
  EXPECT_EQ(0, Information(session, library, "MAIN_VIEW", 3, &information));
  EXPECT_STREQ("about main_view", information.comments);
  EXPECT_EQ(static_cast<std::int32_t>(main_source.size()), information.source_size);
  std::vector<char> block(main_source.size() + 1, '\0');
  EXPECT_EQ(0, Export(session, library, "main_view", 3, block.data(), static_cast<std::int32_t>(block.size())));
  EXPECT_EQ(main_source, block.data());
  EXPECT_EQ(-3, Information(session, library, "main_view", 4, &information));  // another type: another entry

  EXPECT_EQ(0, Hierarchy(session, library, "main_view", 3, OnClassName, nullptr));
  EXPECT_THAT(g_texts, ElementsAre("main_view", "base_view", "base_class"));
}

TEST_F(StandIn, ReportsFailuresWithTheirTexts) {
  const char* library = folder.path().c_str();
  char comments[256] = "untouched";
  EXPECT_EQ(-11, Directory(session, library, comments, 254, OnEntry, nullptr));
  EXPECT_STREQ("untouched", comments);
  EXPECT_EQ("Library " + folder.path() + " has no directory", ErrorText());

  ASSERT_EQ(0, NewLibrary(session, library, ""));
  EXPECT_EQ(-7, ImportText("empty_one", 3, "\r\n"));
  EXPECT_THAT(g_texts, ElementsAre("empty_one: the source text is empty"));
  EXPECT_EQ("Compile of empty_one failed", ErrorText());
  for (const char* escaping : {"..\\outside", "sub\\entry", "c:entry", ".."}) {
    EXPECT_EQ(-4, ImportText(escaping, 3, "global type x from y\r\n")) << escaping;
  }
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder.path() + "\\..\\outside.3.qxe").c_str()));
  QXTAVI_ENTRY_INFORMATION information = {};
  EXPECT_EQ(-4, Information(session, library, "..\\outside", 3, &information));
}

TEST_F(StandIn, SessionsAreDistinctAndAClosedOneAsksToBeReplaced) {
  const QXTAVI_SESSION other = OpenSession();
  EXPECT_NE(session, other);
  const char* libraries[] = {"a", "b"};
  EXPECT_EQ(0, SetLibraries(other, libraries, 2));
  EXPECT_EQ(0, SetApplication(other, "first", "second"));
  EXPECT_EQ(-8, SetLibraries(other, libraries, -1));
  EXPECT_EQ(0, CloseSession(other));
  EXPECT_EQ(-2, SetLibraries(other, libraries, 2));
  EXPECT_NE(0, SetApplication(other, "first", "second"));
}

TEST_F(StandIn, TavimgrListsALibraryFolderThroughIt) {
  const char* library = folder.path().c_str();
  ASSERT_EQ(0, NewLibrary(session, library, "Demo objects"));
  ASSERT_EQ(0, ImportText("main_view", 3, "global type main_view from base_class\r\n"));
  ASSERT_EQ(0, ImportText("orders_list", 2, "select everything\r\n"));
  // The stand-in is loaded under the API's name, so tavimgr binds to it.
  host::HostModule tavimgr("tavimgr.dll");
  auto ListLibraryObjects = tavimgr.Export<std::int16_t(U32)>(8);
  auto GetLibraryComments = tavimgr.Export<std::int16_t(U32, U32)>(11);
  auto GetObjectName = tavimgr.Export<std::int16_t(U32, U32, U32)>(14);
  auto EnumLibraryObjects = tavimgr.Export<std::int16_t(U32)>(15);
  EXPECT_EQ(0, ListLibraryObjects(Arg(library)));
  EXPECT_EQ(2, EnumLibraryObjects(Arg(library)));
  char text[256] = "";
  EXPECT_EQ(0, GetObjectName(Arg(library), 2, Arg(text)));
  EXPECT_STREQ("orders_list", text);
  EXPECT_EQ(0, GetLibraryComments(Arg(library), Arg(text)));
  EXPECT_STREQ("Demo objects", text);
}

}  // namespace
