// Class families across libraries: from each entry's class and the ancestor
// it names, a class's ancestors (nearest first, as the compiler resolves
// names) and its descendants at any depth. An ancestor name resolves in the
// class's own library first, then in the libraries in the order given, so two
// classes of one name in different libraries stay apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace seekhost {

// What one entry declares ("global type CLASS from ANCESTOR"). The names
// view texts that outlive the family: the family's own (see ClassFamily), or
// literals.
struct ClassRelation {
  std::size_t library;  // its place among the libraries given
  std::string_view entry;
  std::string_view class_name;     // empty when the entry declares no class
  std::string_view ancestor_name;  // empty when it names none
};

// A class of a chain or a tree: its relation, and how many steps away from
// the class asked about it stands (0 for that class itself).
struct FamilyMember {
  std::size_t relation;
  int depth;
};

// Names as the libraries compare them, ASCII letters in either case, looked
// up without a lower-cased copy.
struct NoCaseHash {
  std::size_t operator()(std::string_view name) const;
};
struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const;
};

// A class whose ancestor no library given defines.
struct MissingAncestor {
  std::size_t relation;
  std::string_view ancestor_name;
};

class ClassFamily {
 public:
  // `texts` holds the bytes that the relations' names view, where they view
  // any that would not outlive the family (a vector keeps its bytes where
  // they are as it is moved).
  ClassFamily(std::vector<std::string> libraries, std::vector<ClassRelation> relations, std::vector<char> texts = {});
  ClassFamily(ClassFamily&&) = default;
  ClassFamily(const ClassFamily&) = delete;  // the names' views would not follow
  ClassFamily& operator=(const ClassFamily&) = delete;

  const std::vector<ClassRelation>& relations() const { return relations_; }
  const std::vector<std::string>& libraries() const { return libraries_; }

  // The class that the name resolves to from outside any library: in the
  // first library, in the order given, that defines it; ASCII letters in
  // either case.
  std::optional<std::size_t> Find(std::string_view class_name) const;
  // The class that relation `index`'s ancestor resolves to.
  std::optional<std::size_t> Parent(std::size_t index) const { return parents_[index]; }

  struct Chain {
    std::vector<FamilyMember> members;            // the class itself first, then each ancestor
    std::optional<std::string> missing_ancestor;  // where the chain stops short
    bool cycle = false;                           // it came back to a class already in it
  };
  Chain AncestorsOf(std::size_t index) const;
  // The class itself, then every class that inherits from it, each after its
  // ancestor (depth first, in the relations' order): a tree as printed.
  std::vector<FamilyMember> DescendantsOf(std::size_t index) const;

  // Each class whose ancestor resolves nowhere, once.
  const std::vector<MissingAncestor>& missing_ancestors() const { return missing_; }
  // Each cycle of ancestors once, its classes in the order the chain from its
  // first one (in the relations' order) walks them.
  const std::vector<std::vector<std::size_t>>& cycles() const { return cycles_; }

 private:
  std::optional<std::size_t> Resolve(std::string_view class_name, std::size_t from_library) const;
  void FindCycles();

  std::vector<std::string> libraries_;
  std::vector<char> texts_;
  std::vector<ClassRelation> relations_;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The first class of each name, in the order of the libraries given (the
  // keys are the relations' own names), and after each the next of its name.
  std::unordered_map<std::string_view, std::size_t, NoCaseHash, NoCaseEqual> by_name_;
  std::vector<std::size_t> same_name_;
  std::vector<std::optional<std::size_t>> parents_;
  std::vector<std::vector<std::size_t>> children_;
  std::vector<MissingAncestor> missing_;
  std::vector<std::vector<std::size_t>> cycles_;
};

}  // namespace seekhost
