/*
 * Checks GetSourceContext, which finds the next line or word holding a search text and labels the
 * part of the source it stands in. A call returns the position after its match, or -1, and that
 * position starts the next call. State runs between calls: the label stays in the fixture's buffer
 * and is kept or reset by the continue flag, while the current object name stays in the DLL and
 * outlasts even a new scan. The order of calls within a test therefore matters.
 */
#include <gmock/gmock.h>

#include "seekutil/tests/seekutil_dll.h"

namespace seekutil_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One match, copied out before the next call overwrites the buffers; next is the position just
// after the matched line.
struct Found {
  std::int32_t next;
  std::string line;
  std::string label;
  bool operator==(const Found& other) const { return next == other.next && line == other.line && label == other.label; }
};

void PrintTo(const Found& found, std::ostream* out) {
  *out << "{" << found.next << ", \"" << found.line << "\", \"" << found.label << "\"}";
}

// Values for the three flag arguments. The DLL goes by the low 16 bits, so 0x10000 acts as 0 and
// 0x10001 as 1.
constexpr U32 kExact = 1;
constexpr U32 kLowerCaseText = 0;
constexpr U32 kNewScan = 0;
constexpr U32 kContinue = 1;
constexpr U32 kLines = 0;
constexpr U32 kWords = 1;

class SourceContextTest : public SeekutilDll {
 protected:
  // One call over the whole of `text`, with the fixture's line and label
  // buffers, which keep their content from call to call as the host's do.
  std::int32_t Scan(std::string& text, U32 continue_flag, std::int32_t start, const char* search,
                    U32 case_flag = kExact, U32 reading_mode = kLines) {
    // The text must be writable, because a case flag of 0 lower-cases it in place.
    return GetSourceContext(Arg(text.data()), continue_flag, static_cast<U32>(start), Arg(search), Arg(line),
                            Arg(label), static_cast<U32>(text.size()), case_flag, reading_mode);
  }

  // Every match, as a host collects them: from 0 with a new scan, then from
  // each result with the label carried over, until -1.
  std::vector<Found> ScanAll(std::string& text, const char* search, U32 case_flag = kExact) {
    std::vector<Found> found;
    // The call that returns -1 has still copied out the searched lines it passed, so afterwards
    // line and label need not be those of the last match.
    for (std::int32_t next = Scan(text, kNewScan, 0, search, case_flag); next != -1;
         next = Scan(text, kContinue, next, search, case_flag)) {
      found.push_back({next, line, label});
    }
    return found;
  }

  // The position just after the line that holds `text_of_line`.
  static std::int32_t After(const std::string& text, const std::string& text_of_line) {
    // Takes the first match, so for a repeated line it gives the earliest position. For the line x
    // at the start of a text that is 0 + 1 + 2 = 3.
    return static_cast<std::int32_t>(text.find(text_of_line + "\r\n") + text_of_line.size() + 2);
  }

  // Lines scanned after "global type w_main from window", so that the
  // current object is w_main and the label in force "Object Type Definition".
  struct AfterMainWindow {
    std::vector<std::string> lines;
    const char* search;
    const char* found_line;
    const char* expected_label;
  };
  void ExpectLabels(const std::vector<AfterMainWindow>& cases) {
    for (const auto& c : cases) {
      // The type line makes w_main the current object again for each case, since the DLL keeps the
      // name that the case before it set.
      std::vector<std::string> lines = {"global type w_main from window"};
      lines.insert(lines.end(), c.lines.begin(), c.lines.end());
      std::string text = Lines(lines);
      std::strcpy(label, "previous");
      SCOPED_TRACE(c.lines.back());
      EXPECT_NE(-1, Scan(text, kContinue, 0, c.search));
      EXPECT_STREQ(c.found_line, line);
      EXPECT_STREQ(c.expected_label, label);
    }
  }

  // The starting words stay in place until a call writes the buffer, which shows an untouched one.
  char line[SEEKUTIL_LINE_BUFFER_SIZE] = "unwritten";
  char label[SEEKUTIL_LABEL_BUFFER_SIZE] = "unwritten";
};

const std::vector<std::string>& kExample = fixtures::WorkedExample();

TEST_F(SourceContextTest, WorkedExampleCallByCall) {
  std::string text = Lines(kExample);
  const std::string of_count_body = "public function integer of_count (string as_key);return ii_count";
  EXPECT_THAT(
      ScanAll(text, "ii_count"),
      ElementsAre(Found{After(text, "integer ii_count"), "integer ii_count", "Instance Variables"},
                  Found{After(text, of_count_body), of_count_body, "of_count  function"},
                  Found{After(text, "event open;ii_count = 0"), "event open;ii_count = 0", "open event for w_main"}));
  EXPECT_STREQ("end event", line);
  EXPECT_STREQ("clicked event for cb_ok", label);
  EXPECT_EQ(Lines(kExample), text);

  // The scanner remembers the object last passed, into the next text.
  std::string next_text = Lines({"event open;x = 1", "end event"});
  // This text has no type line, so cb_ok comes from the scans above: a new scan resets the label
  // but not the object name.
  EXPECT_EQ(After(next_text, "event open;x = 1"), Scan(next_text, kNewScan, 0, "x"));
  EXPECT_STREQ("open event for cb_ok", label);
}

TEST_F(SourceContextTest, WorkedExampleLabelsEveryLineThatIsSearched) {
  std::string text = Lines(kExample);
  std::vector<std::pair<std::string, std::string>> searched;
  // An empty search text matches each line that is searched, so lines missing from the list were
  // passed over. Positions are left out because "end type" and others repeat, and After would give
  // the first one's.
  for (const Found& found : ScanAll(text, "")) searched.emplace_back(found.line, found.label);
  const std::string in_of_count = "of_count  function";
  EXPECT_THAT(searched, ElementsAreArray(std::vector<std::pair<std::string, std::string>>{
                            {"forward", "Forward Declarations"},
                            {"end type", "Object Type Definition"},
                            {"end type", "Type Definition for cb_ok"},
                            {"integer width = 1200", "Object Type Definition"},
                            {"end type", "Object Type Definition"},
                            {"integer ii_count", "Instance Variables"},
                            {"end variables", "Instance Variables"},
                            {"public function integer of_count (string as_key)", in_of_count},
                            {"end prototypes", in_of_count},
                            {"public function integer of_count (string as_key);return ii_count", in_of_count},
                            {"end function", in_of_count},
                            {"this.cb_ok=create cb_ok", "Create for w_main"},
                            {"end on", "Create for w_main"},
                            {"event open;ii_count = 0", "open event for w_main"},
                            {"end event", "open event for w_main"},
                            {"event clicked;close(parent)", "clicked event for cb_ok"},
                            {"end event", "clicked event for cb_ok"},
                        }));
}

TEST_F(SourceContextTest, TypeDefinitionLinesAreNeverReported) {
  std::string text = Lines(kExample);
  EXPECT_THAT(ScanAll(text, "cb_ok"), ElementsAre(Found{After(text, "this.cb_ok=create cb_ok"),
                                                        "this.cb_ok=create cb_ok", "Create for w_main"}));
}

TEST_F(SourceContextTest, EventLabelsNameNoObjectBeforeAnyTypeLineIsRead) {
  std::string text = Lines({"event open;x = 1"});
  EXPECT_NE(-1, Scan(text, kNewScan, 0, "x"));
  EXPECT_STREQ("open event for ", label);
}

TEST_F(SourceContextTest, EachRuleLabelsTheLinesItGoverns) {
  // Label and current object change separately: after "type u_variables_x from userobject" the
  // label names that type, yet the event that follows is still one for w_main. "event open"
  // without a semicolon is searched but sets no label. In "event  open;x" the first field ends at
  // the first space, so the name keeps the second.
  ExpectLabels({
      {{"end forward", "x"}, "x", "x", "Object Type Definition"},
      {{"type variables", "x"}, "x", "x", "Instance Variables"},
      {{"shared variables", "x"}, "x", "x", "Shared Variables"},
      {{"forward prototypes", "x"}, "x", "x", "Function Prototypes"},
      {{"type cb_ok from commandbutton within w_main", "x"}, "x", "x", "Type Definition for cb_ok"},
      {{"type u_variables_x from userobject", "y"}, "y", "y", "Type Definition for u_variables_x"},
      {{"type u_variables_x from userobject", "event open;y"}, "y", "event open;y", "open event for w_main"},
      {{"on w_main.create", "x"}, "x", "x", "Create for w_main"},
      {{"on w_main.destroy", "x"}, "x", "x", "Destroy for w_main"},
      {{"event type integer ue_x ()", "x"}, "x", "x", "Object Type Definition"},
      {{"event ue_notify qxm_custom01", "x"}, "x", "x", "Object Type Definition"},
      {{"event open;ii_count = 0"}, "ii_count", "event open;ii_count = 0", "open event for w_main"},
      {{"event open"}, "open", "event open", "Object Type Definition"},
      // A field ends at one delimiter; the next field, cut at another, keeps the rest.
      {{"event  open;x"}, "x", "event  open;x", " open event for w_main"},
      {{"on ue_reset;ii_count = 0"}, "ii_count", "on ue_reset;ii_count = 0", "ue_reset event for w_main"},
      {{"public function integer of_count (string as_key)"},
       "of_",
       "public function integer of_count (string as_key)",
       "of_count  function"},
      {{"private function string of_subroutine_name (integer ai_x)"},
       "of_",
       "private function string of_subroutine_name (integer ai_x)",
       "string of_subroutine_name  subroutine"},
      {{"protected subroutine of_reset ()", "end subroutine"}, "end", "end subroutine", "of_reset  subroutine"},
      {{"private integer ii_x"}, "ii_x", "private integer ii_x", "Object Type Definition"},
      {{"end type"}, "end", "end type", "Object Type Definition"},
  });
}

TEST_F(SourceContextTest, LinesThatOpenASectionOrTypeAreNotSearched) {
  // Each line holds the search text, so -1 means it was not searched. The buffer is not reset
  // between lines, so "unwritten" shows that none so far was even copied out.
  for (const char* passed_over :
       {"end forward probe", "type variables probe", "shared variables probe", "forward prototypes probe",
        "event type probe", "event ue_notify qxm_probe", "event ue_notify;qxm_probe", "global type probe from window",
        "type probe from window", "on probe.create", "on probe.destroy"}) {
    std::string text = Lines({passed_over});
    EXPECT_EQ(-1, Scan(text, kNewScan, 0, "probe")) << passed_over;
    EXPECT_STREQ("unwritten", line);
  }
}

TEST_F(SourceContextTest, WithANewScanTheDefaultLabelHoldsUntilTheFirstSearchedLine) {
  std::string text = Lines({"global type w_main from window", "integer x", "event open;y = 1"});
  // The type line sets the object to w_main, but its label gives way to the default at the first
  // searched line. The type line ends at 32 and "integer x" at 43, which is the result.
  EXPECT_EQ(After(text, "integer x"), Scan(text, kNewScan, 0, "x"));
  EXPECT_STREQ("Forward Declarations", label);
  // Starting at 43 skips the type line, so w_main is remembered from the call above. The event
  // line sets its own label, which wins over the default.
  EXPECT_EQ(After(text, "event open;y = 1"), Scan(text, kNewScan, After(text, "integer x"), "y"));
  EXPECT_STREQ("open event for w_main", label);
}

TEST_F(SourceContextTest, OnlyAContinueFlagOfOneInItsLow16BitsCarriesTheLabelOver) {
  const struct {
    U32 continue_flag;
    const char* expected_label;
  } cases[] = {{0, "Forward Declarations"},
               {1, "previous"},
               {0x10001, "previous"},
               {2, "Forward Declarations"},
               {0xFFFF, "Forward Declarations"},
               {0x10000, "Forward Declarations"}};
  for (const auto& c : cases) {
    std::string text = Lines({"x"});
    std::strcpy(label, "previous");
    // 0xFFFF does not count as one, because the whole low half is compared and not just its lowest
    // bit. The result 3 is the x and its CR LF.
    EXPECT_EQ(3, Scan(text, c.continue_flag, 0, "x")) << c.continue_flag;
    EXPECT_STREQ(c.expected_label, label) << c.continue_flag;
  }
  // With no line left to read, not even the default label is written.
  std::string text = Lines({"x"});
  std::strcpy(label, "previous");
  // Start 3 is the length of the text. An empty search text would match a line if one were read,
  // so -1 means none was.
  EXPECT_EQ(-1, Scan(text, kNewScan, 3, ""));
  EXPECT_STREQ("previous", label);
}

TEST_F(SourceContextTest, MissingNamesLeaveTheLabelAndTheObjectNameAsTheyWere) {
  // Each case has a line that lacks the name a rule looks for: "ii_function_total" contains
  // "function" but gives no function name, and "event ;" has nothing before its semicolon. In the
  // last case w_main outlasts two type lines without a name.
  ExpectLabels({
      {{"type variables", "public integer ii_function_total"},
       "ii_",
       "public integer ii_function_total",
       "Instance Variables"},
      {{"on w_main.create", "event ;"}, ";", "event ;", "Create for w_main"},
      {{"on w_main.create", "on ;"}, ";", "on ;", "Create for w_main"},
      {{"type variables", "global type", "x"}, "x", "x", "Instance Variables"},
      {{"type variables", "type    ", "x"}, "x", "x", "Instance Variables"},
      {{"global type", "type    ", "event open;x"}, "x", "event open;x", "open event for w_main"},
  });
}

TEST_F(SourceContextTest, HowLinesAreRead) {
  // A line may have up to 255 bytes before its line feed, and the last of them, normally the
  // carriage return, is dropped. With 254 a's and a b, the b is lost and the result is 255 + 1 =
  // 256. A line of 256 is passed over, and the x line after it ends at 256 + 1 + 3 = 260.
  const std::string line_255 = std::string(254, 'a') + "b";
  const std::string line_256 = std::string(255, 'a') + "b";
  const struct {
    std::string text;
    const char* search;
    std::int32_t expected;
    std::string found_line;
  } cases[] = {
      {"x\r\ny", "y", -1, ""},        // a last line without a line feed is never read
      {"\r\n\r\nx\r\n", "", 7, "x"},  // empty CR LF lines are passed over
      {"\nx\r\n", "", 1, ""},         // a lone line feed is an empty line
      {"\nx\r\n", "x", 4, "x"},
      {"abc\nabc\r\n", "abc", 9, "abc"},  // without CR the last character is lost
      {line_255 + "\nx\r\n", "a", 256, line_255.substr(0, 254)},
      {line_255 + "\nx\r\n", "b", -1, ""},
      {line_256 + "\nx\r\n", "a", -1, ""},  // too long: passed over
      {line_256 + "\nx\r\n", "x", 260, "x"},
      {"", "", -1, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    std::strcpy(line, "");
    EXPECT_EQ(c.expected, Scan(text, kNewScan, 0, c.search)) << c.text.substr(0, 20) << " for " << c.search;
    // Without a match the buffer may hold a searched line, as "x\r\ny" leaves x there, so it is
    // compared for matches alone.
    if (c.expected != -1) {
      EXPECT_EQ(c.found_line, line);
    }
  }
}

TEST_F(SourceContextTest, NoLineIsReadFromTheTextLengthOn) {
  std::string text = Lines({"one", "two", "three"});
  // Scan would pass the full size, so this calls the DLL directly. The length limits where a line
  // may start, not how far it is read.
  const auto scan_to = [&](std::int32_t text_length) {
    return GetSourceContext(Arg(text.data()), kNewScan, 0, Arg("t"), Arg(line), Arg(label),
                            static_cast<U32>(text_length), kExact, kLines);
  };
  EXPECT_EQ(-1, scan_to(5));  // "two" starts at 5
  EXPECT_EQ(10, scan_to(6));  // a line that starts before is read whole
  EXPECT_STREQ("two", line);
  EXPECT_EQ(-1, scan_to(0));
}

TEST_F(SourceContextTest, ANegativeStartWritesNoBufferButLowerCasesTheText) {
  std::string text = Lines({"Integer X"});
  // From 0 the empty search text would match "integer x", so the -1 is due to the negative start.
  EXPECT_EQ(-1, Scan(text, kNewScan, -1, "", kLowerCaseText));
  EXPECT_STREQ("unwritten", line);
  EXPECT_STREQ("unwritten", label);
  EXPECT_EQ(Lines({"integer x"}), text);
}

TEST_F(SourceContextTest, CaseFlagZeroLowerCasesTheTextButNotTheSearchText) {
  std::string text = Lines({"Global Type W_Main From Window", "Event Open;X = 1"});
  EXPECT_EQ(-1, Scan(text, kNewScan, 0, "W_Main", kLowerCaseText));
  EXPECT_EQ(Lines({"global type w_main from window", "event open;x = 1"}), text);
  std::string again = Lines({"Global Type W_Main From Window", "Event Open;X = 1"});
  // The low half of 0x10000 is 0, so the text is lower-cased and x finds what was "X = 1".
  // Lower-casing keeps the length, so positions still fit.
  EXPECT_EQ(static_cast<std::int32_t>(again.size()), Scan(again, kNewScan, 0, "x", 0x10000));
  EXPECT_STREQ("open event for w_main", label);
  EXPECT_STREQ("event open;x = 1", line);
}

TEST_F(SourceContextTest, GridformSourcesAreReadWordByWord) {
  std::string text = "a b  emp_id c";
  // The word starts at 5 and its space is at 11, so the result is 12. Unlike a line, a word keeps
  // its last character.
  EXPECT_EQ(12, Scan(text, kNewScan, 0, "emp_id", kExact, kWords));
  EXPECT_STREQ("emp_id", line);
  EXPECT_STREQ("Gridform Attributes", label);
  EXPECT_EQ(-1, Scan(text, kContinue, 12, "c", kExact, kWords));  // the last word has no space after it
  EXPECT_EQ(12, Scan(text, kNewScan, 0, "emp_id", kExact, 0x10001));

  std::string multi_line = "x\r\ny " + std::string(256, 'w') + " " + std::string(255, 'w') + " ";
  EXPECT_EQ(5, Scan(multi_line, kNewScan, 0, "\r\n", kExact, kWords));
  EXPECT_STREQ("x\r\ny", line);
  // Line ends do not part words. From 5, the two long words and their spaces take 257 and 256, so
  // the result is 518, the size of the text.
  EXPECT_EQ(static_cast<std::int32_t>(multi_line.size()), Scan(multi_line, kContinue, 5, "w", kExact, kWords));
  EXPECT_EQ(std::string(255, 'w'), line);  // the word of 256 was passed over
}

}  // namespace
}  // namespace seekutil_test
