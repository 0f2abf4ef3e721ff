// The hosts' search work that needs no DLL: which lines match and where,
// replacement in one pass, lines as the scanner counts them, entry globs and
// the diff shown before a replacement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/seekhost/core/glob.h"
#include "hosts/seekhost/core/line_matcher.h"
#include "hosts/seekhost/core/source_lines.h"
#include "hosts/seekhost/core/unified_diff.h"

namespace seekhost {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Latin-1's letters: A-Z, and 0xC0-0xDE but 0xD7 with their lower case 0x20 up.
const CaseTable& Latin1() {
  static const CaseTable table = [] {
    CaseTable latin1 = AsciiCaseTable();
    for (int c = 0xC0; c <= 0xDE; ++c) {
      if (c == 0xD7) continue;
      latin1.lower[c] = static_cast<unsigned char>(c + 0x20);
      latin1.upper[c + 0x20] = static_cast<unsigned char>(c);
    }
    return latin1;
  }();
  return table;
}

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
      {{"^end"}, {}, true, "end if; end", {{0, 3}}},
      {{"(?<=\\.)total\\b"}, {}, true, "total = dw.total + dw.totals", {{11, 5}}},  // Perl's syntax
      // Whole identifiers by an expression: any match that stands alone, not
      // only the first one found at a place.
      {{"total|totals"}, {false, true}, true, "totals amount", {{0, 6}}},
      {{"of_\\w+"}, {false, true}, true, "x.of_add(of_put)", {{2, 6}, {9, 6}}},
      {{"a"}, {false, true}, true, "a-b a", {{4, 1}}},  // '-' is an identifier's
      // Whole lines, plain and by an expression.
      {{"end if"}, {false, false, true}, false, "end if", {{0, 6}}},
      {{"end if"}, {false, false, true}, false, " end if", {}},
      {{"END IF"}, {true, false, true}, false, "End If", {{0, 6}}},
      {{"end|end if"}, {false, false, true}, true, "end if", {{0, 6}}},
      {{"end"}, {false, false, true}, true, "end if", {}},
      // Without a table, only ASCII letters have another case.
      {{"caf\xE9"}, {true, false}, false, "CAF\xC9 caf\xE9", {{5, 4}}},
      {{"caf\xE9"}, {true, false}, true, "CAF\xC9 CAF\xE9", {{5, 4}}},
      // With the code page's table, every letter of it.
      {{"caf\xE9"}, {true, false, false, &Latin1()}, false, "CAF\xC9 caf\xE9", {{0, 4}, {5, 4}}},
      {{"GR\xD6\xDF"},
       {true, false, false, &Latin1()},
       false,
       "Gr\xF6\xDF"
       "e",
       {{0, 4}}},
      {{"caf\xC9"}, {true, false, false, &Latin1()}, true, "caf\xE9 CAF\xC9", {{0, 4}, {5, 4}}},
      {{"[\xE0-\xFE]+"}, {true, true, false, &Latin1()}, true, "x \xC9\xC0 y", {{2, 2}}},
      // UTF-8 text: characters, and Unicode's case, in plain texts too.
      {{"caf\xC3\xA9"}, {true, false, false, nullptr, true}, false, "CAF\xC3\x89 x", {{0, 5}}},
      {{"stra\xC3\x9F"
        "e"},
       {true, false, false, nullptr, true},
       false,
       "STRA\xE1\xBA\x9E"
       "E",
       {{0, 8}}},
      {{"k"}, {true, true, false, nullptr, true}, false, "\xE2\x84\xAA k", {{0, 3}, {4, 1}}},  // the Kelvin sign
      {{"a.b"}, {true, false, false, nullptr, true}, false, "A.B aXb", {{0, 3}}},
      {{"^.$"}, {false, false, false, nullptr, true}, true, "\xC3\xA9", {{0, 2}}},
      {{"caf"}, {true, false, false, nullptr, true}, false, "\xFF CAF", {{2, 3}}},  // not UTF-8 before it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.patterns) + " in " + c.line);
    const LineMatcher matcher(c.patterns, c.rules, c.regex);
    EXPECT_EQ(c.spans, matcher.Spans(c.line));
    EXPECT_EQ(!c.spans.empty(), matcher.Matches(c.line));
  }
}

// Expressions that can match empty match lines as grep -P does: ^$ the empty
// line, x* every line, a look-ahead the lines where it looks; their empty
// matches highlight nothing.
TEST(LineMatcher, CountsEmptyMatchesOfAnExpressionAsMatches) {
  struct Case {
    std::string pattern;
    MatchRules rules;
    std::string line;
    bool matches;
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {"^$", {}, "", true, {}},
      {"^$", {}, "x", false, {}},
      {"x*", {}, "abc", true, {}},
      {"x*", {}, "axxb", true, {{1, 2}}},
      {"(?=total)", {}, "the total", true, {}},
      {"(?=total)", {}, "nothing", false, {}},
      {"", {}, "any line", true, {}},
      {"^", {false, true}, "x", false, {}},  // an empty match next to an identifier
      {"x*", {false, false, true}, "", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " in '" + c.line + "'");
    const LineMatcher matcher({c.pattern}, c.rules, true);
    EXPECT_EQ(c.matches, matcher.Matches(c.line));
    EXPECT_EQ(c.spans, matcher.Spans(c.line));
  }
}

TEST(LineMatcher, TellsWhatTheScannerCanLookForAndRefusesWhatCannotMatch) {
  EXPECT_EQ(std::optional<std::string>("abc"), LineMatcher({"ABC"}, {true, false}, false).SinglePlainText());
  EXPECT_EQ(std::nullopt, LineMatcher({"a", "b"}, {}, false).SinglePlainText());
  EXPECT_EQ(std::nullopt, LineMatcher({"a"}, {}, true).SinglePlainText());
  // The scanner knows no whole lines, and folds ASCII letters only.
  EXPECT_EQ(std::nullopt, LineMatcher({"a"}, {false, false, true}, false).SinglePlainText());
  EXPECT_EQ(std::nullopt, LineMatcher({"caf\xE9"}, {true, false, false, &Latin1()}, false).SinglePlainText());
  EXPECT_EQ(std::optional<std::string>("caf\xE9"),
            LineMatcher({"caf\xE9"}, {false, false, false, &Latin1()}, false).SinglePlainText());
  EXPECT_EQ(std::optional<std::string>("cafe"),
            LineMatcher({"CAFE"}, {true, false, false, &Latin1()}, false).SinglePlainText());
  EXPECT_EQ(std::nullopt, LineMatcher({"cafe"}, {true, false, false, nullptr, true}, false).SinglePlainText());
  EXPECT_EQ(std::nullopt, LineMatcher({"cafe"}, {true, false, false, nullptr, true}, false).IndexText(false));

  // The index, only where it cannot pass over a matching entry.
  struct IndexCase {
    std::vector<std::string> patterns;
    MatchRules rules;
    bool regex, comments_blanked;
    std::optional<std::string> text;
  };
  const IndexCase index_cases[] = {
      {{"Total"}, {true, true}, false, false, "Total"},
      {{"end if"}, {false, false, true}, false, false, "end if"},  // a whole line holds the text
      {{"a ? b"}, {}, false, false, "a ? b"},
      {{"a ? b"}, {}, false, true, std::nullopt},  // "a ?/* c */ b" holds it once blanked
      {{"a?b"}, {}, false, true, "a?b"},
      {{"GR\xD6SSE"}, {true, false, false, &Latin1()}, false, false, std::nullopt},
      {{"GR\xD6SSE"}, {false, false, false, &Latin1()}, false, false, "GR\xD6SSE"},
      {{"total", "sum"}, {}, false, false, std::nullopt},
      {{"total"}, {}, true, false, std::nullopt},
  };
  for (const IndexCase& c : index_cases) {
    EXPECT_EQ(c.text, LineMatcher(c.patterns, c.rules, c.regex).IndexText(c.comments_blanked))
        << ::testing::PrintToString(c.patterns);
  }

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

  // Case under the code page's table.
  EXPECT_EQ("x x",
            ReplaceAll("caf\xE9 CAF\xC9", "caf\xE9 CAF\xC9", "Caf\xC9", "x", {true, false, false, &Latin1()}, &count));
  EXPECT_EQ(2, count);
}

TEST(ReplaceAllMatches, SubstitutesGroupsLineByLineAsPerlDoes) {
  struct Case {
    std::string text, pattern, replacement;
    MatchRules rules;
    std::string expected;
    int count;
  };
  const Case cases[] = {
      {"of_add(1)\r\nof_put(2)\r\n", "of_(\\w+)\\((\\d)\\)", "$1_of($2)", {}, "add_of(1)\r\nput_of(2)\r\n", 2},
      {"ll_sum = il_total", "(?<kind>[il])l_(?<name>\\w+)", "${kind}s_${name}", {}, "ls_sum = is_total", 2},
      {"a.b", "\\.", "$$", {}, "a$b", 1},
      // Every line on its own: ^ and $ are each line's ends, whatever ends it.
      {"x\ny\r\nz\r", "^(.)$", "[$1]", {}, "[x]\n[y]\r\n[z]\r", 3},
      // Empty matches, as Perl's s///g makes them.
      {"axxb", "x*", "-", {}, "-a--b-", 4},
      {"OF_ADD of_add", "of_add", "of_put", {true, false}, "of_put of_put", 2},
      {"total totals il_total", "totals?", "sum", {false, true}, "sum sum il_total", 2},
      {"(a) b", "(a)|(b)", "<$2>", {}, "(<>) <b>", 2},  // a group that took no part is empty
      {"nothing", "xyz", "abc", {}, "nothing", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " -> " + c.replacement);
    const LineMatcher matcher({c.pattern}, c.rules, true);
    int count = -1;
    EXPECT_EQ(c.expected, ReplaceAllMatches(c.text, c.text, matcher, c.replacement, &count));
    EXPECT_EQ(c.count, count);
  }
  // Matches in the searched copy, groups from the text.
  const std::string text = "x1 = 1 // x2\r\ny = x3";
  const std::string blanked = "x1 = 1      \r\ny = x3";
  ASSERT_EQ(text.size(), blanked.size());
  const LineMatcher digits({"x(\\d)"}, {}, true);
  int count = 0;
  EXPECT_EQ("z1 = 1 // x2\r\ny = z3", ReplaceAllMatches(text, blanked, digits, "z$1", &count));
  EXPECT_EQ(2, count);
  // After an empty match, the next character, not the next byte, of UTF-8.
  const LineMatcher empty_utf8({"x*"}, {false, false, false, nullptr, true}, true);
  EXPECT_EQ("-\xC3\xA9-", ReplaceAllMatches("\xC3\xA9", "\xC3\xA9", empty_utf8, "-", &count));
  // A group that the expression does not have.
  EXPECT_THROW(ReplaceAllMatches("x1", "x1", digits, "$2", &count), RegexError);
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
