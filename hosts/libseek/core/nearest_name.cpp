#include "hosts/libseek/core/nearest_name.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "hosts/seekhost/core/text.h"

namespace libseek {

using textkit::LowerAscii;
namespace {

// Edits between the two, a swap of neighbours counting as one.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string_view> NearestName(std::string_view word, const std::vector<std::string_view>& names) {
  const std::string lowered = LowerAscii(word);
  // A third of the word may be wrong, and at least two letters.
  std::size_t best = std::max<std::size_t>(2, lowered.size() / 3) + 1;
  std::optional<std::string_view> nearest;
  for (const std::string_view name : names) {
    const std::size_t distance = EditDistance(lowered, LowerAscii(name));
    // The word may also be the start of a longer name (--ent for --entry).
    const bool starts_it = lowered.size() >= 3 && LowerAscii(name).compare(0, lowered.size(), lowered) == 0;
    const std::size_t score = starts_it ? std::min<std::size_t>(distance, 1) : distance;
    if (score < best) {
      best = score;
      nearest = name;
    }
  }
  return nearest;
}

std::string DidYouMean(std::string_view word, const std::vector<std::string_view>& names) {
  const std::optional<std::string_view> nearest = NearestName(word, names);
  return nearest ? " (did you mean " + std::string(*nearest) + "?)" : std::string();
}

}  // namespace libseek
