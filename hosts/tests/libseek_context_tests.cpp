// libseek search, replace and hierarchy confined by context: the label of the
// section or script a match stands in, and the class family of its entry,
// over a family spread across three libraries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "hosts/tests/libseek_program.h"
#include "testing/fixtures/source_text.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

using fixtures::Lines;
using libseek_program::Finished;
using libseek_program::Output;

// root.qxl: w_base and a cycle; mid.qxl: w_sheet, from w_base; app.qxl:
// w_orders, from w_sheet, and classes outside the family.
const std::string kBase = Lines({
    "global type w_base from window",
    "end type",
    "type variables",
    "boolean ib_changed",
    "end variables",
    "public function integer of_save ();ib_changed = false",
    "return 1",
    "end function",
});
const std::string kSheet = Lines({
    "global type w_sheet from w_base",
    "end type",
    "public function integer of_save ();is_status = \"saved\"",
    "return super::of_save()",
    "end function",
});
const std::string kOrders = Lines({
    "global type w_orders from w_sheet",    // 1
    "end type",                             // 2
    "public function integer of_save ();",  // 3
    "return super::of_save()",              // 4
    "end function",                         // 5
    "event open;dw_orders.retrieve()",      // 6
    "end event",                            // 7
    "type cb_save from commandbutton within w_orders",
    "end type",
    "event clicked;parent.of_save()",  // 10
    "dw_orders.retrieve()",            // 11
    "end event",
});
// Shares app.qxl and the name of_save with w_orders but descends straight from window, so a family
// filter that went by library or by method name would wrongly take it in.
const std::string kOther = Lines({
    "global type w_other from window",
    "end type",
    "public function integer of_save ();return 0",
    "end function",
});

// Puts the same three libraries before each test and runs searches over all of them, so that a
// test states just its filters and its text.
class LibseekContext : public libseek_program::LibseekProgram {
 protected:
  void SetUp() override {
    LibseekProgram::SetUp();
    // The libraries have to exist before the imports below, since an import into a missing library
    // is refused.
    for (const char* library : {"root.qxl", "mid.qxl", "app.qxl"}) Require({"create", library});
    Import("root.qxl", "w_base", "w_base.win", kBase);
    // w_a goes in while its ancestor w_b is not there yet. The two name each other, so one of them
    // has to be stored first.
    Import("root.qxl", "w_a", "w_a.win", Lines({"global type w_a from w_b", "end type"}));
    Import("root.qxl", "w_b", "w_b.win", Lines({"global type w_b from w_a", "end type"}));
    Import("mid.qxl", "w_sheet", "w_sheet.win", kSheet);
    Import("app.qxl", "w_orders", "w_orders.win", kOrders);
    Import("app.qxl", "w_other", "w_other.win", kOther);
  }

  // The arguments are taken by value because the call grows them at both ends. {"--in", "w_a",
  // "end"} runs as: search --in w_a end root.qxl mid.qxl app.qxl. The search text must therefore
  // come last in what a test passes.
  Finished Search(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "search");
    for (const char* library : {"root.qxl", "mid.qxl", "app.qxl"}) arguments.emplace_back(library);
    return Run(arguments);
  }
};

// A printed match is library, entry, label and line, joined by colons; these prefixes run up to
// the last colon. A function's label has two spaces before the word function, and the comparison
// is exact.
constexpr char kOrdersSave[] = "app.qxl:w_orders:of_save  function:";
constexpr char kSheetSave[] = "mid.qxl:w_sheet:of_save  function:";
constexpr char kBaseSave[] = "root.qxl:w_base:of_save  function:";
constexpr char kOrdersOpen[] = "app.qxl:w_orders:open event for w_orders:";
// The control's event is labelled with cb_save, yet the entry is still w_orders, because the
// control is part of that window's source.
constexpr char kSaveClicked[] = "app.qxl:w_orders:clicked event for cb_save:";

std::string At(const char* prefix, const std::string& line) { return prefix + line; }

TEST_F(LibseekContext, LabelsAndClassFamiliesChooseTheMatches) {
  struct Case {
    std::vector<std::string> arguments;
    DWORD exit_code;
    std::vector<std::string> lines;
  };
  // Repeated --label patterns add up: *function and clicked* together give all three of_save lines
  // of w_orders. --label-not takes away from that choice, so the same pattern in both leaves
  // nothing and the status is 1. The class named by --in or --descendants-of belongs to its own
  // family and comes first.
  const Case cases[] = {
      {{"--label", "clicked event*", "retrieve"}, 0, {At(kSaveClicked, "dw_orders.retrieve()")}},
      {{"--label", "CLICKED EVENT FOR CB_*", "retrieve"}, 0, {At(kSaveClicked, "dw_orders.retrieve()")}},
      {{"--label-not", "clicked*", "retrieve"}, 0, {At(kOrdersOpen, "event open;dw_orders.retrieve()")}},
      {{"--label", "*function", "--label", "clicked*", "--entry", "w_orders", "of_save"},
       0,
       {At(kOrdersSave, "public function integer of_save ();"), At(kOrdersSave, "return super::of_save()"),
        At(kSaveClicked, "event clicked;parent.of_save()")}},
      {{"--label", "*function", "--label-not", "*function", "of_save"}, 1, {}},
      // The class, then its ancestors, nearest first, whatever the order of
      // the libraries.
      {{"--in", "W_ORDERS", "--label", "*function", "of_save"},
       0,
       {At(kOrdersSave, "public function integer of_save ();"), At(kOrdersSave, "return super::of_save()"),
        At(kSheetSave, "public function integer of_save ();is_status = \"saved\""),
        At(kSheetSave, "return super::of_save()"),
        At(kBaseSave, "public function integer of_save ();ib_changed = false")}},
      {{"--in", "w_sheet", "-l", "of_save"}, 0, {"mid.qxl:w_sheet", "root.qxl:w_base"}},
      {{"--descendants-of", "w_sheet", "-c", "of_save"}, 0, {"mid.qxl:w_sheet:2", "app.qxl:w_orders:3"}},
      {{"--descendants-of", "w_base", "-l", "of_save"}, 0, {"root.qxl:w_base", "mid.qxl:w_sheet", "app.qxl:w_orders"}},
      {{"--descendants-of", "w_orders", "--label", "open*", "retrieve"},
       0,
       {At(kOrdersOpen, "event open;dw_orders.retrieve()")}},
  };
  for (const Case& c : cases) {
    const Finished finished = Search(c.arguments);
    EXPECT_EQ(c.exit_code, finished.exit_code) << ::testing::PrintToString(c.arguments) << "\n" << finished;
    // The whole output is compared, so an extra line or a wrong order of classes fails the case
    // too.
    EXPECT_EQ(Output(c.lines), finished.out) << ::testing::PrintToString(c.arguments);
  }
}

TEST_F(LibseekContext, TellsOnceWhereAChainStopsAndRefusesAClassNoLibraryDefines) {
  // The six matches are three in w_orders, two in w_sheet and one in w_base.
  const Finished in = Search({"--in", "w_orders", "of_save"});
  EXPECT_EQ(0u, in.exit_code) << in;
  const std::string stop = "libseek: note: w_base (root.qxl) inherits from window, which none of the libraries given";
  EXPECT_THAT(in.err, HasSubstr(stop));
  // The first and the last place found are the same only if the note occurs once; the check above
  // has already ruled out that both are npos.
  EXPECT_EQ(in.err.find(stop), in.err.rfind(stop)) << "reported once for six matches:\n" << in;

  // "end" matches just the second line of each entry, so one line per class shows that w_b was
  // reached and w_a not visited again.
  const Finished cycle = Search({"--in", "w_a", "end"});
  EXPECT_EQ(Output({"root.qxl:w_a:Forward Declarations:end type", "root.qxl:w_b:Forward Declarations:end type"}),
            cycle.out)
      << cycle;
  EXPECT_THAT(cycle.err, HasSubstr("the ancestors go round in a cycle, not followed round: w_a (root.qxl) from w_b "
                                   "(root.qxl) from w_a"));

  // window ends the chain of w_base with a mere note, but as the class asked for it is an error
  // with status 2.
  const Finished unknown = Search({"--descendants-of", "window", "of_save"});
  EXPECT_EQ(2u, unknown.exit_code) << unknown;
  EXPECT_THAT(unknown.err, HasSubstr("no class window in the libraries given"));
  EXPECT_EQ("", unknown.out);
}

TEST_F(LibseekContext, JsonTellsEachMatchsLabelClassAndDepth) {
  const Finished json = Search({"--json", "--descendants-of", "w_sheet", "-w", "super"});
  EXPECT_EQ(0u, json.exit_code) << json;
  // The raw strings need the json delimiter: the source line ends in a parenthesis followed by a
  // quote, which would close a plain raw string early.
  const std::string sheet = R"json({"library":"mid.qxl","entry":"w_sheet","type":2,"line_number":4,)json"
                            R"json("label":"of_save  function","class":"w_sheet","depth":0,)json"
                            R"json("line":"return super::of_save()"})json";
  // depth counts the steps from the class named: 0 for w_sheet itself, 1 for w_orders directly
  // below it.
  const std::string orders = R"json({"library":"app.qxl","entry":"w_orders","type":2,"line_number":4,)json"
                             R"json("label":"of_save  function","class":"w_orders","depth":1,)json"
                             R"json("line":"return super::of_save()"})json";
  EXPECT_EQ(Output({sheet, orders}), json.out);
  // Without a family filter there is no class to tell.
  EXPECT_THAT(Search({"--json", "-w", "super"}).out, AllOf(HasSubstr(R"("label":"of_save  function")"),
                                                           Not(HasSubstr(R"("class")")), Not(HasSubstr("depth"))));
}

TEST_F(LibseekContext, HierarchyPrintsTheTreeOfDescendants) {
  // With --descendants the class comes before the libraries. Each generation is indented by two
  // more spaces: none for w_base, two for w_sheet, four for w_orders.
  const Finished tree = Run({"hierarchy", "--descendants", "w_base", "root.qxl", "mid.qxl", "app.qxl"});
  EXPECT_EQ(0u, tree.exit_code) << tree;
  EXPECT_EQ(Output({"w_base (root.qxl)", "  w_sheet (mid.qxl)", "    w_orders (app.qxl)"}), tree.out);

  // w_a inherits from w_b and w_b from w_a, so the tree would go on without end. Each class is
  // printed once and the cycle is told on the error stream.
  const Finished cycle = Run({"hierarchy", "--descendants", "w_b", "root.qxl"});
  EXPECT_EQ(Output({"w_b (root.qxl)", "  w_a (root.qxl)"}), cycle.out) << cycle;
  EXPECT_THAT(cycle.err, HasSubstr("cycle"));

  // w_orders's ancestor stands in a library not given: it is not in the tree.
  EXPECT_EQ(Output({"w_base (root.qxl)"}), Run({"hierarchy", "--descendants", "w_base", "root.qxl", "app.qxl"}).out);
  EXPECT_EQ(2u, Run({"hierarchy", "--descendants", "w_none", "root.qxl"}).exit_code);
}

TEST_F(LibseekContext, ReplaceChangesOnlyTheFamilyAndTheLabelsChosen) {
  const Finished family = Run({"replace", "--dry-run", "--descendants-of", "w_sheet", "--label", "*function", "-w",
                               "of_save", "of_store", "root.qxl", "mid.qxl", "app.qxl"});
  EXPECT_EQ(0u, family.exit_code) << family;
  EXPECT_THAT(family.out,
              AllOf(HasSubstr("+++ mid.qxl:w_sheet"), HasSubstr("+++ app.qxl:w_orders"), Not(HasSubstr("root.qxl")),
                    Not(HasSubstr("w_other")), Not(HasSubstr("+event clicked;parent.of_store()")),
                    HasSubstr("4 replacements in 2 entries (dry run")));

  // Taken before the run that really writes, to compare with afterwards.
  const std::string base_before = Exported("root.qxl", "w_base");
  const std::string other_before = Exported("app.qxl", "w_other");
  // The family is now w_orders, w_sheet and w_base, but outside functions of_save stands just in
  // the clicked event, which leaves one replacement.
  const Finished stored = Run({"replace", "--in", "w_orders", "--label-not", "*function", "-w", "of_save", "of_store",
                               "root.qxl", "mid.qxl", "app.qxl"});
  EXPECT_EQ(0u, stored.exit_code) << stored;
  EXPECT_EQ(Output({"app.qxl:w_orders: 1 replacement", "1 replacement in 1 entry"}), stored.out);
  std::string orders = kOrders;
  orders.replace(orders.find("parent.of_save"), 14, "parent.of_store");
  // The expected text is built from kOrders and not from an export, so this also fails if the dry
  // run above had stored anything.
  EXPECT_EQ(orders, Exported("app.qxl", "w_orders"));
  // w_base is in the family and is spared by its label; w_other is spared by its class.
  EXPECT_EQ(base_before, Exported("root.qxl", "w_base"));
  EXPECT_EQ(other_before, Exported("app.qxl", "w_other"));
}

}  // namespace
