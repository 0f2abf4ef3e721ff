/*
 * Links class relations into a forest by resolving each ancestor name to one relation, then
 * answers questions about ancestors and descendants by walking those links. The constructor does
 * all the linking in a fixed order: the name lists, then parents and children, then the cycles,
 * each step reading what the one before it left. After that the tables are only read, and classes
 * are referred to by their index in relations_.
 */
#include "hosts/seekhost/core/class_family.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "textkit/text.h"

namespace seekhost {

std::size_t NoCaseHash::operator()(std::string_view name) const {
  std::uint32_t hash = 2166136261u;  // FNV-1a, 32 bits on every build
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(textkit::AsciiLower(c))) * 16777619u;
  return hash;
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  return textkit::EqualIgnoringAsciiCase(a, b);
}

ClassFamily::ClassFamily(std::vector<std::string> libraries, std::vector<ClassRelation> relations,
                         std::vector<char> texts)
    : libraries_(std::move(libraries)), texts_(std::move(texts)), relations_(std::move(relations)) {
  // Each name's classes in one list through same_name_, in the order of
  // their libraries, then of the relations.
  by_name_.reserve(relations_.size());
  same_name_.assign(relations_.size(), kNone);
  for (std::size_t i = 0; i < relations_.size(); ++i) {
    if (relations_[i].class_name.empty()) continue;
    const auto [first, added] = by_name_.emplace(relations_[i].class_name, i);
    if (added) continue;
    // Inserts i before the first class of a later library, so equal libraries keep the relations'
    // order. With relations 0, 1 and 2 of one name in libraries 1, 0 and 1, relation 1 goes in
    // front of 0, then 2 goes behind 0: the list reads 1, 0, 2, and by_name_ holds 1.
    std::size_t* link = &first->second;
    while (*link != kNone && relations_[*link].library <= relations_[i].library) link = &same_name_[*link];
    same_name_[i] = *link;
    *link = i;
  }

  parents_.resize(relations_.size());
  children_.resize(relations_.size());
  // A second pass, because an ancestor may stand later in the relations than the class that names
  // it; Resolve needs the name lists complete.
  for (std::size_t i = 0; i < relations_.size(); ++i) {
    const ClassRelation& relation = relations_[i];
    if (relation.class_name.empty() || relation.ancestor_name.empty()) continue;
    parents_[i] = Resolve(relation.ancestor_name, relation.library);
    if (parents_[i]) {
      children_[*parents_[i]].push_back(i);
    } else {
      missing_.push_back({i, relation.ancestor_name});
    }
  }
  FindCycles();
}

std::optional<std::size_t> ClassFamily::Find(std::string_view class_name) const {
  const auto found = by_name_.find(class_name);
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::size_t> ClassFamily::Resolve(std::string_view class_name, std::size_t from_library) const {
  const auto found = by_name_.find(class_name);
  if (found == by_name_.end()) return std::nullopt;
  for (std::size_t candidate = found->second; candidate != kNone; candidate = same_name_[candidate]) {
    if (relations_[candidate].library == from_library) return candidate;
  }
  // No class of that name in the asking library: the head of the list is the one in the earliest
  // library.
  return found->second;
}

// Each class has at most one parent, so every chain either ends or runs into
// a loop; walking each chain once, and marking what it walked, finds every
// loop exactly once.
void ClassFamily::FindCycles() {
  enum class Mark { kUnseen, kOnChain, kDone };
  std::vector<Mark> marks(relations_.size(), Mark::kUnseen);
  std::vector<std::size_t> chain;
  for (std::size_t start = 0; start < relations_.size(); ++start) {
    chain.clear();
    std::optional<std::size_t> at = start;
    while (at && marks[*at] == Mark::kUnseen) {
      marks[*at] = Mark::kOnChain;
      chain.push_back(*at);
      at = parents_[*at];
    }
    // Stopping at a class marked kOnChain means this very walk came back to it; kDone means an
    // earlier walk has already dealt with the rest. If 0 has parent 1, 1 has parent 2 and 2 has
    // parent 1, the chain from 0 is 0, 1, 2 and stops at 1, so the cycle is 1, 2 without the 0
    // that only leads into it.
    if (at && marks[*at] == Mark::kOnChain) {
      const auto loop_start = std::find(chain.begin(), chain.end(), *at);
      cycles_.emplace_back(loop_start, chain.end());
    }
    for (const std::size_t walked : chain) marks[walked] = Mark::kDone;
  }
}

ClassFamily::Chain ClassFamily::AncestorsOf(std::size_t index) const {
  Chain chain;
  std::vector<bool> seen(relations_.size(), false);
  std::optional<std::size_t> at = index;
  int depth = 0;
  while (at) {
    if (seen[*at]) {
      chain.cycle = true;
      break;
    }
    seen[*at] = true;
    chain.members.push_back({*at, depth++});
    const ClassRelation& relation = relations_[*at];
    // Without a parent the walk ends after this member, so a missing ancestor is that of the last
    // member in the chain.
    if (!parents_[*at] && !relation.ancestor_name.empty()) chain.missing_ancestor = std::string(relation.ancestor_name);
    at = parents_[*at];
  }
  return chain;
}

std::vector<FamilyMember> ClassFamily::DescendantsOf(std::size_t index) const {
  std::vector<FamilyMember> tree;
  std::vector<bool> seen(relations_.size(), false);
  std::vector<FamilyMember> pending = {{index, 0}};
  while (!pending.empty()) {
    const FamilyMember member = pending.back();
    pending.pop_back();
    // In a cycle the class comes round as its own descendant: once is enough.
    if (seen[member.relation]) continue;
    seen[member.relation] = true;
    tree.push_back(member);
    const std::vector<std::size_t>& children = children_[member.relation];
    // Pushed in reverse because pending is a stack: for children 4 and 7, 7 goes in first and 4
    // comes out first, and everything below 4 is listed before 7.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      pending.push_back({*child, member.depth + 1});
    }
  }
  return tree;
}

}  // namespace seekhost
