// Class hierarchies: an entry's own class, then each ancestor that a
// "global type X from Y" line declares, as far as the libraries define them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxtavi {

struct ClassDeclaration {
  std::string class_name;     // X
  std::string ancestor_name;  // Y
};

// The first "global type X from Y" line of the source (keywords at the first
// column, ASCII case-insensitive), with X equal to `class_name` unless that is
// empty.
std::optional<ClassDeclaration> FindClassDeclaration(std::string_view source, std::string_view class_name = {});

// The source of the entry that defines the named class, or none when no
// library does.
using ClassSourceFinder = std::function<std::optional<std::string>(const std::string& class_name)>;

// The entry's class (X of its declaration, else the entry name), then each
// ancestor, ending after the first ancestor that `find` does not know, at one
// whose source declares no ancestor, before a name that would repeat, or at
// QXTAVI_MAX_HIERARCHY_NAMES names.
std::vector<std::string> ClassHierarchy(std::string_view entry_name, std::string_view entry_source,
                                        const ClassSourceFinder& find);

}  // namespace qxtavi
