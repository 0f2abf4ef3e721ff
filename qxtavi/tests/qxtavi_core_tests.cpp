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
  } cases[] = {{"w_main", true},     {"n.cst_util", true}, {"", false},     {".", false},   {"..", false},
               {"..\\x", false},     {"a/b", false},       {"a\\b", false}, {"c:x", false}, {"a*", false},
               {"tab\there", false}, {"end.", false},      {"end ", false}, {"x..y", false}};
  for (const auto& c : cases) EXPECT_EQ(c.valid, IsValidEntryName(c.name)) << c.name;
}

TEST(EntryFile, FileNamesCarryTheEntryAndItsType) {
  EXPECT_EQ("w_main.3.qxe", EntryFileName("w_main", 3));
  EXPECT_EQ("n.util.-1.qxe", EntryFileName("n.util", -1));
  const auto parsed = ParseEntryFileName("n.util.-1.QXE");
  ASSERT_TRUE(parsed);
  EXPECT_EQ("n.util", parsed->name);
  EXPECT_EQ(-1, parsed->type);
  for (const char* other : {"library.qxl", "w_main.qxe", ".3.qxe", "w_main.x3.qxe", "w_main.3.qxe.bak"}) {
    EXPECT_FALSE(ParseEntryFileName(other)) << other;
  }
}

TEST(EntryFile, CommentsLineThenSource) {
  const std::string file = ComposeEntryFile("two\r\nlines", "forward\r\nend forward\r\n");
  EXPECT_EQ("two  lines\r\nforward\r\nend forward\r\n", file);
  const EntryText entry = ParseEntryFile(file);
  EXPECT_EQ("two  lines", entry.comments);
  EXPECT_EQ("forward\r\nend forward\r\n", entry.source);
  EXPECT_EQ("only comments", ParseEntryFile("only comments").comments);
  EXPECT_EQ("", ParseEntryFile("\r\n").source);
}

TEST(EntryFile, TheAncestorComesFromTheEntrysOwnTypeLine) {
  std::string source;
  source += "forward\r\n";
  source += "global type w_other from window\r\n";
  source += "end forward\r\n";
  source += "  global  type W_MAIN from w_base\r\n";
  EXPECT_EQ("w_base", AncestorOf("w_main", source).value_or("none"));
  EXPECT_EQ("window", AncestorOf("w_other", source).value_or("none"));
  EXPECT_FALSE(AncestorOf("w_none", source));
  EXPECT_FALSE(AncestorOf("w_main", "global type w_main from\r\n"));
}

}  // namespace
