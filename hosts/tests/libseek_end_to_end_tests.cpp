// libseek.exe run as a user runs it, as a child process beside the DLLs and
// the library store, in a fresh folder per test: its output, its exit status
// and what it leaves in the libraries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/tests/libseek_program.h"
#include "testing/fixtures/source_text.h"

namespace libseek_program {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using fixtures::Lines;

TEST_F(LibseekProgram, SearchPrintsEachMatchingLineUnderItsLabel) {
  MakeApplicationLibrary();

  const Finished exact = Run({"search", "II_Count", "app.qxl"});
  EXPECT_EQ(0u, exact.exit_code) << exact;
  EXPECT_EQ(Output({
                "app.qxl:w_main:Instance Variables:integer II_Count\t// orders shown",
                "app.qxl:w_main:of_count  function:public function integer of_count (string as_key);return II_Count",
                "app.qxl:w_main:open event for w_main:event open;II_Count = 0",
            }),
            exact.out);
  EXPECT_THAT(exact.err, IsEmpty());

  // Ignoring case, the lines are printed as written, not as the scanner
  // lower-cased them; line numbers count in the text searched.
  const Finished any_case = Run({"search", "-i", "-n", "ii_count", "app.qxl"});
  EXPECT_EQ(0u, any_case.exit_code) << any_case;
  EXPECT_EQ(Output({
                "app.qxl:u_counter:4:Instance Variables:// ii_count is kept by of_add",
                "app.qxl:u_counter:5:Instance Variables:long ii_count",
                "app.qxl:w_main:10:Instance Variables:integer II_Count\t// orders shown",
                "app.qxl:w_main:17:of_count  function:public function integer of_count (string as_key);return II_Count",
                "app.qxl:w_main:20:open event for w_main:event open;II_Count = 0",
            }),
            any_case.out);

  // Without its comments the user object holds ii_count once.
  const Finished stripped = Run({"search", "--strip", "ii_count", "app.qxl"});
  EXPECT_EQ(0u, stripped.exit_code) << stripped;
  EXPECT_EQ(Output({"app.qxl:u_counter:Instance Variables:long ii_count"}), stripped.out);

  // A gridform match is printed as its whole line, with that line's number.
  const Finished word = Run({"search", "-n", "name=emp_id", "app.qxl"});
  EXPECT_EQ(0u, word.exit_code) << word;
  EXPECT_EQ(Output({R"(app.qxl:d_orders:2:Gridform Attributes:column=(name=emp_id dbname="orders.emp_id" ))"}),
            word.out);

  const Finished none = Run({"search", "ii_total", "app.qxl"});
  EXPECT_EQ(1u, none.exit_code) << none;
  EXPECT_THAT(none.out, IsEmpty());
}

TEST_F(LibseekProgram, SearchWritesOneJsonObjectPerMatch) {
  MakeApplicationLibrary();
  Import("app.qxl", "f_name", "f_name.fn",
         Lines({"global type f_name from function_object", "end type", "type variables",
                "string is_name = \"caf\xE9\" // \\ \"quoted\"", "end variables"}));

  const Finished json = Run({"search", "--json", "-i", "is_name", "app.qxl"});
  EXPECT_EQ(0u, json.exit_code) << json;
  // The line is in the ANSI code page; JSON carries it as UTF-8.
  const std::string e_acute = GetACP() == 1252 ? "\xC3\xA9" : json.out.substr(json.out.find("caf") + 3, 2);
  EXPECT_EQ(R"({"library":"app.qxl","entry":"f_name","type":4,"line_number":4,"label":"Instance Variables",)"
            R"("line":"string is_name = \"caf)" +
                e_acute + R"(\" // \\ \"quoted\""})" + "\n",
            json.out);

  const Finished tab = Run({"search", "--json", "orders shown", "app.qxl"});
  EXPECT_THAT(tab.out, HasSubstr(R"("line":"integer II_Count\u0009// orders shown"})"));
}

TEST_F(LibseekProgram, ListsEntriesWithTypeSizeAndComments) {
  Require({"create", "app.qxl"});
  Import("app.qxl", "u_counter", "u_counter.uo", kCounter);
  WriteFile(folder_ / "grid.txt", kOrdersGrid);
  Require({"import", "--type", "gridform", "--comments", "Orders grid", "app.qxl", "d_orders", "grid.txt"});

  const Finished text = Run({"list", "app.qxl"});
  EXPECT_EQ(0u, text.exit_code) << text;
  EXPECT_THAT(text.out, HasSubstr("app.qxl\tu_counter\t6\tuserobject\t" + std::to_string(kCounter.size()) + "\t\n"));
  EXPECT_THAT(text.out,
              HasSubstr("app.qxl\td_orders\t1\tgridform\t" + std::to_string(kOrdersGrid.size()) + "\tOrders grid\n"));

  const Finished json = Run({"list", "--json", "app.qxl"});
  EXPECT_EQ(0u, json.exit_code) << json;
  EXPECT_THAT(json.out, HasSubstr(R"({"library":"app.qxl","entry":"d_orders","type":1,"type_name":"gridform","size":)" +
                                  std::to_string(kOrdersGrid.size()) + R"(,"comments":"Orders grid"})"));
}

TEST_F(LibseekProgram, ErrorsWinOverMatchesAndNameTheLibrary) {
  MakeApplicationLibrary();
  WriteFile(folder_ / "garbage.qxl", "\x01\x02 not a library at all");
  const std::string library = FileContents(folder_ / "app.qxl");
  WriteFile(folder_ / "truncated.qxl", library.substr(0, library.size() / 2));

  const Finished missing = Run({"search", "II_Count", "app.qxl", "missing.qxl"});
  EXPECT_EQ(2u, missing.exit_code) << missing;
  EXPECT_THAT(missing.out, HasSubstr("app.qxl:w_main:open event for w_main:event open;II_Count = 0\n"));
  // One line for the one cause: the store's reason, not tavimgr's boxes as well.
  EXPECT_EQ("libseek: missing.qxl: Library missing.qxl does not exist\n", missing.err);

  for (const std::string refused : {"garbage.qxl", "truncated.qxl"}) {
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"search", "x", refused},
                                               {"list", refused},
                                               {"export", refused, "w_main"},
                                               {"hierarchy", refused, "w_main"}}) {
      const Finished finished = Run(command);
      EXPECT_EQ(2u, finished.exit_code) << ::testing::PrintToString(command) << "\n" << finished;
      EXPECT_THAT(finished.err, HasSubstr(refused)) << ::testing::PrintToString(command);
    }
  }
  // Nothing was written over them.
  EXPECT_EQ("\x01\x02 not a library at all", FileContents(folder_ / "garbage.qxl"));
}

TEST_F(LibseekProgram, ImportReportsWhyAnEntryWasNotStored) {
  MakeApplicationLibrary();

  // No compiler messages: the store's own error text is the reason, and the
  // line says what to do.
  WriteFile(folder_ / "w_new.win", kMainWindow);
  const Finished no_library = Run({"import", "missing.qxl", "w_new", "w_new.win"});
  EXPECT_EQ(2u, no_library.exit_code) << no_library;
  EXPECT_EQ(
      "libseek: missing.qxl:w_new: not stored: Library missing.qxl does not exist "
      "(make the library with: libseek create missing.qxl)\n",
      no_library.err);

  WriteFile(folder_ / "empty.win", "");
  const Finished empty = Run({"import", "app.qxl", "w_empty", "empty.win"});
  EXPECT_EQ(2u, empty.exit_code) << empty;
  EXPECT_THAT(empty.err, HasSubstr("app.qxl:w_empty: "));

  const Finished no_file = Run({"import", "app.qxl", "w_new", "nowhere.win"});
  EXPECT_EQ(2u, no_file.exit_code) << no_file;
  EXPECT_THAT(no_file.err, HasSubstr("nowhere.win"));

  const Finished exists = Run({"create", "app.qxl"});
  EXPECT_EQ(2u, exists.exit_code) << exists;
  EXPECT_THAT(exists.err, HasSubstr("app.qxl"));

  // The library holds what it held.
  const Finished list = Run({"list", "app.qxl"});
  EXPECT_THAT(list.out, AllOf(Not(HasSubstr("w_empty")), Not(HasSubstr("w_new"))));
}

TEST_F(LibseekProgram, ReplaceThatBreaksTheCompileLeavesTheEntryAsItWas) {
  MakeApplicationLibrary();
  const std::string before = Exported("app.qxl", "w_main");
  ASSERT_EQ(kMainWindow, before);

  // The event would end as a function does.
  const Finished broken = Run({"replace", "--entry", "w_main", "end event", "end function", "app.qxl"});
  EXPECT_EQ(2u, broken.exit_code) << broken;
  EXPECT_THAT(broken.err, HasSubstr("app.qxl:w_main: line 21: "));
  EXPECT_EQ(before, Exported("app.qxl", "w_main"));
}

TEST_F(LibseekProgram, ReplaceSplicesEveryOccurrenceAndStoresTheEntryInItsOwnCase) {
  MakeApplicationLibrary();

  const Finished renamed = Run({"replace", "-i", "--entry", "w_main", "ii_count", "il_total", "app.qxl"});
  EXPECT_EQ(0u, renamed.exit_code) << renamed;
  EXPECT_EQ(Output({"app.qxl:w_main: 3 replacements", "3 replacements in 1 entry"}), renamed.out);
  std::string expected = kMainWindow;
  for (std::size_t at = expected.find("II_Count"); at != std::string::npos; at = expected.find("II_Count", at)) {
    expected.replace(at, 8, "il_total");
  }
  EXPECT_EQ(expected, Exported("app.qxl", "w_main"));

  // Case matters without -i: nothing to replace, nothing stored.
  const Finished none = Run({"replace", "--entry", "w_main", "IL_TOTAL", "x", "app.qxl"});
  EXPECT_EQ(1u, none.exit_code) << none;
  EXPECT_EQ(Output({"0 replacements in 0 entries"}), none.out);
  EXPECT_EQ(expected, Exported("app.qxl", "w_main"));

  // Adjacent occurrences, and a replacement that holds the text replaced.
  const Finished adjacent = Run({"replace", "--entry", "w_main", "0", "00", "app.qxl"});
  EXPECT_EQ(0u, adjacent.exit_code) << adjacent;
  EXPECT_EQ(Output({"app.qxl:w_main: 3 replacements", "3 replacements in 1 entry"}), adjacent.out);
  EXPECT_THAT(Exported("app.qxl", "w_main"), AllOf(HasSubstr("width = 120000\r\n"), HasSubstr("il_total = 00\r\n")));

  const Finished no_entry = Run({"replace", "--entry", "w_none", "a", "b", "app.qxl"});
  EXPECT_EQ(2u, no_entry.exit_code) << no_entry;
  EXPECT_THAT(no_entry.err, HasSubstr("w_none"));
}

TEST_F(LibseekProgram, ExportAndImportRoundTripByteForByte) {
  MakeApplicationLibrary();

  Require({"export", "app.qxl", "w_main", "w_main_out.win"});
  EXPECT_EQ(kMainWindow, FileContents(folder_ / "w_main_out.win"));
  Require({"import", "app.qxl", "w_copy", "w_main_out.win"});
  EXPECT_EQ(kMainWindow, Exported("app.qxl", "w_copy"));

  // A file with Linux line ends imports as the source it would have been.
  WriteFile(folder_ / "u_unix.uo", "global type u_unix from nonvisualobject\nend type\n");
  Require({"import", "app.qxl", "u_unix", "u_unix.uo"});
  EXPECT_EQ(Lines({"global type u_unix from nonvisualobject", "end type"}), Exported("app.qxl", "u_unix"));

  const Finished listed = Run({"list", "app.qxl"});
  EXPECT_THAT(listed.out, AllOf(HasSubstr("app.qxl\tw_copy\t2\twindow\t"), HasSubstr("app.qxl\tu_unix\t6\t")));

  const Finished no_entry = Run({"export", "app.qxl", "w_none"});
  EXPECT_EQ(2u, no_entry.exit_code) << no_entry;
  EXPECT_THAT(no_entry.err, HasSubstr("w_none"));
  EXPECT_THAT(no_entry.out, IsEmpty());
}

TEST_F(LibseekProgram, HierarchyFollowsAncestorsAcrossTheGivenLibraries) {
  Require({"create", "a.qxl"});
  Require({"create", "b.qxl"});
  Import("a.qxl", "w_child", "w_child.win", Lines({"global type w_child from w_base", "end type"}));
  Import("b.qxl", "w_base", "w_base.win", Lines({"global type w_base from window", "end type"}));

  const Finished both = Run({"hierarchy", "a.qxl", "w_child", "b.qxl"});
  EXPECT_EQ(0u, both.exit_code) << both;
  EXPECT_EQ(Output({"w_child", "w_base", "window"}), both.out);

  // A type that tavimgr does not know is queried as 0.
  WriteFile(folder_ / "u_plugin.txt", Lines({"global type u_plugin from w_child", "end type"}));
  Require({"import", "--type", "12", "a.qxl", "u_plugin", "u_plugin.txt"});
  const Finished other_type = Run({"hierarchy", "a.qxl", "u_plugin", "b.qxl"});
  EXPECT_EQ(0u, other_type.exit_code) << other_type;
  EXPECT_EQ(Output({"u_plugin", "w_child", "w_base", "window"}), other_type.out);

  const Finished no_entry = Run({"hierarchy", "a.qxl", "w_none"});
  EXPECT_EQ(2u, no_entry.exit_code) << no_entry;
  EXPECT_THAT(no_entry.err, HasSubstr("w_none"));
}

TEST_F(LibseekProgram, AnswersUsageAndHelpWithoutTouchingALibrary) {
  const Finished help = Run({"--help"});
  EXPECT_EQ(0u, help.exit_code);
  EXPECT_THAT(help.out, StartsWith("usage: libseek"));

  const Finished wrong = Run({"search", "x"});
  EXPECT_EQ(2u, wrong.exit_code);
  EXPECT_THAT(wrong.err, AllOf(StartsWith("libseek: "), HasSubstr("usage: libseek")));
  EXPECT_THAT(wrong.out, IsEmpty());
}

// A library is written whole or not at all: an import killed at any moment
// leaves the library readable, holding the entry's old source or its new
// one. The new source is big enough for the import to take a while, and the
// kills are spread over the time one whole import took, until one comes too
// late.
TEST_F(LibseekProgram, KilledImportLeavesTheOldOrTheNewEntryWhole) {
  constexpr int kBigSourceLines = 1'500'000;  // about 30 MB
  const std::string old_source = Lines({"global type w_big from window", "end type"});
  std::string new_source = Lines({"global type w_big from window", "end type", "type variables"});
  for (int i = 0; i < kBigSourceLines; ++i) new_source += "integer ii_v" + std::to_string(1000000 + i) + "\r\n";
  new_source += Lines({"end variables"});
  WriteFile(folder_ / "w_big.win", new_source);
  Require({"create", "timing.qxl"});
  const DWORD timing_start = GetTickCount();
  Require({"import", "timing.qxl", "w_big", "w_big.win"});
  const DWORD whole_import_ms = GetTickCount() - timing_start;
  Require({"create", "big.qxl"});
  Import("big.qxl", "w_big", "w_old.win", old_source);

  constexpr DWORD kTries = 12;
  bool import_finished = false;
  for (DWORD attempt = 0; attempt < kTries && !import_finished; ++attempt) {
    const DWORD delay_ms = attempt * whole_import_ms / (kTries - 2);
    SCOPED_TRACE("killed after " + std::to_string(delay_ms) + " of " + std::to_string(whole_import_ms) + " ms");
    Libseek import(folder_, {"import", "big.qxl", "w_big", "w_big.win"});
    Sleep(delay_ms);
    import.Kill();
    import_finished = import.Wait().exit_code != Libseek::kKilled;

    const Finished list = Run({"list", "big.qxl"});
    ASSERT_EQ(0u, list.exit_code) << list;
    EXPECT_THAT(list.out, HasSubstr("big.qxl\tw_big\t2\t"));
    const Finished exported = Run({"export", "big.qxl", "w_big"});
    ASSERT_EQ(0u, exported.exit_code) << exported.err;
    EXPECT_TRUE(exported.out == old_source || exported.out == new_source)
        << "an entry of " << exported.out.size() << " bytes";
  }

  // The next import clears away what the killed ones were writing.
  Import("big.qxl", "w_big", "w_old.win", old_source);
  for (const auto& file : std::filesystem::directory_iterator(folder_)) {
    EXPECT_NE(".tmp", file.path().extension().string()) << file.path();
  }
}

}  // namespace
}  // namespace libseek_program
