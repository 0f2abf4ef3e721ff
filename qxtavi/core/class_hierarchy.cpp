#include "core/class_hierarchy.h"

#include <algorithm>

#include "core/text_rules.h"
#include "qxtavi.h"

namespace qxtavi {
namespace {

// The first `count` words of a line that starts at its first column.
std::vector<std::string_view> LeadingWords(std::string_view line, std::size_t count) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() < count && at < line.size()) {
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  }
  return words;
}

}  // namespace

std::optional<ClassDeclaration> FindClassDeclaration(std::string_view source, std::string_view class_name) {
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
    const std::vector<std::string_view> words = LeadingWords(line, 5);
    if (words.size() < 5 || !EqualIgnoringAsciiCase(words[0], "global") || !EqualIgnoringAsciiCase(words[1], "type") ||
        !EqualIgnoringAsciiCase(words[3], "from")) {
      continue;
    }
    if (!class_name.empty() && !EqualIgnoringAsciiCase(words[2], class_name)) continue;
    return ClassDeclaration{std::string(words[2]), std::string(words[4])};
  }
  return std::nullopt;
}

std::vector<std::string> ClassHierarchy(std::string_view entry_name, std::string_view entry_source,
                                        const ClassSourceFinder& find) {
  const auto own = FindClassDeclaration(entry_source);
  std::vector<std::string> names{own ? own->class_name : std::string(entry_name)};
  std::optional<std::string> ancestor = own ? std::optional<std::string>(own->ancestor_name) : std::nullopt;
  while (ancestor && names.size() < QXTAVI_MAX_HIERARCHY_NAMES) {
    const bool repeats = std::any_of(names.begin(), names.end(),
                                     [&](const std::string& name) { return EqualIgnoringAsciiCase(name, *ancestor); });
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
