// The on-disk form of libraries: entry file names, entry files, ancestors.
#include <gtest/gtest.h>

#include <string>

#include "core/entry_file.h"

namespace {

using namespace qxtavi;

TEST(EntryFile, EntryNamesStayInsideTheirLibraryFolder) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"main_view", true},  {"my.util", true}, {"", false},     {".", false},   {"..", false},
               {"..\\x", false},     {"a/b", false},    {"a\\b", false}, {"c:x", false}, {"a*", false},
               {"tab\there", false}, {"end.", false},   {"end ", false}, {"x..y", false}};
  for (const auto& c : cases) EXPECT_EQ(c.valid, IsValidEntryName(c.name)) << c.name;
}

TEST(EntryFile, FileNamesCarryTheEntryAndItsType) {
  EXPECT_EQ("main_view.3.qxe", EntryFileName("main_view", 3));
  EXPECT_EQ("my.util.-1.qxe", EntryFileName("my.util", -1));
  const auto parsed = ParseEntryFileName("my.util.-1.QXE");
  ASSERT_TRUE(parsed);
  EXPECT_EQ("my.util", parsed->name);
  EXPECT_EQ(-1, parsed->type);
  for (const char* other : {"library.qxl", "main_view.qxe", ".3.qxe", "main_view.x3.qxe", "main_view.3.qxe.bak"}) {
    EXPECT_FALSE(ParseEntryFileName(other)) << other;
  }
}

TEST(EntryFile, CommentsLineThenSource) {
  const std::string file = ComposeEntryFile("two\r\nlines", "first line\r\nsecond line\r\n");
  EXPECT_EQ("two  lines\r\nfirst line\r\nsecond line\r\n", file);
  const EntryText entry = ParseEntryFile(file);
  EXPECT_EQ("two  lines", entry.comments);
  EXPECT_EQ("first line\r\nsecond line\r\n", entry.source);
  EXPECT_EQ("only comments", ParseEntryFile("only comments").comments);
  EXPECT_EQ("", ParseEntryFile("\r\n").source);
}

TEST(EntryFile, TheAncestorComesFromTheEntrysOwnTypeLine) {
  std::string source;
  source += "header\r\n";
  source += "global type other_view from base_class\r\n";
  source += "end header\r\n";
  source += "  global  type MAIN_VIEW from base_view\r\n";
  EXPECT_EQ("base_view", AncestorOf("main_view", source).value_or("none"));
  EXPECT_EQ("base_class", AncestorOf("other_view", source).value_or("none"));
  EXPECT_FALSE(AncestorOf("none_such", source));
  EXPECT_FALSE(AncestorOf("main_view", "global type main_view from\r\n"));
}

}  // namespace
