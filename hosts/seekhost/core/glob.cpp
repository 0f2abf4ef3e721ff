/*
 * Walks pattern and name together from left to right in one loop, with no recursion; a match must
 * use up the whole name.
 */
#include "hosts/seekhost/core/glob.h"

#include <cstddef>

#include "textkit/text.h"

namespace seekhost {

using textkit::AsciiLower;

bool MatchesGlob(std::string_view glob, std::string_view name) {
  if (glob.empty()) return true;
  // Greedy with one backtrack point, the last '*': linear in practice, never
  // exponential.
  std::size_t g = 0, n = 0;
  std::size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      star_name = n;
    } else if (g < glob.size() && (glob[g] == '?' || AsciiLower(glob[g]) == AsciiLower(name[n]))) {
      ++g;
      ++n;
    } else if (star != std::string_view::npos) {
      // For "*ab" on "aab" the 'b' fails at index 1, so the star takes one character more and
      // matching resumes there.
      g = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

}  // namespace seekhost
