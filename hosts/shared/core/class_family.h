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

// What one entry declares ("global type CLASS from ANCESTOR").
struct ClassRelation {
  std::string library;
  std::string entry;
  std::string class_name;     // empty when the entry declares no class
  std::string ancestor_name;  // empty when it names none
};

// A class of a chain or a tree: its relation, and how many steps away from
// the class asked about it stands (0 for that class itself).
struct FamilyMember {
  std::size_t relation;
  int depth;
};

// A class whose ancestor no library given defines.
struct MissingAncestor {
  std::size_t relation;
  std::string ancestor_name;
};

class ClassFamily {
 public:
  ClassFamily(std::vector<std::string> libraries, std::vector<ClassRelation> relations);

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
  std::optional<std::size_t> Resolve(std::string_view class_name, const std::string& from_library) const;
  void FindCycles();

  std::vector<std::string> libraries_;
  std::vector<ClassRelation> relations_;
  // Classes by their lower-cased name, in the order of the libraries given.
  std::unordered_map<std::string, std::vector<std::size_t>> by_name_;
  std::vector<std::optional<std::size_t>> parents_;
  std::vector<std::vector<std::size_t>> children_;
  std::vector<MissingAncestor> missing_;
  std::vector<std::vector<std::size_t>> cycles_;
};

}  // namespace seekhost
