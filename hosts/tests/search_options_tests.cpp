// How search and replace read grep's options, and how a search's libraries
// are found from folders and list files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/libseek/core/command_line.h"
#include "hosts/libseek/core/search_options.h"
#include "hosts/seekhost/core/library_paths.h"

namespace libseek {

using seekhost::ExpandLibraryPaths;
using seekhost::LibraryPaths;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Outcome = ParsedCommandLine::Outcome;

// Uses EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
// that returns one. After a failed parse the caller therefore still gets options, and its own
// checks may fail too.
SearchOptions Parsed(const std::vector<std::string>& arguments) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  EXPECT_EQ(Outcome::kRun, parsed.outcome) << ::testing::PrintToString(arguments) << ": " << parsed.error;
  return parsed.options.search;
}

TEST(SearchOptions, ReadGrepsLettersBundledOrApartWithTheirValues) {
  // Seven flags in one argument, none of which takes a value, so x is still the text and a.qxl the
  // library.
  const SearchOptions flags = Parsed({"search", "-iwElcqr", "x", "a.qxl"});
  EXPECT_TRUE(flags.ignore_case && flags.whole_word && flags.regex && flags.files_with_matches && flags.count &&
              flags.quiet && flags.recursive);
  EXPECT_THAT(flags.patterns, ElementsAre("x"));
  EXPECT_THAT(flags.libraries, ElementsAre("a.qxl"));

  struct Case {
    std::vector<std::string> arguments;
    std::int32_t before, after;
    // Empty when no limit was given, which differs from 0, a limit that lets no match through.
    std::optional<std::size_t> max_count;
  };
  // -C sets both sides and -A or -B one of them, in the order given: -C 1 makes 1 and 1, then -A 4
  // makes 1 and 4. In -im5 the m ends the bundle, and what follows it in the argument is its
  // value.
  const Case counts[] = {
      {{"search", "-A", "2", "x", "a"}, 0, 2, std::nullopt},
      {{"search", "-B3", "x", "a"}, 3, 0, std::nullopt},
      {{"search", "-C", "1", "-A", "4", "x", "a"}, 1, 4, std::nullopt},  // the later one wins
      {{"search", "-im5", "x", "a"}, 0, 0, 5},                           // a value after bundled flags
      {{"search", "x", "a", "-m", "0"}, 0, 0, 0},                        // none at all, as grep
      {{"search", "--max-count=3", "--context", "2", "x", "a"}, 2, 2, 3},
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

  // The one operand is the text; leaving out the libraries is accepted here because a list file is
  // to name them.
  const SearchOptions long_ones = Parsed({"search", "--type=window", "--color=always", "--encoding", "cp1250",
                                          "--libraries-from", "list.txt", "--stats", "x"});
  EXPECT_EQ(std::optional<std::int16_t>(2), long_ones.entry_type);
  EXPECT_EQ(ColorChoice::kAlways, long_ones.color);
  EXPECT_EQ(std::optional<std::uint32_t>(1250), long_ones.code_page);
  EXPECT_THAT(long_ones.libraries_from, ElementsAre("list.txt"));
  EXPECT_THAT(long_ones.libraries, IsEmpty());
  EXPECT_TRUE(long_ones.stats);
  // Without "=" --color takes no value, so x stays the text and is not read as a colour choice.
  EXPECT_EQ(ColorChoice::kAuto, Parsed({"search", "--color", "x", "a"}).color);
  EXPECT_EQ(ColorChoice::kNever, Parsed({"search", "--color=never", "x", "a"}).color);
}

// What each flag sets, read from a parse; to compare the short and long forms.
std::string Flags(const ParsedCommandLine& parsed) {
  const SearchOptions& o = parsed.options.search;
  std::string flags;
  // The order of this table is the order of the letters in the result, whatever order the options
  // were given in, so expected strings have to follow it. Line numbers are kept outside the search
  // options, and with_names has three states: unset adds neither H nor h.
  const std::pair<bool, char> set[] = {
      {o.ignore_case, 'i'},
      {o.whole_word, 'w'},
      {o.whole_line, 'x'},
      {o.regex, 'E'},
      {o.fixed_strings, 'F'},
      {o.invert, 'v'},
      {o.only_matching, 'o'},
      {o.files_with_matches, 'l'},
      {o.files_without_match, 'L'},
      {o.count, 'c'},
      {o.quiet, 'q'},
      {o.no_messages, 's'},
      {o.recursive, 'r'},
      {parsed.options.line_numbers, 'n'},
      {o.with_names == std::optional<bool>(true), 'H'},
      {o.with_names == std::optional<bool>(false), 'h'},
  };
  for (const auto& [on, letter] : set) {
    if (on) flags += letter;
  }
  return flags;
}

TEST(SearchOptions, EveryGrepLetterHasGrepsLongName) {
  struct Case {
    const char* letter;
    const char* name;
    const char* sets;
  };
  // Two pairs share a flag: -P sets the same one as -E, and --silent the same one as --quiet.
  const Case cases[] = {
      {"-i", "--ignore-case", "i"},
      {"-w", "--word-regexp", "w"},
      {"-x", "--line-regexp", "x"},
      {"-E", "--extended-regexp", "E"},
      {"-P", "--perl-regexp", "E"},
      {"-F", "--fixed-strings", "F"},
      {"-v", "--invert-match", "v"},
      {"-o", "--only-matching", "o"},
      {"-l", "--files-with-matches", "l"},
      {"-L", "--files-without-match", "L"},
      {"-c", "--count", "c"},
      {"-q", "--quiet", "q"},
      {"-q", "--silent", "q"},
      {"-s", "--no-messages", "s"},
      {"-r", "--recursive", "r"},
      {"-n", "--line-number", "n"},
      {"-H", "--with-filename", "H"},
      {"-h", "--no-filename", "h"},
  };
  // Both spellings are parsed separately and compared as whole strings of letters, so a name that
  // set a second flag besides its own would fail too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine by_letter = ParseCommandLine({"search", c.letter, "x", "a"});
    const ParsedCommandLine by_name = ParseCommandLine({"search", c.name, "x", "a"});
    // The parses are made with ParseCommandLine and not Parsed, because Flags also needs the line
    // number option, which Parsed does not return.
    ASSERT_EQ(Outcome::kRun, by_letter.outcome) << by_letter.error;
    ASSERT_EQ(Outcome::kRun, by_name.outcome) << by_name.error;
    EXPECT_EQ(c.sets, Flags(by_letter));
    EXPECT_EQ(c.sets, Flags(by_name));
  }
  // Options that take a value, each way grep takes them.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"search", "-e", "x", "-m", "2", "-A", "1", "-B", "3", "a"},
           {"search", "--regexp=x", "--max-count=2", "--after-context=1", "--before-context=3", "a"},
           {"search", "--regexp", "x", "--max-count", "2", "--after-context", "1", "--before-context", "3", "a"}}) {
    // The three rows say the same thing with short options, with "=" and with the value as the
    // next argument, so one set of expectations holds for them all.
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const SearchOptions options = Parsed(arguments);
    EXPECT_THAT(options.patterns, ElementsAre("x"));
    EXPECT_EQ(std::optional<std::size_t>(2), options.max_count);
    EXPECT_EQ(1, options.context_after);
    EXPECT_EQ(3, options.context_before);
  }
  EXPECT_EQ(ColorChoice::kAlways, Parsed({"search", "--colour=always", "x", "a"}).color);
  // Asking for zero lines of context leaves both counts at 0, the same as not asking;
  // context_given is what tells the two apart.
  EXPECT_TRUE(Parsed({"search", "-C", "0", "x", "a"}).context_given);
  EXPECT_FALSE(Parsed({"search", "x", "a"}).context_given);
  // A regular expression may be empty, as grep -P '' is.
  EXPECT_THAT(Parsed({"search", "-E", "", "a"}).patterns, ElementsAre(""));
  // replace takes the matching options and the filters, not the printing ones.
  const ParsedCommandLine replace = ParseCommandLine(
      {"replace", "--perl-regexp", "--ignore-case", "--word-regexp", "--recursive", "(a)", "$1", "lib"});
  ASSERT_EQ(Outcome::kRun, replace.outcome) << replace.error;
  // The letters come in the order of the table in Flags, not in the order of the arguments, where
  // --perl-regexp stood first.
  EXPECT_EQ("iwEr", Flags(replace));
  // The letter is known but belongs to another command, so the message names its long form and
  // says where it is allowed, instead of calling it unknown.
  EXPECT_THAT(ParseCommandLine({"replace", "-l", "x", "y", "a"}).error,
              HasSubstr("-l is --files-with-matches, for search only"));
}

TEST(SearchOptions, SuggestTheNearestNameOfAMistypedOptionOrCommand) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  // Most rows are a slip of a letter or two, in an option, a command or the operand of help. The
  // last is a value, for which the message lists the accepted names and makes no guess.
  const Case cases[] = {
      {{"search", "--entyr", "w_*", "x", "a"}, "'--entyr' is not an option of search (did you mean --entry?)"},
      {{"search", "--ignore-cse", "x", "a"}, "(did you mean --ignore-case?)"},
      {{"search", "--colur", "x", "a"}, "(did you mean --color?)"},
      {{"search", "--files-without-matches", "x", "a"}, "(did you mean --files-without-match?)"},
      {{"replace", "--dryrun", "x", "y", "a"}, "(did you mean --dry-run?)"},
      {{"serach", "x", "a"}, "unknown command 'serach' (did you mean search?)"},
      {{"lsit", "a"}, "(did you mean list?)"},
      {{"help", "replcae"}, "(did you mean replace?)"},
      {{"export", "--al", "a", "f"}, "(did you mean --all?)"},
      {{"search", "--type", "win", "x", "a"},
       "'win' is not an entry type (application, gridform, window, menu, function, structure, userobject, query, "
       "report, project, other, or a number)"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(Outcome::kUsageError, parsed.outcome) << ::testing::PrintToString(c.arguments);
    // Looks for a part of the message, so most rows can give just the guess and leave the wording
    // around it free.
    EXPECT_THAT(parsed.error, HasSubstr(c.says)) << ::testing::PrintToString(c.arguments);
  }
  // A word far from every name gets no guess.
  EXPECT_THAT(ParseCommandLine({"search", "--zzzzzzzz", "x", "a"}).error, Not(HasSubstr("did you mean")));
  // A command far from every name is still refused, as is the option above; the message just
  // leaves out the guess.
  EXPECT_THAT(ParseCommandLine({"frobnicate", "x"}).error, Not(HasSubstr("did you mean")));
}

// Takes the place of the file system, so the hint can be tested with no files: one path exists and
// every other does not.
bool OnlyAppQxlExists(const std::string& path) { return path == "samples/app.qxl"; }

TEST(SearchOptions, TellWhenTheTextWasGivenWhereTheLibraryGoes) {
  // The parse succeeds with samples/app.qxl as the text and total as the library, since both are
  // possible as either. That they are swapped shows only when the hint asks which of them exists.
  const ParsedCommandLine swapped = ParseCommandLine({"search", "samples/app.qxl", "total"});
  ASSERT_EQ(Outcome::kRun, swapped.outcome);
  EXPECT_EQ(std::optional<std::string>("'total' is not a library, but 'samples/app.qxl', given as TEXT, is one: "
                                       "search takes TEXT LIBRARY..."),
            MisplacedTextHint(false, swapped.options.search, OnlyAppQxlExists));
  // Here the library stands second, where replace expects its new text, and "new" has become the
  // library. The first argument of the hint, true, selects the wording for replace.
  const ParsedCommandLine replace = ParseCommandLine({"replace", "old", "samples/app.qxl", "new"});
  // value_or turns a missing hint into an empty string, so the check fails with a message and does
  // not throw.
  EXPECT_THAT(MisplacedTextHint(true, replace.options.search, OnlyAppQxlExists).value_or(""),
              HasSubstr("given as NEW"));
  // In the right order, or when no operand is a library, nothing to say.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"search", "total", "samples/app.qxl"}, {"search", "total", "nowhere.qxl"}, {"search", "a.qxl", "b.qxl"}}) {
    EXPECT_EQ(std::nullopt, MisplacedTextHint(false, ParseCommandLine(arguments).options.search, OnlyAppQxlExists))
        << ::testing::PrintToString(arguments);
  }
}

TEST(SearchOptions, ReplaceTakesOldNewAndLibrariesWithTheSearchFilters) {
  const ParsedCommandLine parsed =
      ParseCommandLine({"replace", "-iw", "--dry-run", "--strip", "--entry", "u_*", "of_add", "of_put", "a", "b"});
  ASSERT_EQ(Outcome::kRun, parsed.outcome) << parsed.error;
  const SearchOptions& replace = parsed.options.search;
  EXPECT_TRUE(replace.ignore_case && replace.whole_word && replace.dry_run);
  // --strip is kept with the general options and not with the search options, unlike the other
  // flags checked here.
  EXPECT_TRUE(parsed.options.strip_comments);
  EXPECT_THAT(replace.patterns, ElementsAre("of_add"));
  EXPECT_EQ("of_put", replace.replacement);
  EXPECT_THAT(replace.libraries, ElementsAre("a", "b"));
  EXPECT_EQ("u_*", replace.entry_glob);
  // An empty replacement deletes.
  EXPECT_EQ("", Parsed({"replace", "x", "", "a"}).replacement);
}

TEST(SearchOptions, ChooseMatchesByLabelAndEntriesByClassFamily) {
  // A repeated --label adds a pattern and does not replace the one before; the patterns keep their
  // order, whether given with "=" or as the next argument.
  const SearchOptions search = Parsed({"search", "--label", "clicked event*", "--label=*function", "--label-not",
                                       "open*", "--in", "w_orders", "x", "a"});
  EXPECT_THAT(search.label_globs, ElementsAre("clicked event*", "*function"));
  EXPECT_THAT(search.label_not_globs, ElementsAre("open*"));
  EXPECT_EQ("w_orders", search.in_class);
  // --in and --descendants-of fill separate fields, and the one not given stays empty.
  EXPECT_EQ("", search.descendants_of);
  EXPECT_EQ("w_sheet", Parsed({"search", "--descendants-of=w_sheet", "x", "a"}).descendants_of);

  const ParsedCommandLine replace =
      ParseCommandLine({"replace", "--descendants-of", "w_sheet", "--label", "*event*", "of_a", "of_b", "a"});
  ASSERT_EQ(Outcome::kRun, replace.outcome) << replace.error;
  EXPECT_EQ("w_sheet", replace.options.search.descendants_of);
  EXPECT_THAT(replace.options.search.label_globs, ElementsAre("*event*"));

  // For hierarchy --descendants is a plain flag with no value: the class is the first operand and
  // the libraries follow it. For search the class is the value of --descendants-of.
  const ParsedCommandLine tree = ParseCommandLine({"hierarchy", "--descendants", "w_base", "a", "b"});
  ASSERT_EQ(Outcome::kRun, tree.outcome) << tree.error;
  EXPECT_TRUE(tree.options.descendants);
  EXPECT_THAT(tree.options.operands, ElementsAre("w_base", "a", "b"));
  // Without the flag the same command also accepts a library followed by a class.
  EXPECT_FALSE(ParseCommandLine({"hierarchy", "a", "w_x"}).options.descendants);

  // In turn: both class filters at once, an empty class name, a label option with no value after
  // it, a class with no library, and a flag that belongs to another command.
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
  // An option that needs a value takes the next argument whatever it is, so in the first row -A
  // takes x and fails on it. The empty text is refused as a plain text; after -E it is accepted.
  // The last row has both texts of a replacement but no library.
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
      {"search", "-E", "-F", "x", "a"},  // both kinds of text
      {"search", "-v", "--max-count"},
      {"replace", "-l", "x", "y", "a"},
      {"replace", "--json", "x", "y", "a"},
      {"replace", "x", "y"},
  };
  for (const auto& arguments : refused) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_EQ(Outcome::kUsageError, parsed.outcome) << ::testing::PrintToString(arguments);
    EXPECT_FALSE(parsed.error.empty()) << ::testing::PrintToString(arguments);
  }
  // The message has to repeat the value it could not read, so that the user can find it among the
  // arguments.
  EXPECT_THAT(ParseCommandLine({"search", "-A", "two", "x", "a"}).error, HasSubstr("two"));
}

// search reads its texts again, whole, from the UTF-16 command line at the
// places the parse gives.
TEST(SearchOptions, KnowWhereEachTextStoodOnTheCommandLine) {
  using Place = std::pair<std::size_t, std::size_t>;
  // A place is the argument's index, counted from 0 with the command's name included, and the
  // offset in that argument where the text begins.
  struct Case {
    std::vector<std::string> arguments;
    std::vector<Place> patterns;
    std::optional<Place> replacement;
  };
  // A text that is an argument of its own has offset 0. In -ey it starts after two characters, in
  // -iez after three and in --regexp=x after nine. Options before the command and the "--" count
  // as arguments too: --show-boxes moves x from 1 to 3, and -x after "--" is argument 4.
  const Case cases[] = {
      {{"search", "x", "a"}, {{1, 0}}, std::nullopt},
      {{"--show-boxes", "search", "-i", "x", "a"}, {{3, 0}}, std::nullopt},
      {{"search", "-e", "x", "-ey", "-iez", "a"}, {{2, 0}, {3, 2}, {4, 3}}, std::nullopt},
      {{"search", "--regexp=x", "--regexp", "y", "a"}, {{1, 9}, {3, 0}}, std::nullopt},
      {{"search", "--entry", "w_*", "--", "-x", "a"}, {{4, 0}}, std::nullopt},
      {{"replace", "-w", "--type=window", "old", "new", "a"}, {{3, 0}}, Place{4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const SearchOptions options = Parsed(c.arguments);
    std::vector<Place> patterns;
    for (const ArgumentPlace& place : options.pattern_places) patterns.emplace_back(place.argument, place.offset);
    EXPECT_EQ(c.patterns, patterns);
    // Stops the test when one side has a replacement and the other has none, since the dereference
    // below needs both to be set.
    ASSERT_EQ(c.replacement.has_value(), options.replacement_place.has_value());
    if (c.replacement) {
      EXPECT_EQ(*c.replacement, Place(options.replacement_place->argument, options.replacement_place->offset));
    }
  }
}

TEST(SearchOptions, NameCodePagesAsUsersWriteThem) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> code_page;
  };
  // A number may stand alone or after cp or windows-, in either case of letters; a few names stand
  // for their numbers, as utf8 and UTF-8 for 65001. Refused are a prefix with no number, zero,
  // 70000, which does not fit in 16 bits, digits followed by a letter, and an empty name.
  const Case cases[] = {
      {"1252", 1252},          {"CP1250", 1250},      {"windows-1251", 1251}, {"UTF-8", 65001},
      {"utf8", 65001},         {"latin1", 28591},     {"cp", std::nullopt},   {"0", std::nullopt},
      {"70000", std::nullopt}, {"12x", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code_page, ParseCodePage(c.name)) << c.name;
}

// Works on real files in a temporary folder, made anew for each test and removed after it, because
// the expansion lists folders and reads list files from the disk.
class LibraryPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests of this fixture do not write into
    // each other's files.
    root_ = std::filesystem::temp_directory_path() /
            ("library_paths_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was stopped before TearDown may have left its files here, and they would turn up
    // in the listings.
    std::filesystem::remove_all(root_);
    // The folders have to come first, since opening a file for writing does not create the folder
    // it is in.
    std::filesystem::create_directories(root_ / "sub" / "deeper");
    // a.QXL checks that the ending is matched in either case, notes.txt that other files are left
    // out, and the two in subfolders that they are found only when asked for.
    for (const char* file : {"b.qxl", "a.QXL", "notes.txt", "sub/c.qxl", "sub/deeper/d.qxl"}) {
      // The stream is a temporary and closes at the end of the statement, so the file is complete
      // before a test looks at it.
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
  // The folder is replaced by its libraries at its own place among the arguments, so named.qxl
  // stays last. It does not exist, yet it is passed on without an error. The libraries below sub
  // are absent because the second argument, false, keeps to the folder itself.
  const LibraryPaths flat = ExpandLibraryPaths({Path("."), "named.qxl"}, false, {});
  EXPECT_THAT(flat.errors, IsEmpty());
  EXPECT_THAT(Normal(flat.libraries), ElementsAre(Path("a.QXL"), Path("b.qxl"), "named.qxl"));

  // With true the subfolders are searched as well, so d.qxl is found one level further down.
  const LibraryPaths deep = ExpandLibraryPaths({Path("sub")}, true, {});
  EXPECT_THAT(Normal(deep.libraries), ElementsAre(Path("sub/c.qxl"), Path("sub/deeper/d.qxl")));

  // One name a line, CR LF or LF, blank lines skipped; a folder in a list is
  // a folder too.
  std::ofstream(root_ / "list.txt", std::ios::binary) << "one.qxl\r\n\r\n" << Path("sub") << "\ntwo.qxl";
  const LibraryPaths listed = ExpandLibraryPaths({}, false, {Path("list.txt")});
  // The folder's libraries stand where its line stood in the list. With recursion off, sub gives
  // c.qxl and not the d.qxl below it.
  EXPECT_THAT(Normal(listed.libraries), ElementsAre("one.qxl", Path("sub/c.qxl"), "two.qxl"));

  // A list that cannot be read is reported in errors by its name and adds no libraries.
  const LibraryPaths missing = ExpandLibraryPaths({}, false, {Path("nowhere.txt")});
  EXPECT_THAT(missing.libraries, IsEmpty());
  ASSERT_EQ(1u, missing.errors.size());
  EXPECT_THAT(missing.errors[0], HasSubstr("nowhere.txt"));

  // The command line orders by the names' bytes; the window as a file dialog
  // lists them, ignoring case.
  std::filesystem::create_directories(root_ / "cased");
  // Kept in a folder of their own, away from the names that the listings above expect.
  for (const char* file : {"cased/B.qxl", "cased/a.qxl"}) std::ofstream(root_ / file) << "x";
  // By bytes B, 0x42, comes before a, 0x61; ignoring case turns the two around. The byte order is
  // what a caller gets who names no order.
  EXPECT_THAT(Normal(ExpandLibraryPaths({Path("cased")}, false, {}).libraries),
              ElementsAre(Path("cased/B.qxl"), Path("cased/a.qxl")));
  EXPECT_THAT(Normal(ExpandLibraryPaths({Path("cased")}, false, {}, seekhost::LibraryOrder::kIgnoringCase).libraries),
              ElementsAre(Path("cased/a.qxl"), Path("cased/B.qxl")));
}

}  // namespace
}  // namespace libseek
