// libseek's pure parts: its arguments, its text work and its output lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/libseek/core/command_line.h"
#include "hosts/libseek/core/output_format.h"
#include "hosts/seekhost/core/entry_types.h"
#include "hosts/seekhost/core/text.h"

namespace libseek {

using seekhost::EntryTypeName;
using seekhost::EntryTypeOfFile;
using seekhost::ParseEntryType;
using seekhost::WithCrLfLineEnds;
using textkit::EqualIgnoringAsciiCase;
using textkit::LowerAscii;
using textkit::OnOneLine;
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Outcome = ParsedCommandLine::Outcome;

TEST(CommandLine, ReadsEachCommandWithItsOptionsAndOperands) {
  struct Case {
    std::vector<std::string> arguments;
    Command command;
    std::vector<std::string> operands;
    // The rows below give these five flags by position, in this order.
    bool ignore_case, line_numbers, strip, json, show_boxes;
  };
  // A lone "-" counts as an operand, not as a flag, and an empty argument is kept as an operand
  // instead of being dropped.
  const Case cases[] = {
      {{"search", "ii_count", "a.qxl"}, Command::kSearch, {"ii_count", "a.qxl"}, false, false, false, false, false},
      {{"search", "-i", "-n", "--strip", "--json", "x", "a", "b"},
       Command::kSearch,
       {"x", "a", "b"},
       true,
       true,
       true,
       true,
       false},
      // Bundled flags, options after the operands, the global flag anywhere.
      {{"--show-boxes", "search", "x", "a", "-ni"}, Command::kSearch, {"x", "a"}, true, true, false, false, true},
      // "--" lets a search text begin with a dash.
      {{"search", "--", "-i", "a"}, Command::kSearch, {"-i", "a"}, false, false, false, false, false},
      {{"search", "-", "a"}, Command::kSearch, {"-", "a"}, false, false, false, false, false},
      {{"list", "--json", "a", "b"}, Command::kList, {"a", "b"}, false, false, false, true, false},
      {{"export", "a", "w_main"}, Command::kExport, {"a", "w_main"}, false, false, false, false, false},
      {{"export", "a", "w_main", "out.win"},
       Command::kExport,
       {"a", "w_main", "out.win"},
       false,
       false,
       false,
       false,
       false},
      {{"create", "a"}, Command::kCreate, {"a"}, false, false, false, false, false},
      {{"create", "a", "Shared objects"}, Command::kCreate, {"a", "Shared objects"}, false, false, false, false, false},
      {{"replace", "-i", "a", "w_main", "old", ""},
       Command::kReplace,
       {"a", "w_main", "old", ""},
       true,
       false,
       false,
       false,
       false},
      {{"hierarchy", "a", "w_child", "b", "c"},
       Command::kHierarchy,
       {"a", "w_child", "b", "c"},
       false,
       false,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    // A refused row ends the test here with the parser's reason, since the options checked below
    // mean something only for a command that can run.
    ASSERT_EQ(Outcome::kRun, parsed.outcome) << parsed.error;
    EXPECT_EQ(c.command, parsed.options.command);
    EXPECT_EQ(c.operands, parsed.options.operands);
    EXPECT_EQ(c.ignore_case, parsed.options.ignore_case);
    EXPECT_EQ(c.line_numbers, parsed.options.line_numbers);
    EXPECT_EQ(c.strip, parsed.options.strip_comments);
    EXPECT_EQ(c.json, parsed.options.json);
    EXPECT_EQ(c.show_boxes, parsed.options.show_boxes);
  }
}

TEST(CommandLine, TakesTheImportsTypeAndCommentsInEitherSpelling) {
  // The value stands in the next argument here and after an equals sign in the second call. The
  // type's name is read without regard to case, so Window gives 2.
  const ParsedCommandLine by_name =
      ParseCommandLine({"import", "--type", "Window", "--comments", "Main window", "a", "w_main", "w_main.txt"});
  ASSERT_EQ(Outcome::kRun, by_name.outcome) << by_name.error;
  EXPECT_EQ(std::optional<std::int16_t>(2), by_name.options.entry_type);
  EXPECT_EQ("Main window", by_name.options.comments);
  EXPECT_THAT(by_name.options.operands, ElementsAre("a", "w_main", "w_main.txt"));

  // The equals sign ties -3 to its option, so the leading dash is not read as a flag.
  // "--comments=" gives an empty value, which differs from a missing one: a trailing "--type" with
  // nothing after it is refused below.
  const ParsedCommandLine by_number = ParseCommandLine({"import", "a", "e", "f", "--type=-3", "--comments="});
  ASSERT_EQ(Outcome::kRun, by_number.outcome) << by_number.error;
  EXPECT_EQ(std::optional<std::int16_t>(-3), by_number.options.entry_type);
  EXPECT_EQ("", by_number.options.comments);

  // The parser leaves the type unset even though the file ends in .win; EntryTypeOfFile is what
  // maps an extension to a type. Unset has to stay distinct from 0, which is the type application.
  EXPECT_EQ(std::nullopt, ParseCommandLine({"import", "a", "e", "f.win"}).options.entry_type);
}

TEST(CommandLine, AsksForHelpOrRefusesWhatItCannotRun) {
  EXPECT_EQ(Outcome::kHelp, ParseCommandLine({"--help"}).outcome);
  EXPECT_EQ(Outcome::kHelp, ParseCommandLine({"search", "--help"}).outcome);
  EXPECT_EQ(Outcome::kHelp, ParseCommandLine({"-h"}).outcome);
  EXPECT_THAT(UsageText(), HasSubstr("TEXT LIBRARY|FOLDER..."));

  // Each row is wrong in one way. 70000 is a number but does not fit the 16-bit type, whose
  // largest value is 32767, and gadget is no type's name. "--json=yes" gives a value to a flag
  // that takes none.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"find", "x", "a"},                              // no such command
      {"-i", "search", "x", "a"},                      // a command's option before the command
      {"search", "x"},                                 // no library
      {"search", "-j", "x", "a"},                      // unknown flag
      {"search", "-in", "--comments", "1", "x", "a"},  // an option of another command
      {"list", "-i", "a"},
      {"export", "a"},
      {"export", "a", "e", "f", "g"},
      {"import", "a", "e"},
      {"import", "--type", "gadget", "a", "e", "f"},
      {"import", "--type", "70000", "a", "e", "f"},
      {"import", "a", "e", "f", "--type"},  // no value
      {"import", "--json", "a", "e", "f"},
      {"create"},
      {"replace", "old", "new"},        // no library
      {"replace", "", "new", "a.qxl"},  // nothing to look for
      {"hierarchy", "a"},
      {"search", "--json=yes", "x", "a"},
  };
  for (const auto& arguments : refused) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_EQ(Outcome::kUsageError, parsed.outcome) << ::testing::PrintToString(arguments);
    // A refusal has to carry its reason, not just the outcome.
    EXPECT_FALSE(parsed.error.empty()) << ::testing::PrintToString(arguments);
  }
}

TEST(CommandLine, GivesACommandsHelpWhereverTheRequestStands) {
  struct Case {
    std::vector<std::string> arguments;
    // Empty when help was asked for without naming a command.
    std::optional<Command> command;
  };
  // Help wins over running even when the rest of the line is a complete command. After search the
  // long form is needed, because there -h is an option of search itself; before the command -h
  // still asks for help.
  const Case cases[] = {
      {{"--help", "search", "x", "a.qxl"}, Command::kSearch},  // not a search run
      {{"-h", "replace", "old", "new", "a.qxl"}, Command::kReplace},
      {{"--show-boxes", "list", "-h"}, Command::kList},
      {{"search", "x", "--help"}, Command::kSearch},
      {{"--help"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(Outcome::kHelp, parsed.outcome) << ::testing::PrintToString(c.arguments) << ": " << parsed.error;
    // The command is read from the result itself, not from its options as for a run.
    EXPECT_EQ(c.command, parsed.command) << ::testing::PrintToString(c.arguments);
  }
  // search's -h is grep's: no LIBRARY:ENTRY prefix.
  EXPECT_EQ(Outcome::kRun, ParseCommandLine({"search", "-h", "x", "a.qxl"}).outcome);
  // What every command takes, no command takes a value for.
  EXPECT_EQ("'--show-boxes' takes no value", ParseCommandLine({"list", "--show-boxes=1", "a.qxl"}).error);
}

TEST(EntryTypes, AreNamedByNumberNameOrFileExtension) {
  EXPECT_EQ("gridform", EntryTypeName(1));
  EXPECT_EQ("other", EntryTypeName(10));
  // The names end at 10. A number outside them gives an empty name, not an error and not "other".
  EXPECT_EQ("", EntryTypeName(11));
  EXPECT_EQ("", EntryTypeName(-1));

  struct Case {
    std::string text;
    std::optional<std::int16_t> type;
  };
  // A type is a name in any case or a whole number from -32768 to 32767, whether or not that
  // number has a name. 32768 is one too many, "2x" has something left after its digits, and "win"
  // is a file extension and not a type name, so all three give no type.
  const Case types[] = {{"application", 0}, {"USEROBJECT", 6}, {"7", 7},   {"-32768", -32768}, {"32767", 32767},
                        {"32768", {}},      {"", {}},          {"2x", {}}, {"win", {}}};
  for (const Case& c : types) EXPECT_EQ(c.type, ParseEntryType(c.text)) << c.text;

  struct FileCase {
    std::string file_name;
    std::int16_t type;
  };
  // The extension is what follows the last dot of the file name, in any case; an unknown or
  // missing one gives 10. A dot in a folder's name does not count, so dir.win/file is 10 while
  // src.d/w.win is 2, and both slashes separate folders. In ".win" the dot starts the name, so
  // there is no extension.
  const FileCase files[] = {{"w_main.app", 0},  {"d_orders.GRD", 1},  {"w_main.win", 2},    {"m_main.mnu", 3},
                            {"f_sum.fn", 4},    {"s_point.str", 5},   {"u_counter.uo", 6},  {"q_all.qry", 7},
                            {"r_sales.rpt", 8}, {"p_build.prj", 9},   {"notes.txt", 10},    {"Makefile", 10},
                            {".win", 10},       {"dir.win/file", 10}, {"C:\\src\\a.fn", 4}, {"src.d/w.win", 2}};
  for (const FileCase& c : files) EXPECT_EQ(c.type, EntryTypeOfFile(c.file_name)) << c.file_name;
}

TEST(Text, ChangesCaseOfAsciiLettersOnly) {
  // The byte above 0x7F has to come through unchanged, since the letter it stands for depends on
  // the code page.
  EXPECT_EQ("ii_count = 1; \xC4", LowerAscii("II_Count = 1; \xC4"));
  EXPECT_TRUE(EqualIgnoringAsciiCase("Window", "wINDOW"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("window", "windows"));
  // In code page 1252 these two bytes are the upper and lower case of one letter; they still
  // compare as different.
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xC4", "\xE4"));
}

TEST(Text, GivesBareLineFeedsACarriageReturn) {
  struct Case {
    std::string text, expected;
  };
  // A line feed gets a carriage return only if none stands right before it. In "a\r\nb\nc" just
  // the second line feed gains one, so 6 bytes become 7, and text that already has its line ends
  // comes back the same.
  const Case cases[] = {
      {"", ""},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\nb\nc", "a\r\nb\r\nc"},
      {"a\rb", "a\rb"},  // a lone CR is nobody's line end here
      {"a\r\r\n", "a\r\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, WithCrLfLineEnds(c.text)) << ::testing::PrintToString(c.text);
}

TEST(Text, PutsLineBreaksOnOneLine) {
  // CR LF counts as one break and gives one separator; a CR or an LF by itself gives one too.
  EXPECT_EQ("a / b / c / d", OnOneLine("a\r\nb\nc\rd", " / "));
  // Breaks in a row are not merged: the CR LF gives one space and the LF after it another.
  EXPECT_EQ("x  y", OnOneLine("x\r\n\ny", " "));
}

TEST(OutputFormat, EscapesJsonStrings) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"integer ii_count", R"("integer ii_count")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"a\tb\r\nc", R"("a\u0009b\u000d\u000ac")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"caf\xC3\xA9 / \x7F", "\"caf\xC3\xA9 / \x7F\""},  // UTF-8 and DEL pass as they are
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, JsonString(c.text)) << c.expected;
}

TEST(OutputFormat, PrintsAMatchAsOneJsonObject) {
  // No class or depth is set, and the object printed below has no such keys; a search by family
  // puts them between label and line.
  Match match;
  match.library = "app.qxl";
  match.entry = "w_main";
  match.type = 2;
  match.line_number = 12;
  match.label = "of_count  function";
  match.line = "return \"ii_count\"";
  EXPECT_EQ(R"({"library":"app.qxl","entry":"w_main","type":2,"line_number":12,"label":"of_count  function",)"
            R"("line":"return \"ii_count\""})",
            MatchAsJson(match));
}

TEST(OutputFormat, PrintsEntriesBoxesAndCompileMessages) {
  // The comments hold a line break on purpose: the text form has to turn it into a space to keep
  // one entry on one line, while JSON keeps it in escaped form.
  const EntryListing listing{"app.qxl", "w_main", 2, 1234, "Main\r\nwindow"};
  EXPECT_EQ("app.qxl\tw_main\t2\twindow\t1234\tMain window", EntryAsText(listing));
  EXPECT_EQ(R"({"library":"app.qxl","entry":"w_main","type":2,"type_name":"window","size":1234,)"
            R"("comments":"Main\u000d\u000awindow"})",
            EntryAsJson(listing));
  // Type 42 has no name and the comments are empty, but both columns stay. The five tabs keep six
  // fields, so a reader can split the line by position.
  EXPECT_EQ("app.qxl\tx\t42\t\t0\t", EntryAsText({"app.qxl", "x", 42, 0, ""}));

  // The box's title goes in brackets and the line break in its text becomes " / ", so one box
  // makes one line of the report.
  EXPECT_EQ("libseek: [QXTAVI Error Message] Library a.qxl is damaged / Error No : -11",
            BoxReport("QXTAVI Error Message", "Library a.qxl is damaged\r\nError No : -11"));
  EXPECT_EQ("app.qxl:w_main: line 7: end event closes nothing",
            CompileMessageReport("app.qxl", "w_main", "line 7: end event closes nothing"));
}

}  // namespace
}  // namespace libseek
