// A replacement's plan in memory: each entry's new source, from entries
// held in memory and the source language's rules as seekutil's core has
// them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/seekhost/core/replace_plan.h"
#include "seekutil/core/comment_stripper.h"
#include "seekutil/core/context_scanner.h"
#include "testing/fixtures/memory_reader.h"
#include "testing/fixtures/search_reference.h"
#include "testing/fixtures/source_text.h"

namespace {

using seekhost::ReplacementPlan;
using seekhost::SearchRequest;
using ::testing::ElementsAre;

// The source language's rules as seekutil's core has them.
class CoreRules : public seekhost::SourceRules {
 public:
  // The buffer gets one byte more than the source for the call and is cut back after it, so the
  // blanked text is as long as the source and an offset in one is the same offset in the other.
  // The spare byte also makes &(*blanked)[0] point at a real character when the source is empty.
  bool BlankComments(const std::string& source, std::string* blanked) override {
    blanked->resize(source.size() + 1);
    seekutil::BlankCommentsInto(source.data(), source.size(), &(*blanked)[0]);
    blanked->resize(source.size());
    return true;
  }
  // Adapts the core's scan, which reports through a plain function and a void pointer, to a
  // LineVisit. Type 1 is scanned as a gridform and every other type by the ordinary rules; a
  // negative result of the scan becomes false.
  bool ScanLines(const std::string& text, std::int16_t type, const LineVisit& visit) override {
    seekutil::LineScanOptions options;
    options.every_line = true;
    options.gridform = type == 1;
    // Captures nothing, since only such a lambda turns into a function pointer; the visit comes in
    // through data instead.
    const auto report = [](const seekutil::ReportedLine& line, void* data) {
      (*static_cast<const LineVisit*>(data))(line.line_start, line.line_length, line.label);
      return false;
    };
    // The const_cast is there because data is a plain void pointer. The lambda casts it back to
    // const, so the visit is never changed, and the reference outlives the scan.
    const seekutil::LineScan scan{text.data(), static_cast<std::int32_t>(text.size()), "", options,
                                  +report,     const_cast<LineVisit*>(&visit)};
    return seekutil::ScanLines(scan) >= 0;
  }
};

const std::string kWindow = fixtures::Lines({
    "global type w_a from window",
    "end type",
    "type variables",
    "long il_total, il_subtotal // the total",
    "end variables",
    "public function long of_total ();return il_total",
    "end function",
});

// Splits at CR LF and drops the line ends. A last line without one is kept, while a source that
// ends in CR LF gives no empty line after it: "a\r\nb\r\n" and "a\r\nb" both give a and b.
std::vector<std::string> LinesOf(const std::string& source) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < source.size();) {
    const std::size_t end = source.find("\r\n", at);
    lines.push_back(source.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

// Each test gets a fresh reader and request, but within one test both carry over from one Plan
// call to the next, so a test that plans twice must set back what it changed.
class ReplacePlan : public ::testing::Test {
 protected:
  void SetUp() override {
    // u_none holds none of the texts looked for, so it counts among the entries searched but must
    // not appear among the changes.
    reader.libraries["a.qxl"] = {{"w_a", 2, kWindow}, {"u_none", 3, fixtures::Lines({"nothing"})}};
    request.libraries = {"a.qxl"};
  }
  ReplacementPlan Plan(const std::string& text, const std::string& replacement) {
    // Set before RulesOf reads the request, so the matching rules are made from this text and from
    // the flags the test has set by then.
    request.patterns = {text};
    return seekhost::PlanReplacementFrom(reader, rules, request, fixtures::RulesOf(request), replacement);
  }
  fixtures::MemoryReader reader;
  CoreRules rules;
  SearchRequest request;
};

TEST_F(ReplacePlan, ChangesWhatTheRequestSelects) {
  struct Case {
    const char* what;
    const char* text;
    const char* replacement;
    std::string flags;  // -i, -w, -E, --strip, --label=*variables
    int replacements;
    std::vector<std::string> lines;  // the new source's lines 4 and 6
  };
  // With -w the underscore counts as part of a word, so il_total and of_total stay and one match
  // is left, in the comment. In the expression, $1 is empty for il_total, giving ll_sum, and "sub"
  // for il_subtotal, giving ll_subsum; of_total lacks the il_ and stays.
  const std::vector<Case> cases = {
      {"a plain text",
       "total",
       "sum",
       "",
       5,
       {"long il_sum, il_subsum // the sum", "public function long of_sum ();return il_sum"}},
      {"either case",
       "TOTAL",
       "sum",
       "-i",
       5,
       {"long il_sum, il_subsum // the sum", "public function long of_sum ();return il_sum"}},
      {"whole words",
       "total",
       "sum",
       "-w",
       1,
       {"long il_total, il_subtotal // the sum", "public function long of_total ();return il_total"}},
      {"groups of an expression",
       "il_(sub)?total",
       "ll_$1sum",
       "-E",
       3,
       {"long ll_sum, ll_subsum // the total", "public function long of_total ();return ll_sum"}},
      {"comments left as they are",
       "total",
       "sum",
       "--strip",
       4,
       {"long il_sum, il_subsum // the total", "public function long of_sum ();return il_sum"}},
      {"only the lines of a label",
       "total",
       "sum",
       "--label=*variables",
       3,
       {"long il_sum, il_subsum // the sum", "public function long of_total ();return il_total"}},
  };
  for (const Case& one : cases) {
    // Every flag is assigned in each round, also to false, so no case inherits the one before it.
    request.ignore_case = one.flags == "-i";
    request.whole_word = one.flags == "-w";
    request.regex = one.flags == "-E";
    request.skip_comments = one.flags == "--strip";
    request.labels.any_of.clear();
    if (one.flags == "--label=*variables") request.labels.any_of = {"*variables"};
    const ReplacementPlan plan = Plan(one.text, one.replacement);
    EXPECT_TRUE(plan.errors.empty()) << one.what;
    EXPECT_EQ(2u, plan.entries_searched) << one.what;
    EXPECT_EQ(1, reader.reads) << one.what << ": one read of the library";
    // The reader is shared by the cases and keeps counting, so the next round has to start from
    // zero.
    reader.reads = 0;
    // Must stop the test on failure, as front() of an empty vector is undefined; the check of the
    // line count below guards lines[5] in the same way.
    ASSERT_EQ(1u, plan.changes.size()) << one.what;
    const seekhost::PlannedChange& change = plan.changes.front();
    EXPECT_EQ("a.qxl", change.library);
    EXPECT_EQ("w_a", change.entry);
    EXPECT_EQ(kWindow, change.old_source);
    EXPECT_EQ(one.replacements, change.replacements) << one.what;
    const std::vector<std::string> lines = LinesOf(change.new_source);
    ASSERT_GE(lines.size(), 6u) << one.what;
    EXPECT_THAT((std::vector<std::string>{lines[3], lines[5]}), ::testing::ElementsAreArray(one.lines)) << one.what;
  }
}

// The text is found, but the new source equals the old one, and such an entry is left out of the
// changes.
TEST_F(ReplacePlan, ATextReplacedByItselfIsNoChange) { EXPECT_TRUE(Plan("total", "total").changes.empty()); }

// The entries read before the failure keep their changes, and the next library is still planned;
// the error is reported beside them with the library's name in front.
TEST_F(ReplacePlan, GoesOnPastALibraryItCannotReadToTheEnd) {
  reader.libraries["b.qxl"] = {{"w_b", 2, kWindow}};
  reader.failures["a.qxl"] = "cannot read the entry after u_none";
  request.libraries = {"a.qxl", "b.qxl"};
  const ReplacementPlan plan = Plan("total", "sum");
  EXPECT_THAT(plan.errors, ElementsAre("a.qxl: cannot read the entry after u_none"));
  ASSERT_EQ(2u, plan.changes.size());
  EXPECT_EQ("w_a", plan.changes[0].entry);
  EXPECT_EQ("b.qxl", plan.changes[1].library);
}

TEST_F(ReplacePlan, RefusesASourceWithANulByteRatherThanStoreItCut) {
  std::string held = kWindow;
  // Put in at offset 10, so ten bytes stand before it; that is the 10 the message gives, while the
  // total counts the NUL as well.
  held.insert(10, 1, '\0');
  reader.libraries["a.qxl"].push_back({"w_nul", 2, held});
  const ReplacementPlan plan = Plan("total", "sum");
  EXPECT_THAT(plan.errors, ElementsAre("a.qxl:w_nul: the stored source holds a NUL byte after 10 of its " +
                                       std::to_string(held.size()) +
                                       " bytes, which the DLLs cut it at; refused rather than cut short"));
  // The refusal concerns that one entry; w_a in the same library is still planned.
  ASSERT_EQ(1u, plan.changes.size());
  EXPECT_EQ("w_a", plan.changes.front().entry);
}

TEST_F(ReplacePlan, EntriesThatTheIndexPassesOverAreNotChanged) {
  // Passed over by a (wrong) index although it holds the text: the plan
  // must have asked by the text, and then trusts the index.
  reader.passed_over = {"w_a"};
  const ReplacementPlan plan = Plan("total", "sum");
  EXPECT_TRUE(plan.changes.empty());
  EXPECT_EQ(2u, plan.entries_searched);
  // With .* in the middle there is no single text to ask the index for, so w_a is read and changed
  // although it is still listed as passed over.
  request.regex = true;
  EXPECT_EQ(1u, Plan("il_.*total", "x").changes.size()) << "an expression with no one text is read whole";
}

TEST_F(ReplacePlan, RefusesWhatItCannotDo) {
  request.regex = true;
  // The expression has one group, so $2 names none and the plan is refused with no changes.
  ReplacementPlan plan = Plan("il_(total)", "$2");
  EXPECT_THAT(plan.errors, ElementsAre(::testing::StartsWith("cannot replace: ")));
  EXPECT_TRUE(plan.changes.empty());
  plan = Plan("(unclosed", "x");
  EXPECT_THAT(plan.errors, ElementsAre(::testing::StartsWith("not a regular expression: ")));
  request.regex = false;
  // The earlier plans of this test may have read the library; from zero, the count shows that an
  // empty text is refused before any read.
  reader.reads = 0;
  EXPECT_THAT(Plan("", "x").errors, ElementsAre("replace takes one text or regular expression to replace"));
  EXPECT_EQ(0, reader.reads);
  // The entries are of types 2 and 3, so type 9 leaves nothing to search, which is an error and
  // not an empty plan.
  request.entry_type = 9;
  EXPECT_THAT(Plan("total", "sum").errors,
              ElementsAre("no entry of the libraries passes the filters (--entry '', --type 9)"));
}

TEST_F(ReplacePlan, StopsWhenToldTo) {
  reader.libraries["a.qxl"].push_back({"w_b", 2, kWindow});
  request.patterns = {"total"};
  int asked = 0;
  // Calls the planner directly because Plan passes no callback. The callback says go on once and
  // stop from the second call, so w_a's change is kept, w_b has none and the plan is marked as
  // cancelled.
  const ReplacementPlan plan = seekhost::PlanReplacementFrom(reader, rules, request, fixtures::RulesOf(request), "sum",
                                                             {}, [&] { return ++asked <= 1; });
  EXPECT_TRUE(plan.cancelled);
  ASSERT_EQ(1u, plan.changes.size());
  EXPECT_EQ("w_a", plan.changes.front().entry);
}

}  // namespace
