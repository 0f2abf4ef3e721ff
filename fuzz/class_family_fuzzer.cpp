// Class families from arbitrary relations over three libraries, with names
// from a small alphabet so that names repeat, chains cross libraries and
// cycles form: every walk ends, and ancestors and descendants agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "hosts/seekhost/core/class_family.h"
#include "textkit/text.h"

namespace {

using seekhost::ClassFamily;
using seekhost::ClassRelation;
using seekhost::FamilyMember;

constexpr std::size_t kLibraries = 3;
constexpr std::size_t kMaxRelations = 40;
const char* const kNames[] = {"", "w_a", "W_A", "w_b", "w_c", "w_d", "u_e", "window"};

bool Holds(const std::vector<FamilyMember>& members, std::size_t relation) {
  return std::any_of(members.begin(), members.end(),
                     [&](const FamilyMember& member) { return member.relation == relation; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::size_t count = input.Byte() % (kMaxRelations + 1);
  std::vector<ClassRelation> relations;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t library = input.Byte(), names = input.Byte();
    const std::string_view class_name = kNames[names % 8], ancestor = kNames[(names / 8) % 8];
    relations.push_back({library % kLibraries, class_name, class_name, class_name.empty() ? "" : ancestor});
  }
  const ClassFamily family({"a.qxl", "b.qxl", "c.qxl"}, relations);

  for (std::size_t x = 0; x < count; ++x) {
    const ClassFamily::Chain chain = family.AncestorsOf(x);
    fuzz::Check(!chain.members.empty() && chain.members.front().relation == x, "a chain starts at its class");
    for (std::size_t i = 0; i < chain.members.size(); ++i) {
      fuzz::Check(chain.members[i].depth == static_cast<int>(i), "a chain's depths count up");
      if (i > 0)
        fuzz::Check(family.Parent(chain.members[i - 1].relation) == chain.members[i].relation,
                    "a chain "
                    "follows parents");
      for (std::size_t j = 0; j < i; ++j) {
        fuzz::Check(chain.members[j].relation != chain.members[i].relation, "a chain holds no class twice");
      }
    }
    const std::optional<std::size_t> after_last = family.Parent(chain.members.back().relation);
    fuzz::Check(chain.cycle == (after_last && Holds(chain.members, *after_last)), "a cycle is where a chain ends");
    fuzz::Check(!chain.missing_ancestor || !after_last, "a missing ancestor has no class");

    const std::vector<FamilyMember> tree = family.DescendantsOf(x);
    fuzz::Check(!tree.empty() && tree.front().relation == x && tree.front().depth == 0, "a tree starts at its class");
    for (std::size_t i = 1; i < tree.size(); ++i) {
      // In a tree as printed, a class's ancestor is the last one above it a
      // step higher.
      std::size_t above = i;
      while (above > 0 && tree[above - 1].depth != tree[i].depth - 1) --above;
      fuzz::Check(above > 0 && family.Parent(tree[i].relation) == tree[above - 1].relation, "a tree follows parents");
      for (std::size_t j = 0; j < i; ++j)
        fuzz::Check(tree[j].relation != tree[i].relation, "a tree holds no class twice");
    }
    // A class is in x's tree exactly when x is in its chain.
    for (std::size_t r = 0; r < count; ++r) {
      fuzz::Check(Holds(tree, r) == Holds(family.AncestorsOf(r).members, x), "ancestors and descendants agree");
    }
  }
  // A name finds a class of that name in the first library that has one.
  for (const char* name : kNames) {
    const std::optional<std::size_t> found = family.Find(name);
    for (std::size_t r = 0; r < count; ++r) {
      if (*name == '\0' || !textkit::EqualIgnoringAsciiCase(relations[r].class_name, name)) continue;
      fuzz::Check(found && relations[*found].library <= relations[r].library, "a name finds its first class");
    }
    if (found) fuzz::Check(textkit::EqualIgnoringAsciiCase(relations[*found].class_name, name), "found by its name");
  }
  return 0;
}
