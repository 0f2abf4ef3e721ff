// A host's search and replacement through tavimgr, seekutil and hugestr,
// against the scripted library-access API: list, enumerate, load, strip, scan
// and unload; load, find, replace, import with the compiler's messages, unload.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/host_module.h"
#include "hostkit/message_box_capture.h"
#include "qxtavi.h"
#include "seekutil.h"
#include "seekutil_exports.h"
#include "tavimgr.h"
#include "tavimgr_exports.h"
#include "testing/fixtures/source_text.h"
#include "testing/qxtavi_double/qxdouble_control.h"

namespace {

using hostkit::Arg;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using U32 = std::uint32_t;

using fixtures::Lines;

const std::string kMainViewSource = Lines({
    "forward",
    "global type main_view from base_view",
    "end type",
    "end forward",
    "",
    "global type main_view from base_view",
    "end type",
    "type variables",
    "integer ii_count // orders shown",
    "// ii_count is kept up to date by of_count",
    "end variables",
    "",
    "forward prototypes",
    "public function integer of_count (string as_key)",
    "end prototypes",
    "",
    "public function integer of_count (string as_key);return ii_count /* the count */",
    "end function",
});
// Contains no ii_count, so the search must visit this entry and find nothing in it.
const std::string kOrdersListSource = Lines({"global type orders_list from base_list", "end type"});

// The double must hold the libraries before tavimgr is loaded, whose attach
// opens the session.
struct Libraries {
  Libraries() {
    QxDouble_Reset();
    QxDouble_SetErrorText("Compile failed");
    QxDouble_AddLibrary("app.lib", "Application objects");
    QxDouble_AddEntry("app.lib", "main_view", 3, "Main window", 0, 0, kMainViewSource.c_str());
    QxDouble_AddEntry("app.lib", "orders_list", 2, "Orders", 0, 0, kOrdersListSource.c_str());
  }
};

// Plays the host: it calls both DLLs through their exports and holds the source blocks that they
// hand over. Members are made in order of declaration, so the libraries exist before tavimgr
// attaches, and the constructor body binds the exports once both modules are loaded. A block has
// one owner at a time: StripComments and ReplaceName free the block they are given and return
// another, and the last one goes to QXUnloadObject.
class Host : public ::testing::Test, protected exports::Tavimgr, protected exports::Seekutil {
 protected:
  Host() {
    Tavimgr::BindEvery(tavimgr);
    Seekutil::BindEvery(seekutil);
  }
  Libraries libraries;
  hostkit::HostModule tavimgr{"tavimgr.dll"};
  hostkit::HostModule seekutil{"seekutil.dll"};

  struct Entry {
    std::string name;
    std::int16_t type;
    std::string comments;
  };
  // Lists the library into the cache first, then reads it by position from 1. If the listing
  // leaves no record, the count is -1 and the result is empty. The checks are EXPECTs because an
  // ASSERT cannot be used in a function that returns a value.
  std::vector<Entry> ListedEntries(const char* library) {
    EXPECT_EQ(0, ListLibraryObjects(Arg(library)));
    std::vector<Entry> entries;
    const std::int16_t count = EnumLibraryObjects(Arg(library));
    for (std::int16_t position = 1; position <= count; ++position) {
      char name[QXTAVI_MAX_ENTRY_NAME_LENGTH + 1] = "";
      char comments[TAVIMGR_COMMENTS_SIZE] = "";
      std::int16_t type = 0;
      std::int32_t size = 0;
      EXPECT_EQ(0, GetObjectInfoFromIndex(Arg(library), static_cast<U32>(position), Arg(name), Arg(&type),
                                          Arg(comments), Arg(&size)));
      entries.push_back({name, type, comments});
    }
    return entries;
  }

  // Every matching line of a block with its label, as the host collects them.
  std::vector<std::pair<std::string, std::string>> Matches(char* block, const char* search_text) {
    constexpr U32 kCaseSensitive = 1, kLineByLine = 0;
    std::vector<std::pair<std::string, std::string>> matches;
    char line[SEEKUTIL_LINE_BUFFER_SIZE] = "";
    char label[SEEKUTIL_LABEL_BUFFER_SIZE] = "";
    // Measured once, as the search reads the block without changing its length.
    const std::int32_t length = GetSourceSize(Arg(block));
    // 0 starts a new search and 1 continues it. Continuing also needs the offset returned by the
    // call before, which is why `at` is both argument and result; a negative offset ends the loop.
    U32 continue_flag = 0;
    for (std::int32_t at = 0;;) {
      at = GetSourceContext(Arg(block), continue_flag, static_cast<U32>(at), Arg(search_text), Arg(line), Arg(label),
                            static_cast<U32>(length), kCaseSensitive, kLineByLine);
      if (at < 0) break;
      // Copies both buffers, which the next call overwrites.
      matches.emplace_back(line, label);
      continue_flag = 1;
    }
    return matches;
  }
};

TEST_F(Host, SearchesEveryEntryOfALibraryOutsideItsComments) {
  const char* library_list[] = {"app.lib"};
  hostkit::MessageBoxCapture boxes;
  ASSERT_EQ(0, QXInitAppl(Arg(library_list), 1, Arg("second"), Arg("first")));

  std::vector<std::string> searched;
  std::vector<std::pair<std::string, std::string>> found;
  for (const Entry& entry : ListedEntries("app.lib")) {
    searched.push_back(entry.name);
    char* loaded = hostkit::PointerFrom(QXLoadObject(Arg("app.lib"), Arg(entry.name.c_str()), entry.type));
    ASSERT_NE(nullptr, loaded) << entry.name;
    char* stripped = hostkit::PointerFrom(StripComments(Arg(loaded)));  // frees the loaded block
    ASSERT_NE(nullptr, stripped) << entry.name;
    // The matches are strings of their own, so they stay valid after the block is unloaded below.
    for (auto& match : Matches(stripped, "ii_count")) found.push_back(std::move(match));
    // Unloads the stripped block alone; the loaded one is already gone and must not be freed
    // twice.
    EXPECT_EQ(0u, QXUnloadObject(Arg(stripped))) << entry.name;
  }
  EXPECT_THAT(searched, ElementsAre("main_view", "orders_list"));
  // The comment line that names ii_count is not among them.
  EXPECT_THAT(found, ElementsAre(Pair("integer ii_count", "Instance Variables"),
                                 Pair("public function integer of_count (string as_key);return ii_count",
                                      "of_count  function")));
  EXPECT_THAT(boxes.boxes(), IsEmpty());
}

TEST_F(Host, RenamesAVariableAndWritesTheEntryBackThroughTheCompiler) {
  const char* library_list[] = {"app.lib"};
  ASSERT_EQ(0, QXInitAppl(Arg(library_list), 1, Arg("second"), Arg("first")));
  // Copied, because the vector that holds the entry is a temporary.
  const Entry entry = ListedEntries("app.lib").at(0);
  ASSERT_EQ("main_view", entry.name);

  char* block = hostkit::PointerFrom(QXLoadObject(Arg("app.lib"), Arg(entry.name.c_str()), entry.type));
  ASSERT_NE(nullptr, block);
  const std::string old_name = "ii_count", new_name = "il_total";
  constexpr U32 kCaseSensitive = 1;
  // The next search starts behind the new name, so replaced text is not searched again and the
  // loop ends even if a new name contains the old one. Comments are not stripped here, so all
  // three places change, the one in the comment line included.
  for (std::int32_t at = FindGeneric(Arg(block), 0, Arg(old_name.c_str()), 0, kCaseSensitive); at >= 0;
       at = FindGeneric(Arg(block), static_cast<U32>(at) + static_cast<U32>(new_name.size()), Arg(old_name.c_str()), 0,
                        kCaseSensitive)) {
    char* replaced = hostkit::PointerFrom(
        ReplaceName(Arg(block), static_cast<U32>(at), static_cast<U32>(old_name.size()), Arg(new_name.c_str())));
    ASSERT_NE(nullptr, replaced);  // the old block is freed
    block = replaced;
  }
  // Builds the expected text independently with std::string. Searching again from `at` is enough,
  // as il_total does not contain ii_count.
  std::string expected = kMainViewSource;
  for (std::size_t at = expected.find(old_name); at != std::string::npos; at = expected.find(old_name, at)) {
    expected.replace(at, old_name.size(), new_name);
  }
  ASSERT_EQ(expected, block);

  // The first compile fails with two messages, which the host receives.
  QxDouble_ScriptOutcome("QXTAVI_ImportAndCompile", -7, QXDOUBLE_ALL_CALLBACKS, 0);
  QxDouble_AddCompileMessage("line 17: il_total is not declared");
  QxDouble_AddCompileMessage("line 17: of_count has errors");
  // Three buffers for two messages, filled with zeros, so the third must still read as empty. The
  // vector is not resized afterwards, which keeps the pointers in `messages` valid.
  std::vector<std::string> buffers(3, std::string(300, '\0'));
  char* messages[] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
  hostkit::MessageBoxCapture boxes;
  EXPECT_EQ(-7, QXImportObject(Arg(block), Arg("app.lib"), Arg("main_view"), static_cast<U32>(entry.type),
                               Arg(entry.comments.c_str()), Arg(messages)));
  EXPECT_STREQ("line 17: il_total is not declared", messages[0]);
  EXPECT_STREQ("line 17: of_count has errors", messages[1]);
  EXPECT_STREQ("", messages[2]);
  // A failed compile is told through the result and the messages, without a box.
  EXPECT_THAT(boxes.boxes(), IsEmpty());

  // The second stores it; the block is still the host's to free.
  EXPECT_EQ(0, QXImportObject(Arg(block), Arg("app.lib"), Arg("main_view"), static_cast<U32>(entry.type),
                              Arg(entry.comments.c_str()), Arg(messages)));
  // The import leaves the block as it was, which is why the host may still compare it and must
  // free it.
  EXPECT_EQ(expected, block);
  EXPECT_EQ(0u, QXUnloadObject(Arg(block)));

  char* reloaded = hostkit::PointerFrom(QXLoadObject(Arg("app.lib"), Arg("main_view"), static_cast<U32>(entry.type)));
  ASSERT_NE(nullptr, reloaded);
  // The entry was created with the old name in its source, so the new text can only come from the
  // second import.
  EXPECT_EQ(expected, reloaded);
  EXPECT_EQ(0u, QXUnloadObject(Arg(reloaded)));
}

}  // namespace
