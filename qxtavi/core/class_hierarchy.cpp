/*
 * Climbs from a class to its ancestors by reading their declarations out of source texts.
 * FindClassDeclaration copies the words srclang finds into strings, so its result outlives the
 * source. ClassHierarchy takes turns between that parse and the caller's find, until either yields
 * nothing, a name repeats or the limit is reached.
 */
#include "qxtavi/core/class_hierarchy.h"

#include <algorithm>

#include "qxtavi.h"
#include "srclang/class_declaration.h"

namespace qxtavi {
namespace {

constexpr srclang::CaseRule kCase = srclang::CaseRule::kIgnoreAsciiCase;

}  // namespace

std::optional<ClassDeclaration> FindClassDeclaration(std::string_view source, std::string_view class_name) {
  const auto words = srclang::FindClassDeclaration(source, class_name, kCase);
  if (!words) return std::nullopt;
  return ClassDeclaration{std::string(words->class_name), std::string(words->ancestor_name)};
}

std::vector<std::string> ClassHierarchy(std::string_view entry_name, std::string_view entry_source,
                                        const ClassSourceFinder& find) {
  const auto own = FindClassDeclaration(entry_source);
  std::vector<std::string> names{own ? own->class_name : std::string(entry_name)};
  std::optional<std::string> ancestor = own ? std::optional<std::string>(own->ancestor_name) : std::nullopt;
  while (ancestor && names.size() < QXTAVI_MAX_HIERARCHY_NAMES) {
    const bool repeats = std::any_of(
        names.begin(), names.end(), [&](const std::string& name) { return srclang::SameWord(name, *ancestor, kCase); });
    // Ends a loop of declarations: with a from b and b from a, the names are a and b when a comes
    // up again.
    if (repeats) break;
    names.push_back(*ancestor);
    const auto source = find(*ancestor);
    if (!source) break;
    const auto declaration = FindClassDeclaration(*source, *ancestor);
    ancestor = declaration ? std::optional<std::string>(declaration->ancestor_name) : std::nullopt;
  }
  return names;
}

}  // namespace qxtavi
