// Which matches a search keeps by their context: the label of the section or
// script a line stands in, and the class family of the entry it is in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/seekhost/core/class_family.h"

namespace seekhost {

// Globs as MatchesGlob reads them ('*', '?', ASCII letters in either case).
struct LabelFilter {
  std::vector<std::string> any_of;   // a label must match one of them; none given: every label
  std::vector<std::string> none_of;  // and none of these
  bool empty() const { return any_of.empty() && none_of.empty(); }
  bool Accepts(std::string_view label) const;
};

enum class FamilyScope {
  kAll,                // no family filter
  kClassAndAncestors,  // the class, then each ancestor, nearest first
  kDescendants,        // the class, then each class that inherits from it, at any depth
};

// An entry a family filter keeps, with the class it defines and how many
// steps that class stands from the one asked about.
struct FamilyEntry {
  std::string library, entry, class_name, ancestor_name;
  int depth = 0;
};

struct FamilySelection {
  std::vector<FamilyEntry> entries;  // in the order they are to be searched
  // What the user should know once: where a chain stopped short, a cycle
  // that was not followed round.
  std::vector<std::string> notes;
  std::optional<std::string> error;  // no library given defines the class
};

// Whether `source` still declares what the family was read with: the class
// and its ancestor (ASCII letters in either case), or no class at all.
bool DeclaresClass(std::string_view source, std::string_view class_name, std::string_view ancestor_name);

// The same as the family's own members, without copies of their names.
struct FamilyMembers {
  std::vector<FamilyMember> members;  // in the order they are to be searched
  std::vector<std::string> notes;
  std::optional<std::string> error;
};
FamilyMembers SelectMembers(const ClassFamily& family, FamilyScope scope, std::string_view class_name);
FamilySelection SelectFamily(const ClassFamily& family, FamilyScope scope, std::string_view class_name);

// "w_a (a.qxl) and w_b (a.qxl) inherit from each other..."; one line for one cycle.
std::string CycleNote(const ClassFamily& family, const std::vector<std::size_t>& cycle);
// "w_base (base.qxl) inherits from window, which no library given defines"
std::string MissingAncestorNote(const ClassFamily& family, std::size_t relation, std::string_view ancestor_name);

}  // namespace seekhost
