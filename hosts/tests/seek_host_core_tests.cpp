// The hosts' search work that needs no DLL: which lines match and where,
// replacement in one pass, lines as the scanner counts them, entry globs and
// the diff shown before a replacement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/glob.h"
#include "core/line_matcher.h"
#include "core/source_lines.h"
#include "core/unified_diff.h"

namespace seekhost {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LineMatcher, FindsEverySpanUnderTheRules) {
  struct Case {
    std::vector<std::string> patterns;
    MatchRules rules;
    bool regex;
    std::string line;
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {{"count"}, {}, false, "ii_count = count + 1", {{3, 5}, {11, 5}}},
      {{"COUNT"}, {}, false, "ii_count", {}},
      {{"COUNT"}, {true, false}, false, "ii_Count", {{3, 5}}},
      // Whole identifiers: '_', '-', '$', '#' and '%' belong to identifiers.
      {{"count"}, {false, true}, false, "ii_count = count-1 + count$ + (count)", {{31, 5}}},
      {{"count"}, {false, true}, false, "count", {{0, 5}}},
      // The first occurrence fails the test, a later one on the line passes.
      {{"of_add"}, {false, true}, false, "of_addx of_add", {{8, 6}}},
      // Several texts: the leftmost, then the longest at one place.
      {{"open", "opened", "close"}, {}, false, "close; opened", {{0, 5}, {7, 6}}},
      {{"aa"}, {}, false, "aaaa", {{0, 2}, {2, 2}}},
      {{"of_[a-z]+"}, {}, true, "of_add(1); of_put(2)", {{0, 6}, {11, 6}}},
      {{"OF_ADD"}, {true, false}, true, "x = of_Add()", {{4, 6}}},
      {{"i+"}, {false, true}, true, "ii_x i ii", {{5, 1}, {7, 2}}},
      {{"x*"}, {}, true, "abc", {}},  // an empty match is none
      {{"^end"}, {}, true, "end if; end", {{0, 3}}},
      {{"(?<=\\.)total\\b"}, {}, true, "total = dw.total + dw.totals", {{11, 5}}},  // Perl's syntax
      // Only ASCII letters have another case, in plain texts and expressions alike.
      {{"caf\xE9"}, {true, false}, false, "CAF\xC9 caf\xE9", {{5, 4}}},
      {{"caf\xE9"}, {true, false}, true, "CAF\xC9 CAF\xE9", {{5, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.patterns) + " in " + c.line);
    const LineMatcher matcher(c.patterns, c.rules, c.regex);
    EXPECT_EQ(c.spans, matcher.Spans(c.line));
    EXPECT_EQ(!c.spans.empty(), matcher.Matches(c.line));
  }
}

TEST(LineMatcher, TellsWhatTheScannerCanLookForAndRefusesWhatCannotMatch) {
  EXPECT_EQ(std::optional<std::string>("abc"), LineMatcher({"ABC"}, {true, false}, false).SinglePlainText());
  EXPECT_EQ(std::nullopt, LineMatcher({"a", "b"}, {}, false).SinglePlainText());
  EXPECT_EQ(std::nullopt, LineMatcher({"a"}, {}, true).SinglePlainText());

  EXPECT_THROW(LineMatcher({"(unclosed"}, {}, true), RegexError);
  EXPECT_THROW(LineMatcher({}, {}, false), std::invalid_argument);
  EXPECT_THROW(LineMatcher({"a", ""}, {}, false), std::invalid_argument);

  // Lines of any length; a pattern that backtracks past the engine's limit
  // says so rather than answering "no match".
  const std::string long_line = std::string(100000, 'a') + "b";
  EXPECT_TRUE(LineMatcher({"(a|b)*b$"}, {}, true).Matches(long_line));
  const LineMatcher exponential({"(a+)+$"}, {}, true);
  EXPECT_FALSE(exponential.Matches(std::string(40, 'a') + "b"));
  EXPECT_TRUE(exponential.gave_up());
  EXPECT_TRUE(exponential.Matches("aa"));
  EXPECT_FALSE(exponential.gave_up());
}

TEST(ReplaceAll, ReplacesEachOccurrenceOnceInOnePass) {
  struct Case {
    std::string text, old_text, new_text;
    MatchRules rules;
    std::string expected;
    int count;
  };
  const Case cases[] = {
      {"a0 b0 c0", "0", "00", {}, "a00 b00 c00", 3},  // the replacement holds the text replaced
      {"aaaa", "aa", "b", {}, "bb", 2},
      {"II_Count ii_count", "ii_count", "il_total", {true, false}, "il_total il_total", 2},
      {"of_add of_addx x_of_add", "of_add", "of_put", {false, true}, "of_put of_addx x_of_add", 1},
      {"nothing here", "xyz", "abc", {}, "nothing here", 0},
      {"cut", "cut", "", {}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + ": " + c.old_text + " -> " + c.new_text);
    int count = -1;
    EXPECT_EQ(c.expected, ReplaceAll(c.text, c.text, c.old_text, c.new_text, c.rules, &count));
    EXPECT_EQ(c.count, count);
  }
  // Occurrences are looked for in the searched copy (comments blanked) and
  // cut from the text itself.
  const std::string text = "x = 1 // x\r\ny = x";
  const std::string blanked = "x = 1     \r\ny = x";
  int count = 0;
  EXPECT_EQ("z = 1 // x\r\ny = z", ReplaceAll(text, blanked, "x", "z", {}, &count));
  EXPECT_EQ(2, count);
}

TEST(SourceLines, EndAtCrLfLfOrALoneCrAndKeepALastLineWithoutEnd) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::int32_t, std::int32_t>> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nbc\r\n", {{0, 1}, {3, 2}}},
      {"a\nb", {{0, 1}, {2, 1}}},
      {"a\rb\r\rc", {{0, 1}, {2, 1}, {4, 0}, {5, 1}}},
      {"\r\n\n", {{0, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::int32_t, std::int32_t>> lines;
    for (const LineExtent& line : SplitLines(c.text)) lines.emplace_back(line.start, line.length);
    EXPECT_EQ(c.lines, lines) << ::testing::PrintToString(c.text);
  }
}

TEST(Glob, MatchesEntryNamesInAnyCase) {
  struct Case {
    const char* glob;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"", "anything", true},     {"w_*", "w_main", true},    {"w_*", "u_main", false}, {"W_MAIN", "w_main", true},
      {"*_main", "w_main", true}, {"w_?ain", "w_main", true}, {"w_?", "w_", false},     {"*a*b*", "xaxxbx", true},
      {"*a*b", "xaxxbx", false},  {"**", "", true},           {"?", "", false},         {"a*c", "abcbc", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.matches, MatchesGlob(c.glob, c.name)) << c.glob << " / " << c.name;
}

std::string Numbered(int from, int to, const std::string& prefix = "line ") {
  std::string text;
  for (int i = from; i <= to; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

TEST(UnifiedDiff, ShowsChangedLinesInHunksWithThreeLinesAround) {
  EXPECT_THAT(UnifiedDiff("same\r\n", "same\r\n", "a:e"), IsEmpty());

  // Lines 2 and 12 changed: two hunks, far apart; the CR of CR LF is not shown.
  std::string old_text = Numbered(1, 14);
  std::string new_text = old_text;
  new_text.replace(new_text.find("line 2\r"), 6, "LINE 2");
  new_text.replace(new_text.find("line 12"), 7, "LINE 12");
  EXPECT_EQ(
      "--- app.qxl:w_main\n+++ app.qxl:w_main\n"
      "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n"
      "@@ -9,6 +9,6 @@\n line 9\n line 10\n line 11\n-line 12\n+LINE 12\n line 13\n line 14\n",
      UnifiedDiff(old_text, new_text, "app.qxl:w_main"));

  // Changes six lines apart share one hunk.
  new_text = old_text;
  new_text.replace(new_text.find("line 2\r"), 6, "LINE 2");
  new_text.replace(new_text.find("line 9"), 6, "LINE 9");
  EXPECT_EQ(
      "--- e\n+++ e\n@@ -1,12 +1,12 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n line 6\n"
      " line 7\n line 8\n-line 9\n+LINE 9\n line 10\n line 11\n line 12\n",
      UnifiedDiff(old_text, new_text, "e"));

  // A change of the line count: the lines in between are replaced as a block.
  EXPECT_EQ("--- e\n+++ e\n@@ -1,3 +1,4 @@\n a\n-b\n+b1\n+b2\n c\n", UnifiedDiff("a\nb\nc\n", "a\nb1\nb2\nc\n", "e"));
  EXPECT_EQ("--- e\n+++ e\n@@ -0,0 +1 @@\n+new\n", UnifiedDiff("", "new", "e"));
  EXPECT_EQ("--- e\n+++ e\n@@ -1,2 +1 @@\n a\n-b\n", UnifiedDiff("a\nb", "a", "e"));
}

}  // namespace
}  // namespace seekhost
