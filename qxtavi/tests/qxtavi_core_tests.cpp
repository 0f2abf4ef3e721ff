// The store's portable rules: texts, the compile's structural check and
// class hierarchies. The operations over library files are tested in
// qxtavi_store_tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qxtavi.h"
#include "qxtavi/core/class_hierarchy.h"
#include "qxtavi/core/structure_check.h"
#include "qxtavi/core/text_rules.h"
#include "testing/fixtures/source_text.h"

namespace {

using namespace qxtavi;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using fixtures::Lines;

// ---------------------------------------------------------------- text rules

TEST(TextRules, EntryNames) {
  // The lengths 255 and 256 pin the upper limit from both sides, and the empty name pins the lower
  // one. Bytes above ASCII are accepted, as the pair 0x81 0x40 shows, while a space, control
  // characters and DEL are refused.
  const struct {
    std::string name;
    bool valid;
  } cases[] = {{"w_main", true},
               {"my.util-2", true},
               {"\x81\x40name", true},
               {std::string(255, 'n'), true},
               {std::string(256, 'n'), false},
               {"", false},
               {"two words", false},
               {"tab\there", false},
               {"line\nbreak", false},
               {"del\x7f", false}};
  for (const auto& c : cases) EXPECT_EQ(c.valid, IsValidEntryName(c.name)) << c.name;
}

TEST(TextRules, CommentsAreFlattenedAndTextsCutOnCharacterBoundaries) {
  // CR LF counts as one break and becomes a single space; CR or LF alone becomes one space too.
  EXPECT_EQ("one two three four", FlattenLineBreaks("one\r\ntwo\nthree\rfour"));
  // The input holds three breaks (CR LF, LF, CR LF), which give three spaces: runs are not merged.
  // Dropping the first leaves two spaces and the x.
  EXPECT_EQ("  x", FlattenLineBreaks("\r\n\n\r\nx").substr(1));
  // 0x81 starts a two-byte character in this test's code page.
  const LeadBytePredicate lead = [](unsigned char byte) { return byte == 0x81; };
  // Five bytes: a, b, the pair 0x81 0x40, and c. The literal is split before c because c is a hex
  // digit and would be read as part of the \x40 escape.
  const std::string text =
      "ab\x81\x40"
      "c";
  // A limit of 3 would fall between the two bytes of the pair, so the length backs up to 2. A
  // limit of 4 takes the pair whole, and a limit of 9 is cut down to the text's 5 bytes.
  EXPECT_EQ(2u, textkit::FittingLength(text, 3, lead));
  EXPECT_EQ(4u, textkit::FittingLength(text, 4, lead));
  EXPECT_EQ(5u, textkit::FittingLength(text, 9, lead));
  // Four bytes leave room for three and the NUL. Three would split the pair, so "ab" is what gets
  // copied.
  char buffer[4] = "zzz";
  CopyTerminated(text, buffer, sizeof buffer, lead);
  EXPECT_STREQ("ab", buffer);
  CopyTerminated(text, buffer, 0, lead);  // no room: untouched
  EXPECT_STREQ("ab", buffer);
}

TEST(TextRules, KeysCompareAsciiCaseInsensitively) {
  EXPECT_TRUE(textkit::EqualIgnoringAsciiCase("W_Main", "w_main"));
  EXPECT_FALSE(textkit::EqualIgnoringAsciiCase("w_main", "w_mai"));
  EXPECT_FALSE(textkit::EqualIgnoringAsciiCase("\xC0", "\xE0"));  // not ASCII: bytes as they are
  EXPECT_LT(textkit::CompareIgnoringAsciiCase("B", "c"), 0);
  // A shorter text sorts before a longer one that it begins. Comparing raw bytes would give the
  // opposite result, since 'a' (0x61) is above 'A' (0x41).
  EXPECT_LT(textkit::CompareIgnoringAsciiCase("ab", "ABC"), 0);
}

// --------------------------------------------------------- structural check

TEST(StructureCheck, SoundSourcesPass) {
  // These sources probe text that resembles a block's start or end without being one. A variable
  // named ii_function_total or a type named function_ref must not open a function, a prototype
  // opens no script that needs closing, and "end if" is plain body text. Script text may also
  // follow the semicolon on the header line.
  const std::string sources[] = {
      // Its last type definition runs straight into the control's event script,
      // as exported sources may.
      Lines(fixtures::WorkedExample()),
      Lines({"forward", "global type u_counter from nonvisualobject", "end type", "end forward", "",
             "global type u_counter from nonvisualobject", "end type", "shared variables", "long il_total",
             "end variables", "", "public subroutine of_add (integer ii_count);il_total += ii_count",
             "end subroutine"}),
      // Declarations inside a type definition, variables with access words,
      // prototypes, closing words indented inside bodies, other letter case.
      Lines({"global type w_x from window",
             "event type long ue_ask ( )",
             "event ue_notify qxm_custom01",
             "end type",
             "type variables",
             "public integer ii_function_total",
             "public function_ref ir_x",
             "end variables",
             "global variables",
             "end variables",
             "forward prototypes",
             "private subroutine of_a ()",
             "global function integer of_b ()",
             "end prototypes",
             "protected function integer of_b ();if x then",
             "  end event",
             "\tend if",
             "end if",
             "return 1",
             "end function",
             "type cb_ok from commandbutton within w_x",
             "end type",
             "ON cb_ok.destroy",
             "END ON",
             "Event Clicked;",
             "End Event",
             "on ue_reset;ii_count = 0",
             "end on"}),
      // Lines ended by LF alone, and a last line with no line end.
      "event open;\nx = 1\nend event",
  };
  for (const std::string& source : sources) EXPECT_THAT(CheckStructure(source), IsEmpty()) << source;
}

// The expected lists are compared whole, so the number of messages, their order and their wording
// all matter to this test.
TEST(StructureCheck, ProblemsAreReportedWithTheirLines) {
  const struct {
    std::string source;
    std::vector<std::string> messages;
  } cases[] = {
      {"", {"line 1: the source text is empty"}},
      {"\r\n \t\r\n", {"line 1: the source text is empty"}},
      {Lines({"event open;", "x = 1", "end event", "end event"}), {"line 4: end event closes nothing"}},
      // A new script before the old one ends: one problem, then the new one runs.
      {Lines({"event open;", "x = 1", "event close;", "end event"}),
       {"line 3: an event script begins inside the event script begun at line 1 (end event missing)"}},
      {Lines({"on w_main.create", "end event"}),
       {"line 2: end event cannot close the on script begun at line 1 (it needs end on)",
        "line 1: the on script begun here is not closed (end on missing)"}},
      {Lines({"public function integer f ();", "end subroutine"}),
       {"line 2: end subroutine cannot close the function script begun at line 1 (it needs end function)",
        "line 1: the function script begun here is not closed (end function missing)"}},
      // A closer of an outer block closes the inner ones with it.
      {Lines({"forward", "global type w from window", "end forward"}),
       {"line 3: end forward cannot close the type definition begun at line 2 (it needs end type)"}},
      {Lines({"forward", "event open;", "end event", "end forward"}),
       {"line 2: an event script begins inside the forward section begun at line 1 (end forward missing)",
        "line 4: end forward closes nothing"}},
      {Lines({"type variables", "integer ii_x", "global type w from window", "end type"}),
       {"line 3: a type definition begins inside the variable section begun at line 1 (end variables missing)"}},
      {Lines({"forward prototypes", "public function integer f ()", "event open;", "end event"}),
       {"line 3: an event script begins inside the prototype section begun at line 1 (end prototypes missing)"}},
      // A type definition that ran into its scripts has ended.
      {Lines({"type cb from commandbutton within w", "event clicked;", "end event", "end type"}),
       {"line 4: end type closes nothing"}},
      {Lines({"global type a from b", "type c from d within a", "end type", "end type"}),
       {"line 2: a type definition begins inside the type definition begun at line 1 (end type missing)",
        "line 4: end type closes nothing"}},
      {Lines({"forward", "global type w from window", "", "integer x"}),
       {"line 1: the forward section begun here is not closed (end forward missing)",
        "line 2: the type definition begun here is not closed (end type missing)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.messages, CheckStructure(c.source)) << c.source;
}

TEST(StructureCheck, MessagesStopAtTheCap) {
  std::string exactly_at_cap, beyond_cap;
  // Each "end on" has no open block to close and so yields one message, which makes the message
  // count equal the line count.
  for (int i = 0; i < QXTAVI_MAX_COMPILE_MESSAGES; ++i) exactly_at_cap += "end on\r\n";
  // 102 problems, two more than the cap allows.
  beyond_cap = exactly_at_cap + "end on\r\nend on\r\n";
  const std::vector<std::string> all = CheckStructure(exactly_at_cap);
  // Asserted rather than expected, because the lines below use back() and a fixed index, which
  // need a filled list.
  ASSERT_EQ(static_cast<std::size_t>(QXTAVI_MAX_COMPILE_MESSAGES), all.size());
  // Exactly 100 problems are all reported; the notice that checking stopped appears only when
  // there would be more.
  EXPECT_EQ("line 100: end on closes nothing", all.back());
  const std::vector<std::string> capped = CheckStructure(beyond_cap);
  ASSERT_EQ(static_cast<std::size_t>(QXTAVI_MAX_COMPILE_MESSAGES), capped.size());
  // Index 98 is the 99th message, the last that still describes a problem. The notice takes the
  // 100th place, so the list never grows past the cap.
  EXPECT_EQ("line 99: end on closes nothing", capped[98]);
  EXPECT_EQ("line 100: too many problems, checking stopped", capped.back());
}

// ------------------------------------------------------------ class hierarchy

TEST(ClassHierarchy, FollowsDeclaredAncestorsThroughTheLibraries) {
  // u_base opens with a forward line, so the declaration need not come first in a source. loop_a
  // and loop_b name each other as ancestors, one of them in capitals, to show that a cycle is
  // noticed whatever the letter case.
  const std::map<std::string, std::string> defined = {
      {"u_base", Lines({"forward", "global type u_base from u_root", "end type"})},
      {"u_root", Lines({"global type u_root from nonvisualobject"})},
      {"loop_a", Lines({"global type loop_a from loop_b"})},
      {"loop_b", Lines({"global type LOOP_B from loop_a"})},
      {"u_top", Lines({"// declares nothing"})},
  };
  const ClassSourceFinder find = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = defined.find(name);
    // An ancestor without a source ends the walk but stays in the result, as nonvisualobject does
    // for u_counter.
    if (found == defined.end()) return std::nullopt;
    return found->second;
  };
  const struct {
    const char* entry_name;
    std::string source;
    // Names run from the class itself up to its furthest known ancestor. For "entry", the indented
    // declaration is passed over and the next line gives w_own and u_top; u_top's source declares
    // nothing, so the walk ends there. A source with no declaration falls back on the entry's
    // name, and "from" with nothing after it gives the class no ancestor.
    std::vector<std::string> names;
  } cases[] = {
      {"u_counter",
       Lines({"global type u_counter from u_base", "end type"}),
       {"u_counter", "u_base", "u_root", "nonvisualobject"}},
      // The declared class wins over the entry's name; keywords in any case.
      {"entry", Lines({"  global type indented from x", "Global Type w_own From u_top"}), {"w_own", "u_top"}},
      {"w_plain", Lines({"integer x"}), {"w_plain"}},
      {"w_half", Lines({"global type w_half from"}), {"w_half"}},
      {"loop_a", Lines({"global type loop_a from loop_b"}), {"loop_a", "loop_b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.names, ClassHierarchy(c.entry_name, c.source, find)) << c.entry_name;
}

TEST(ClassHierarchy, StopsAtTheCap) {
  // Gives each class an ancestor whose name is one x longer. No name ever repeats, so the check
  // for cycles cannot end the walk and the cap has to.
  const ClassSourceFinder endless = [](const std::string& name) -> std::optional<std::string> {
    return "global type " + name + " from " + name + "x\r\n";
  };
  const std::vector<std::string> names = ClassHierarchy("c", "global type c from cx\r\n", endless);
  ASSERT_EQ(static_cast<std::size_t>(QXTAVI_MAX_HIERARCHY_NAMES), names.size());
  // The first name is "c" with no x, so the 64th carries 63 of them.
  EXPECT_EQ("c" + std::string(QXTAVI_MAX_HIERARCHY_NAMES - 1, 'x'), names.back());
}

}  // namespace
