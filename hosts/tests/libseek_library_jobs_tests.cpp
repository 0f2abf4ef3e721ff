// libseek.exe's jobs on whole libraries, through the program as a user runs
// it: a library to a folder and back, delete, rename, info, sources that the
// DLLs cannot carry whole, and what a wrong command line prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hosts/tests/libseek_program.h"
#include "qxtavi_ordinals.h"
#include "testing/fixtures/source_text.h"
#include "testing/fixtures/store_dll.h"

namespace libseek_program {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  // The map sorts by name in byte order, whatever order the folder is walked in, so two folders
  // compare equal exactly when their names and bytes do.
  std::map<std::string, std::string> files;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    files[file.path().filename().string()] = FileContents(file.path());
  }
  return files;
}

// The names come out in the map's byte order, which ElementsAre relies on: '%' sorts before 'M',
// and 'M' before the small letters, so "%63on.win" stands before "MANIFEST" and "f_calc.fn".
std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, contents] : files) names.push_back(name);
  return names;
}

// The listing without its first column, the library's name.
std::string EntriesOf(const Finished& list) {
  // With the name column gone, the listings of app.qxl and copy.qxl can be compared as they are.
  std::string entries;
  for (std::size_t start = 0; start < list.out.size();) {
    // On a last line without "\n", `end` is npos: substr then takes all that is left, and `start`
    // is set to the size, which ends the loop.
    const std::size_t end = list.out.find('\n', start);
    const std::string line = list.out.substr(start, end - start);
    // A line without a tab is kept whole, since npos + 1 wraps to 0.
    entries += line.substr(line.find('\t') + 1) + "\n";
    start = end == std::string::npos ? list.out.size() : end + 1;
  }
  return entries;
}

// The program's own library store, loaded into the test.
class Store : public fixtures::StoreDll {
 public:
  // The same "host" folder that libseek.exe is started from, so the test and the program work with
  // one store.
  Store() : StoreDll(ProgramFolder() / "host" / "qxtavi.dll") {}
};

// Looked up with Has before use, because a store may lack these two exports; the delete and rename
// test then checks the refusal instead.
constexpr unsigned kDeleteEntryOrdinal = QXTAVI_ORDINAL_QXTAVI_DeleteEntry;
constexpr unsigned kRenameEntryOrdinal = QXTAVI_ORDINAL_QXTAVI_RenameEntry;

// A lone CR and a CR before a CR LF, which an import keeps as they are.
const std::string kCrs = "global type u_crs from nonvisualobject\r\n// odd\r\r\n// a\rb\r\nend type\r\n";

class LibraryJobs : public LibseekProgram {
 protected:
  // Entries whose names no file system takes as they are, one of a type
  // with no name, comments with a tab and a backslash, and line ends that
  // the LF form of a file cannot carry.
  void MakeAwkwardLibrary() {
    Require({"create", "app.qxl", "Application objects\tkept \\ whole"});
    Import("app.qxl", "w_main", "w_main.win", kMainWindow);
    // One file serves the next four imports, so those entries hold the same source and differ only
    // in name, type and comments.
    WriteFile(folder_ / "f.txt", Lines({"global type u_a from nonvisualobject", "end type"}));
    // '*' cannot stand in a Windows file name; the export writes it as %2A, its character code in
    // hex.
    Require({"import", "--type", "userobject", "--comments", "Star\tand \\", "app.qxl", "u_a*b", "f.txt"});
    // "con" is a device name on Windows, with an extension too. The export escapes its first
    // letter, 'c' being %63, and gives "%63on.win".
    Require({"import", "--type", "window", "app.qxl", "con", "f.txt"});
    Require({"import", "--type", "function", "app.qxl", "f_calc", "f.txt"});
    // A type given by number, for which the program has no name: its file gets the extension
    // ".t12", and info counts it as "type 12".
    Require({"import", "--type", "12", "app.qxl", "u_plugin", "f.txt"});
    Import("app.qxl", "u_crs", "u_crs.uo", kCrs);
  }
};

TEST_F(LibraryJobs, FolderRoundTripGivesTheSameEntriesAndTheSameFiles) {
  MakeAwkwardLibrary();

  Require({"export", "--all", "app.qxl", "out"});
  const std::map<std::string, std::string> first = FolderFiles(folder_ / "out");
  // Six entries and the MANIFEST. The extension follows the type, not the source, which is the
  // same text in four of the files.
  EXPECT_THAT(Names(first), ElementsAre("%63on.win", "MANIFEST", "f_calc.fn", "u_a%2Ab.uo", "u_crs.uo", "u_plugin.t12",
                                        "w_main.win"));
  EXPECT_EQ(kMainWindow, first.at("w_main.win"));
  // The fields of an entry line are file name, type number, line-end form, entry name and
  // comments. The entry name stands unescaped beside its escaped file name, and empty comments
  // still leave their tab.
  EXPECT_EQ(
      "libseek library folder 1\n"
      "comments\tApplication objects\\tkept \\\\ whole\n"
      "entry\t%63on.win\t2\tstored\tcon\t\n"
      "entry\tf_calc.fn\t4\tstored\tf_calc\t\n"
      "entry\tu_a%2Ab.uo\t6\tstored\tu_a*b\tStar\\tand \\\\\n"
      "entry\tu_crs.uo\t6\tstored\tu_crs\t\n"
      "entry\tu_plugin.t12\t12\tstored\tu_plugin\t\n"
      "entry\tw_main.win\t2\tstored\tw_main\t\n",
      first.at("MANIFEST"));

  // copy.qxl does not exist yet, so the import creates it and says "a new library".
  const Finished imported = Run({"import", "--all", "out", "copy.qxl"});
  EXPECT_EQ(0u, imported.exit_code) << imported;
  EXPECT_EQ("copy.qxl: 6 of 6 entries imported from out (a new library)\n", imported.out);
  Require({"export", "--all", "copy.qxl", "again"});
  // The MANIFEST is among the files compared, so this covers types, entry comments and the
  // library's comments as well as the sources.
  EXPECT_EQ(first, FolderFiles(folder_ / "again"));

  // The listing also shows what the files alone do not, such as the size the store has on record
  // for each entry.
  EXPECT_EQ(EntriesOf(Run({"list", "app.qxl"})), EntriesOf(Run({"list", "copy.qxl"})));
  for (const std::string entry : {"w_main", "u_a*b", "con", "u_crs", "u_plugin"}) {
    EXPECT_EQ(Exported("app.qxl", entry), Exported("copy.qxl", entry)) << entry;
  }
  // Here the comments appear with a real tab and a single backslash; the escapes belong to the
  // manifest only.
  EXPECT_THAT(Run({"info", "copy.qxl"}).out,
              AllOf(HasSubstr("comments: Application objects\tkept \\ whole\n"), HasSubstr("entries: 6\n"),
                    HasSubstr("function: 1\n"), HasSubstr("type 12: 1\n")));

  // Exported again over itself, the folder keeps its bytes.
  Require({"export", "--all", "app.qxl", "out"});
  EXPECT_EQ(first, FolderFiles(folder_ / "out"));
}

TEST_F(LibraryJobs, FolderWithLfLineEndsKeepsWhatLfCannotCarryAsStored) {
  MakeAwkwardLibrary();

  // With --lf the line-end form is chosen for each entry, and the manifest records the choice as
  // "lf" or "stored".
  Require({"export", "--all", "--lf", "app.qxl", "lf"});
  const std::map<std::string, std::string> files = FolderFiles(folder_ / "lf");
  EXPECT_EQ(std::string::npos, files.at("w_main.win").find('\r'));
  EXPECT_EQ("global type u_a from nonvisualobject\nend type\n", files.at("u_a%2Ab.uo"));
  // Turning CR LF into LF and back would not surely restore a source with stray CRs, so this file
  // keeps the library's bytes.
  EXPECT_EQ(kCrs, files.at("u_crs.uo"));
  EXPECT_THAT(files.at("MANIFEST"), AllOf(HasSubstr("entry\tw_main.win\t2\tlf\tw_main\t\n"),
                                          HasSubstr("entry\tu_crs.uo\t6\tstored\tu_crs\t\n")));

  // The import has to follow the form in the manifest: "lf" files get their CRs back, and "stored"
  // files go in untouched.
  Require({"import", "--all", "lf", "lf.qxl"});
  for (const std::string entry : {"w_main", "u_a*b", "u_crs"}) {
    EXPECT_EQ(Exported("app.qxl", entry), Exported("lf.qxl", entry)) << entry;
  }
}

TEST_F(LibraryJobs, FolderExportRemovesTheFilesOfEntriesThatWentAndNothingElse) {
  MakeApplicationLibrary();
  Require({"export", "--all", "app.qxl", "out"});
  // A file that no export wrote, to tell the removal of old entry files from an emptying of the
  // folder.
  WriteFile(folder_ / "out" / "notes.md", "kept\n");

  // A library with only one of the three entries. Exported into the same folder, it leaves
  // u_counter.uo and d_orders.grd without an entry, and those two files must go.
  Require({"create", "small.qxl", "Application objects"});
  Import("small.qxl", "w_main", "w_main.win", kMainWindow);
  Require({"export", "--all", "small.qxl", "out"});
  EXPECT_THAT(Names(FolderFiles(folder_ / "out")), ElementsAre("MANIFEST", "notes.md", "w_main.win"));

  // A file the manifest does not list is named, and left out.
  const Finished imported = Run({"import", "--all", "out", "back.qxl"});
  EXPECT_EQ(0u, imported.exit_code) << imported;
  EXPECT_THAT(imported.err, HasSubstr("out/notes.md: not imported: MANIFEST does not list it"));
}

TEST_F(LibraryJobs, FolderImportStoresNothingFromAFolderItCannotReadWhole) {
  MakeApplicationLibrary();
  Require({"export", "--all", "app.qxl", "out"});
  // The good manifest is the base for three of the cases, which add one bad line at its end. The
  // sound entries come first, so an import that stored while it read would already have made
  // new.qxl.
  const std::string manifest = FileContents(folder_ / "out" / "MANIFEST");

  struct Case {
    std::string what;
    std::string manifest;
    std::string error;
  };
  const Case cases[] = {
      {"a file outside the folder", manifest + "entry\t../w_main.win\t2\tstored\tw_up\t\n",
       "'../w_main.win' is not a file name within the folder"},
      {"a listed file that is not there", manifest + "entry\tw_gone.win\t2\tstored\tw_gone\t\n",
       "w_gone.win: cannot read the file"},
      {"not a manifest", "entries\n", "not a libseek library folder manifest"},
      {"a bad type", manifest + "entry\tw_x.win\twidget\tstored\tw_x\t\n", "'widget' is not an entry type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes the manifest anew, so none sees the bad line of the case before.
    WriteFile(folder_ / "out" / "MANIFEST", c.manifest);
    const Finished refused = Run({"import", "--all", "out", "new.qxl"});
    EXPECT_EQ(2u, refused.exit_code) << refused;
    EXPECT_THAT(refused.err, HasSubstr(c.error));
    // Also what the next case starts from: new.qxl must still not exist.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "new.qxl"));
  }

  const Finished no_folder = Run({"import", "--all", "nowhere", "new.qxl"});
  EXPECT_EQ(2u, no_folder.exit_code);
  EXPECT_THAT(no_folder.err, HasSubstr("nowhere/MANIFEST: cannot read the file"));
}

TEST_F(LibraryJobs, SourceWithANulByteIsRefusedRatherThanCut) {
  Require({"create", "zero.qxl"});
  // The length 7 is given because a string built from the literal alone would stop at its first
  // byte: one NUL, four letters of "tail", then CR and LF.
  const std::string source = Lines({"global type w_nul from window", "end type"}) + std::string("\0tail\r\n", 7);
  // The source goes in through the store DLL itself, with its whole size, rather than through the
  // program's import.
  Store store;
  ASSERT_EQ(0, store.Import(folder_ / "zero.qxl", "w_nul", 2, source));
  // The directory knows the whole size; the DLLs' text ends at the NUL.
  ASSERT_THAT(Run({"list", "zero.qxl"}).out, HasSubstr("\tw_nul\t2\twindow\t" + std::to_string(source.size()) + "\t"));
  const std::string library_before = FileContents(folder_ / "zero.qxl");

  // Every way these commands take a source out of the library: to stdout, to a file, for a
  // replacement and into a folder. All four must fail with the same message.
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"export", "zero.qxl", "w_nul"},
           {"export", "zero.qxl", "w_nul", "w_nul.win"},
           {"replace", "end type", "end type ", "zero.qxl"},
           {"export", "--all", "zero.qxl", "out"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(command));
    const Finished refused = Run(command);
    EXPECT_EQ(2u, refused.exit_code) << refused;
    // Not even the readable part before the NUL is printed, as a caller could take it for the
    // whole source.
    EXPECT_THAT(refused.out, IsEmpty());
    // The position of the NUL equals the number of bytes before it, and the total is that number
    // plus 7.
    EXPECT_THAT(refused.err,
                HasSubstr("zero.qxl:w_nul: the stored source holds a NUL byte after " +
                          std::to_string(source.find('\0')) + " of its " + std::to_string(source.size()) + " bytes"));
  }
  // Refused exports leave no file and no folder behind, and the refused replace leaves the library
  // byte for byte as it was.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "w_nul.win"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out"));
  EXPECT_EQ(library_before, FileContents(folder_ / "zero.qxl"));
}

TEST_F(LibraryJobs, InfoGivesTheCommentsAndTheCounts) {
  MakeApplicationLibrary();
  // A second window with the same source, which is why the expected byte total counts kMainWindow
  // twice and "window" stands at 2.
  Import("app.qxl", "w_second", "w_second.win", kMainWindow);

  const Finished info = Run({"info", "app.qxl"});
  EXPECT_EQ(0u, info.exit_code) << info;
  EXPECT_EQ(Output({"library: app.qxl", "comments: Application objects", "entries: 4",
                    "source bytes: " + std::to_string(2 * kMainWindow.size() + kCounter.size() + kOrdersGrid.size()),
                    "gridform: 1", "window: 2", "userobject: 1"}),
            info.out);

  // A missing library does not stop the report on the one before it, but it does decide the exit
  // code.
  const Finished missing = Run({"info", "app.qxl", "missing.qxl"});
  EXPECT_EQ(2u, missing.exit_code);
  EXPECT_THAT(missing.out, StartsWith("library: app.qxl\n"));
  EXPECT_EQ("libseek: missing.qxl: Library missing.qxl does not exist\n", missing.err);
}

TEST_F(LibraryJobs, DeleteAndRenameChangeOneEntry) {
  MakeApplicationLibrary();
  const Store store;
  // A store without either export must refuse with a clear message. The checks stand before
  // GTEST_SKIP, which leaves the test at once.
  if (!store.Has(kDeleteEntryOrdinal) || !store.Has(kRenameEntryOrdinal)) {
    const Finished refused = Run({"delete", "app.qxl", "w_main"});
    EXPECT_EQ(2u, refused.exit_code);
    EXPECT_THAT(refused.err, HasSubstr("app.qxl: this library store cannot delete entries"));
    GTEST_SKIP() << "this library store cannot delete or rename entries";
  }

  Require({"rename", "app.qxl", "w_main", "w_first"});
  EXPECT_EQ(kMainWindow, Exported("app.qxl", "w_first"));
  Require({"delete", "app.qxl", "u_counter"});
  const Finished list = Run({"list", "app.qxl"});
  EXPECT_THAT(list.out, AllOf(HasSubstr("\tw_first\t"), Not(HasSubstr("w_main")), Not(HasSubstr("u_counter"))));

  // d_orders is already in the library, so the rename must fail rather than replace that entry.
  const Finished taken = Run({"rename", "app.qxl", "w_first", "d_orders"});
  EXPECT_EQ(2u, taken.exit_code) << taken;
  EXPECT_THAT(taken.err, StartsWith("libseek: app.qxl:w_first: not renamed"));
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"delete", "app.qxl", "w_none"}, {"rename", "app.qxl", "w_none", "x"}}) {
    const Finished missing = Run(command);
    EXPECT_EQ(2u, missing.exit_code) << missing;
    EXPECT_THAT(missing.err, HasSubstr("no entry 'w_none'"));
  }
}

TEST_F(LibraryJobs, UsageErrorsPrintTheCommandsUsageOnly) {
  struct Case {
    std::vector<std::string> arguments;
    std::string usage;
  };
  // The first four name a command but give it wrong arguments, and get that command's usage; an
  // unknown command and an empty command line get the general one.
  const Case cases[] = {
      {{"import", "a.qxl", "e"}, "usage: libseek import [--type T]"},
      {{"export", "--all", "a.qxl"}, "usage: libseek export LIBRARY ENTRY [FILE] | export --all"},
      {{"search", "-j", "t", "a.qxl"}, "usage: libseek search "},
      {{"rename", "a.qxl", "e"}, "usage: libseek rename LIBRARY ENTRY NEW_NAME"},
      {{"frobnicate"}, "usage: libseek COMMAND"},
      {{}, "usage: libseek COMMAND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Finished wrong = Run(c.arguments);
    EXPECT_EQ(2u, wrong.exit_code);
    // The error comes first, on a line of its own, and the usage starts the line after.
    EXPECT_THAT(wrong.err, AllOf(StartsWith("libseek: "), HasSubstr("\n" + c.usage)));
    // At most three lines in all, so that the error is not lost above a full help text.
    EXPECT_LE(std::count(wrong.err.begin(), wrong.err.end(), '\n'), 3) << wrong.err;
    EXPECT_THAT(wrong.out, IsEmpty());
  }

  // Help that was asked for is a result: it goes to stdout with exit code 0, where a usage error
  // goes to stderr with 2.
  const Finished help = Run({"help", "import"});
  EXPECT_EQ(0u, help.exit_code);
  EXPECT_THAT(help.out,
              AllOf(StartsWith("usage: libseek import "), HasSubstr("--comments TEXT"), Not(HasSubstr("hierarchy"))));
  EXPECT_EQ(help.out, Run({"import", "--help"}).out);

  const Finished version = Run({"--version"});
  EXPECT_EQ(0u, version.exit_code);
  EXPECT_THAT(version.out, StartsWith("libseek "));
}

}  // namespace
}  // namespace libseek_program
