/*
 * Compares two texts line by line and prints their differences as hunks in unified diff form. Both
 * texts are split into views, EditScript merges them into one list of kept, removed and added
 * lines, and UnifiedDiff cuts hunks out of that list. The views point into the caller's texts,
 * which must outlive the script. Lines are paired by position rather than by a search for the
 * smallest diff, so the work grows linearly with the texts.
 */
#include "hosts/seekhost/core/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "hosts/seekhost/core/source_lines.h"

namespace seekhost {
namespace {

enum class Kind { kSame, kRemoved, kAdded };

struct DiffLine {
  Kind kind;
  std::string_view text;
  std::size_t old_number;  // 1-based lines before it in each version, plus one
  std::size_t new_number;
};

std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (const LineExtent& line : SplitLines(text)) {
    lines.push_back(text.substr(static_cast<std::size_t>(line.start), static_cast<std::size_t>(line.length)));
  }
  return lines;
}

// The edit script: for a block of changed lines, every removed line comes
// before the added ones, as diff prints them.
std::vector<DiffLine> EditScript(const std::vector<std::string_view>& old_lines,
                                 const std::vector<std::string_view>& new_lines) {
  std::size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() && old_lines[prefix] == new_lines[prefix]) ++prefix;
  std::size_t suffix = 0;
  // Stopping short of the prefix keeps a line from being counted at both ends: for old a, a and
  // new a, the prefix takes one line and the suffix none, which leaves the second a as removed.
  while (suffix < old_lines.size() - prefix && suffix < new_lines.size() - prefix &&
         old_lines[old_lines.size() - 1 - suffix] == new_lines[new_lines.size() - 1 - suffix]) {
    ++suffix;
  }
  std::vector<DiffLine> script;
  std::size_t o = 0, n = 0;
  auto same = [&] {
    script.push_back({Kind::kSame, old_lines[o], o + 1, n + 1});
    ++o;
    ++n;
  };
  auto changed = [&](std::size_t old_end, std::size_t new_end) {
    for (; o < old_end; ++o) script.push_back({Kind::kRemoved, old_lines[o], o + 1, n + 1});
    for (; n < new_end; ++n) script.push_back({Kind::kAdded, new_lines[n], o + 1, n + 1});
  };
  while (o < prefix) same();
  const std::size_t old_middle_end = old_lines.size() - suffix;
  const std::size_t new_middle_end = new_lines.size() - suffix;
  // With equally many lines on both sides, the middle is compared position by position, so x, b, y
  // against p, b, q keeps b between two changes. Otherwise the whole middle is replaced, even
  // lines found in both.
  if (old_middle_end - o == new_middle_end - n) {
    while (o < old_middle_end) {
      if (old_lines[o] == new_lines[n]) {
        same();
        continue;
      }
      std::size_t run = 0;
      while (o + run < old_middle_end && old_lines[o + run] != new_lines[n + run]) ++run;
      changed(o + run, n + run);
    }
  } else {
    changed(old_middle_end, new_middle_end);
  }
  while (o < old_lines.size()) same();
  return script;
}

std::string Range(std::size_t first, std::size_t count) {
  // diff names an empty range by the line before it.
  const std::size_t start = count == 0 ? first - 1 : first;
  return std::to_string(start) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string UnifiedDiff(std::string_view old_text, std::string_view new_text, std::string_view name, int context) {
  if (old_text == new_text) return {};
  const std::vector<std::string_view> old_lines = LinesOf(old_text);
  const std::vector<std::string_view> new_lines = LinesOf(new_text);
  const std::vector<DiffLine> script = EditScript(old_lines, new_lines);
  const auto reach = static_cast<std::size_t>(std::max(context, 0));

  std::string diff = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
  std::size_t i = 0;
  while (i < script.size()) {
    while (i < script.size() && script[i].kind == Kind::kSame) ++i;
    if (i == script.size()) break;
    // A hunk: from `reach` lines before the first change to `reach` after the
    // last one, taking in later changes whose context would touch this one.
    const std::size_t first = i >= reach ? i - reach : 0;
    std::size_t last = i;
    // With a reach of 3, six kept lines between two changes join them in one hunk, and a seventh
    // ends it. The next hunk then starts no earlier than this one's end, so no line is printed
    // twice.
    for (std::size_t j = i; j < script.size(); ++j) {
      if (script[j].kind != Kind::kSame) {
        last = j;
      } else if (j - last > 2 * reach) {
        break;
      }
    }
    const std::size_t end = std::min(script.size(), last + 1 + reach);
    std::size_t old_count = 0, new_count = 0;
    for (std::size_t j = first; j < end; ++j) {
      if (script[j].kind != Kind::kAdded) ++old_count;
      if (script[j].kind != Kind::kRemoved) ++new_count;
    }
    diff += "@@ -" + Range(script[first].old_number, old_count) + " +" + Range(script[first].new_number, new_count) +
            " @@\n";
    for (std::size_t j = first; j < end; ++j) {
      diff += script[j].kind == Kind::kSame ? ' ' : script[j].kind == Kind::kRemoved ? '-' : '+';
      diff.append(script[j].text);
      diff += '\n';
    }
    i = end;
  }
  return diff;
}

}  // namespace seekhost
