// How search and replace read grep's options, and how a search's libraries
// are found from folders and list files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/library_paths.h"
#include "core/search_options.h"

namespace libseek {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Outcome = ParsedCommandLine::Outcome;

SearchOptions Parsed(const std::vector<std::string>& arguments) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  EXPECT_EQ(Outcome::kRun, parsed.outcome) << ::testing::PrintToString(arguments) << ": " << parsed.error;
  return parsed.options.search;
}

TEST(SearchOptions, ReadGrepsLettersBundledOrApartWithTheirValues) {
  const SearchOptions flags = Parsed({"search", "-iwElcqr", "x", "a.qxl"});
  EXPECT_TRUE(flags.ignore_case && flags.whole_word && flags.regex && flags.files_with_matches && flags.count &&
              flags.quiet && flags.recursive);
  EXPECT_THAT(flags.patterns, ElementsAre("x"));
  EXPECT_THAT(flags.libraries, ElementsAre("a.qxl"));

  struct Case {
    std::vector<std::string> arguments;
    std::int32_t before, after;
    std::size_t max_count;
  };
  const Case counts[] = {
      {{"search", "-A", "2", "x", "a"}, 0, 2, 0},
      {{"search", "-B3", "x", "a"}, 3, 0, 0},
      {{"search", "-C", "1", "-A", "4", "x", "a"}, 1, 4, 0},  // the later one wins
      {{"search", "-im5", "x", "a"}, 0, 0, 5},                // a value after bundled flags
      {{"search", "x", "a", "-m", "0"}, 0, 0, 0},
  };
  for (const Case& c : counts) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const SearchOptions options = Parsed(c.arguments);
    EXPECT_EQ(c.before, options.context_before);
    EXPECT_EQ(c.after, options.context_after);
    EXPECT_EQ(c.max_count, options.max_count);
  }

  // With -e every operand is a library, and a text may begin with a dash.
  const SearchOptions several = Parsed({"search", "-e", "open", "-e-x", "--entry", "w_*", "a", "b"});
  EXPECT_THAT(several.patterns, ElementsAre("open", "-x"));
  EXPECT_THAT(several.libraries, ElementsAre("a", "b"));
  EXPECT_EQ("w_*", several.entry_glob);

  const SearchOptions long_ones = Parsed({"search", "--type=window", "--color=always", "--encoding", "cp1250",
                                          "--libraries-from", "list.txt", "--stats", "x"});
  EXPECT_EQ(std::optional<std::int16_t>(2), long_ones.entry_type);
  EXPECT_EQ(ColorChoice::kAlways, long_ones.color);
  EXPECT_EQ(std::optional<std::uint32_t>(1250), long_ones.code_page);
  EXPECT_THAT(long_ones.libraries_from, ElementsAre("list.txt"));
  EXPECT_THAT(long_ones.libraries, IsEmpty());
  EXPECT_TRUE(long_ones.stats);
  EXPECT_EQ(ColorChoice::kAuto, Parsed({"search", "--color", "x", "a"}).color);
  EXPECT_EQ(ColorChoice::kNever, Parsed({"search", "--color=never", "x", "a"}).color);
}

TEST(SearchOptions, ReplaceTakesOldNewAndLibrariesWithTheSearchFilters) {
  const ParsedCommandLine parsed =
      ParseCommandLine({"replace", "-iw", "--dry-run", "--strip", "--entry", "u_*", "of_add", "of_put", "a", "b"});
  ASSERT_EQ(Outcome::kRun, parsed.outcome) << parsed.error;
  const SearchOptions& replace = parsed.options.search;
  EXPECT_TRUE(replace.ignore_case && replace.whole_word && replace.dry_run);
  EXPECT_TRUE(parsed.options.strip_comments);
  EXPECT_THAT(replace.patterns, ElementsAre("of_add"));
  EXPECT_EQ("of_put", replace.replacement);
  EXPECT_THAT(replace.libraries, ElementsAre("a", "b"));
  EXPECT_EQ("u_*", replace.entry_glob);
  // An empty replacement deletes.
  EXPECT_EQ("", Parsed({"replace", "x", "", "a"}).replacement);
}

TEST(SearchOptions, ChooseMatchesByLabelAndEntriesByClassFamily) {
  const SearchOptions search = Parsed({"search", "--label", "clicked event*", "--label=*function", "--label-not",
                                       "open*", "--in", "w_orders", "x", "a"});
  EXPECT_THAT(search.label_globs, ElementsAre("clicked event*", "*function"));
  EXPECT_THAT(search.label_not_globs, ElementsAre("open*"));
  EXPECT_EQ("w_orders", search.in_class);
  EXPECT_EQ("", search.descendants_of);
  EXPECT_EQ("w_sheet", Parsed({"search", "--descendants-of=w_sheet", "x", "a"}).descendants_of);

  const ParsedCommandLine replace =
      ParseCommandLine({"replace", "--descendants-of", "w_sheet", "--label", "*event*", "of_a", "of_b", "a"});
  ASSERT_EQ(Outcome::kRun, replace.outcome) << replace.error;
  EXPECT_EQ("w_sheet", replace.options.search.descendants_of);
  EXPECT_THAT(replace.options.search.label_globs, ElementsAre("*event*"));

  const ParsedCommandLine tree = ParseCommandLine({"hierarchy", "--descendants", "w_base", "a", "b"});
  ASSERT_EQ(Outcome::kRun, tree.outcome) << tree.error;
  EXPECT_TRUE(tree.options.descendants);
  EXPECT_THAT(tree.options.operands, ElementsAre("w_base", "a", "b"));
  EXPECT_FALSE(ParseCommandLine({"hierarchy", "a", "w_x"}).options.descendants);

  const std::vector<std::vector<std::string>> refused = {
      {"search", "--in", "w_a", "--descendants-of", "w_b", "x", "a"},
      {"search", "--in=", "x", "a"},
      {"search", "x", "a", "--label"},
      {"hierarchy", "--descendants", "w_base"},
      {"list", "--descendants", "a"},
  };
  for (const auto& arguments : refused) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_EQ(Outcome::kUsageError, parsed.outcome) << ::testing::PrintToString(arguments);
    EXPECT_FALSE(parsed.error.empty()) << ::testing::PrintToString(arguments);
  }
}

TEST(SearchOptions, RefuseWhatTheyCannotMean) {
  const std::vector<std::vector<std::string>> refused = {
      {"search", "-A", "x", "a"},        // not a number
      {"search", "-A", "-1", "x", "a"},  // nor a negative one
      {"search", "-m"},                  // no value at all
      {"search", "--color=sometimes", "x", "a"},
      {"search", "--encoding", "klingon", "x", "a"},
      {"search", "--type", "gadget", "x", "a"},
      {"search", "-e", "", "a"},  // an empty text matches every line
      {"search", "-e", "x"},      // no library
      {"search", "--dry-run", "x", "a"},
      {"replace", "-E", "x", "y", "a"},  // a replacement is plain text
      {"replace", "-l", "x", "y", "a"},
      {"replace", "--json", "x", "y", "a"},
      {"replace", "x", "y"},
  };
  for (const auto& arguments : refused) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_EQ(Outcome::kUsageError, parsed.outcome) << ::testing::PrintToString(arguments);
    EXPECT_FALSE(parsed.error.empty()) << ::testing::PrintToString(arguments);
  }
  EXPECT_THAT(ParseCommandLine({"search", "-A", "two", "x", "a"}).error, HasSubstr("two"));
}

TEST(SearchOptions, NameCodePagesAsUsersWriteThem) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> code_page;
  };
  const Case cases[] = {
      {"1252", 1252},          {"CP1250", 1250},      {"windows-1251", 1251}, {"UTF-8", 65001},
      {"utf8", 65001},         {"latin1", 28591},     {"cp", std::nullopt},   {"0", std::nullopt},
      {"70000", std::nullopt}, {"12x", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code_page, ParseCodePage(c.name)) << c.name;
}

class LibraryPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("library_paths_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "sub" / "deeper");
    for (const char* file : {"b.qxl", "a.QXL", "notes.txt", "sub/c.qxl", "sub/deeper/d.qxl"}) {
      std::ofstream(root_ / file) << "x";
    }
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string Path(const char* relative) const { return (root_ / relative).lexically_normal().string(); }
  // Paths as the file system spells them, for comparison.
  static std::vector<std::string> Normal(const std::vector<std::string>& paths) {
    std::vector<std::string> normal;
    for (const std::string& path : paths) normal.push_back(std::filesystem::path(path).lexically_normal().string());
    return normal;
  }

  std::filesystem::path root_;
};

TEST_F(LibraryPathsTest, FoldersGiveTheirLibrariesInNameOrderAndListsGiveTheirLines) {
  const LibraryPaths flat = ExpandLibraryPaths({Path("."), "named.qxl"}, false, {});
  EXPECT_THAT(flat.errors, IsEmpty());
  EXPECT_THAT(Normal(flat.libraries), ElementsAre(Path("a.QXL"), Path("b.qxl"), "named.qxl"));

  const LibraryPaths deep = ExpandLibraryPaths({Path("sub")}, true, {});
  EXPECT_THAT(Normal(deep.libraries), ElementsAre(Path("sub/c.qxl"), Path("sub/deeper/d.qxl")));

  // One name a line, CR LF or LF, blank lines skipped; a folder in a list is
  // a folder too.
  std::ofstream(root_ / "list.txt", std::ios::binary) << "one.qxl\r\n\r\n" << Path("sub") << "\ntwo.qxl";
  const LibraryPaths listed = ExpandLibraryPaths({}, false, {Path("list.txt")});
  EXPECT_THAT(Normal(listed.libraries), ElementsAre("one.qxl", Path("sub/c.qxl"), "two.qxl"));

  const LibraryPaths missing = ExpandLibraryPaths({}, false, {Path("nowhere.txt")});
  EXPECT_THAT(missing.libraries, IsEmpty());
  ASSERT_EQ(1u, missing.errors.size());
  EXPECT_THAT(missing.errors[0], HasSubstr("nowhere.txt"));
}

}  // namespace
}  // namespace libseek
