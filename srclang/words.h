// The words of a line: runs of bytes other than spaces and tabs.
#pragma once

#include <cstddef>
#include <string_view>

#include "srclang/case_rule.h"

namespace srclang {

constexpr bool IsWordSeparator(char c) { return c == ' ' || c == '\t'; }

// A line that starts with a space or a tab is free text to the rules that read
// a line's first words: headers start at the first column.
constexpr bool StartsAtFirstColumn(std::string_view line) { return !line.empty() && !IsWordSeparator(line[0]); }

// The first few words of a line, without a heap allocation.
class LeadingWords {
 public:
  static constexpr std::size_t kMost = 8;

  // Up to `most` (at most kMost) words from the start of `line`.
  LeadingWords(std::string_view line, std::size_t most);

  std::size_t count() const { return count_; }
  // The i-th word, or an empty one past the last.
  std::string_view operator[](std::size_t i) const { return i < count_ ? words_[i] : std::string_view(); }

  // Whether the words begin with `pattern`, word by word under `rule`: a
  // pattern word kAnyWord stands for any word that is there, kNoWord for the
  // end of the words, and the pattern ends at its first unset word (a
  // default-made view, as a pattern array shorter than its room holds).
  template <std::size_t N>
  bool BeginWith(const std::string_view (&pattern)[N], CaseRule rule) const {
    for (std::size_t i = 0; i < N && pattern[i].data() != nullptr; ++i) {
      if (!FitsAt(i, pattern[i], rule)) return false;
    }
    return true;
  }
  bool FitsAt(std::size_t i, std::string_view pattern_word, CaseRule rule) const;

 private:
  std::string_view words_[kMost];
  std::size_t count_ = 0;
};

inline constexpr std::string_view kAnyWord = "";
// Not a word: stands where a line's words must end.
inline constexpr std::string_view kNoWord = "\n";

}  // namespace srclang
