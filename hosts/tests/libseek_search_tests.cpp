// libseek search and replace run as users run them, on small libraries whose
// every line the tests show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "hosts/tests/libseek_program.h"
#include "testing/fixtures/source_text.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using fixtures::Lines;
using libseek_program::FileContents;
using libseek_program::Finished;
using libseek_program::Libseek;
using libseek_program::Output;
using libseek_program::WriteFile;

const std::string kOrdersWindow = Lines({
    "forward",                                       // 1
    "global type w_orders from w_sheet",             // 2
    "end type",                                      // 3
    "end forward",                                   // 4
    "",                                              // 5
    "global type w_orders from w_sheet",             // 6
    "end type",                                      // 7
    "type variables",                                // 8
    "long il_total // the total of the orders",      // 9
    "end variables",                                 // 10
    "",                                              // 11
    "forward prototypes",                            // 12
    "public function long of_total ()",              // 13
    "end prototypes",                                // 14
    "",                                              // 15
    "public function long of_total ();long ll_sum",  // 16
    "/* totals are kept",                            // 17
    "   in il_total */",                             // 18
    "ll_sum = il_total",                             // 19
    "return ll_sum",                                 // 20
    "end function",                                  // 21
});

// il_totalx begins with il_total without being that identifier: a plain search finds it, and one
// with -w must not.
const std::string kTotals = Lines({
    "global type u_totals from nonvisualobject",
    "end type",
    "type variables",
    "long il_totalx",
    "end variables",
});

// The second line holds "total" twice, after "name=" and after "orders.". It is still one matching
// line, printed once, with both places coloured when colours are on.
const std::string kSumsGrid = Lines({
    "release 7;",
    R"(column=(name=total dbname="orders.total" ))",
});

// Adds only the search fixtures; the folder, the child process and the Run helpers come from
// LibseekProgram.
class LibseekSearch : public libseek_program::LibseekProgram {
 protected:
  // app.qxl (by default): a window, a user object and a gridform.
  void MakeLibrary(const std::string& library = "app.qxl") {
    // The window is imported first, yet the tests expect the entries in order of name: d_sums,
    // u_totals, w_orders.
    Require({"create", library, "Application objects"});
    Import(library, "w_orders", "w_orders.win", kOrdersWindow);
    Import(library, "u_totals", "u_totals.uo", kTotals);
    Import(library, "d_sums", "d_sums.grd", kSumsGrid);
  }
};

// Prefixes of the fixture's lines, as search prints them.
constexpr char kGrid[] = "app.qxl:d_sums:Gridform Attributes:";
// The fields are library, entry and the label of the section the line belongs to. These fit
// matching lines without -n only, since a context line has "-" between its fields and -n puts a
// number before the label.
constexpr char kVariables[] = "app.qxl:w_orders:Instance Variables:";
// The two spaces before "function" are part of the label as libseek prints it.
constexpr char kFunction[] = "app.qxl:w_orders:of_total  function:";
constexpr char kTotalsType[] = "app.qxl:u_totals:Object Type Definition:";
constexpr char kTotalsVariables[] = "app.qxl:u_totals:Instance Variables:";

std::string At(const char* prefix, const std::string& line) { return prefix + line; }

TEST_F(LibseekSearch, OptionsSelectAndShapeTheLinesAsGrepsDo) {
  MakeLibrary();
  // The same text as the second line of kSumsGrid; the two must be changed together.
  const std::string grid_line = R"(column=(name=total dbname="orders.total" ))";
  // Exit codes follow grep: 0 when something matched and 1 when nothing did. Code 2, for errors,
  // is left to the other tests.
  struct Case {
    std::vector<std::string> arguments;  // before the library
    DWORD exit_code;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Every line that holds the text, section openers and comments too.
      {{"total"},
       0,
       {At(kGrid, grid_line), At(kTotalsType, "global type u_totals from nonvisualobject"),
        At(kTotalsVariables, "long il_totalx"), At(kVariables, "long il_total // the total of the orders"),
        At(kFunction, "public function long of_total ()"),
        At(kFunction, "public function long of_total ();long ll_sum"), At(kFunction, "/* totals are kept"),
        At(kFunction, "   in il_total */"), At(kFunction, "ll_sum = il_total")}},
      // Whole identifiers: "orders.total" and "name=total" stand alone, il_total does not.
      {{"-w", "total"}, 0, {At(kGrid, grid_line), At(kVariables, "long il_total // the total of the orders")}},
      {{"-iw", "TOTAL"}, 0, {At(kGrid, grid_line), At(kVariables, "long il_total // the total of the orders")}},
      {{"-w", "TOTAL"}, 1, {}},
      // Outside comments only, each line printed as it stands, its comment kept.
      {{"--strip", "il_total"},
       0,
       {At(kTotalsVariables, "long il_totalx"), At(kVariables, "long il_total // the total of the orders"),
        At(kFunction, "ll_sum = il_total")}},
      {{"-l", "total"}, 0, {"app.qxl:d_sums", "app.qxl:u_totals", "app.qxl:w_orders"}},
      {{"-c", "il_total"}, 0, {"app.qxl:u_totals:1", "app.qxl:w_orders:3"}},
      {{"-c", "-m", "2", "il_total"}, 0, {"app.qxl:u_totals:1", "app.qxl:w_orders:2"}},
      {{"-e", "of_total (", "-e", "il_totalx"},
       0,
       {At(kTotalsVariables, "long il_totalx"), At(kFunction, "public function long of_total ()"),
        At(kFunction, "public function long of_total ();long ll_sum")}},
      {{"-E", "^l[ls]_[a-z]+ ="}, 0, {At(kFunction, "ll_sum = il_total")}},
      {{"-Ei", "^RETURN|NAME=\\w+ "}, 0, {At(kGrid, grid_line), At(kFunction, "return ll_sum")}},
      {{"-m", "1", "il_total"},
       0,
       {At(kTotalsVariables, "long il_totalx"), At(kVariables, "long il_total // the total of the orders")}},
      {{"--entry", "U_*", "total"},
       0,
       {At(kTotalsType, "global type u_totals from nonvisualobject"), At(kTotalsVariables, "long il_totalx")}},
      {{"--type", "gridform", "total"}, 0, {At(kGrid, grid_line)}},
      {{"--entry", "w_*", "--type", "userobject", "total"}, 1, {}},
      {{"-n", "ll_sum ="}, 0, {"app.qxl:w_orders:19:of_total  function:ll_sum = il_total"}},
      // Context: "-" after the context lines' fields, "--" between groups;
      // lines shared by two matches are printed once.
      {{"-n", "-A", "1", "il_total"},
       0,
       {"app.qxl:u_totals:4:Instance Variables:long il_totalx", "app.qxl:u_totals-5-Instance Variables-end variables",
        "--", "app.qxl:w_orders:9:Instance Variables:long il_total // the total of the orders",
        "app.qxl:w_orders-10-Instance Variables-end variables", "--",
        "app.qxl:w_orders:18:of_total  function:   in il_total */",
        "app.qxl:w_orders:19:of_total  function:ll_sum = il_total",
        "app.qxl:w_orders-20-of_total  function-return ll_sum"}},
      {{"-n", "-B", "2", "--entry", "w_orders", "ll_sum ="},
       0,
       {"app.qxl:w_orders-17-of_total  function-/* totals are kept",
        "app.qxl:w_orders-18-of_total  function-   in il_total */",
        "app.qxl:w_orders:19:of_total  function:ll_sum = il_total"}},
      {{"-C", "1", "--entry", "d_*", "name="},
       0,
       {"app.qxl:d_sums-Gridform Attributes-release 7;", At(kGrid, grid_line)}},
      // grep's colours: magenta names, cyan separators, green line numbers,
      // bold red matches; the label in yellow.
      {{"--color=always", "-w", "total"},
       0,
       {"\x1b[35mapp.qxl:d_sums\x1b[m\x1b[36m:\x1b[m\x1b[33mGridform Attributes\x1b[m\x1b[36m:\x1b[m"
        "column=(name=\x1b[01;31mtotal\x1b[m dbname=\"orders.\x1b[01;31mtotal\x1b[m\" )",
        "\x1b[35mapp.qxl:w_orders\x1b[m\x1b[36m:\x1b[m\x1b[33mInstance Variables\x1b[m\x1b[36m:\x1b[m"
        "long il_total // the \x1b[01;31mtotal\x1b[m of the orders"}},
      {{"--colour=always", "-n", "-h", "-A", "1", "ll_sum ="},
       0,
       {"\x1b[32m19\x1b[m\x1b[36m:\x1b[m\x1b[33mof_total  function\x1b[m\x1b[36m:\x1b[m\x1b[01;31mll_sum =\x1b[m "
        "il_total",
        "\x1b[32m20\x1b[m\x1b[36m-\x1b[m\x1b[33mof_total  function\x1b[m\x1b[36m-\x1b[mreturn ll_sum"}},
      // Not a terminal: no colour unless asked for.
      {{"--color=auto", "-w", "orders"},
       0,
       {At(kGrid, grid_line), At(kVariables, "long il_total // the total of the orders")}},
      {{"-q", "total"}, 0, {}},
      {{"-q", "nowhere"}, 1, {}},
      {{"nowhere"}, 1, {}},
  };
  // All the cases share one library, which a search does not change, so their order does not
  // matter.
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"search"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // The library goes last, after the options and the text, so a case lists only what comes
    // before it.
    arguments.push_back("app.qxl");
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const Finished finished = Run(arguments);
    EXPECT_EQ(c.exit_code, finished.exit_code) << finished;
    EXPECT_EQ(Output(c.lines), finished.out);
    // Finding nothing is no error: a case with exit code 1 must leave stderr empty too.
    EXPECT_THAT(finished.err, IsEmpty());
  }
}

TEST_F(LibseekSearch, TellsWhatItCannotSearchFor) {
  MakeLibrary();
  const Finished bad_regex = Run({"search", "-E", "(unclosed", "app.qxl"});
  // 2 and not 1, so that a script can tell a pattern that cannot be used from one that matched
  // nothing.
  EXPECT_EQ(2u, bad_regex.exit_code) << bad_regex;
  EXPECT_THAT(bad_regex.err, HasSubstr("not a regular expression"));

  // A line of any length is searched; an expression that backtracks past the
  // engine's limit on a line says so, never silently passes it over.
  Import("app.qxl", "u_long", "u_long.uo",
         Lines({"global type u_long from nonvisualobject", "end type", std::string(20000, 'x') + " il_total",
                std::string(40, 'a') + "b"}));
  // "u_*" takes in u_long and u_totals. The match in u_long comes after 20000 other characters,
  // and the line must still be printed whole.
  const Finished long_line = Run({"search", "-E", "il_[a-z]+", "--entry", "u_*", "app.qxl"});
  EXPECT_EQ(0u, long_line.exit_code) << long_line;
  // A line after the opening type block of this source is labelled "Forward Declarations", as it
  // is in no other section.
  EXPECT_EQ(Output({"app.qxl:u_long:Forward Declarations:" + std::string(20000, 'x') + " il_total",
                    "app.qxl:u_totals:Instance Variables:long il_totalx"}),
            long_line.out);
  const Finished exponential = Run({"search", "-E", "(a+)+$", "--entry", "u_long", "app.qxl"});
  EXPECT_EQ(2u, exponential.exit_code) << exponential;
  // The message gives entry and line number, so the user knows which line was left undecided.
  EXPECT_THAT(exponential.err, HasSubstr("app.qxl:u_long:4: the regular expression backtracked past its limit"));
  // Deep backtracking over a long line takes no stack.
  std::string pairs;
  // 8000 pairs make 16000 letters, and "(a|b)+" goes round once for each of them: a matcher that
  // called itself for every round would need a very deep stack.
  for (int i = 0; i < 8000; ++i) pairs += "ab";
  Import("app.qxl", "u_pairs", "u_pairs.uo", Lines({pairs + "c"}));
  const Finished backtracking = Run({"search", "-c", "-E", "^(a|b)+c$", "--entry", "u_pairs", "app.qxl"});
  // Unlike the expression above, this one has a single way to match the line, so it must succeed
  // and not run into the limit.
  EXPECT_EQ(0u, backtracking.exit_code) << backtracking;
  EXPECT_EQ(Output({"app.qxl:u_pairs:1"}), backtracking.out);
  // A plain text is found on it.
  const Finished plain = Run({"search", "-c", "--entry", "u_long", "il_total", "app.qxl"});
  // The count is 1, from the line of 20000 x's, although an expression gave up on another line of
  // the same entry.
  EXPECT_EQ(Output({"app.qxl:u_long:1"}), plain.out);
}

TEST_F(LibseekSearch, SearchesEveryLibraryOfAFolderOrAListOfNames) {
  // Two levels, each with one library, to tell a search of the folder from a search of the whole
  // tree.
  std::filesystem::create_directories(folder_ / "libs" / "more");
  MakeLibrary("libs/a.qxl");
  MakeLibrary("libs/more/b.qxl");
  // Holds the very text searched for but is no library, so it must not turn up in the results.
  WriteFile(folder_ / "libs" / "notes.txt", "il_totalx");

  // Without -r only the libraries directly in the folder are searched.
  const Finished flat = Run({"search", "-l", "il_totalx", "libs"});
  EXPECT_EQ(0u, flat.exit_code) << flat;
  EXPECT_EQ(Output({"libs/a.qxl:u_totals"}), flat.out);

  // With -r the folders below are searched as well, and the names printed keep the path from the
  // folder that was given.
  const Finished deep = Run({"search", "-l", "-r", "il_totalx", "libs"});
  EXPECT_EQ(Output({"libs/a.qxl:u_totals", "libs/more/b.qxl:u_totals"}), deep.out);

  // CR LF line ends and an empty line, as an editor may leave them, must not become part of a name
  // or a name of their own. The libraries stand in the reverse of their order in the folder, and
  // the results have to follow the list.
  WriteFile(folder_ / "list.txt", "libs/more/b.qxl\r\n\r\nlibs/a.qxl\r\n");
  // With the libraries coming from the list, the one operand left is the text to search for.
  const Finished listed = Run({"search", "-c", "--libraries-from", "list.txt", "il_totalx"});
  EXPECT_EQ(0u, listed.exit_code) << listed;
  EXPECT_EQ(Output({"libs/more/b.qxl:u_totals:1", "libs/a.qxl:u_totals:1"}), listed.out);

  const Finished no_list = Run({"search", "--libraries-from", "nowhere.txt", "x"});
  // A list that cannot be read is an error, not a search of no libraries that ends with 1.
  EXPECT_EQ(2u, no_list.exit_code) << no_list;
  EXPECT_THAT(no_list.err, HasSubstr("nowhere.txt"));

  // Likewise a folder without a library: exit code 1 would wrongly say that something was searched
  // and did not match.
  std::filesystem::create_directories(folder_ / "empty");
  const Finished empty = Run({"search", "x", "empty"});
  EXPECT_EQ(2u, empty.exit_code) << empty;
  EXPECT_THAT(empty.err, HasSubstr("no library"));
}

TEST_F(LibseekSearch, ConvertsTextBetweenTheLibrariesCodePageAndUtf8) {
  // The expected bytes hold for code page 1252 only, where 0xE9 is the accented e; under another
  // one the byte would stand for something else.
  if (GetACP() != 1252) GTEST_SKIP() << "the prefix's ANSI code page is " << GetACP() << ", not 1252";
  Require({"create", "app.qxl"});
  // One entry written in the ANSI code page, one in UTF-8.
  Import("app.qxl", "u_ansi", "u_ansi.uo", Lines({"string is_name = \"caf\xE9\""}));
  // The same word as in u_ansi, but with the accented e as the two bytes C3 A9. Neither entry's
  // bytes contain the other's form, so each search can find just one of them.
  Import("app.qxl", "u_utf8", "u_utf8.uo", Lines({"string is_name = \"caf\xC3\xA9\""}));

  // The pattern reaches libseek as UTF-16 and is put in the libraries' code
  // page: the ANSI one by default, or the one named.
  const Finished ansi = Run({"search", "--json", "caf\xE9", "app.qxl"});
  EXPECT_EQ(0u, ansi.exit_code) << ansi;
  // In the ANSI code page the pattern is the single byte E9, which u_utf8 does not hold.
  EXPECT_THAT(ansi.out, AllOf(HasSubstr(R"("entry":"u_ansi")"), Not(HasSubstr("u_utf8"))));
  EXPECT_THAT(ansi.out, HasSubstr("\"line\":\"string is_name = \\\"caf\xC3\xA9\\\"\""));  // JSON is UTF-8

  // The command line is the same but for --encoding: the pattern now becomes C3 A9 and finds the
  // other entry.
  const Finished utf8 = Run({"search", "--json", "--encoding", "utf-8", "caf\xE9", "app.qxl"});
  EXPECT_EQ(0u, utf8.exit_code) << utf8;
  EXPECT_THAT(utf8.out, AllOf(HasSubstr(R"("entry":"u_utf8")"), Not(HasSubstr("u_ansi"))));
  // The same JSON text as for u_ansi, although the libraries' bytes differ.
  EXPECT_THAT(utf8.out, HasSubstr("\"line\":\"string is_name = \\\"caf\xC3\xA9\\\"\""));

  // Text lines are UTF-8 to a pipe or a file as to a terminal; the
  // libraries' own bytes when asked for.
  const Finished piped = Run({"search", "caf\xE9", "app.qxl"});
  EXPECT_EQ(Output({"app.qxl:u_ansi:Forward Declarations:string is_name = \"caf\xC3\xA9\""}), piped.out);
  // With --library-bytes the line keeps its single byte E9, where the search before it printed C3
  // A9.
  const Finished raw = Run({"search", "--library-bytes", "caf\xE9", "app.qxl"});
  EXPECT_EQ(Output({"app.qxl:u_ansi:Forward Declarations:string is_name = \"caf\xE9\""}), raw.out);
}

// Texts that the ANSI code page lacks reach the search whole from the UTF-16
// command line, wherever they stand in it: an operand, or an option's value
// given apart or joined to it.
TEST_F(LibseekSearch, TakesTextsOutsideTheAnsiCodePageFromTheUtf16CommandLine) {
  // The test needs an ANSI code page that lacks some of the city's letters; under 1250, for one,
  // they would all fit, and nothing would be shown.
  if (GetACP() != 1252) GTEST_SKIP() << "the prefix's ANSI code page is " << GetACP() << ", not 1252";
  Require({"create", "pl.qxl"});
  // In code page 1250: the city, and what 1252's best fit would make of it.
  Import("pl.qxl", "u_city", "u_city.uo",
         Lines({"string is_city = \"\xB3\xF3\x64\x9F\"", "string is_plain = \"lodz\""}));
  // The literal is in two parts because a hex escape takes in every hex digit that follows:
  // "\xB3d" would read the letter d as part of the number. The library's text above writes that d
  // as \x64 for the same reason.
  const std::string city =
      "\xC5\x82\xC3\xB3"
      "d\xC5\xBA";  // in UTF-8
  // The line as printed, in UTF-8, while the library holds the city as the four bytes B3 F3 64 9F.
  const std::string city_line = "string is_city = \"" + city + "\"";

  // The text comes as an operand, as the next argument after -e or --regexp, joined to either of
  // them, and joined to -i and -e together. The last search also gives a pattern that matches
  // nothing, so its hit can only come from --regexp.
  const std::vector<std::vector<std::string>> searches = {
      {"search", "--encoding", "cp1250", city, "pl.qxl"},
      {"search", "--encoding=cp1250", "-e", city, "pl.qxl"},
      {"search", "--encoding=cp1250", "-e" + city, "pl.qxl"},
      {"search", "--encoding=cp1250",
       "-ie"
       "\xC5\x81\xC3\x93"
       "D\xC5\xB9",
       "pl.qxl"},  // in capitals
      {"search", "--encoding=cp1250", "--regexp=" + city, "pl.qxl"},
      {"search", "--encoding=cp1250", "-e", "nowhere", "--regexp", city, "pl.qxl"},
  };
  for (const std::vector<std::string>& arguments : searches) {
    // Run would not do here: it passes a narrow command line, which cannot hold these letters
    // under code page 1252.
    const Finished found = RunUtf16(arguments);
    EXPECT_EQ(0u, found.exit_code) << ::testing::PrintToString(arguments) << "\n" << found;
    // The is_plain line is the sign of a lossy conversion: it would match if the city had been cut
    // down to plain letters on its way.
    EXPECT_THAT(found.out, AllOf(HasSubstr(city_line), Not(HasSubstr("is_plain"))))
        << ::testing::PrintToString(arguments);
  }

  // Only the first letter differs from `city`, C5 81 instead of C5 82, and 1252 has neither of the
  // two.
  const std::string capital_city =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";
  // Both operands of replace have to arrive whole: the old text to find the line, the new one to
  // show in the diff.
  const Finished replaced = RunUtf16({"replace", "--dry-run", "--encoding", "cp1250", city, capital_city, "pl.qxl"});
  EXPECT_EQ(0u, replaced.exit_code) << replaced;
  EXPECT_THAT(replaced.out, AllOf(HasSubstr("-" + city_line), HasSubstr("+string is_city = \"" + capital_city + "\"")));
}

// A reader that stops reading (`search ... | head -1`) stops the search: the
// library holds far more matching lines than were written when libseek
// noticed, and it says on stderr how far it got.
TEST_F(LibseekSearch, StopsWhenItsOutputIsClosed) {
  // The matching lines must come to far more than a pipe holds, or libseek could finish before it
  // notices that the reader has gone.
  constexpr int kLines = 200000;
  std::vector<std::string> lines = {"global type u_many from nonvisualobject", "end type", "type variables"};
  // Every line holds il_total and so matches; the number only makes the lines differ.
  for (int i = 0; i < kLines; ++i) lines.push_back("long il_total" + std::to_string(i));
  lines.push_back("end variables");
  Require({"create", "big.qxl"});
  Import("big.qxl", "u_many", "u_many.uo", Lines(lines));
  // A second entry with a match, in the same library, so the search has more to do than one
  // source.
  Import("big.qxl", "u_after", "u_after.uo", Lines({"long il_total"}));

  // The last argument, false, leaves stdout to the test: no thread reads it, and libseek soon
  // waits on a full pipe.
  Libseek search(folder_, {"search", "--stats", "il_total", "big.qxl"}, false);
  // Returns after the first piece that arrives, which shows that libseek is printing and has not
  // reached its end.
  const std::string first = search.ReadOutput(1);
  // Checks only what the names of both entries share, so it does not depend on which comes first.
  EXPECT_THAT(first, HasSubstr("big.qxl:u_"));
  // Has to come before Wait: with the pipe open and nobody reading it, libseek would stay blocked
  // on a write and Wait would never return. Once it is closed, the write fails instead.
  search.CloseOutput();
  const Finished finished = search.Wait();
  // A reader that has seen enough is not an error, so the exit code is that of a search that found
  // something.
  EXPECT_EQ(0u, finished.exit_code) << finished;
  // "... N matching lines; the output was closed"
  const std::size_t at = finished.err.find(" matching lines; the output was closed");
  ASSERT_NE(std::string::npos, at) << finished.err;
  // Starts at `at` - 1 to pass over the space that begins the phrase just found; the space before
  // that one stands in front of the number.
  const std::size_t start = finished.err.rfind(' ', at - 1) + 1;
  const long written = std::stol(finished.err.substr(start, at - start));
  // A quarter, 50000 lines, leaves ample room for what was already in the pipe or in libseek's own
  // buffer when the reader stopped.
  EXPECT_LT(written, kLines / 4) << finished.err;
  // Zero would mean that the lines read above were not counted.
  EXPECT_GT(written, 0) << finished.err;
}

// Two libraries: the window's function would end with "end event" and fails
// its compile; the user object holds the text in a comment only and compiles.
class LibseekReplace : public LibseekSearch {
 protected:
  // The base comes first, because it makes the empty folder that the libraries go into.
  // MakeLibrary is not called, so there is no app.qxl in these tests.
  void SetUp() override {
    LibseekSearch::SetUp();
    Require({"create", "a.qxl"});
    Import("a.qxl", "w_orders", "w_orders.win", kOrdersWindow);
    Import("a.qxl", "u_totals", "u_totals.uo", kTotals);
    Require({"create", "b.qxl"});
    // Written and imported in two steps because the Import helper has no way to pass --comments.
    WriteFile(folder_ / "u_doc.uo", kDoc);
    Require({"import", "--comments", "Kept whole", "b.qxl", "u_doc", "u_doc.uo"});
  }

  const std::string kDoc = Lines({
      "global type u_doc from nonvisualobject",
      "end type",
      "// every function script stops at end function",
  });
};

TEST_F(LibseekReplace, DryRunShowsEachChangeAsAUnifiedDiffAndStoresNothing) {
  // A dry run does not report the compile that would fail for w_orders: both entries are shown and
  // the exit code is 0.
  const Finished preview = Run({"replace", "--dry-run", "end function", "end event", "a.qxl", "b.qxl"});
  EXPECT_EQ(0u, preview.exit_code) << preview;
  EXPECT_EQ(Output({
                "--- a.qxl:w_orders",
                "+++ a.qxl:w_orders",
                "@@ -18,4 +18,4 @@",
                "    in il_total */",
                " ll_sum = il_total",
                " return ll_sum",
                "-end function",
                "+end event",
                "--- b.qxl:u_doc",
                "+++ b.qxl:u_doc",
                "@@ -1,3 +1,3 @@",
                " global type u_doc from nonvisualobject",
                " end type",
                "-// every function script stops at end function",
                "+// every function script stops at end event",
                "2 replacements in 2 entries (dry run: nothing stored)",
            }),
            preview.out);
  // Read back from the libraries, both sources must still be the ones imported.
  EXPECT_EQ(kOrdersWindow, Exported("a.qxl", "w_orders"));
  EXPECT_EQ(kDoc, Exported("b.qxl", "u_doc"));

  // Whole identifiers, and text outside comments only.
  const Finished words = Run({"replace", "--dry-run", "-w", "il_total", "il_sum", "a.qxl"});
  EXPECT_THAT(words.out, AllOf(HasSubstr("+long il_sum // the total"), HasSubstr("+   in il_sum */"),
                               Not(HasSubstr("u_totals")), HasSubstr("3 replacements in 1 entry (dry run")));
  const Finished code_only = Run({"replace", "--dry-run", "--strip", "-w", "il_total", "il_sum", "a.qxl"});
  EXPECT_THAT(code_only.out, AllOf(HasSubstr("+long il_sum // the total"), Not(HasSubstr("in il_sum")),
                                   HasSubstr("2 replacements in 1 entry (dry run")));

  const Finished none = Run({"replace", "--dry-run", "nowhere", "x", "a.qxl", "b.qxl"});
  // Nothing to replace gives 1, as a search without a match does, and the summary is still
  // printed.
  EXPECT_EQ(1u, none.exit_code) << none;
  EXPECT_EQ(Output({"0 replacements in 0 entries (dry run: nothing stored)"}), none.out);
}

TEST_F(LibseekReplace, StoresEachEntryThatCompilesAndLeavesTheOthersAsTheyWere) {
  // The whole library file, so the comparison below would also show a change outside the entry's
  // source.
  const std::string a_before = FileContents(folder_ / "a.qxl");
  const Finished replaced = Run({"replace", "end function", "end event", "a.qxl", "b.qxl"});
  // One entry that could not be stored is enough for exit code 2, even though the other was
  // stored.
  EXPECT_EQ(2u, replaced.exit_code) << replaced;
  // Stdout names only the entry that was stored, then the totals; what went wrong with the other
  // goes to stderr.
  EXPECT_EQ(Output({"b.qxl:u_doc: 1 replacement", "2 replacements in 2 entries; 1 stored, 1 not stored"}),
            replaced.out);
  // The compiler's messages, then one line for the entry.
  EXPECT_THAT(replaced.err, HasSubstr("a.qxl:w_orders: line 21: "));
  EXPECT_THAT(replaced.err, HasSubstr("libseek: a.qxl:w_orders: not stored"));

  // a.qxl must not be written to at all, not even to put the old source back.
  EXPECT_EQ(a_before, FileContents(folder_ / "a.qxl"));
  std::string doc = kDoc;
  // 12 is the length of "end function". The new text is three bytes shorter, so the size in the
  // listing below also shows that the new source was stored.
  doc.replace(doc.find("end function"), 12, "end event");
  EXPECT_EQ(doc, Exported("b.qxl", "u_doc"));
  // The entry keeps its type and comments.
  const Finished listed = Run({"list", "b.qxl"});
  // 6 is the type number of a user object. A replacement has to hand the type and the comments
  // back to the store along with the source, or "Kept whole" would be lost.
  EXPECT_THAT(listed.out, HasSubstr("b.qxl\tu_doc\t6\tuserobject\t" + std::to_string(doc.size()) + "\tKept whole\n"));
}

}  // namespace
