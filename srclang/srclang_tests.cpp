// The lexical rules, each over a table of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "srclang/case_rule.h"
#include "srclang/class_declaration.h"
#include "srclang/comment_walk.h"
#include "srclang/identifier.h"
#include "srclang/keywords.h"
#include "srclang/lines.h"
#include "srclang/words.h"

namespace srclang {
namespace {

TEST(IdentifierCharacter, NamesAreLettersDigitsAndFiveMarks) {
  const std::string_view inside = "azAZ09-_$#%";
  const std::string_view outside = " \t\r\n.;:,()[]\"'~/*+=<>!&|@^`{}\\?";
  for (const char c : inside) EXPECT_TRUE(IsIdentifierCharacter(c)) << c;
  for (const char c : outside) EXPECT_FALSE(IsIdentifierCharacter(c)) << c;
  // A string_view made from a literal stops before a NUL, so this byte cannot sit in the list
  // above.
  EXPECT_FALSE(IsIdentifierCharacter('\0'));
  // Where char is signed this byte is negative; the lookup casts it to unsigned char, so it
  // indexes entry 233 and not memory before the table.
  EXPECT_FALSE(IsIdentifierCharacter(static_cast<char>(0xE9)));  // letters of the code page are not ASCII letters
  static_assert(IsIdentifierCharacter('x') && !IsIdentifierCharacter(' '));
}

// Both rules run over the same pairs, so each row shows where they part. 0xC9 and 0xE9 differ by
// 0x20, just as A and a do, so a fold that sets that bit without checking for A to Z fails here.
TEST(SameWord, TheCaseRuleDecidesAboutAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool exact, ignoring_case;
  } cases[] = {
      {"global", "global", true, true},
      {"Global", "global", false, true},
      {"GLOBAL", "global", false, true},
      {"globals", "global", false, false},
      {"\xC9", "\xE9", false, false},  // only A to Z fold
      {"", "", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.exact, SameWord(c.a, c.b, CaseRule::kExact)) << c.a << " " << c.b;
    EXPECT_EQ(c.ignoring_case, SameWord(c.a, c.b, CaseRule::kIgnoreAsciiCase)) << c.a << " " << c.b;
  }
}

// Writes code as it is and each comment as [..], and drops nothing after a
// block comment.
struct MarkedWalk {
  std::string text;
  void Code(const char* from, const char* to) { text.append(from, to); }
  void Comment(const char* from, const char* to) { text += "[" + std::string(from, to) + "]"; }
  const char* AfterBlockComment(const char* after, const char*) { return after; }
};

TEST(CommentWalk, CommentsAndLiteralsAreToldApart) {
  struct Case {
    std::string_view source, marked;
  } cases[] = {
      {"a = 1 // one\nb", "a = 1 [// one]\nb"},
      {"a /* x\ny */ b", "a [/* x\ny */] b"},
      {"a /* open", "a [/* open]"},
      {"/*/ still */x", "[/*/ still */]x"},
      {"s = \"// no\" // yes", "s = \"// no\" [// yes]"},
      {"s = 'a ~' /* b' c", "s = 'a ~' /* b' c"},  // the escaped quote leaves the literal open to the end
      {"s = \"~\"\" /**/", "s = \"~\"\" [/**/]"},
      {"x = 6 / 2 /", "x = 6 / 2 /"},
      {"\"open", "\"open"},
      {"", ""},
  };
  for (const Case& c : cases) {
    MarkedWalk out;
    WalkComments(c.source.data(), c.source.data() + c.source.size(), out);
    EXPECT_EQ(c.marked, out.text) << c.source;
  }
  EXPECT_TRUE(OpensComment("//", "//" + 2));
  EXPECT_FALSE(OpensComment("/", "/" + 1));
}

// The views in the result point into `text`, which must outlive them. One Line serves every call,
// as Next overwrites all its fields.
template <LineEnds kEnds>
std::vector<Line> AllOf(std::string_view text) {
  std::vector<Line> all;
  Lines<kEnds> lines(text);
  for (Line line; lines.Next(line);) all.push_back(line);
  return all;
}

TEST(Lines, EachLineEndRuleCutsTheSameTextItsOwnWay) {
  struct Case {
    std::string_view text;
    LineEnds ends;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\nc", LineEnds::kLineFeed, {"a", "b", "c"}},
      {"a\r\nb\nc", LineEnds::kAny, {"a", "b", "c"}},
      {"a\rb\n", LineEnds::kLineFeed, {"a\rb"}},
      {"a\rb\n", LineEnds::kAny, {"a", "b"}},
      {"a\n\n", LineEnds::kAny, {"a", ""}},
      {"a\n\r", LineEnds::kLineFeed, {"a", ""}},  // a last line of only a CR is a line
      {"a\n\r", LineEnds::kAny, {"a", ""}},
      {"\r\r\n", LineEnds::kAny, {"", ""}},
      {"", LineEnds::kAny, {}},
      {std::string_view("a\0b\nc", 5), LineEnds::kLineFeed, {std::string("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) {
    const std::vector<Line> lines =
        c.ends == LineEnds::kAny ? AllOf<LineEnds::kAny>(c.text) : AllOf<LineEnds::kLineFeed>(c.text);
    std::vector<std::string> found;
    // Where the line before ended: each line must start right there, so that no byte is skipped or
    // read twice.
    std::size_t next = 0;
    for (const Line& line : lines) {
      EXPECT_EQ(found.size() + 1, line.number);
      EXPECT_EQ(next, line.start);
      EXPECT_EQ(c.text.data() + line.start, line.text.data());
      next = line.next;
      found.emplace_back(line.text);
    }
    EXPECT_EQ(c.lines, found) << c.text;
    // The last line has to reach the end of the text; an empty text has no lines, so back() must
    // not be called.
    EXPECT_EQ(c.text.size(), lines.empty() ? 0 : lines.back().next) << c.text;
  }
}

// Asking for 20 words of a ten-word line still gives eight, as the constructor caps `most` at
// kMost.
TEST(LeadingWords, SpacesAndTabsSeparateWords) {
  struct Case {
    std::string_view line;
    std::size_t most;
    std::vector<std::string> words;
  } cases[] = {
      {"global type w_main from window", 8, {"global", "type", "w_main", "from", "window"}},
      {"global type w_main from window", 2, {"global", "type"}},
      {"  \tend\t\ttype  ", 8, {"end", "type"}},
      {"on w_main.create;x=1", 8, {"on", "w_main.create;x=1"}},
      {"", 8, {}},
      {" \t ", 8, {}},
      {"a b c d e f g h i j", 20, {"a", "b", "c", "d", "e", "f", "g", "h"}},
  };
  for (const Case& c : cases) {
    const LeadingWords words(c.line, c.most);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < words.count(); ++i) found.emplace_back(words[i]);
    EXPECT_EQ(c.words, found) << c.line;
    // In the eight-word row this index is also past the end of the array, so operator[] must check
    // it against the count before reading.
    EXPECT_TRUE(words[words.count()].empty());
  }
}

// kNoWord fits only at an index at or past count(): "forward" has one word, so index 1 fits, while
// "forward prototypes" has a word there. In "type from", kAnyWord takes "from" at index 1 and
// nothing is left for index 2.
TEST(LeadingWords, PatternsMatchWordByWord) {
  static constexpr std::string_view kForwardAlone[] = {keyword::kForward, kNoWord};
  static constexpr std::string_view kTypeFrom[] = {keyword::kType, kAnyWord, keyword::kFrom};
  struct Case {
    std::string_view line;
    bool forward_alone_exact, forward_alone_any_case, type_from;
  } cases[] = {
      {"forward", true, true, false},
      {"FORWARD", false, true, false},
      {"forward prototypes", false, false, false},
      {"type cb_ok from commandbutton", false, false, true},
      {"TYPE cb_ok FROM commandbutton", false, false, true},
      {"type from", false, false, false},  // the name must be there
  };
  for (const Case& c : cases) {
    const LeadingWords words(c.line, 4);
    EXPECT_EQ(c.forward_alone_exact, words.BeginWith(kForwardAlone, CaseRule::kExact)) << c.line;
    EXPECT_EQ(c.forward_alone_any_case, words.BeginWith(kForwardAlone, CaseRule::kIgnoreAsciiCase)) << c.line;
    EXPECT_EQ(c.type_from, words.BeginWith(kTypeFrom, CaseRule::kIgnoreAsciiCase)) << c.line;
  }
}

TEST(SectionKeywords, EndAndItsOwnKeywordCloseEachSection) {
  std::vector<std::string_view> seen;
  for (const SectionKeyword& entry : kSectionKeywords) {
    EXPECT_EQ(entry.keyword, ClosingKeyword(entry.section));
    // If two sections shared a keyword, a search by keyword would stop at the first and never
    // reach the second.
    EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), entry.keyword)) << entry.keyword;
    seen.push_back(entry.keyword);
  }
  EXPECT_TRUE(IsPhraseOf(phrase::kEndForward, keyword::kEnd, ClosingKeyword(Section::kForward)));
  EXPECT_TRUE(IsPhraseOf(phrase::kEndType, keyword::kEnd, ClosingKeyword(Section::kType)));
  // Once "end" and one space are taken off, the rest starts with another space and not with
  // "type".
  EXPECT_FALSE(IsPhraseOf("end  type", keyword::kEnd, keyword::kType));
  EXPECT_FALSE(IsPhraseOf("end typed", keyword::kEnd, keyword::kType));
}

// Only spaces and tabs separate words, so a CR left on the line becomes part of the ancestor name,
// as in the row that expects window\r.
TEST(ClassDeclaration, GlobalTypeFromAtTheFirstColumn) {
  struct Case {
    std::string_view line;
    CaseRule rule;
    bool found;
    std::string_view class_name, ancestor_name;
  } cases[] = {
      {"global type w_main from window", CaseRule::kExact, true, "w_main", "window"},
      {"global type w_main from window within x", CaseRule::kExact, true, "w_main", "window"},
      {"global\ttype  w_main\tfrom window\r", CaseRule::kExact, true, "w_main", "window\r"},
      {"Global Type w_main From window", CaseRule::kExact, false, "", ""},
      {"Global Type w_main From window", CaseRule::kIgnoreAsciiCase, true, "w_main", "window"},
      {" global type w_main from window", CaseRule::kIgnoreAsciiCase, false, "", ""},
      {"global type w_main from", CaseRule::kIgnoreAsciiCase, false, "", ""},
      {"global type w_main of window", CaseRule::kIgnoreAsciiCase, false, "", ""},
      {"type cb_ok from commandbutton", CaseRule::kIgnoreAsciiCase, false, "", ""},
  };
  for (const Case& c : cases) {
    const auto declaration = ReadClassDeclaration(c.line, c.rule);
    // Fatal on a mismatch, so the dereferences below never meet an empty optional.
    ASSERT_EQ(c.found, declaration.has_value()) << c.line;
    if (!c.found) continue;
    EXPECT_EQ(c.class_name, declaration->class_name);
    EXPECT_EQ(c.ancestor_name, declaration->ancestor_name);
  }
}

TEST(ClassDeclaration, TheFirstOfTheNamedClassInASource) {
  // w_b is declared twice, from w_a and then from w_other, so the ancestor tells which declaration
  // was taken.
  const std::string_view source =
      "forward\r\nglobal type w_a from window\r\nglobal type w_b from w_a\r\nend forward\r\n"
      "global type w_b from w_other\r\n";
  struct Case {
    std::string_view class_name;
    CaseRule rule;
    std::string_view ancestor;  // empty: none
  } cases[] = {
      {"", CaseRule::kExact, "window"},        {"w_b", CaseRule::kExact, "w_a"},
      {"W_B", CaseRule::kExact, ""},           {"W_B", CaseRule::kIgnoreAsciiCase, "w_a"},
      {"w_c", CaseRule::kIgnoreAsciiCase, ""},
  };
  for (const Case& c : cases) {
    const auto declaration = FindClassDeclaration(source, c.class_name, c.rule);
    // A missing declaration becomes an empty view, to compare with the rows that expect none.
    EXPECT_EQ(c.ancestor, declaration ? declaration->ancestor_name : std::string_view()) << c.class_name;
  }
}

}  // namespace
}  // namespace srclang
