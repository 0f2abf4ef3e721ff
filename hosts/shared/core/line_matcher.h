// Where the search texts match within one line: plain texts or regular
// expressions (PCRE2's, Perl's syntax, over the bytes of the libraries' code
// page), in either ASCII case, whole identifiers only if asked. The same rules
// decide the scanner's matches and the spans highlighted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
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

// A regular expression that does not compile: PCRE2's reason and where.
class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LineMatcher {
 public:
  // Throws RegexError for a regular expression that does not compile and
  // std::invalid_argument when no text, or an empty one, is given.
  LineMatcher(const std::vector<std::string>& patterns, MatchRules rules, bool regex);
  ~LineMatcher();
  LineMatcher(const LineMatcher&) = delete;
  LineMatcher& operator=(const LineMatcher&) = delete;

  // The matches in the line, left to right, none overlapping; of matches
  // starting at one place, the longest.
  std::vector<Span> Spans(std::string_view line) const;
  bool Matches(std::string_view line) const;
  // Whether the last Spans or Matches gave up on a regular expression that
  // backtracked past the engine's limits there, and so may have missed a match.
  bool gave_up() const { return gave_up_; }

  // The one plain text, when the search is for nothing else: the scanner can
  // look for it itself.
  std::optional<std::string> SinglePlainText() const;
  const MatchRules& rules() const { return rules_; }

 private:
  struct Regex;
  std::optional<Span> FirstAt(std::string_view line, std::size_t from) const;
  std::optional<Span> FirstRegexMatch(const Regex& regex, std::string_view line, std::size_t from) const;

  MatchRules rules_;
  std::vector<std::string> plain_;
  std::vector<std::unique_ptr<Regex>> regexes_;
  mutable bool gave_up_ = false;
};

// `text` with every occurrence of `old_text` replaced by `new_text` in one
// pass. Occurrences are looked for in `searched`, which has the length of
// `text` (the text itself, or it with its comments blanked), and cut from
// `text`. `count` receives the number replaced.
std::string ReplaceAll(std::string_view text, std::string_view searched, std::string_view old_text,
                       std::string_view new_text, MatchRules rules, int* count);

}  // namespace seekhost
