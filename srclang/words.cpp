/*
 * Splits a line into at most kMost words and tests them by position against a pattern. The words
 * are views into the caller's line, which must outlive them.
 */
#include "srclang/words.h"

namespace srclang {

LeadingWords::LeadingWords(std::string_view line, std::size_t most) {
  if (most > kMost) most = kMost;
  std::size_t at = 0;
  while (count_ < most) {
    while (at < line.size() && IsWordSeparator(line[at])) ++at;
    if (at == line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && !IsWordSeparator(line[at])) ++at;
    words_[count_++] = line.substr(start, at - start);
  }
}

bool LeadingWords::FitsAt(std::size_t i, std::string_view pattern_word, CaseRule rule) const {
  // Tested before the range check, since kNoWord fits exactly where no word is left.
  if (pattern_word == kNoWord) return i >= count_;
  if (i >= count_) return false;
  return pattern_word.empty() || SameWord(words_[i], pattern_word, rule);
}

}  // namespace srclang
