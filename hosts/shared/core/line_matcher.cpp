/*
 * Finds where plain texts or regular expressions match in a line, and replaces plain text. The
 * constructor puts the patterns into plain_ or regexes_; Spans and Matches prepare the line and
 * ask FirstAt for the earliest match among them all. FindExact and FirstRegexMatch both apply the
 * whole-word test through StandsAlone. The const searches write to the match data and to gave_up_,
 * so two threads must not share one matcher without a lock.
 */
#include "core/line_matcher.h"

#include <pcre2.h>

#include <algorithm>
#include <stdexcept>

#include "srclang/identifier.h"
#include "textkit/text.h"

namespace seekhost {
namespace {

// The start and end of the text count as word boundaries, so a match that fills the whole text
// stands alone.
bool StandsAlone(std::string_view text, std::size_t start, std::size_t length) {
  if (start > 0 && IsIdentifierCharacter(text[start - 1])) return false;
  const std::size_t end = start + length;
  return end >= text.size() || !IsIdentifierCharacter(text[end]);
}

// With ignore_case both sides are lowered first, so this is a plain search.
std::size_t FindExact(std::string_view haystack, std::string_view needle, std::size_t from, bool whole_word) {
  // A rejected occurrence moves the search on by one byte, not by the needle's length, so an
  // overlapping occurrence still gets its turn.
  for (std::size_t at = haystack.find(needle, from); at != std::string_view::npos; at = haystack.find(needle, at + 1)) {
    if (!whole_word || StandsAlone(haystack, at, needle.size())) return at;
  }
  return std::string_view::npos;
}

}  // namespace

bool IsIdentifierCharacter(char c) { return srclang::IsIdentifierCharacter(c); }

std::size_t FindPlain(std::string_view haystack, std::string_view needle, std::size_t from, MatchRules rules) {
  if (!rules.ignore_case) return FindExact(haystack, needle, from, rules.whole_word);
  // The position is found in a lowered copy but used on the caller's text, which holds because
  // lowering ASCII letters changes no length.
  return FindExact(textkit::LowerAscii(haystack), textkit::LowerAscii(needle), from, rules.whole_word);
}

// Backtracking steps a match may take before the engine gives up on a line:
// a pattern like (a+)+b needs steps exponential in the line's length.
constexpr std::uint32_t kMatchLimit = 1'000'000;

// Owns the three PCRE2 objects. Their free functions accept null, so a half-filled one is released
// properly when the constructor throws.
struct LineMatcher::Regex {
  pcre2_code* code = nullptr;
  pcre2_match_data* match_data = nullptr;
  pcre2_match_context* context = nullptr;
  ~Regex() {
    pcre2_match_context_free(context);
    pcre2_match_data_free(match_data);
    pcre2_code_free(code);
  }
};

LineMatcher::LineMatcher(const std::vector<std::string>& patterns, MatchRules rules, bool regex) : rules_(rules) {
  if (patterns.empty()) throw std::invalid_argument("no search text");
  for (const std::string& pattern : patterns) {
    if (pattern.empty()) throw std::invalid_argument("an empty search text");
    if (!regex) {
      // Lowered once here; Spans and Matches lower each line to fit.
      plain_.push_back(rules.ignore_case ? textkit::LowerAscii(pattern) : pattern);
      continue;
    }
    // Bytes, not UTF-8: the libraries' text is in their 8-bit code page, and
    // without locale tables only ASCII letters have another case.
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    auto compiled = std::make_unique<Regex>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   rules.ignore_case ? PCRE2_CASELESS : 0, &error, &error_offset, nullptr);
    if (compiled->code == nullptr) {
      PCRE2_UCHAR message[256] = {};
      pcre2_get_error_message(error, message, sizeof message);
      throw RegexError("'" + pattern + "': " + reinterpret_cast<const char*>(message) + " at offset " +
                       std::to_string(error_offset));
    }
    // Sized for this pattern's groups and reused for each match, so a search allocates no match
    // data of its own.
    compiled->match_data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
    compiled->context = pcre2_match_context_create(nullptr);
    if (compiled->match_data == nullptr || compiled->context == nullptr) throw std::bad_alloc();
    pcre2_set_match_limit(compiled->context, kMatchLimit);
    regexes_.push_back(std::move(compiled));
  }
}

LineMatcher::~LineMatcher() = default;

std::optional<std::string> LineMatcher::SinglePlainText() const {
  if (plain_.size() != 1 || !regexes_.empty()) return std::nullopt;
  return plain_.front();
}

std::optional<Span> LineMatcher::FirstAt(std::string_view line, std::size_t from) const {
  std::optional<Span> best;
  auto consider = [&best](std::size_t start, std::size_t length) {
    const auto span = Span(static_cast<std::int32_t>(start), static_cast<std::int32_t>(length));
    // The leftmost match wins, and at the same start the longest. For "ab" and "abc" in "xabc" the
    // spans are (1, 2) and (1, 3), and the second is kept.
    if (!best || span.first < best->first || (span.first == best->first && span.second > best->second)) best = span;
  };
  for (const std::string& text : plain_) {
    const std::size_t at = FindExact(line, text, from, rules_.whole_word);
    if (at != std::string_view::npos) consider(at, text.size());
  }
  for (const auto& regex : regexes_) {
    if (const std::optional<Span> span = FirstRegexMatch(*regex, line, from)) consider(span->first, span->second);
  }
  return best;
}

// The first match at or after `from` that passes the whole-word test, tried
// again one past each start that fails it; an empty match is no match.
std::optional<Span> LineMatcher::FirstRegexMatch(const Regex& regex, std::string_view line, std::size_t from) const {
  const auto subject = reinterpret_cast<PCRE2_SPTR>(line.data());
  for (std::size_t start = from; start <= line.size(); ++start) {
    // The whole line is passed with a start offset, not cut at it, so that anchors and lookbehinds
    // still see the bytes before the offset.
    const int result =
        pcre2_match(regex.code, subject, line.size(), start, PCRE2_NOTEMPTY, regex.match_data, regex.context);
    if (result < 0) {
      // Any other error, such as reaching the match limit, counts as no match here but is
      // remembered for gave_up().
      if (result != PCRE2_ERROR_NOMATCH) gave_up_ = true;
      return std::nullopt;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(regex.match_data);
    const std::size_t at = ovector[0];
    const std::size_t length = ovector[1] - ovector[0];
    if (!rules_.whole_word || StandsAlone(line, at, length)) {
      return Span(static_cast<std::int32_t>(at), static_cast<std::int32_t>(length));
    }
    // The loop's increment adds the one: a match at 4 that fails the word test is followed by a
    // try from 5.
    start = at;
  }
  return std::nullopt;
}

std::vector<Span> LineMatcher::Spans(std::string_view line) const {
  std::string lowered;
  // Expressions carry their own caseless flag and get the line as it is. The lowered string is
  // declared outside this block because line views its bytes until the end.
  if (rules_.ignore_case && !plain_.empty()) {
    lowered = textkit::LowerAscii(line);
    line = lowered;
  }
  // Cleared for each line, since FirstRegexMatch only ever sets it.
  gave_up_ = false;
  std::vector<Span> spans;
  for (std::size_t from = 0; from < line.size();) {
    const std::optional<Span> span = FirstAt(line, from);
    if (!span) break;
    spans.push_back(*span);
    // After a span (3, 4) the search goes on at 7, so spans cannot overlap. The minimum step of 1
    // guarantees progress.
    from = static_cast<std::size_t>(span->first + std::max<std::int32_t>(span->second, 1));
  }
  return spans;
}

bool LineMatcher::Matches(std::string_view line) const {
  std::string lowered;
  if (rules_.ignore_case && !plain_.empty()) {
    lowered = textkit::LowerAscii(line);
    line = lowered;
  }
  gave_up_ = false;
  return FirstAt(line, 0).has_value();
}

std::string ReplaceAll(std::string_view text, std::string_view searched, std::string_view old_text,
                       std::string_view new_text, MatchRules rules, int* count) {
  *count = 0;
  std::string lowered;
  std::string lowered_old;
  if (rules.ignore_case) {
    lowered = textkit::LowerAscii(searched);
    searched = lowered;
    lowered_old = textkit::LowerAscii(old_text);
    old_text = lowered_old;
  }
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  // An empty text would be found again at the same place without end, so the text is returned
  // unchanged with a count of 0.
  if (old_text.empty()) return std::string(text);
  // Offsets found in searched are used to cut text, so both must have the same length. Inserted
  // text is not searched again: replacing "a" with "aa" in "aba" gives "aabaa" and a count of 2.
  for (std::size_t at = FindExact(searched, old_text, 0, rules.whole_word); at != std::string_view::npos;
       at = FindExact(searched, old_text, at + old_text.size(), rules.whole_word)) {
    result.append(text.substr(copied, at - copied));
    result.append(new_text);
    copied = at + old_text.size();
    ++*count;
  }
  // The rest after the last occurrence, or the whole text when there was none.
  result.append(text.substr(copied));
  return result;
}

}  // namespace seekhost
