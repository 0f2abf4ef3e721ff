// Class families over three libraries, and the context filters built on
// them: which classes a chain or a tree holds, and what is reported once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/seekhost/core/class_family.h"
#include "hosts/seekhost/core/context_filter.h"

namespace seekhost {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// a.qxl holds the roots and a cycle, b.qxl a sheet whose ancestor is in a.qxl,
// c.qxl the leaves; w_dup stands in a.qxl and in b.qxl.
constexpr std::size_t kA = 0, kB = 1, kC = 2;  // a.qxl, b.qxl and c.qxl, in that order

// Each row gives the library, the entry, the class it declares and the ancestor it names. Row
// order matters, since relations are identified by index and the expected trees and reports list
// them in this order. W_Orders differs from its entry name in case, so a test can tell which of
// the two is reported; W_SELF makes the cycle depend on ignoring case. d_grid declares no class.
std::vector<ClassRelation> ThreeLibraries() {
  return {
      {kA, "w_root", "w_root", "window"},
      {kA, "w_base", "w_base", "w_root"},
      {kA, "w_dup", "w_dup", "w_root"},
      {kA, "w_a", "w_a", "w_b"},
      {kA, "w_b", "w_b", "w_a"},
      {kA, "w_self", "w_self", "W_SELF"},
      {kB, "w_sheet", "w_sheet", "w_base"},
      {kB, "w_dup", "w_dup", "w_sheet"},
      {kB, "w_sub", "w_sub", "w_dup"},
      {kB, "u_lost", "u_lost", "u_nowhere"},
      {kC, "w_orders", "W_Orders", "w_sheet"},
      {kC, "w_child", "w_child", "w_dup"},
      {kC, "w_round", "w_round", "w_a"},
      {kC, "d_grid", "", ""},
  };
}

// The names must stand in the order of kA, kB and kC, because a relation holds only its library's
// position in this list.
ClassFamily Family() { return ClassFamily({"a.qxl", "b.qxl", "c.qxl"}, ThreeLibraries()); }

// Goes from a relation's index to its library's index and from there to the name.
const std::string& LibraryOf(const ClassFamily& family, std::size_t relation) {
  return family.libraries()[family.relations()[relation].library];
}

// "library:class@depth" for each member.
std::vector<std::string> Described(const ClassFamily& family, const std::vector<FamilyMember>& members) {
  std::vector<std::string> described;
  for (const FamilyMember& member : members) {
    const ClassRelation& relation = family.relations()[member.relation];
    // An entry without a class leaves the middle empty, so d_grid comes out as "c.qxl:@0".
    described.push_back(LibraryOf(family, member.relation) + ":" + std::string(relation.class_name) + "@" +
                        std::to_string(member.depth));
  }
  return described;
}

// Finds a relation by library and entry together, as w_dup alone would fit two rows. The entry is
// compared exactly, so the lookup needs w_orders, not W_Orders.
std::size_t IndexOf(const ClassFamily& family, const std::string& library, const std::string& entry) {
  for (std::size_t i = 0; i < family.relations().size(); ++i) {
    if (LibraryOf(family, i) == library && family.relations()[i].entry == entry) return i;
  }
  // Marks the test as failed without ending it; the 0 returned is a valid index, so the caller can
  // go on.
  ADD_FAILURE() << library << ":" << entry << " is not in the fixture";
  return 0;
}

TEST(ClassFamily, WalksAncestorsNearestFirstAcrossLibraries) {
  struct Case {
    const char* library;
    const char* entry;
    std::vector<std::string> chain;
    const char* missing;  // "" for none
    bool cycle;
  };
  const Case cases[] = {
      // The ancestor in another library; the chain stops at a class no library defines.
      {"c.qxl",
       "w_orders",
       {"c.qxl:W_Orders@0", "b.qxl:w_sheet@1", "a.qxl:w_base@2", "a.qxl:w_root@3"},
       "window",
       false},
      // An ancestor name resolves in the class's own library first...
      {"b.qxl",
       "w_sub",
       {"b.qxl:w_sub@0", "b.qxl:w_dup@1", "b.qxl:w_sheet@2", "a.qxl:w_base@3", "a.qxl:w_root@4"},
       "window",
       false},
      // ...then in the libraries in the order given.
      {"c.qxl", "w_child", {"c.qxl:w_child@0", "a.qxl:w_dup@1", "a.qxl:w_root@2"}, "window", false},
      {"b.qxl", "u_lost", {"b.qxl:u_lost@0"}, "u_nowhere", false},
      // Cycles end the walk before a class comes round again.
      {"a.qxl", "w_a", {"a.qxl:w_a@0", "a.qxl:w_b@1"}, "", true},
      {"c.qxl", "w_round", {"c.qxl:w_round@0", "a.qxl:w_a@1", "a.qxl:w_b@2"}, "", true},
      {"a.qxl", "w_self", {"a.qxl:w_self@0"}, "", true},
      {"c.qxl", "d_grid", {"c.qxl:@0"}, "", false},
  };
  const ClassFamily family = Family();
  for (const Case& c : cases) {
    // Names the case in the failures below, which otherwise all point at the same lines.
    SCOPED_TRACE(std::string(c.library) + ":" + c.entry);
    const ClassFamily::Chain chain = family.AncestorsOf(IndexOf(family, c.library, c.entry));
    EXPECT_EQ(c.chain, Described(family, chain.members));
    // A chain with no missing ancestor gives "", the same as the table's mark for none.
    EXPECT_EQ(c.missing, chain.missing_ancestor.value_or(""));
    EXPECT_EQ(c.cycle, chain.cycle);
  }
}

// The expected order is depth first, with children in fixture order: under w_base comes w_sheet,
// then its child w_dup with w_sub below it, and only then W_Orders, back at depth 2. w_child is
// absent from that tree because its ancestor name resolves to the w_dup in a.qxl, which descends
// from w_root directly.
TEST(ClassFamily, FindsDescendantsAtAnyDepthEachOnce) {
  struct Case {
    const char* library;
    const char* entry;
    std::vector<std::string> tree;
  };
  const Case cases[] = {
      {"a.qxl", "w_base", {"a.qxl:w_base@0", "b.qxl:w_sheet@1", "b.qxl:w_dup@2", "b.qxl:w_sub@3", "c.qxl:W_Orders@2"}},
      // Two classes of one name: each has descendants of its own.
      {"a.qxl", "w_dup", {"a.qxl:w_dup@0", "c.qxl:w_child@1"}},
      {"b.qxl", "w_dup", {"b.qxl:w_dup@0", "b.qxl:w_sub@1"}},
      {"a.qxl",
       "w_root",
       {"a.qxl:w_root@0", "a.qxl:w_base@1", "b.qxl:w_sheet@2", "b.qxl:w_dup@3", "b.qxl:w_sub@4", "c.qxl:W_Orders@3",
        "a.qxl:w_dup@1", "c.qxl:w_child@2"}},
      // In a cycle each class is the other's descendant; neither comes twice.
      {"a.qxl", "w_a", {"a.qxl:w_a@0", "a.qxl:w_b@1", "c.qxl:w_round@1"}},
      {"a.qxl", "w_self", {"a.qxl:w_self@0"}},
      {"c.qxl", "w_orders", {"c.qxl:W_Orders@0"}},
  };
  const ClassFamily family = Family();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + ":" + c.entry);
    EXPECT_EQ(c.tree, Described(family, family.DescendantsOf(IndexOf(family, c.library, c.entry))));
  }
}

// Many chains end at w_root, yet its missing ancestor is listed once, for the class that names it.
// w_round leads into the cycle of w_a and w_b but is no part of it, so it is not listed there.
// d_grid names no ancestor and so misses none.
TEST(ClassFamily, ReportsEachMissingAncestorAndEachCycleOnce) {
  const ClassFamily family = Family();
  std::vector<std::string> missing;
  for (const MissingAncestor& gap : family.missing_ancestors()) {
    // The class that names the ancestor stands on the left, the name that no library defines on
    // the right.
    missing.push_back(std::string(family.relations()[gap.relation].class_name) + "->" + std::string(gap.ancestor_name));
  }
  EXPECT_THAT(missing, ElementsAre("w_root->window", "u_lost->u_nowhere"));
  std::vector<std::vector<std::string>> cycles;
  for (const std::vector<std::size_t>& cycle : family.cycles()) {
    // Starts a list for this cycle, which the loop below fills through back().
    cycles.emplace_back();
    for (const std::size_t relation : cycle) cycles.back().emplace_back(family.relations()[relation].class_name);
  }
  EXPECT_THAT(cycles, ElementsAre(ElementsAre("w_a", "w_b"), ElementsAre("w_self")));
}

// Also shows that Find and Parent depend on the order of the libraries, not on the order of the
// relations.
TEST(ClassFamily, FindsAClassByNameInAnyCaseInTheFirstLibraryThatDefinesIt) {
  const ClassFamily family = Family();
  EXPECT_EQ(IndexOf(family, "a.qxl", "w_dup"), family.Find("W_DUP"));
  EXPECT_EQ(IndexOf(family, "c.qxl", "w_orders"), family.Find("w_orders"));
  EXPECT_EQ(std::nullopt, family.Find("window"));
  EXPECT_EQ(std::nullopt, family.Find(""));  // an entry that declares no class is none
  // In the other order the libraries give the other w_dup first.
  std::vector<ClassRelation> relations = ThreeLibraries();
  // Turns 0, 1, 2 into 2, 1, 0 to match the reversed names below, so each class keeps its library
  // while the rows stay in place.
  for (ClassRelation& relation : relations) relation.library = kC - relation.library;
  const ClassFamily reversed({"c.qxl", "b.qxl", "a.qxl"}, relations);
  EXPECT_EQ(IndexOf(reversed, "b.qxl", "w_dup"), reversed.Find("w_dup"));
  // w_child still has no w_dup in its own library, but b.qxl now comes before a.qxl, so its parent
  // is the other class. The dereference relies on a parent being found.
  EXPECT_EQ(IndexOf(reversed, "b.qxl", "w_dup"), *reversed.Parent(IndexOf(reversed, "c.qxl", "w_child")));
}

// Writes "library:entry:class@depth", with the entry and the class apart, so that w_orders and
// W_Orders both show.
std::vector<std::string> Entries(const FamilySelection& selection) {
  std::vector<std::string> entries;
  for (const FamilyEntry& entry : selection.entries) {
    entries.push_back(entry.library + ":" + entry.entry + ":" + entry.class_name + "@" + std::to_string(entry.depth));
  }
  return entries;
}

// The notes cover the part of the family that was walked. The ancestors of w_orders run up to
// w_root, so the missing window is noted; the descendants of w_sheet never reach w_root, so there
// is no note. The cycle's text begins with w_a even when the selection starts from w_b.
TEST(SelectFamily, KeepsTheFamilysEntriesAndNotesEachProblemOnce) {
  struct Case {
    FamilyScope scope;
    const char* class_name;
    std::vector<std::string> entries;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {FamilyScope::kClassAndAncestors,
       "w_orders",
       {"c.qxl:w_orders:W_Orders@0", "b.qxl:w_sheet:w_sheet@1", "a.qxl:w_base:w_base@2", "a.qxl:w_root:w_root@3"},
       {"w_root (a.qxl) inherits from window, which none of the libraries given defines"}},
      {FamilyScope::kClassAndAncestors,
       "w_round",
       {"c.qxl:w_round:w_round@0", "a.qxl:w_a:w_a@1", "a.qxl:w_b:w_b@2"},
       {"the ancestors go round in a cycle, not followed round: w_a (a.qxl) from w_b (a.qxl) from w_a"}},
      {FamilyScope::kDescendants,
       "w_sheet",
       {"b.qxl:w_sheet:w_sheet@0", "b.qxl:w_dup:w_dup@1", "b.qxl:w_sub:w_sub@2", "c.qxl:w_orders:W_Orders@1"},
       {}},
      {FamilyScope::kDescendants,
       "w_b",
       {"a.qxl:w_b:w_b@0", "a.qxl:w_a:w_a@1", "c.qxl:w_round:w_round@2"},
       {"the ancestors go round in a cycle, not followed round: w_a (a.qxl) from w_b (a.qxl) from w_a"}},
  };
  const ClassFamily family = Family();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    const FamilySelection selection = SelectFamily(family, c.scope, c.class_name);
    EXPECT_EQ(c.entries, Entries(selection));
    EXPECT_EQ(c.notes, selection.notes);
    EXPECT_EQ(std::nullopt, selection.error);
  }
  // window is named as an ancestor but defined nowhere, so it cannot start a family: the result is
  // an error and no entries.
  const FamilySelection unknown = SelectFamily(family, FamilyScope::kDescendants, "window");
  EXPECT_THAT(unknown.entries, IsEmpty());
  EXPECT_EQ("no class window in the libraries given", unknown.error.value_or(""));
}

// The class and the ancestor must both still match; either one differing gives false.
TEST(DeclaresClass, TellsWhetherASourceStillDeclaresTheClassAndAncestorItWasChosenBy) {
  // The case of the keywords and names differs from the arguments below, so a match has to ignore
  // it.
  const std::string source = "forward\r\nGlobal Type w_Sheet from W_BASE\r\nend type\r\n";
  EXPECT_TRUE(DeclaresClass(source, "w_sheet", "w_base"));
  EXPECT_FALSE(DeclaresClass(source, "w_sheet", "window"));  // moved to another ancestor
  EXPECT_FALSE(DeclaresClass(source, "w_other", "w_base"));
  EXPECT_FALSE(DeclaresClass("x = 1\r\n", "w_sheet", "w_base"));  // no longer a class
  // Empty names stand for an entry chosen without a class, and this source still declares none.
  EXPECT_TRUE(DeclaresClass("x = 1\r\n", "", ""));
}

// An empty any_of lets every label through to the exclusions, and an exclusion outweighs a match:
// "open event for w_main" fits "*event*" but is refused because "open event*" fits it too.
TEST(LabelFilter, KeepsLabelsThatMatchAnyGlobAndNoExcludedOneInAnyCase) {
  struct Case {
    std::vector<std::string> any_of, none_of;
    const char* label;
    bool accepted;
  };
  const Case cases[] = {
      {{}, {}, "anything", true},
      {{"clicked event*"}, {}, "clicked event for cb_ok", true},
      {{"CLICKED EVENT*"}, {}, "clicked event for cb_ok", true},
      {{"clicked event*"}, {}, "Clicked Event for cb_ok", true},
      {{"clicked event*"}, {}, "open event for w_main", false},
      // The scanner writes two spaces before "function": a glob need not know.
      {{"*function"}, {}, "of_total  function", true},
      {{"*function"}, {}, "of_count  subroutine", false},
      {{"*function", "*subroutine"}, {}, "of_count  subroutine", true},
      {{}, {"*variables"}, "Instance Variables", false},
      {{}, {"*variables"}, "of_total  function", true},
      {{"*event*"}, {"open event*"}, "open event for w_main", false},
      {{"*event*"}, {"open event*"}, "clicked event for w_main", true},
  };
  for (const Case& c : cases) {
    // Filled by position, so the order must stay any_of and then none_of; swapped, the lists would
    // still compile.
    const LabelFilter filter{c.any_of, c.none_of};
    // The label is added to the message because this loop sets no trace for its cases.
    EXPECT_EQ(c.accepted, filter.Accepts(c.label)) << c.label;
  }
}

}  // namespace
}  // namespace seekhost
