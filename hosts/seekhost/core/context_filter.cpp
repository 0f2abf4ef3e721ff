/*
 * Decides which labels and which classes' entries a search keeps, and words the notes that go with
 * a family. SelectMembers does the choosing: it finds the class, walks the family up or down from
 * it, and adds notes for a chain that stops short and for cycles it touches. SelectFamily turns
 * that result into entries that own their strings, while DeclaresClass checks a source text
 * against the names a family was read with.
 */
#include "hosts/seekhost/core/context_filter.h"

#include <algorithm>
#include <utility>

#include "hosts/seekhost/core/glob.h"
#include "srclang/case_rule.h"
#include "srclang/class_declaration.h"

namespace seekhost {
namespace {

std::string Named(const ClassFamily& family, std::size_t relation) {
  const ClassRelation& named = family.relations()[relation];
  return std::string(named.class_name) + " (" + family.libraries()[named.library] + ")";
}

bool Holds(const std::vector<std::size_t>& cycle, std::size_t relation) {
  return std::find(cycle.begin(), cycle.end(), relation) != cycle.end();
}

}  // namespace

bool LabelFilter::Accepts(std::string_view label) const {
  const auto matches = [&](const std::string& glob) { return MatchesGlob(glob, label); };
  // An exclusion wins over an inclusion: with any_of "op*" and none_of "open", the label "open"
  // passes here and is refused by the next line.
  if (!any_of.empty() && std::none_of(any_of.begin(), any_of.end(), matches)) return false;
  return std::none_of(none_of.begin(), none_of.end(), matches);
}

bool DeclaresClass(std::string_view source, std::string_view class_name, std::string_view ancestor_name) {
  constexpr srclang::CaseRule kCase = srclang::CaseRule::kIgnoreAsciiCase;
  const auto declared = srclang::FindClassDeclaration(source, {}, kCase);
  // A source without a class declaration agrees only with an entry that was read as having none;
  // the ancestor name is not looked at then.
  if (!declared) return class_name.empty();
  return srclang::SameWord(declared->class_name, class_name, kCase) &&
         srclang::SameWord(declared->ancestor_name, ancestor_name, kCase);
}

std::string CycleNote(const ClassFamily& family, const std::vector<std::size_t>& cycle) {
  std::string note = "the ancestors go round in a cycle, not followed round:";
  // For w_a and w_b in a.qxl the list ends as "w_a (a.qxl) from w_b (a.qxl) from w_a". The cycle
  // must not be empty, since its first class closes the text.
  for (const std::size_t relation : cycle) note += " " + Named(family, relation) + " from";
  return note + " " + std::string(family.relations()[cycle.front()].class_name);
}

std::string MissingAncestorNote(const ClassFamily& family, std::size_t relation, std::string_view ancestor_name) {
  return Named(family, relation) + " inherits from " + std::string(ancestor_name) +
         ", which none of the libraries given defines";
}

FamilyMembers SelectMembers(const ClassFamily& family, FamilyScope scope, std::string_view class_name) {
  FamilyMembers selection;
  // No members and no error here means no filter, not an empty family; callers have to tell the
  // two apart by the scope.
  if (scope == FamilyScope::kAll) return selection;
  const std::optional<std::size_t> found = family.Find(class_name);
  if (!found) {
    selection.error = "no class " + std::string(class_name) + " in the libraries given";
    return selection;
  }
  std::vector<FamilyMember>& members = selection.members;
  if (scope == FamilyScope::kClassAndAncestors) {
    const ClassFamily::Chain chain = family.AncestorsOf(*found);
    members = chain.members;
    if (chain.missing_ancestor) {
      // The chain stopped at its last member, so that is the class whose ancestor is missing.
      // There is at least one member, as the chain starts with the class itself.
      selection.notes.push_back(MissingAncestorNote(family, members.back().relation, *chain.missing_ancestor));
    }
  } else {
    members = family.DescendantsOf(*found);
  }
  // The family knows the cycles of all its libraries; only those with a chosen member are worth a
  // note. A chain can run into a cycle from outside, but descendants meet one only when the class
  // asked about is in it, as each class has one parent.
  for (const std::vector<std::size_t>& cycle : family.cycles()) {
    const bool touched = std::any_of(members.begin(), members.end(),
                                     [&](const FamilyMember& member) { return Holds(cycle, member.relation); });
    if (touched) selection.notes.push_back(CycleNote(family, cycle));
  }
  return selection;
}

FamilySelection SelectFamily(const ClassFamily& family, FamilyScope scope, std::string_view class_name) {
  FamilyMembers chosen = SelectMembers(family, scope, class_name);
  FamilySelection selection;
  selection.notes = std::move(chosen.notes);
  selection.error = std::move(chosen.error);
  // After an error there are no members, so the entries stay empty.
  for (const FamilyMember& member : chosen.members) {
    const ClassRelation& relation = family.relations()[member.relation];
    selection.entries.push_back({family.libraries()[relation.library], std::string(relation.entry),
                                 std::string(relation.class_name), std::string(relation.ancestor_name), member.depth});
  }
  return selection;
}

}  // namespace seekhost
