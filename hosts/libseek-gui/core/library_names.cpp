/*
 * Shortens each path to the fewest trailing parts that tell it from the others, by comparing tails
 * of growing length.
 */
#include "hosts/libseek-gui/core/library_names.h"

#include <cstddef>
#include <string_view>

#include "textkit/text.h"

namespace libseek_gui {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the tail of `path` that holds its last `parts` parts starts.
std::size_t TailStart(std::string_view path, std::size_t parts) {
  // For "old\2025\orders.qxl" and two parts, the separator moves from 19 to 8 to 3, so the tail
  // starts at 4. A path with fewer parts is taken whole.
  std::size_t separator = path.size();
  for (std::size_t i = 0; i < parts; ++i) {
    if (separator == 0) return 0;
    separator = path.find_last_of("\\/", separator - 1);
    if (separator == std::string_view::npos) return 0;
  }
  return separator + 1;
}

std::string_view Tail(std::string_view path, std::size_t parts) { return path.substr(TailStart(path, parts)); }

std::size_t PartCount(std::string_view path) {
  std::size_t parts = 1;
  for (char c : path) parts += IsSeparator(c);
  return parts;
}

// "a\b" and "A/b" are the same tail.
bool SameTail(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool same = IsSeparator(a[i]) ? IsSeparator(b[i]) : textkit::AsciiLower(a[i]) == textkit::AsciiLower(b[i]);
    if (!same) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> DistinguishingNames(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    const std::size_t most = PartCount(path);
    std::size_t parts = 1;
    // `parts` only grows: a longer tail still differs from the paths already passed, so none is
    // compared twice. "2025\orders.qxl" against "2024\orders.qxl" goes from one part to two. A
    // path listed twice ends up with its full length.
    for (std::size_t j = 0; j < paths.size() && parts < most; ++j) {
      if (j == i) continue;
      // As many parts as it takes to differ from this one.
      while (parts < most && SameTail(Tail(path, parts), Tail(paths[j], parts))) ++parts;
    }
    names.emplace_back(Tail(path, parts));
  }
  return names;
}

}  // namespace libseek_gui
