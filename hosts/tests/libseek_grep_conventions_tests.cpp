// libseek's search and replace where they once disagreed with grep, and the
// text they write: UTF-8 to a console, a pipe and a file, or the libraries'
// own bytes when asked; run as users run them, on small libraries.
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

const std::string kWindow = Lines({
    "forward",
    "global type w_orders from w_sheet",
    "end type",
    "end forward",
    "",
    "global type w_orders from w_sheet",
    "end type",
    "type variables",
    "long il_total // the total of the orders",
    "end variables",
    "",
    "forward prototypes",
    "public function long of_total ()",
    "end prototypes",
    "",
    "public function long of_total ();long ll_sum",
    "ll_sum = il_total",
    "return ll_sum",
    "end function",
});

// Lines whose text exists only once a comment is blanked, and letters beyond
// ASCII in either case (in code page 1252).
const std::string kTricky = Lines({
    "global type u_tricky from nonvisualobject",
    "end type",
    "type variables",
    "long x = a ?/* c */b",
    "string is_street = \"STRA\xDF"
    "E\"",
    "string is_size = \"GR\xD6\xDF"
    "E\"",
    "end variables",
});

class LibseekGrepConventions : public libseek_program::LibseekProgram {
 protected:
  void SetUp() override {
    LibseekProgram::SetUp();
    Require({"create", "app.qxl"});
    Import("app.qxl", "w_orders", "w_orders.win", kWindow);
    Import("app.qxl", "u_tricky", "u_tricky.uo", kTricky);
  }
  bool Ansi1252() const { return GetACP() == 1252; }
};

// The store's index narrows a search only where it cannot pass over an entry
// that matches: not with --strip for a text that a blanked comment can make,
// not with -i for letters it does not fold; and the scanner, which folds
// ASCII letters only, is not asked for such a text either.
TEST_F(LibseekGrepConventions, FindsWhatTheIndexAndTheScannerWouldMiss) {
  const Finished stripped = Run({"search", "--strip", "-n", " ? ", "app.qxl"});
  EXPECT_EQ(0u, stripped.exit_code) << stripped;
  EXPECT_EQ(Output({"app.qxl:u_tricky:4:Instance Variables:long x = a ?/* c */b"}), stripped.out);
  // The index still narrows where it cannot miss.
  const Finished narrowed = Run({"search", "--stats", "--strip", "of_total", "app.qxl"});
  EXPECT_THAT(narrowed.err, HasSubstr("(1 passed over by the index)"));

  if (!Ansi1252()) GTEST_SKIP() << "the prefix's ANSI code page is " << GetACP() << ", not 1252";
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {{"-i",
        "gr\xF6\xDF"
        "e"},
       "string is_size = \"GR\xC3\x96\xC3\x9F"
       "E\""},
      {{"-i", "-w",
        "Stra\xDF"
        "e"},
       "string is_street = \"STRA\xC3\x9F"
       "E\""},
      {{"-i", "-E", "gr\xF6[\xDF]e"},
       "string is_size = \"GR\xC3\x96\xC3\x9F"
       "E\""},
      {{"-i", "-x",
        "STRING IS_SIZE = \"gr\xF6\xDF"
        "e\""},
       "string is_size = \"GR\xC3\x96\xC3\x9F"
       "E\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"search"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("app.qxl");
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const Finished finished = Run(arguments);
    EXPECT_EQ(0u, finished.exit_code) << finished;
    EXPECT_EQ(Output({"app.qxl:u_tricky:Instance Variables:" + c.line}), finished.out);
  }
}

// -L lists the entries that the search took and found nothing in: within
// the same filters and the same class family.
TEST_F(LibseekGrepConventions, ListsTheEntriesWithoutAMatchWithinTheFilters) {
  const Finished all = Run({"search", "-L", "il_total", "app.qxl"});
  EXPECT_EQ(0u, all.exit_code) << all;  // a line was selected, as grep's status says
  EXPECT_EQ(Output({"app.qxl:u_tricky"}), all.out);
  const Finished none_selected = Run({"search", "-L", "nowhere", "app.qxl"});
  EXPECT_EQ(1u, none_selected.exit_code) << none_selected;
  EXPECT_EQ(Output({"app.qxl:u_tricky", "app.qxl:w_orders"}), none_selected.out);
  const Finished family = Run({"search", "-L", "--in", "w_orders", "nowhere", "app.qxl"});
  EXPECT_EQ(Output({"app.qxl:w_orders"}), family.out);
  const Finished by_type = Run({"search", "-L", "--type", "userobject", "nowhere", "app.qxl"});
  EXPECT_EQ(Output({"app.qxl:u_tricky"}), by_type.out);
}

TEST_F(LibseekGrepConventions, ReplacesByExpressionWithGroupsAndLeavesUnchangedEntriesAlone) {
  // An entry that the replacement would leave as it was is neither shown,
  // counted nor stored.
  const std::string before = FileContents(folder_ / "app.qxl");
  for (const std::vector<std::string>& same :
       std::vector<std::vector<std::string>>{{"replace", "--dry-run", "il_total", "il_total", "app.qxl"},
                                             {"replace", "il_total", "il_total", "app.qxl"},
                                             {"replace", "-E", "(il)_total", "$1_total", "app.qxl"}}) {
    SCOPED_TRACE(::testing::PrintToString(same));
    const Finished unchanged = Run(same);
    EXPECT_EQ(1u, unchanged.exit_code) << unchanged;
    EXPECT_THAT(unchanged.out, HasSubstr("0 replacements in 0 entries"));
    EXPECT_EQ(before, FileContents(folder_ / "app.qxl"));
  }

  const Finished preview =
      Run({"replace", "--dry-run", "-E", "-w", "(?<scope>[il])l_(\\w+)", "${scope}s_$2", "--entry", "w_*", "app.qxl"});
  EXPECT_EQ(0u, preview.exit_code) << preview;
  EXPECT_EQ(Output({"--- app.qxl:w_orders",
                    "+++ app.qxl:w_orders",
                    "@@ -6,14 +6,14 @@",
                    " global type w_orders from w_sheet",
                    " end type",
                    " type variables",
                    "-long il_total // the total of the orders",
                    "+long is_total // the total of the orders",
                    " end variables",
                    " ",
                    " forward prototypes",
                    " public function long of_total ()",
                    " end prototypes",
                    " ",
                    "-public function long of_total ();long ll_sum",
                    "-ll_sum = il_total",
                    "-return ll_sum",
                    "+public function long of_total ();long ls_sum",
                    "+ls_sum = is_total",
                    "+return ls_sum",
                    " end function",
                    "5 replacements in 1 entry (dry run: nothing stored)"}),
            preview.out);
  // Coloured as git colours a diff.
  const Finished colored = Run({"replace", "--dry-run", "--color=always", "-E", "ll_(sum)", "lx_$1", "app.qxl"});
  EXPECT_THAT(colored.out,
              AllOf(HasSubstr("\x1b[1m--- app.qxl:w_orders\x1b[m\n"), HasSubstr("\x1b[36m@@ -13,7 +13,7 @@\x1b[m\n"),
                    HasSubstr("\x1b[31m-ll_sum = il_total\x1b[m\n"), HasSubstr("\x1b[32m+lx_sum = il_total\x1b[m\n")));

  const Finished replaced = Run({"replace", "-E", "-i", "OF_(TOTAL)", "uf_$1", "app.qxl"});
  EXPECT_EQ(0u, replaced.exit_code) << replaced;
  EXPECT_EQ(Output({"app.qxl:w_orders: 2 replacements", "2 replacements in 1 entry"}), replaced.out);
  EXPECT_THAT(Exported("app.qxl", "w_orders"),
              AllOf(HasSubstr("public function long uf_total ();long ll_sum\r\n"), Not(HasSubstr("of_total"))));

  const Finished no_group = Run({"replace", "-E", "ll_(sum)", "$2", "app.qxl"});
  EXPECT_EQ(2u, no_group.exit_code) << no_group;
  EXPECT_THAT(no_group.err, HasSubstr("cannot replace"));
}

TEST_F(LibseekGrepConventions, SaysWhatAMistakenCommandLineLikelyMeant) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  const Case cases[] = {
      {{"search", "app.qxl", "total"},
       "libseek: 'total' is not a library, but 'app.qxl', given as TEXT, is one: search takes TEXT LIBRARY..."},
      {{"search", "--entyr", "w_*", "total", "app.qxl"}, "(did you mean --entry?)"},
      {{"serach", "total", "app.qxl"}, "(did you mean search?)"},
      {{"search", "--type", "win", "total", "app.qxl"}, "(application, gridform, window, menu,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Finished finished = Run(c.arguments);
    EXPECT_EQ(2u, finished.exit_code) << finished;
    EXPECT_THAT(finished.err, HasSubstr(c.says));
    EXPECT_THAT(finished.out, IsEmpty());
  }
}

// One encoding whatever the output: UTF-8 into a pipe and a file, the
// characters themselves on a console; messages alike.
TEST_F(LibseekGrepConventions, WritesUtf8ToAPipeAFileAndAConsole) {
  if (!Ansi1252()) GTEST_SKIP() << "the prefix's ANSI code page is " << GetACP() << ", not 1252";
  const std::string utf8_line =
      "app.qxl:u_tricky:Instance Variables:string is_size = \"GR\xC3\x96\xC3\x9F"
      "E\"";
  const Finished piped = Run({"search", "GR\xD6", "app.qxl"});
  EXPECT_EQ(Output({utf8_line}), piped.out);
  const Finished raw = Run({"search", "--library-bytes", "GR\xD6", "app.qxl"});
  EXPECT_EQ(Output({"app.qxl:u_tricky:Instance Variables:string is_size = \"GR\xD6\xDF"
                    "E\""}),
            raw.out);

  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  const std::filesystem::path file = folder_ / "found.txt";
  HANDLE output = CreateFileA(file.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, output);
  const Finished to_file = Libseek(folder_, {"search", "GR\xD6", "app.qxl"}, true, output).Wait();
  EXPECT_EQ(0u, to_file.exit_code) << to_file;
  CloseHandle(output);
  EXPECT_EQ(Output({utf8_line}), FileContents(file));

  // A message about a library with a name beyond ASCII.
  const Finished missing = Run({"search", "x", "\xC4nderungen.qxl"});
  EXPECT_EQ(2u, missing.exit_code) << missing;
  EXPECT_THAT(missing.err, AllOf(HasSubstr("\xC3\x84nderungen.qxl"), Not(HasSubstr("\xC4nderungen"))));
  const Finished missing_raw = Run({"search", "--library-bytes", "x", "\xC4nderungen.qxl"});
  EXPECT_THAT(missing_raw.err, HasSubstr("\xC4nderungen.qxl"));

  // A console of its own, read back character by character (colour, which
  // a console takes as sequences of characters, is off for the reading).
  FreeConsole();
  if (!AllocConsole()) GTEST_SKIP() << "no console to write to here";
  HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, console);
  CONSOLE_SCREEN_BUFFER_INFO screen = {};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &screen));
  const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  DWORD written = 0;
  FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, 0}, &written);
  SetConsoleCursorPosition(console, COORD{0, 0});
  const Finished to_console =
      Libseek(folder_, {"search", "-h", "--color=never", "GR\xD6", "app.qxl"}, true, console).Wait();
  EXPECT_EQ(0u, to_console.exit_code) << to_console;
  std::wstring shown(static_cast<std::size_t>(screen.dwSize.X), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(console, &shown[0], static_cast<DWORD>(shown.size()), COORD{0, 0}, &read);
  CloseHandle(console);
  FreeConsole();
  EXPECT_EQ(0u, shown.find(L"Instance Variables:string is_size = \"GR\u00D6\u00DF"
                           L"E\""))
      << ::testing::PrintToString(shown) << " read " << read;
}

}  // namespace
