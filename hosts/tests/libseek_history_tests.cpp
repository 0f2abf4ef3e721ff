// A library's history through libseek.exe as a user runs it: every write
// kept with its job, a replace across entries taken back whole by undo, an
// earlier version listed, exported and restored, the history pruned, an
// import of a folder as one job, and a library of the previous format.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/tests/libseek_program.h"
#include "testing/fixtures/source_text.h"

namespace libseek_program {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Runs libseek.exe on small libraries in the test's own folder and reads back its tab-separated
// history. OutputLines cuts the output into rows and Field takes a column from a row, while
// MakeCounters and Exports fill a library and read its sources for comparing before and after.
// Every successful import, replace, rename, restore, delete or undo here counts as one numbered
// job, but create does not, so the order of the commands in a test fixes the job numbers it
// expects.
std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    // A line end at the very end adds no empty row: "a\nb\n" gives a and b, and empty output gives
    // no rows, which the SizeIs checks rely on. A last line without one is still taken.
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

// A column of a tab-separated line.
std::string Field(const std::string& line, std::size_t column) {
  // Columns count from 0. For "1<tab>x<tab>5" and column 1, start moves to 2, the next tab is at
  // 3, and the result is x. The last column has no tab after it; substr then stops at the end of
  // the line.
  std::size_t start = 0;
  for (std::size_t i = 0; i < column; ++i) start = line.find('\t', start) + 1;
  return line.substr(start, line.find('\t', start) - start);
}

// The word occurs once in the source, in the variable's name, so replacing total changes each
// entry in one place.
std::string Counter(const std::string& name, const std::string& word) {
  return fixtures::Lines({"global type " + name + " from nonvisualobject", "end type", "type variables",
                          "long il_" + word, "end variables"});
}

class History : public LibseekProgram {
 protected:
  // lib.qxl with u_0 .. u_(count - 1), each holding `total`.
  void MakeCounters(int count) {
    // Creating the library leaves no job, so the imports below are jobs 1 to count.
    Require({"create", "lib.qxl"});
    for (int i = 0; i < count; ++i) {
      const std::string name = "u_" + std::to_string(i);
      Import("lib.qxl", name, name + ".uo", Counter(name, "total"));
    }
  }
  // Goes through the entries in a fixed order, so that two results can be compared as a whole.
  std::vector<std::string> Exports(int count) {
    std::vector<std::string> sources;
    for (int i = 0; i < count; ++i) sources.push_back(Exported("lib.qxl", "u_" + std::to_string(i)));
    return sources;
  }
};

TEST_F(History, AReplaceAcrossEntriesIsOneJobThatUndoTakesBackWhole) {
  // The twelve imports are jobs 1 to 12, the replace is job 13 and the first undo job 14.
  constexpr int kEntries = 12;
  MakeCounters(kEntries);
  const std::vector<std::string> before = Exports(kEntries);
  Require({"replace", "total", "sum", "lib.qxl"});
  ASSERT_THAT(Exported("lib.qxl", "u_3"), HasSubstr("long il_sum"));

  // The plain history has one row per job, oldest first, with the columns number, time, versions
  // written and what was run; the replace is therefore the last row.
  const std::vector<std::string> jobs = OutputLines(Run({"history", "lib.qxl"}).out);
  ASSERT_THAT(jobs, SizeIs(kEntries + 1));
  EXPECT_EQ(std::to_string(kEntries), Field(jobs.back(), 2));  // one version per entry written
  EXPECT_EQ("replace 'total' with 'sum'", Field(jobs.back(), 3));
  EXPECT_THAT(Field(jobs.back(), 1), MatchesRegex("20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));

  const Finished undone = Run({"undo", "lib.qxl"});
  EXPECT_EQ(0u, undone.exit_code) << undone;
  EXPECT_EQ("lib.qxl: job " + std::to_string(kEntries + 1) +
                " undone (replace 'total' with 'sum'): " + std::to_string(kEntries) + " writes taken back\n",
            undone.out);
  EXPECT_EQ(before, Exports(kEntries));
  // Undo does not erase the job it takes back: it adds a job of its own, giving 14 rows, and marks
  // row 13 as undone.
  EXPECT_THAT(OutputLines(Run({"history", "lib.qxl"}).out),
              AllOf(SizeIs(kEntries + 2), Contains(HasSubstr("\tundone by job " + std::to_string(kEntries + 2)))));
  // The next undo takes back the job before: the last import.
  Require({"undo", "lib.qxl"});
  // The second undo skips jobs 14 and 13 and takes back job 12, which brought in u_11; that entry
  // had no version before, so it is gone and the export fails.
  const Finished gone = Run({"export", "lib.qxl", "u_" + std::to_string(kEntries - 1)});
  EXPECT_EQ(2u, gone.exit_code);
}

TEST_F(History, EarlierVersionsAreListedExportedAndRestored) {
  Require({"create", "lib.qxl"});
  Import("lib.qxl", "u_a", "u_a.uo", Counter("u_a", "first"));
  Import("lib.qxl", "u_a", "u_a.uo", Counter("u_a", "second"));
  Require({"rename", "lib.qxl", "u_a", "u_b"});

  // Asked for by its present name, the entry still shows the versions it had as u_a: history
  // follows a rename.
  const std::vector<std::string> versions = OutputLines(Run({"history", "lib.qxl", "u_b"}).out);
  ASSERT_THAT(versions, SizeIs(3));
  EXPECT_THAT(versions[0], AllOf(StartsWith("2\t"), HasSubstr("\tuserobject\t"), HasSubstr("\tu_a\tjob 1 (import u_a)"),
                                 HasSubstr("\treplaced by job 2 (import u_a)")));
  EXPECT_THAT(versions[1], HasSubstr("\treplaced by job 3 (rename u_a u_b): renamed u_b"));
  EXPECT_THAT(versions[2], AllOf(StartsWith("current\t"), HasSubstr("\tu_b\tjob 3 (rename u_a u_b)")));

  // The first column holds the number that export --version and restore take; it is not a job
  // number.
  const std::string first = Field(versions[0], 0);
  const Finished exported = Run({"export", "--version", first, "lib.qxl", "u_b"});
  EXPECT_EQ(0u, exported.exit_code) << exported;
  EXPECT_EQ(Counter("u_a", "first"), exported.out);
  const Finished wrong = Run({"export", "--version", "99", "lib.qxl", "u_b"});
  EXPECT_EQ(2u, wrong.exit_code);
  EXPECT_THAT(wrong.err, HasSubstr("no earlier version 99 of u_b"));

  const Finished restored = Run({"restore", "lib.qxl", "u_b", first});
  EXPECT_EQ(0u, restored.exit_code) << restored;
  EXPECT_EQ("lib.qxl:u_b: restored, as job 4\n", restored.out);
  // The source still says u_a although the entry is called u_b: a version comes back with its text
  // exactly as stored.
  EXPECT_EQ(Counter("u_a", "first"), Exported("lib.qxl", "u_b"));
  Require({"restore", "lib.qxl", "u_b"});  // the latest earlier version: the one restore replaced
  EXPECT_EQ(Counter("u_a", "second"), Exported("lib.qxl", "u_b"));
  const Finished none = Run({"restore", "lib.qxl", "u_none"});
  EXPECT_EQ(2u, none.exit_code);
  EXPECT_THAT(none.err, HasSubstr("lib.qxl:u_none: not restored: Library lib.qxl has no earlier version of u_none"));
}

TEST_F(History, PruneBoundsTheHistory) {
  MakeCounters(2);
  // These are jobs 3 to 5. They leave u_0 at c with the earlier versions total, a and b, while u_1
  // has none.
  for (const char* word : {"a", "b", "c"}) Import("lib.qxl", "u_0", "u_0.uo", Counter("u_0", word));
  // Keeping one earlier version per entry drops total and a; b stays, so u_0 has two rows left, b
  // and the current one.
  const Finished kept = Run({"prune", "lib.qxl", "--keep", "1"});
  EXPECT_EQ(0u, kept.exit_code) << kept;
  EXPECT_EQ("lib.qxl: 2 earlier versions removed\n", kept.out);
  EXPECT_THAT(OutputLines(Run({"history", "lib.qxl", "u_0"}).out), SizeIs(2));
  // Takes back job 5 by means of b. The next undo would need a to take back job 4, but a was
  // pruned, so it fails.
  Require({"undo", "lib.qxl"});
  const Finished stopped = Run({"undo", "lib.qxl"});
  EXPECT_EQ(2u, stopped.exit_code);
  EXPECT_THAT(stopped.err, HasSubstr("some of its earlier versions were pruned"));

  // The two removed now are b and c, which became an earlier version when the undo replaced it.
  // With no versions left the job list is empty too, and undo reports nothing to do with status 1,
  // not the 2 of a failure.
  EXPECT_EQ("lib.qxl: 2 earlier versions removed\n", Run({"prune", "--before", "2037-01-01", "lib.qxl"}).out);
  EXPECT_EQ("", Run({"history", "lib.qxl"}).out);
  const Finished nothing = Run({"undo", "lib.qxl"});
  EXPECT_EQ(1u, nothing.exit_code);
  EXPECT_EQ("lib.qxl: no job left to undo\n", nothing.out);

  // Prune needs a bound, a number for --keep and a date that exists for --before; 30 February does
  // not.
  for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>>{
           {"prune", "lib.qxl"}, {"prune", "--keep", "x", "lib.qxl"}, {"prune", "--before", "2024-02-30", "lib.qxl"}}) {
    EXPECT_EQ(2u, Run(refused).exit_code) << ::testing::PrintToString(refused);
  }
}

TEST_F(History, AFolderIsImportedAsOneJob) {
  MakeCounters(5);
  Require({"export", "--all", "lib.qxl", "out"});
  // No create comes first: import --all makes copy.qxl itself.
  const Finished imported = Run({"import", "--all", "out", "copy.qxl"});
  EXPECT_EQ(0u, imported.exit_code) << imported;
  EXPECT_THAT(OutputLines(Run({"history", "copy.qxl"}).out), ElementsAre(MatchesRegex("1\t.*\t5\timport --all out")));
  // A file that cannot be taken whole takes the whole import back.
  WriteFile(folder_ / "out" / "u_3.uo", std::string("long il_x\r\n\0tail\r\n", 18));
  const Finished refused = Run({"import", "--all", "out", "copy.qxl"});
  EXPECT_EQ(2u, refused.exit_code);
  EXPECT_THAT(refused.err, HasSubstr("u_3.uo: holds a NUL byte"));
  // Still the one row of the first import: the refused one left no job behind, although four of
  // its five files were fine.
  EXPECT_THAT(OutputLines(Run({"history", "copy.qxl"}).out), SizeIs(1));
  // The single job brought in all five entries, so one undo empties the library; the library
  // itself stays and can be listed.
  Require({"undo", "copy.qxl"});
  EXPECT_EQ("", Run({"list", "copy.qxl"}).out);
}

// A library made in the previous format (a sample library as today's code
// made it before history): read as it is, brought forward when first written.
TEST_F(History, ALibraryOfThePreviousFormatIsBroughtForwardOnItsFirstWrite) {
  std::filesystem::copy_file(ProgramFolder() / "fixtures" / "format-2.qxl", folder_ / "old.qxl");
  const std::string bytes = FileContents(folder_ / "old.qxl");
  // SQLite keeps user_version as four bytes, highest first, at offsets 60 to 63 of the file, so a
  // small version number stands in byte 63.
  ASSERT_EQ(2, bytes[63]);  // PRAGMA user_version, in the header
  EXPECT_THAT(Run({"list", "old.qxl"}).out, HasSubstr("w_base"));
  EXPECT_EQ("", Run({"history", "old.qxl"}).out);
  // Listing and asking for the history must leave every byte alone; only a write may change the
  // format.
  EXPECT_EQ(bytes, FileContents(folder_ / "old.qxl"));

  const std::string base = Exported("old.qxl", "w_base");
  Require({"delete", "old.qxl", "w_base"});
  EXPECT_EQ(3, FileContents(folder_ / "old.qxl")[63]);
  // The version that was there before the format changed has no job of its own and is shown as
  // before history. The delete is job 1, and the history can still be asked for by the name of the
  // deleted entry.
  EXPECT_THAT(OutputLines(Run({"history", "old.qxl", "w_base"}).out),
              ElementsAre(AllOf(HasSubstr("\tw_base\tbefore history\treplaced by job 1 (delete w_base): deleted"))));
  Require({"undo", "old.qxl"});
  EXPECT_EQ(base, Exported("old.qxl", "w_base"));
}

}  // namespace
}  // namespace libseek_program
