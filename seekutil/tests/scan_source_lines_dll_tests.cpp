/*
 * Runs ScanSourceLines and BlankComments of the DLL over small texts and compares everything they
 * report or write. For the scans, Run passes Collect as the callback and the fixture's collector
 * as its user data; Collect turns each report into a Reported value, and Scan hands these back for
 * comparison. The collector is replaced at each run, so it shows the latest scan only. For the
 * blanking tests, Blank checks the length and the terminator before it returns the text.
 */
#include <gmock/gmock.h>

#include "seekutil.h"
#include "seekutil/tests/seekutil_dll.h"

namespace seekutil_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// No option set: case counts, a match may lie inside a longer word, and only lines with a match
// are reported.
constexpr U32 kPlain = 0;
constexpr U32 kIgnoreCase = SEEKUTIL_SCAN_IGNORE_CASE;
constexpr U32 kWholeWord = SEEKUTIL_SCAN_WHOLE_WORD;
constexpr U32 kGridform = SEEKUTIL_SCAN_GRIDFORM;
constexpr U32 kEveryLine = SEEKUTIL_SCAN_EVERY_LINE;

// A reported line, with its text cut from the scanned text by its position.
struct Reported {
  // Counted from 1, empty lines included.
  std::int32_t number;
  std::string line;
  std::string label;
  std::int32_t match_in_line;  // -1 when the report has no match
  bool operator==(const Reported& other) const {
    return number == other.number && line == other.line && label == other.label && match_in_line == other.match_in_line;
  }
};

// GoogleTest finds this overload through the argument's namespace and uses it to print a mismatch
// in readable form.
void PrintTo(const Reported& r, std::ostream* out) {
  *out << "{" << r.number << ", \"" << r.line << "\", \"" << r.label << "\", " << r.match_in_line << "}";
}

// Reports with a match at the line's first byte, or with none.
Reported At(std::int32_t number, std::string line, std::string label, std::int32_t match_in_line = 0) {
  return {number, std::move(line), std::move(label), match_in_line};
}

class ScanSourceLinesTest : public SeekutilDll {
 protected:
  // What one scan reported. `text` is read only while the scan runs, so it may point to a string
  // that is gone afterwards.
  struct Collector {
    const std::string* text;
    std::vector<Reported> reported;
    std::vector<SEEKUTIL_LINE_MATCH> raw;
    // Zero never stops the scan, because the count it is compared with is at least 1 once a report
    // has been added.
    std::size_t stop_at;  // the report after which the callback says stop
  };

  // The calling convention has to be the one the DLL uses for its callback, since the function is
  // passed as a bare address that the compiler cannot check.
  static std::int32_t __stdcall Collect(const SEEKUTIL_LINE_MATCH* match, void* user_data) {
    auto* collector = static_cast<Collector*>(user_data);
    collector->raw.push_back(*match);
    // The line is cut out of the text by the reported start and length, so a wrong position shows
    // up as a wrong line. The match is turned from an offset in the text into one in the line; a
    // negative one becomes -1.
    collector->reported.push_back({match->line_number, collector->text->substr(match->line_start, match->line_length),
                                   match->label, match->match_start < 0 ? -1 : match->match_start - match->line_start});
    return collector->reported.size() == collector->stop_at ? 1 : 0;
  }

  std::int32_t Run(const std::string& text, const char* search, U32 options, std::size_t stop_at = 0) {
    collector = Collector{&text, {}, {}, stop_at};
    // The text goes in with its length, so NUL bytes inside it do not end the scan.
    return ScanSourceLines(Arg(text.data()), static_cast<U32>(text.size()), Arg(search), options,
                           Arg(reinterpret_cast<const void*>(&Collect)), Arg(&collector));
  }

  std::vector<Reported> Scan(const std::string& text, const char* search, U32 options = kPlain) {
    const std::int32_t count = Run(text, search, options);
    // The export's result has to agree with the number of times it called back.
    EXPECT_EQ(static_cast<std::int32_t>(collector.reported.size()), count) << "the count of reported lines";
    return collector.reported;
  }

  Collector collector;
};

const std::vector<std::string>& kExample = fixtures::WorkedExample();

TEST_F(ScanSourceLinesTest, LinesThatOpenSectionsAndTypesAreReportedUnderTheLabelTheySet) {
  const std::string text = Lines(kExample);
  // Two spaces, because the name runs up to the opening parenthesis: from "of_count (" it is
  // "of_count " with its space, and " function" is added to that.
  const std::string in_of_count = "of_count  function";
  // A line that opens a section is itself reported, already under the label it sets: "end forward"
  // comes under "Object Type Definition", no longer under "Forward Declarations".
  EXPECT_THAT(Scan(text, "forward"),
              ElementsAre(At(1, "forward", "Forward Declarations"), At(6, "end forward", "Object Type Definition", 4),
                          At(16, "forward prototypes", "Function Prototypes")));
  EXPECT_THAT(Scan(text, "cb_ok"),
              ElementsAre(At(4, "type cb_ok from commandbutton within w_main", "Type Definition for cb_ok", 5),
                          At(24, "this.cb_ok=create cb_ok", "Create for w_main", 5),
                          At(30, "type cb_ok from commandbutton within w_main", "Type Definition for cb_ok", 5)));
  EXPECT_THAT(Scan(text, "w_main"),
              ElementsAre(At(2, "global type w_main from window", "Object Type Definition", 12),
                          At(4, "type cb_ok from commandbutton within w_main", "Type Definition for cb_ok", 37),
                          At(8, "global type w_main from window", "Object Type Definition", 12),
                          At(23, "on w_main.create", "Create for w_main", 3),
                          At(30, "type cb_ok from commandbutton within w_main", "Type Definition for cb_ok", 37)));
  EXPECT_THAT(Scan(text, "variables"), ElementsAre(At(12, "type variables", "Instance Variables", 5),
                                                   At(14, "end variables", "Instance Variables", 4)));
  // The lines that the context scanner searches get its labels.
  EXPECT_THAT(Scan(text, "ii_count"),
              ElementsAre(At(13, "integer ii_count", "Instance Variables", 8),
                          At(20, "public function integer of_count (string as_key);return ii_count", in_of_count, 56),
                          At(27, "event open;ii_count = 0", "open event for w_main", 11)));
}

TEST_F(ScanSourceLinesTest, EveryLineOptionReportsAllLinesWithTheirLabelsAndNoMatch) {
  // The empty third line is reported too, under the label that the second line set.
  const std::string text = Lines({"forward", "global type w_main from window", "", "event open;x = 1", "end event"});
  EXPECT_THAT(
      Scan(text, nullptr, kEveryLine),
      ElementsAre(At(1, "forward", "Forward Declarations", -1),
                  At(2, "global type w_main from window", "Object Type Definition", -1),
                  At(3, "", "Object Type Definition", -1), At(4, "event open;x = 1", "open event for w_main", -1),
                  At(5, "end event", "open event for w_main", -1)));
  // Checked on the raw record, because Collect turns every negative start into -1.
  EXPECT_EQ(-1, collector.raw[0].match_start);
  // Each scan starts with no current object, whatever the last one saw.
  EXPECT_THAT(Scan(Lines({"event open;x = 1"}), "", kEveryLine),
              ElementsAre(At(1, "event open;x = 1", "open event for ", -1)));
}

TEST_F(ScanSourceLinesTest, EveryLineEndEndsALineAndTheLastLineNeedsNone) {
  const struct {
    const char* name;
    std::string text;
    std::vector<Reported> expected;
  } cases[] = {
      {"CR LF", "x1\r\nb\r\nx3\r\n", {At(1, "x1", "Forward Declarations"), At(3, "x3", "Forward Declarations")}},
      {"LF", "x1\nb\nx3\n", {At(1, "x1", "Forward Declarations"), At(3, "x3", "Forward Declarations")}},
      {"CR", "x1\rb\rx3\r", {At(1, "x1", "Forward Declarations"), At(3, "x3", "Forward Declarations")}},
      {"mixed",
       "x1\r\nx2\nx3\rx4",
       {At(1, "x1", "Forward Declarations"), At(2, "x2", "Forward Declarations"), At(3, "x3", "Forward Declarations"),
        At(4, "x4", "Forward Declarations")}},
      {"empty lines count", "\r\n\n\r\rx5", {At(5, "x5", "Forward Declarations")}},
      {"CR CR LF is two line ends", "a\r\r\nx3", {At(3, "x3", "Forward Declarations")}},
      {"last line without line end", "a\r\nb x", {At(2, "b x", "Forward Declarations", 2)}},
      {"no lines", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(Scan(c.text, "x"), ElementsAreArray(c.expected)) << c.name;
  }
  // Positions are offsets in the text.
  Scan("x1\r\nx2\nx3\rx4", "x");
  ASSERT_EQ(4u, collector.raw.size());
  // A line end of two bytes moves the next start by 4 and one of a single byte by 3: 0, 4, 7, 10.
  EXPECT_THAT((std::vector<std::int32_t>{collector.raw[0].line_start, collector.raw[1].line_start,
                                         collector.raw[2].line_start, collector.raw[3].line_start}),
              ElementsAre(0, 4, 7, 10));
}

TEST_F(ScanSourceLinesTest, LinesOfAnyLengthAreSearchedAndKeepTheLabelInForce) {
  // About five million characters before the match, far more than a line buffer holds.
  const std::string long_line = std::string(5 << 20, 'y') + " type variables";
  const std::string text = Lines({"type variables", long_line, "x"});
  const std::vector<Reported> found = Scan(text, "type variables");
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ(At(1, "type variables", "Instance Variables"), found[0]);
  EXPECT_EQ(2, found[1].number);
  EXPECT_EQ(long_line.size(), found[1].line.size());
  // The search text has 14 characters and ends the line.
  EXPECT_EQ(static_cast<std::int32_t>(long_line.size() - 14), found[1].match_in_line);
  // Too long to be read by the rules, so it opens no section.
  EXPECT_EQ("Instance Variables", found[1].label);
  // The 255 characters make the line one longer than the longest that the context scanner reads,
  // and it must still be reported whole. The label stays the one set by the line before.
  EXPECT_THAT(Scan(Lines({"global type w_main from window", std::string(255, 'z'), "x"}), "z"),
              ElementsAre(At(2, std::string(255, 'z'), "Object Type Definition")));
}

TEST_F(ScanSourceLinesTest, NulBytesAreOrdinaryBytes) {
  // The length is given because a string made from the literal alone would end at its first NUL.
  // The lines take 5, 4 and 3 bytes, 12 together.
  const std::string text("a\0x\r\n\0\0\r\nb\0x", 12);
  EXPECT_THAT(Scan(text, "x"), ElementsAre(At(1, std::string("a\0x", 3), "Forward Declarations", 2),
                                           At(3, std::string("b\0x", 3), "Forward Declarations", 2)));
  EXPECT_THAT(Scan(text, "", kEveryLine), ElementsAre(At(1, std::string("a\0x", 3), "Forward Declarations", -1),
                                                      At(2, std::string("\0\0", 2), "Forward Declarations", -1),
                                                      At(3, std::string("b\0x", 3), "Forward Declarations", -1)));
}

TEST_F(ScanSourceLinesTest, WholeWordMatchesTouchNoIdentifierCharacter) {
  // A match counts only when the characters on both sides of it are no identifier characters. When
  // one is refused the search goes on in the same line: in "ii_countii_count ii_count" the first
  // two touch each other, so the match is the third, at 8 + 8 + 1 = 17.
  const struct {
    const char* line;
    std::int32_t expected_match;  // -1: no report
  } cases[] = {
      {"ii_count", 0},
      {"ii_count = ii_counter", 0},
      {"ii_counter = ii_count", 13},  // the first match that stands alone is reported
      {"xii_count ii_counts", -1},
      {"(ii_count)", 1},
      {"ii_count-1", -1},  // '-' is an identifier character
      {"#ii_count", -1},
      {"%ii_count", -1},
      {"$ii_count", -1},
      {"a.ii_count;", 2},
      {"\xe9ii_count\xe9", 1},  // bytes above 127 are not
      {"ii_countii_count ii_count", 17},
  };
  for (const auto& c : cases) {
    const std::vector<Reported> found = Scan(Lines({c.line}), "ii_count", kWholeWord);
    if (c.expected_match < 0) {
      EXPECT_THAT(found, IsEmpty()) << c.line;
    } else {
      EXPECT_THAT(found, ElementsAre(At(1, c.line, "Forward Declarations", c.expected_match))) << c.line;
    }
  }
  // Without the option, any occurrence counts.
  EXPECT_THAT(Scan(Lines({"xii_counts"}), "ii_count"), ElementsAre(At(1, "xii_counts", "Forward Declarations", 1)));
}

TEST_F(ScanSourceLinesTest, IgnoringCaseMatchesLettersInEitherCaseAndLeavesTheTextAsItIs) {
  // Kept apart from `text`, which is the string handed to the DLL, so that the last check can show
  // that no scan changed it. The line "@x" is there for the search for "`x": the two characters
  // are 0x40 and 0x60, as far apart as "A" and "a".
  const std::string source = Lines({"Integer II_Count", "string ii_count", "ii_COUNT_x", "@x"});
  std::string text = source;
  EXPECT_THAT(Scan(text, "ii_count", kIgnoreCase), ElementsAre(At(1, "Integer II_Count", "Forward Declarations", 8),
                                                               At(2, "string ii_count", "Forward Declarations", 7),
                                                               At(3, "ii_COUNT_x", "Forward Declarations")));
  // The third line drops out here: the underscore after "ii_COUNT" is an identifier character.
  EXPECT_THAT(Scan(text, "II_COUNT", kIgnoreCase | kWholeWord),
              ElementsAre(At(1, "Integer II_Count", "Forward Declarations", 8),
                          At(2, "string ii_count", "Forward Declarations", 7)));
  EXPECT_THAT(Scan(text, "II_Count"), ElementsAre(At(1, "Integer II_Count", "Forward Declarations", 8)));
  // Only letters have a second case: '@' and '`' differ by the same bit.
  EXPECT_THAT(Scan(text, "`x", kIgnoreCase), IsEmpty());
  EXPECT_EQ(source, text);
}

TEST_F(ScanSourceLinesTest, GridformSourcesAreSearchedLineByLineForPhrasesWithSpaces) {
  const std::string text = Lines({"release 9;", "column=(type=char(10) name=emp_id dbname=\"emp_id\")",
                                  "type variables", "text(name=emp_id_t text=\"Employee Id\")"});
  // The phrase spans a space, so it could not be found if the source were read word by word. It
  // starts at 13, after "column=(" (8) and "type=" (5).
  EXPECT_THAT(Scan(text, "char(10) name=emp_id", kGridform),
              ElementsAre(At(2, "column=(type=char(10) name=emp_id dbname=\"emp_id\")", "Gridform Attributes", 13)));
  EXPECT_THAT(Scan(text, "emp_id", kGridform | kWholeWord),
              ElementsAre(At(2, "column=(type=char(10) name=emp_id dbname=\"emp_id\")", "Gridform Attributes", 27)));
  // Words never open a section, so no line of a Gridform source does.
  EXPECT_THAT(Scan(text, "e", kGridform),
              ElementsAre(At(1, "release 9;", "Gridform Attributes", 1),
                          At(2, "column=(type=char(10) name=emp_id dbname=\"emp_id\")", "Gridform Attributes", 11),
                          At(3, "type variables", "Gridform Attributes", 3),
                          At(4, "text(name=emp_id_t text=\"Employee Id\")", "Gridform Attributes", 1)));
}

TEST_F(ScanSourceLinesTest, TheCallbackStopsTheScan) {
  const std::string text = Lines({"x1", "x2", "x3", "x4"});
  // The report at which the callback says stop is included in the count.
  EXPECT_EQ(2, Run(text, "x", kPlain, 2));
  EXPECT_THAT(collector.reported,
              ElementsAre(At(1, "x1", "Forward Declarations"), At(2, "x2", "Forward Declarations")));
  // Stopping works the same way when lines are reported without a match.
  EXPECT_EQ(1, Run(text, "", kEveryLine, 1));
  EXPECT_EQ(1u, collector.reported.size());
}

TEST_F(ScanSourceLinesTest, RefusesNullArgumentsAnEmptySearchTextAndANegativeLength) {
  const std::string text = Lines({"x"});
  // Calls the export directly, because Run takes its text and length from a string and could pass
  // neither a null text nor a negative length.
  const auto scan = [&](const char* scanned, std::int32_t length, const char* search, U32 options, bool with_proc) {
    collector = Collector{&text, {}, {}, 0};
    return ScanSourceLines(Arg(scanned), static_cast<U32>(length), Arg(search), options,
                           with_proc ? Arg(reinterpret_cast<const void*>(&Collect)) : 0, Arg(&collector));
  };
  const std::int32_t size = static_cast<std::int32_t>(text.size());
  // Refused arguments give -1, which keeps them apart from a scan that finds nothing and gives 0.
  EXPECT_EQ(-1, scan(nullptr, size, "x", kPlain, true));
  EXPECT_EQ(-1, scan(text.c_str(), size, nullptr, kPlain, true));
  EXPECT_EQ(-1, scan(text.c_str(), size, "", kPlain, true));
  EXPECT_EQ(-1, scan(text.c_str(), size, "x", kPlain, false));
  EXPECT_EQ(-1, scan(text.c_str(), -1, "x", kPlain, true));
  EXPECT_THAT(collector.reported, IsEmpty());
  // The search text is not needed for every line.
  EXPECT_EQ(1, scan(text.c_str(), size, nullptr, kEveryLine, true));
  // An empty text is valid and simply has no lines to report.
  EXPECT_EQ(0, scan(text.c_str(), 0, "x", kPlain, true));
}

class BlankCommentsTest : public SeekutilDll {
 protected:
  std::string Blank(const std::string& text) {
    // One byte more for the terminator and one to guard the end; the fill character shows whether
    // the guard was overwritten.
    std::vector<char> output(text.size() + 2, 'u');
    EXPECT_EQ(static_cast<std::int32_t>(text.size()),
              BlankComments(Arg(text.data()), static_cast<U32>(text.size()), Arg(output.data())));
    EXPECT_EQ('\0', output[text.size()]) << "terminated";
    EXPECT_EQ('u', output[text.size() + 1]) << "nothing written after the terminator";
    // Built with its length, so that NUL bytes in the output are compared too.
    return std::string(output.data(), text.size());
  }
};

TEST_F(BlankCommentsTest, CommentsBecomeSpacesAndLineEndsStay) {
  const struct {
    // Each comment character becomes one space, so input and expected text have the same length:
    // in "a = 1 // note" the 7 characters of the comment and the space before it make 8 spaces.
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"x = a / b", "x = a / b"},
      {"a = 1 // note\r\nb = 2", "a = 1        \r\nb = 2"},
      {"/* one\r\n two\r\n three */x\r\n", "      \r\n    \r\n         x\r\n"},
      {"f(a /* note */)\r\n", "f(a           )\r\n"},  // what follows the comment stays
      {"/* note */ \"abc\"", "           \"abc\""},
      {"s = \"a // b\" // c", "s = \"a // b\"     "},
      {"s = 'a \" /* b' /* c */", "s = 'a \" /* b'        "},
      {"s = \"say ~\"hi~\" // x\" // c", "s = \"say ~\"hi~\" // x\"     "},
      {"/*/ x */y", "        y"},
      {"a /* never closed\r\nb", "a                \r\n "},
      {"a // b\rc\nd", "a     \r \nd"},  // a line comment runs to the line feed
      {std::string("x\0/* \0 */\0y", 11), std::string("x\0       \0y", 11)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Blank(c.input)) << "input: " << c.input;
}

TEST_F(BlankCommentsTest, ABlockCommentOverThreeLinesKeepsThreeLineEndsAndTheLength) {
  const std::string text = Lines({"a = 1 /* first", "second", "third */ b = 2", "c = 3"});
  const std::string blanked = Blank(text);
  EXPECT_EQ(text.size(), blanked.size());
  EXPECT_EQ(Lines({"a = 1         ", "      ", "         b = 2", "c = 3"}), blanked);
  // Lines and positions after the comment are those of the original.
  EXPECT_EQ(text.find("c = 3"), blanked.find("c = 3"));
}

TEST_F(BlankCommentsTest, RefusesNullPointersAndANegativeLength) {
  // Filled so that the last check can show that a refused call writes nothing, not even a
  // terminator.
  char output[4] = "uuu";
  EXPECT_EQ(-1, BlankComments(0, 1, Arg(output)));
  EXPECT_EQ(-1, BlankComments(Arg("x"), 1, 0));
  // The length travels as an unsigned number, but this value is read as -1 and refused.
  EXPECT_EQ(-1, BlankComments(Arg("x"), static_cast<U32>(-1), Arg(output)));
  EXPECT_STREQ("uuu", output);
}

}  // namespace
}  // namespace seekutil_test
