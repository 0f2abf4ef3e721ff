// The portable parts of libseek's library folders and failure lines: the
// manifest, file names for entry names, the LF form of a source, and what a
// failure prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hosts/libseek/core/command_line.h"
#include "hosts/libseek/core/failure_report.h"
#include "hosts/libseek/core/library_folder.h"
#include "hosts/seekhost/core/text.h"

namespace libseek {

using seekhost::WithCrLfLineEnds;
using textkit::LowerAscii;
namespace {

using ::testing::HasSubstr;
using Outcome = ParsedCommandLine::Outcome;

// Checks the parts of libseek that work on strings alone, by comparing exact text and error
// messages; no library is opened and no file is written. A manifest goes from struct to text
// through ManifestText, back through ReadManifest, and to text again, and the two texts must
// agree. The file name tests tie EntryFileName to IsPlainFileName: what the first makes, the
// second must accept. The command line tests hand argument lists to ParseCommandLine and look at
// the outcome before the options. Each test builds its own input, so they can run in any order.
TEST(LibraryFolder, ManifestReadsBackWhatItWrote) {
  FolderManifest manifest;
  manifest.library_comments = "Orders\tand \\ totals";
  // The flag after the type becomes the word lf or stored. The third comment holds a real tab and
  // then a backslash followed by n: the backslash is doubled in the text, and a reader that did
  // not take the pair as one escape would turn the n into a line break.
  manifest.entries = {
      {"w_main.win", 2, true, "w_main", "Main window"},
      {"%63on.win", 2, false, "con", ""},
      {"f_x.t-3", -3, false, "f_x", "tab\there\\n, not a line break"},
      {"W_b.win", 2, true, "W_b", ""},
  };
  // Ignoring case matters for W_b.win: in plain byte order W comes before f, which would put it
  // ahead of f_x.t-3.
  const std::string text = ManifestText(manifest);
  // Sorted by name, ignoring case, whatever order they came in.
  EXPECT_EQ(
      "libseek library folder 1\n"
      "comments\tOrders\\tand \\\\ totals\n"
      "entry\t%63on.win\t2\tstored\tcon\t\n"
      "entry\tf_x.t-3\t-3\tstored\tf_x\ttab\\there\\\\n, not a line break\n"
      "entry\tW_b.win\t2\tlf\tW_b\t\n"
      "entry\tw_main.win\t2\tlf\tw_main\tMain window\n",
      text);

  std::string error;
  const std::optional<FolderManifest> read = ReadManifest(text, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(manifest.library_comments, read->library_comments);
  EXPECT_EQ(4u, read->entries.size());
  // Comparing the text written again covers every field of all four entries at once, whatever
  // order the reader keeps them in.
  EXPECT_EQ(text, ManifestText(*read));
  // An editor that wrote CR LF line ends changes nothing.
  std::string crlf = WithCrLfLineEnds(text);
  const std::optional<FolderManifest> from_crlf = ReadManifest(crlf, &error);
  ASSERT_TRUE(from_crlf) << error;
  EXPECT_EQ(text, ManifestText(*from_crlf));
}

TEST(LibraryFolder, ManifestRefusesLinesItCannotTrust) {
  const std::string header = "libseek library folder 1\ncomments\t\n";
  struct Case {
    std::string text;
    std::string error;
  };
  // Each row breaks one rule. An empty comment still needs its tab, so a row ending right after
  // the entry name is refused. The doubled backslashes in sub\\\\w.win reach the reader as one
  // escaped backslash, which makes the name sub\w.win. File names and entry names both clash
  // regardless of case, and entry names clash even across types: w_Main of type 2 against W_MAIN
  // of type 4.
  const Case cases[] = {
      {"", "MANIFEST is empty"},
      {"libseek library folder 2\n", "line 1: not a libseek library folder manifest"},
      {header + "entry\tw.win\t2\tlf\tw\t", "line 3: the last line has no line end"},
      {header + "entry\tw.win\t2\tlf\tw\n", "line 3: expected: entry TAB FILE"},
      {header + "entry\t../w.win\t2\tlf\tw\t\n", "'../w.win' is not a file name within the folder"},
      {header + "entry\tsub\\\\w.win\t2\tlf\tw\t\n", "is not a file name within the folder"},
      {header + "entry\tC:w.win\t2\tlf\tw\t\n", "'C:w.win' is not a file name within the folder"},
      {header + "entry\tmanifest\t2\tlf\tw\t\n", "'manifest' is not a file name within the folder"},
      {header + "entry\t..\t2\tlf\tw\t\n", "'..' is not a file name within the folder"},
      {header + "entry\tcon.win\t2\tlf\tcon\t\n", "'con.win' is not a file name within the folder"},
      {header + "entry\tNul\t2\tlf\tw\t\n", "'Nul' is not a file name within the folder"},
      {header + "entry\tw.win\t99999\tlf\tw\t\n", "'99999' is not an entry type"},
      {header + "entry\tw.win\t2\tcrlf\tw\t\n", "line ends are"},
      {header + "entry\tw.win\t2\tlf\tw\tbad \\x escape\n", "a backslash that stands for nothing"},
      {header + "entry\tw.win\t2\tlf\tw\t\nentry\tW.WIN\t2\tlf\tw2\t\n", "line 4: 'W.WIN' holds two entries"},
      {header + "entry\tw.win\t2\tlf\tw\t\nentry\tw2.win\t2\tlf\tw\t\n",
       "line 4: the entry 'w' is named twice (line 3 names it too)"},
      {header + "entry\tw.win\t2\tlf\tw_Main\t\nentry\tw2.fn\t4\tlf\tW_MAIN\t\n",
       "line 4: the entry 'W_MAIN' is named twice (line 3 names it too)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh string for each case, so that a message left by the case before cannot satisfy the
    // check.
    std::string error;
    EXPECT_FALSE(ReadManifest(c.text, &error));
    EXPECT_THAT(error, HasSubstr(c.error));
  }
}

TEST(LibraryFolder, FileNamesAreValidEverywhereAndDistinctIgnoringCase) {
  struct Case {
    std::string entry;
    std::int16_t type;
    std::string file;
  };
  // The type picks the extension, and a type without one of its own gets its number, as in .t12 or
  // .t-1. Unsafe bytes become % and two hex digits, and % itself becomes %25 so that a literal one
  // cannot pass for an escape. A device name has just its first letter escaped, con to %63on,
  // which is enough to make it an ordinary name; com0 and console are not devices and stay as they
  // are.
  const Case cases[] = {
      {"w_main", 2, "w_main.win"},  {"d_orders", 1, "d_orders.grd"},
      {"f_x", 10, "f_x.txt"},       {"f_x", 12, "f_x.t12"},
      {"f_x", -1, "f_x.t-1"},       {"a<b>c:d\"e/f\\g|h?i*j%k", 4, "a%3Cb%3Ec%3Ad%22e%2Ff%5Cg%7Ch%3Fi%2Aj%25k.fn"},
      {"caf\xE9", 6, "caf%E9.uo"},  {".hidden", 6, "%2Ehidden.uo"},
      {"a.b", 6, "a.b.uo"},         {"con", 2, "%63on.win"},
      {"NUL", 4, "%4EUL.fn"},       {"Com1", 4, "%43om1.fn"},
      {"lpt9.x", 4, "%6Cpt9.x.fn"}, {"com0", 4, "com0.fn"},
      {"console", 4, "console.fn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.file, EntryFileName(c.entry, c.type)) << c.entry;
    // The maker and the checker of names must agree, or an exported folder could hold a name that
    // its own manifest may not use.
    EXPECT_TRUE(IsPlainFileName(EntryFileName(c.entry, c.type))) << c.entry;
  }

  // The library tells letters beyond ASCII apart by case; file systems that
  // ignore case would not.
  EXPECT_NE(LowerAscii(EntryFileName("caf\xE9", 6)), LowerAscii(EntryFileName("caf\xC9", 6)));

  // A long name is cut below the file systems' 255 and keeps its own checksum;
  // two that differ only past the cut stay apart, even ignoring case.
  const std::string long_name(250, 'a');
  // With .win this would be 254 characters, just under 255, yet it is cut already: the limit held
  // here is 204.
  const std::string file = EntryFileName(long_name, 2);
  EXPECT_LE(file.size(), 204u);
  EXPECT_NE(LowerAscii(file), LowerAscii(EntryFileName(long_name + "b", 2)));
  // Escapes are never cut in two.
  const std::string escaped = EntryFileName(std::string(186, 'a') + std::string(30, '*'), 2);
  // Each * becomes %2A, so the full name would be 186 + 90 = 276 characters and has to be cut
  // among the escapes. The ~ marks the cut; a % exactly three places before it shows that the last
  // escape kept is whole.
  EXPECT_EQ('%', escaped[escaped.find('~') - 3]) << escaped;
}

TEST(LibraryFolder, ManifestTextIsTheSameWhateverOrderItsEntriesCameIn) {
  // More entries than a sort keeps in order by chance, tied on name and type.
  FolderManifest manifest;
  for (int i = 0; i < 40; ++i) {
    // Entry names are all empty and types alternate between 1 and 2, so 20 entries tie on each
    // pair. File names and comments all differ, so two tied entries that changed places would show
    // in the text.
    manifest.entries.push_back({"f" + std::to_string(i) + ".x", static_cast<std::int16_t>(1 + i % 2), i % 3 == 0, "",
                                "c" + std::to_string(i)});
  }
  const std::string text = ManifestText(manifest);
  std::reverse(manifest.entries.begin(), manifest.entries.end());
  EXPECT_EQ(text, ManifestText(manifest));
  // A third order, neither rising nor falling: after the reversal it starts at f22, runs down to
  // f0 and goes on from f39 to f23.
  std::rotate(manifest.entries.begin(), manifest.entries.begin() + 17, manifest.entries.end());
  EXPECT_EQ(text, ManifestText(manifest));
}

TEST(LibraryFolder, DeviceNamesAreToldInAnyCaseWithAnyExtension) {
  // What counts is the last part of the path, after a slash, backslash or drive colon, up to its
  // first dot and without trailing spaces: prn.a.b is prn, and "nul .txt" is nul.
  for (const char* device : {"nul", "NUL.txt", "out/nul.txt", "C:\\x\\Con.win", "c:aux", "prn.a.b", "com1", "COM9.oth",
                             "lpt1.x", "sub/Lpt9", "nul .txt"}) {
    EXPECT_TRUE(IsDeviceFileName(device)) << device;
  }
  // Near misses: a device name as a folder, as an extension or as part of a longer name does not
  // count, and the numbers run from 1 to 9, which leaves out com0 and com10.
  for (const char* file :
       {"null", "nul/x.txt", "com0", "com10", "lpt", "console.txt", "a_nul.txt", "x.nul", "%6Eul.txt"}) {
    EXPECT_FALSE(IsDeviceFileName(file)) << file;
  }
}

TEST(LibraryFolder, LfFormIsTakenOnlyWhenTheCrLfFormComesBackFromIt) {
  EXPECT_EQ(std::optional<std::string>("a\nb\n"), WithLfLineEnds("a\r\nb\r\n"));
  // A CR with no LF after it is kept, since turning LF into CR LF later does not touch it.
  EXPECT_EQ(std::optional<std::string>("a\rb"), WithLfLineEnds("a\rb"));
  // Empty text has an LF form, the empty string; that differs from nullopt, which means there is
  // none.
  EXPECT_EQ(std::optional<std::string>(""), WithLfLineEnds(""));
  EXPECT_EQ(std::nullopt, WithLfLineEnds("a\nb"));      // a bare LF would gain a CR
  EXPECT_EQ(std::nullopt, WithLfLineEnds("a\r\r\nb"));  // CR CR LF would lose one
  EXPECT_EQ(std::nullopt, WithLfLineEnds("a\r\n\nb"));  // as would a blank bare line
}

TEST(FailureReport, FoldsTheStoresBoxIntoOneLine) {
  const std::vector<BoxShown> boxes = {
      {"LibraryDirectory Error", "Error Obtaining Directory of Library x.qxl"},
      {"QXTAVI Error Message", "Library x.qxl does not exist\r\nError No : -11"},
  };
  // With both boxes the more telling second one gives the reason, cut at its line break so that
  // the error number stays out.
  EXPECT_EQ("Library x.qxl does not exist", ReasonFromBoxes(boxes));
  EXPECT_EQ("Error Obtaining Directory of Library x.qxl", ReasonFromBoxes({boxes[0]}));
  EXPECT_EQ("", ReasonFromBoxes({}));

  // The status -11 is left out when there is a reason in words, and shown only when there is none,
  // as in the next check. Advice goes last, in parentheses.
  EXPECT_EQ("libseek: x.qxl:e: not stored: Library x.qxl does not exist (make it)",
            FailureLine("x.qxl:e: not stored", "Library x.qxl does not exist", -11, "make it"));
  EXPECT_EQ("libseek: x.qxl: cannot read (status -11)", FailureLine("x.qxl: cannot read", "", -11, ""));
  EXPECT_EQ("libseek: no entry", FailureLine("no entry", "", std::nullopt, ""));
}

TEST(CommandLine, ReadsTheLibraryJobsAndTheirFolderForms) {
  const ParsedCommandLine export_all = ParseCommandLine({"export", "--all", "--lf", "a.qxl", "folder"});
  // Asserted rather than expected, because the options mean little when parsing failed.
  ASSERT_EQ(Outcome::kRun, export_all.outcome) << export_all.error;
  EXPECT_TRUE(export_all.options.whole_library);
  EXPECT_TRUE(export_all.options.lf_line_ends);

  // Here --all follows the operands, so flags are taken in any position.
  const ParsedCommandLine import_all = ParseCommandLine({"import", "folder", "a.qxl", "--all"});
  ASSERT_EQ(Outcome::kRun, import_all.outcome) << import_all.error;
  EXPECT_TRUE(import_all.options.whole_library);

  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"delete", "a.qxl", "w_main"}, {"rename", "a.qxl", "w_main", "w_first"}, {"info", "a.qxl", "b.qxl"}}) {
    EXPECT_EQ(Outcome::kRun, ParseCommandLine(arguments).outcome) << ::testing::PrintToString(arguments);
  }

  // With --all, export takes exactly a library and a folder, so one operand fewer or more is
  // refused. Other rows miss an operand, or pass a flag that the command or the form in use does
  // not take.
  const std::vector<std::vector<std::string>> refused = {
      {"export", "--all", "a.qxl"},
      {"export", "--all", "a.qxl", "e", "f"},
      {"export", "--lf", "a.qxl", "e"},  // LF ends are for folders
      {"import", "--all", "--type", "window", "folder", "a.qxl"},
      {"import", "a.qxl", "e"},
      {"import", "-i", "a.qxl", "e", "f"},
      {"delete", "a.qxl"},
      {"rename", "a.qxl", "e"},
      {"info"},
      {"list", "--all", "a.qxl"},
      {"help", "nosuch"},
  };
  for (const auto& arguments : refused) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_EQ(Outcome::kUsageError, parsed.outcome) << ::testing::PrintToString(arguments);
  }
}

TEST(CommandLine, EveryFlagSetsItsOwnOption) {
  // Each flag of a command sets that one option and no other.
  const ParsedCommandLine only_i = ParseCommandLine({"search", "-i", "x", "a"});
  EXPECT_TRUE(only_i.options.ignore_case);
  EXPECT_FALSE(only_i.options.line_numbers);
  const ParsedCommandLine only_n = ParseCommandLine({"search", "-n", "x", "a"});
  EXPECT_FALSE(only_n.options.ignore_case);
  EXPECT_TRUE(only_n.options.line_numbers);
  // A flag that another command takes is refused, not read as some other flag.
  EXPECT_EQ(Outcome::kUsageError, ParseCommandLine({"replace", "-n", "a", "e", "o", "n"}).outcome);
}

TEST(CommandLine, AnswersHelpVersionAndUsageErrorsBriefly) {
  const ParsedCommandLine help_import = ParseCommandLine({"help", "import"});
  ASSERT_EQ(Outcome::kHelp, help_import.outcome);
  EXPECT_EQ(std::optional<Command>(Command::kImport), help_import.command);
  // Both ways to ask for a command's help must lead to the same command.
  EXPECT_EQ(help_import.command, ParseCommandLine({"import", "--help"}).command);
  EXPECT_EQ(std::nullopt, ParseCommandLine({"help"}).command);
  EXPECT_EQ(Outcome::kHelp, ParseCommandLine({"help"}).outcome);
  EXPECT_EQ(Outcome::kVersion, ParseCommandLine({"--version"}).outcome);

  const ParsedCommandLine wrong = ParseCommandLine({"rename", "a.qxl"});
  ASSERT_EQ(Outcome::kUsageError, wrong.outcome);
  // The command is reported even though its arguments were wrong, so that ShortUsage can show the
  // usage of that command alone.
  EXPECT_EQ(std::optional<Command>(Command::kRename), wrong.command);
  EXPECT_EQ("usage: libseek rename LIBRARY ENTRY NEW_NAME\n(libseek help rename says more)\n",
            ShortUsage(wrong.command));
  EXPECT_THAT(CommandHelp(Command::kRename), HasSubstr("Refused when the library holds NEW_NAME already."));
  for (const char* command :
       {"search", "list", "export", "import", "create", "replace", "hierarchy", "delete", "rename", "info"}) {
    // The line break and two spaces before the name and the space after it pin it to the start of
    // a row; a mention within another command's description would not pass.
    EXPECT_THAT(UsageText(), HasSubstr(std::string("\n  ") + command + " ")) << command;
  }
}

}  // namespace
}  // namespace libseek
