/*
 * Finds and replaces search texts in single lines, by plain search or through PCRE2. The
 * LineMatcher constructor settles which: plain texts are kept as strings, lowered if case is
 * ignored, and everything else is compiled, so a matcher holds either plain texts or expressions,
 * not both. Spans and Matches lower the line once if needed and ask FirstAt for the earliest
 * match; the replacing functions cut from the original text at offsets found in a searched copy of
 * equal length. Searching writes to the shared match data and to gave_up_ even in const methods,
 * so one matcher must not be used by two threads at once.
 */
#include "hosts/seekhost/core/line_matcher.h"

#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "hosts/seekhost/core/source_lines.h"
#include "srclang/identifier.h"
#include "textkit/text.h"

namespace seekhost {
namespace {

CaseTable MakeAsciiCaseTable() {
  CaseTable table;
  for (int c = 0; c < 256; ++c) {
    table.lower[c] = static_cast<unsigned char>(textkit::AsciiLower(static_cast<char>(c)));
    table.upper[c] = static_cast<unsigned char>(textkit::AsciiUpper(static_cast<char>(c)));
  }
  return table;
}

// Only the two neighbouring bytes are looked at; the start and the end of the text count as
// boundaries.
bool StandsAlone(std::string_view text, std::size_t start, std::size_t length) {
  if (start > 0 && IsIdentifierCharacter(text[start - 1])) return false;
  const std::size_t end = start + length;
  return end >= text.size() || !IsIdentifierCharacter(text[end]);
}

// With ignore_case both sides are lowered first, so this is a plain search.
std::size_t FindExact(std::string_view haystack, std::string_view needle, std::size_t from, MatchRules rules) {
  // A whole line can match only from offset 0, so a later search in the same line finds nothing
  // more.
  if (rules.whole_line) return from == 0 && haystack == needle ? 0 : std::string_view::npos;
  // The search moves on by one byte, not by the needle's length, because a rejected occurrence may
  // overlap a good one: for the whole word "a a" in "ba a a", the one at 1 touches the 'b' and the
  // one at 3 is found.
  for (std::size_t at = haystack.find(needle, from); at != std::string_view::npos; at = haystack.find(needle, at + 1)) {
    if (!rules.whole_word || StandsAlone(haystack, at, needle.size())) return at;
  }
  return std::string_view::npos;
}

// The result may refer to the caller's own table, which must then live as long as the reference is
// used.
const CaseTable& TableOf(const MatchRules& rules) {
  return rules.case_table != nullptr ? *rules.case_table : AsciiCaseTable();
}

// Where PCRE2 keeps its tables of lower case and of the other case in the
// block that pcre2_maketables builds (its layout since PCRE2 10.00).
constexpr std::size_t kLowerCaseOffset = 0;
constexpr std::size_t kFlippedCaseOffset = 256;
// The length of the whole block. Only its first 512 bytes, the two case tables, are rewritten
// here; the rest stays as PCRE2 built it.
constexpr std::size_t kTablesLength = 1088;

// The identifier characters as a character class, for the expression's
// whole-identifier guards.
std::string IdentifierClass() {
  // Each byte is written as a hex escape, 0x41 as \x41, so that none can take on a special meaning
  // inside the brackets.
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string characters = "[";
  for (int c = 0; c < 256; ++c) {
    if (!IsIdentifierCharacter(static_cast<char>(c))) continue;
    characters += "\\x";
    characters += kHexDigits[c >> 4];
    characters += kHexDigits[c & 0xF];
  }
  return characters + "]";
}

// The expression as it is compiled: whole lines or identifiers only, guarded
// around it without a group of its own, so $1 stays the user's first.
std::string Guarded(const std::string& pattern, const MatchRules& rules) {
  // The non-capturing group keeps an alternation together: a|b becomes \A(?:a|b)\z, where \Aa|b\z
  // would guard each branch on one side only. Whole lines take precedence when both rules are set.
  if (rules.whole_line) return "\\A(?:" + pattern + ")\\z";
  if (rules.whole_word) {
    static const std::string identifier = IdentifierClass();
    return "(?<!" + identifier + ")(?:" + pattern + ")(?!" + identifier + ")";
  }
  return pattern;
}

// A plain text as an expression that matches it alone: ASCII punctuation
// escaped; letters, digits and the bytes of UTF-8 characters as they are.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Before punctuation a backslash takes away any special meaning, but before a letter or digit
    // it could give one, as in \d. So "a.b1" becomes "a\.b1".
    if (byte < 0x80 && !alphanumeric) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string Pcre2Message(int error) {
  PCRE2_UCHAR message[256] = {};
  pcre2_get_error_message(error, message, sizeof message);
  return reinterpret_cast<const char*>(message);
}

}  // namespace

// Built at the first call and kept until the program ends, so matchers may hold a reference to it.
const CaseTable& AsciiCaseTable() {
  static const CaseTable table = MakeAsciiCaseTable();
  return table;
}

// Each byte maps to exactly one byte, so offsets found in the lowered text hold in the original
// too. The replacing functions and Spans rely on this.
std::string LowerCase(std::string_view text, const CaseTable& table) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(table.lower[static_cast<unsigned char>(c)]);
  return lowered;
}

bool IsIdentifierCharacter(char c) { return srclang::IsIdentifierCharacter(c); }

// With ignore_case both texts are copied and lowered at each call; LineMatcher avoids this by
// lowering its texts once and calling FindExact itself.
std::size_t FindPlain(std::string_view haystack, std::string_view needle, std::size_t from, MatchRules rules) {
  if (!rules.ignore_case) return FindExact(haystack, needle, from, rules);
  const CaseTable& table = TableOf(rules);
  return FindExact(LowerCase(haystack, table), LowerCase(needle, table), from, rules);
}

// Backtracking steps a match may take before the engine gives up on a line:
// a pattern like (a+)+b needs steps exponential in the line's length.
constexpr std::uint32_t kMatchLimit = 1'000'000;

// Owns everything PCRE2 allocates for one expression. The compiled code keeps pointing at the
// character tables it was given, so they live here beside it and must not move or go first. The
// pointers start as null, which PCRE2's free functions accept, so an object left half built by an
// exception is released correctly.
struct LineMatcher::Regex {
  pcre2_code* code = nullptr;
  pcre2_match_data* match_data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_compile_context* compile_context = nullptr;
  std::array<std::uint8_t, kTablesLength> tables{};
  ~Regex() {
    pcre2_compile_context_free(compile_context);
    pcre2_match_context_free(context);
    pcre2_match_data_free(match_data);
    pcre2_code_free(code);
  }
};

// The matcher keeps a reference to the rules' case table, not a copy, so a table given by the
// caller must outlive it. The first bad pattern ends construction with an exception.
LineMatcher::LineMatcher(const std::vector<std::string>& patterns, MatchRules rules, bool regex)
    : rules_(rules), table_(TableOf(rules)) {
  if (patterns.empty()) throw std::invalid_argument("no search text");
  // Unicode's case needs the expression engine, plain texts too.
  const bool unicode_case = rules.utf8 && rules.ignore_case;
  for (const std::string& given : patterns) {
    if (!regex && given.empty()) throw std::invalid_argument("an empty search text");
    if (!regex && !unicode_case) {
      // Kept unlowered because SinglePlainText and IndexText work from the text as the user gave
      // it.
      if (plain_.empty()) plain_as_given_ = given;
      plain_.push_back(rules.ignore_case ? LowerCase(given, table_) : given);
      continue;
    }
    const std::string pattern = regex ? given : Escaped(given);
    // Bytes, not UTF-8: the libraries' text is in their 8-bit code page, and
    // PCRE2 is given that code page's letters for their other case.
    auto compiled = std::make_unique<Regex>();
    compiled->compile_context = pcre2_compile_context_create(nullptr);
    if (compiled->compile_context == nullptr) throw std::bad_alloc();
    const std::uint8_t* built = pcre2_maketables(nullptr);
    if (built == nullptr) throw std::bad_alloc();
    // The block is copied into the matcher's own array so that it can be changed and PCRE2's can
    // be freed at once.
    std::memcpy(compiled->tables.data(), built, kTablesLength);
    pcre2_maketables_free(nullptr, built);
    for (std::size_t c = 0; c < 256; ++c) {
      const unsigned char lower = table_.lower[c];
      compiled->tables[kLowerCaseOffset + c] = lower;
      // PCRE2 wants the opposite case here: 'A' has a different lower case and gets 'a'; 'a' is
      // its own lower case and gets its upper, 'A'; a digit is both and gets itself.
      compiled->tables[kFlippedCaseOffset + c] = lower != c ? lower : table_.upper[c];
    }
    // This must come before compiling, as the code takes its tables from the compile context.
    pcre2_set_character_tables(compiled->compile_context, compiled->tables.data());
    std::uint32_t options = rules.ignore_case ? PCRE2_CASELESS : 0;
    // Characters, not bytes; a line that is not UTF-8 is matched where it is.
    if (rules.utf8) options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    // The user's expression alone first: its errors are told by its own
    // offsets, and a stray ')' cannot break out of the guards.
    pcre2_code* alone = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                      &error_offset, compiled->compile_context);
    if (alone == nullptr) {
      throw RegexError("'" + pattern + "': " + Pcre2Message(error) + " at offset " + std::to_string(error_offset));
    }
    const std::string guarded = Guarded(pattern, rules);
    // Without guards the trial compilation is already the final one and its ownership passes to
    // compiled; otherwise it is freed and the guarded text compiled.
    if (guarded == pattern) {
      compiled->code = alone;
    } else {
      pcre2_code_free(alone);
      compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(guarded.data()), guarded.size(), options, &error,
                                     &error_offset, compiled->compile_context);
      // No offset is given here, since it would count from the start of the guards and not of the
      // user's pattern.
      if (compiled->code == nullptr) throw RegexError("'" + pattern + "': " + Pcre2Message(error));
    }
    // Sized from the pattern, so there is room for the offsets of all its groups.
    compiled->match_data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
    compiled->context = pcre2_match_context_create(nullptr);
    if (compiled->match_data == nullptr || compiled->context == nullptr) throw std::bad_alloc();
    pcre2_set_match_limit(compiled->context, kMatchLimit);
    regexes_.push_back(std::move(compiled));
  }
}

LineMatcher::~LineMatcher() = default;

// Whether the table's folding of the text is ASCII's: no letter of it has a
// non-ASCII other case, and no other byte folds to one of its letters.
bool LineMatcher::FoldsAsAscii(std::string_view text) const {
  // For each byte of the text, all 256 bytes are tried to see whether both foldings agree on which
  // are its equals. If the table folds 0xC4 to 0xE4, a text with either byte fails, because ASCII
  // folding keeps them apart.
  if (!rules_.ignore_case) return true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    for (int other = 0; other < 256; ++other) {
      const bool same_under_table = table_.lower[other] == table_.lower[byte];
      const bool same_under_ascii =
          textkit::AsciiLower(static_cast<char>(other)) == textkit::AsciiLower(static_cast<char>(byte));
      if (same_under_table != same_under_ascii) return false;
    }
  }
  return true;
}

std::optional<std::string> LineMatcher::SinglePlainText() const {
  // Expressions, several texts and whole lines are ruled out, but whole_word is not: a caller that
  // uses the text must still apply that rule.
  if (plain_.size() != 1 || !regexes_.empty() || rules_.whole_line) return std::nullopt;
  if (!FoldsAsAscii(plain_as_given_)) return std::nullopt;
  return rules_.ignore_case ? textkit::LowerAscii(plain_as_given_) : plain_as_given_;
}

std::optional<std::string> LineMatcher::IndexText(bool comments_blanked) const {
  // Unlike SinglePlainText this allows whole_line: a line equal to the text also holds it, which
  // is enough for narrowing.
  if (plain_.size() != 1 || !regexes_.empty() || !FoldsAsAscii(plain_as_given_)) return std::nullopt;
  if (comments_blanked && plain_as_given_.find(' ') != std::string::npos) return std::nullopt;
  return plain_as_given_;
}

// Expects a line already lowered when plain texts are matched without case. Each text or
// expression offers its first match, and the earliest start wins, then the greater length: "ab"
// and "abc" on "xabc" offer (1, 2) and (1, 3), and the second is taken.
std::optional<Span> LineMatcher::FirstAt(std::string_view line, std::size_t from, bool allow_empty) const {
  std::optional<Span> best;
  auto consider = [&best](std::size_t start, std::size_t length) {
    const auto span = Span(static_cast<std::int32_t>(start), static_cast<std::int32_t>(length));
    if (!best || span.first < best->first || (span.first == best->first && span.second > best->second)) best = span;
  };
  for (const std::string& text : plain_) {
    const std::size_t at = FindExact(line, text, from, rules_);
    if (at != std::string_view::npos) consider(at, text.size());
  }
  for (const auto& regex : regexes_) {
    // PCRE2_NOTEMPTY makes the engine look further for a match with some length, instead of having
    // an empty one dropped afterwards.
    if (const std::optional<Span> span = FirstRegexMatch(*regex, line, from, allow_empty ? 0 : PCRE2_NOTEMPTY)) {
      consider(span->first, span->second);
    }
  }
  return best;
}

std::optional<Span> LineMatcher::FirstRegexMatch(const Regex& regex, std::string_view line, std::size_t from,
                                                 std::uint32_t options) const {
  // PCRE2 reports an offset past the end as an error, which would wrongly set gave_up_ below.
  if (from > line.size()) return std::nullopt;
  // The whole line is passed along with a start offset, not a cut-off rest, so that ^, \b and
  // lookbehinds still see what comes before it.
  const int result = pcre2_match(regex.code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), from, options,
                                 regex.match_data, regex.context);
  if (result < 0) {
    // No match is an ordinary answer. Other failures, such as reaching kMatchLimit, are recorded
    // so the caller can tell that a match may have been missed.
    if (result != PCRE2_ERROR_NOMATCH) gave_up_ = true;
    return std::nullopt;
  }
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(regex.match_data);
  return Span(static_cast<std::int32_t>(ovector[0]), static_cast<std::int32_t>(ovector[1] - ovector[0]));
}

std::vector<Span> LineMatcher::Spans(std::string_view line) const {
  std::string lowered;
  if (rules_.ignore_case && !plain_.empty()) {
    lowered = LowerCase(line, table_);
    // line now refers to lowered, which therefore has to be declared outside this block.
    line = lowered;
  }
  gave_up_ = false;
  std::vector<Span> spans;
  // Each search starts where the last match ended, so "aa" in "aaaaa" gives (0, 2) and (2, 2). An
  // empty line yields no spans without a search.
  for (std::size_t from = 0; from < line.size();) {
    const std::optional<Span> span = FirstAt(line, from, false);
    if (!span) break;
    spans.push_back(*span);
    from = static_cast<std::size_t>(span->first + std::max<std::int32_t>(span->second, 1));
  }
  return spans;
}

bool LineMatcher::Matches(std::string_view line) const {
  std::string lowered;
  if (rules_.ignore_case && !plain_.empty()) {
    lowered = LowerCase(line, table_);
    line = lowered;
  }
  gave_up_ = false;
  // Unlike Spans, this searches an empty line too and accepts an empty match.
  return FirstAt(line, 0, true).has_value();
}

// Adds to count without resetting it, so that ReplaceAllMatches can sum over lines. Reaching the
// match limit throws here and leaves gave_up_ alone, since a half-replaced line must not pass for
// a finished one.
std::string LineMatcher::ReplaceInLine(std::string_view line, std::string_view searched, std::string_view replacement,
                                       int* count) const {
  if (regexes_.size() != 1) throw std::invalid_argument("a replacement takes one regular expression");
  const Regex& regex = *regexes_.front();
  const auto subject = reinterpret_cast<PCRE2_SPTR>(line.data());
  std::string result;
  std::string substituted(64, '\0');
  std::size_t copied = 0;
  std::uint32_t options = 0;
  // Perl's global match: after an empty match, a non-empty one at the same
  // place, else the search goes on one byte further.
  for (std::size_t from = 0; from <= searched.size();) {
    const int matched = pcre2_match(regex.code, reinterpret_cast<PCRE2_SPTR>(searched.data()), searched.size(), from,
                                    options, regex.match_data, regex.context);
    if (matched == PCRE2_ERROR_NOMATCH) {
      // With no options set, nothing is left to find. Otherwise only the retry after an empty
      // match failed, so the search moves on a character; what it skips is copied later through
      // copied.
      if (options == 0 || from >= searched.size()) break;
      ++from;
      // To the next character.
      while (rules_.utf8 && from < searched.size() && (static_cast<unsigned char>(searched[from]) & 0xC0) == 0x80) {
        // Bytes of the form 10xxxxxx continue a character, and PCRE2 must not start inside one:
        // after an é (C3 A9) the search moves on two bytes.
        ++from;
      }
      options = 0;
      continue;
    }
    if (matched < 0) throw RegexError("the regular expression backtracked past its limit: " + Pcre2Message(matched));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(regex.match_data);
    const std::size_t start = ovector[0], end = ovector[1];
    // The groups of this match, from the line itself.
    const std::uint32_t substitute_options = PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY |
                                             PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    for (;;) {
      PCRE2_SIZE length = substituted.size();
      // The match found in searched is reused with line as the subject, so its offsets must mean
      // the same in both. Only the replacement text is produced, not the whole line.
      const int done = pcre2_substitute(regex.code, subject, line.size(), 0, substitute_options, regex.match_data,
                                        regex.context, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
                                        replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(&substituted[0]), &length);
      if (done == PCRE2_ERROR_NOMEMORY) {
        // On overflow PCRE2 sets length to the size it needs, and the second try fits. The buffer
        // keeps its size for later matches.
        substituted.resize(length + 1);
        continue;
      }
      if (done < 0) throw RegexError("'" + std::string(replacement) + "': " + Pcre2Message(done));
      // The text between matches comes from line, so comments blanked in searched survive.
      result.append(line.substr(copied, start - copied));
      result.append(substituted.data(), length);
      break;
    }
    copied = end;
    ++*count;
    // After an empty match the next try must be non-empty and start at this very place; without
    // that the same empty match would be found forever.
    options = end == start ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    from = end;
  }
  result.append(line.substr(copied));
  return result;
}

// Fills count from zero. An occurrence is looked for after the end of the last one and new text is
// not searched again: "aa" replaced by "b" turns "aaa" into "ba", with a count of 1.
std::string ReplaceAll(std::string_view text, std::string_view searched, std::string_view old_text,
                       std::string_view new_text, MatchRules rules, int* count) {
  *count = 0;
  std::string lowered;
  std::string lowered_old;
  if (rules.ignore_case) {
    lowered = LowerCase(searched, TableOf(rules));
    searched = lowered;
    lowered_old = LowerCase(old_text, TableOf(rules));
    old_text = lowered_old;
  }
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  // An empty text would be found at the same place again and again, as the loop steps by its
  // length.
  if (old_text.empty()) return std::string(text);
  // Whole lines are the search's: a replacement is never one.
  rules.whole_line = false;
  for (std::size_t at = FindExact(searched, old_text, 0, rules); at != std::string_view::npos;
       at = FindExact(searched, old_text, at + old_text.size(), rules)) {
    result.append(text.substr(copied, at - copied));
    result.append(new_text);
    copied = at + old_text.size();
    ++*count;
  }
  result.append(text.substr(copied));
  return result;
}

// Each line is handed over without its line end, so a match cannot cross lines and the guards for
// whole lines apply to each. The extents are taken from text and used on searched as well, which
// must be as long.
std::string ReplaceAllMatches(std::string_view text, std::string_view searched, const LineMatcher& matcher,
                              std::string_view replacement, int* count) {
  *count = 0;
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (const LineExtent& line : SplitLines(text)) {
    const auto start = static_cast<std::size_t>(line.start);
    const auto length = static_cast<std::size_t>(line.length);
    result.append(text.substr(copied, start - copied));  // the line end before
    result += matcher.ReplaceInLine(text.substr(start, length), searched.substr(start, length), replacement, count);
    copied = start + length;
  }
  // Copies what follows the last line's text, such as its line end.
  result.append(text.substr(copied));
  return result;
}

}  // namespace seekhost
