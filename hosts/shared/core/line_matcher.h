// Where the search texts match within one line: plain texts or ECMAScript
// regular expressions, in either ASCII case, whole identifiers only if asked.
// The same rules decide the scanner's matches and the spans highlighted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seekhost {

// The identifier characters of the source language, as the scanner and the
// comment stripper know them.
bool IsIdentifierCharacter(char c);

using Span = std::pair<std::int32_t, std::int32_t>;  // offset, length

struct MatchRules {
  bool ignore_case = false;
  bool whole_word = false;
};

// The first occurrence of `needle` in `haystack` at or after `from` under the
// rules, or npos. With whole_word an occurrence that touches an identifier
// character is passed over and the next one tried.
std::size_t FindPlain(std::string_view haystack, std::string_view needle, std::size_t from, MatchRules rules);

class LineMatcher {
 public:
  // Regular expressions are matched against lines of at most this many bytes;
  // the engine's backtracking needs stack in proportion to the line.
  static constexpr std::size_t kRegexLineLimit = 16384;

  // Throws std::regex_error for a regular expression that does not compile
  // and std::invalid_argument when no text, or an empty one, is given.
  LineMatcher(const std::vector<std::string>& patterns, MatchRules rules, bool regex);

  // The matches in the line, left to right, none overlapping; of matches
  // starting at one place, the longest.
  std::vector<Span> Spans(std::string_view line) const;
  bool Matches(std::string_view line) const;
  // False for a line too long for a regular expression.
  bool CanSearch(std::string_view line) const { return regexes_.empty() || line.size() <= kRegexLineLimit; }

  // The one plain text, when the search is for nothing else: the scanner can
  // look for it itself.
  std::optional<std::string> SinglePlainText() const;
  const MatchRules& rules() const { return rules_; }

 private:
  std::optional<Span> FirstAt(std::string_view line, std::size_t from) const;

  MatchRules rules_;
  std::vector<std::string> plain_;
  std::vector<std::regex> regexes_;
};

// `text` with every occurrence of `old_text` replaced by `new_text` in one
// pass. Occurrences are looked for in `searched`, which has the length of
// `text` (the text itself, or it with its comments blanked), and cut from
// `text`. `count` receives the number replaced.
std::string ReplaceAll(std::string_view text, std::string_view searched, std::string_view old_text,
                       std::string_view new_text, MatchRules rules, int* count);

}  // namespace seekhost
