// Where the search texts match within one line: plain texts or regular
// expressions (PCRE2's, Perl's syntax, over the bytes of the libraries' code
// page), ignoring the case of the code page's letters if asked, whole
// identifiers or whole lines only if asked. The same rules decide the
// scanner's matches, the spans highlighted and the text replaced.
#pragma once

#include <array>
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

// The letters of a single-byte code page: each byte's lower and upper case,
// the byte itself where it has no other.
struct CaseTable {
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> upper{};
};
// A-Z and a-z only: the table of double-byte code pages, whose bytes are
// not characters on their own.
const CaseTable& AsciiCaseTable();

struct MatchRules {
  bool ignore_case = false;
  bool whole_word = false;
  bool whole_line = false;
  // The letters whose case is ignored; ASCII's when none is given.
  const CaseTable* case_table = nullptr;
  // The text is UTF-8: expressions read characters, not bytes, and case is
  // Unicode's, for plain texts too.
  bool utf8 = false;
};

// `text` with every letter in its lower case under the table.
std::string LowerCase(std::string_view text, const CaseTable& table);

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
  // std::invalid_argument when no text, or an empty plain one, is given.
  LineMatcher(const std::vector<std::string>& patterns, MatchRules rules, bool regex);
  ~LineMatcher();
  LineMatcher(const LineMatcher&) = delete;
  LineMatcher& operator=(const LineMatcher&) = delete;

  // The matches in the line, left to right, none overlapping; of matches
  // starting at one place, the longest. Empty matches are left out: they
  // show nothing.
  std::vector<Span> Spans(std::string_view line) const;
  // Whether any text matches the line: an expression that matches empty
  // (^$, x*, (?=total)) counts, as in grep -P.
  bool Matches(std::string_view line) const;
  // Whether the last Spans or Matches gave up on a regular expression that
  // backtracked past the engine's limits there, and so may have missed a match.
  bool gave_up() const { return gave_up_; }

  // The one plain text, when the scanner (which folds ASCII letters only and
  // knows no whole lines) finds exactly the lines that this matcher would:
  // it can look for the text itself.
  std::optional<std::string> SinglePlainText() const;
  // The text by which the store's index may narrow the entries, when every
  // line that matches holds it (ASCII letters in either case): the index
  // can never pass over an entry that matches. With comments left out, a
  // text with a space is none: blanking a comment can join its two sides.
  std::optional<std::string> IndexText(bool comments_blanked) const;
  const MatchRules& rules() const { return rules_; }

  // `line` with each match of the one regular expression replaced by
  // `replacement` ($1, ${name}, $$, as PCRE2's substitution reads them).
  // Matches are looked for in `searched` (the line, or it with its comments
  // blanked; as long as it) and the groups taken from `line`. `count`
  // receives the number replaced. Throws RegexError for a replacement that
  // names no group of the expression.
  std::string ReplaceInLine(std::string_view line, std::string_view searched, std::string_view replacement,
                            int* count) const;
  // Whether the texts are matched as expressions: given as such, or plain
  // ones that only an expression can match (case in UTF-8).
  bool regex() const { return !regexes_.empty(); }

 private:
  struct Regex;
  std::optional<Span> FirstAt(std::string_view line, std::size_t from, bool allow_empty) const;
  std::optional<Span> FirstRegexMatch(const Regex& regex, std::string_view line, std::size_t from,
                                      std::uint32_t options) const;
  bool FoldsAsAscii(std::string_view text) const;

  MatchRules rules_;
  const CaseTable& table_;
  std::vector<std::string> plain_;  // lowered under the table with ignore_case
  std::string plain_as_given_;      // the first, for the scanner and the index
  std::vector<std::unique_ptr<Regex>> regexes_;
  mutable bool gave_up_ = false;
};

// `text` with every occurrence of `old_text` replaced by `new_text` in one
// pass. Occurrences are looked for in `searched`, which has the length of
// `text` (the text itself, or it with its comments blanked), and cut from
// `text`. `count` receives the number replaced.
std::string ReplaceAll(std::string_view text, std::string_view searched, std::string_view old_text,
                       std::string_view new_text, MatchRules rules, int* count);

// The same with the matcher's one regular expression, line by line (CR LF,
// LF and a lone CR end a line and stay as they are), as search shows them.
std::string ReplaceAllMatches(std::string_view text, std::string_view searched, const LineMatcher& matcher,
                              std::string_view replacement, int* count);

}  // namespace seekhost
