#include "core/line_matcher.h"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

#include "core/comment_stripper.h"

namespace seekhost {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerAscii(c);
  return lowered;
}

bool StandsAlone(std::string_view text, std::size_t start, std::size_t length) {
  if (start > 0 && IsIdentifierCharacter(text[start - 1])) return false;
  const std::size_t end = start + length;
  return end >= text.size() || !IsIdentifierCharacter(text[end]);
}

// With ignore_case both sides are lowered first, so this is a plain search.
std::size_t FindExact(std::string_view haystack, std::string_view needle, std::size_t from, bool whole_word) {
  for (std::size_t at = haystack.find(needle, from); at != std::string_view::npos; at = haystack.find(needle, at + 1)) {
    if (!whole_word || StandsAlone(haystack, at, needle.size())) return at;
  }
  return std::string_view::npos;
}

}  // namespace

bool IsIdentifierCharacter(char c) { return seekutil::IsIdentifierCharacter(c); }

std::size_t FindPlain(std::string_view haystack, std::string_view needle, std::size_t from, MatchRules rules) {
  if (!rules.ignore_case) return FindExact(haystack, needle, from, rules.whole_word);
  return FindExact(Lowered(haystack), Lowered(needle), from, rules.whole_word);
}

LineMatcher::LineMatcher(const std::vector<std::string>& patterns, MatchRules rules, bool regex) : rules_(rules) {
  if (patterns.empty()) throw std::invalid_argument("no search text");
  for (const std::string& pattern : patterns) {
    if (pattern.empty()) throw std::invalid_argument("an empty search text");
    if (!regex) {
      plain_.push_back(rules.ignore_case ? Lowered(pattern) : pattern);
      continue;
    }
    auto flags = std::regex::ECMAScript | std::regex::optimize;
    if (rules.ignore_case) flags |= std::regex::icase;
    regexes_.emplace_back(pattern, flags);
  }
}

std::optional<std::string> LineMatcher::SinglePlainText() const {
  if (plain_.size() != 1 || !regexes_.empty()) return std::nullopt;
  return plain_.front();
}

std::optional<Span> LineMatcher::FirstAt(std::string_view line, std::size_t from) const {
  std::optional<Span> best;
  auto consider = [&best](std::size_t start, std::size_t length) {
    const auto span = Span(static_cast<std::int32_t>(start), static_cast<std::int32_t>(length));
    if (!best || span.first < best->first || (span.first == best->first && span.second > best->second)) best = span;
  };
  for (const std::string& text : plain_) {
    const std::size_t at = FindExact(line, text, from, rules_.whole_word);
    if (at != std::string_view::npos) consider(at, text.size());
  }
  for (const std::regex& regex : regexes_) {
    // Searched again one past each start that fails the whole-word test, and
    // an empty match is no match.
    for (std::size_t start = from; start <= line.size(); ++start) {
      std::cmatch found;
      auto flags = std::regex_constants::match_not_null;
      if (start > 0) flags |= std::regex_constants::match_prev_avail;
      if (!std::regex_search(line.data() + start, line.data() + line.size(), found, regex, flags)) break;
      const std::size_t at = start + static_cast<std::size_t>(found.position(0));
      const std::size_t length = static_cast<std::size_t>(found.length(0));
      if (!rules_.whole_word || StandsAlone(line, at, length)) {
        consider(at, length);
        break;
      }
      start = at;
    }
  }
  return best;
}

std::vector<Span> LineMatcher::Spans(std::string_view line) const {
  std::string lowered;
  if (rules_.ignore_case && !plain_.empty()) {
    lowered = Lowered(line);
    line = lowered;
  }
  std::vector<Span> spans;
  if (!CanSearch(line)) return spans;
  for (std::size_t from = 0; from < line.size();) {
    const std::optional<Span> span = FirstAt(line, from);
    if (!span) break;
    spans.push_back(*span);
    from = static_cast<std::size_t>(span->first + std::max<std::int32_t>(span->second, 1));
  }
  return spans;
}

bool LineMatcher::Matches(std::string_view line) const {
  std::string lowered;
  if (rules_.ignore_case && !plain_.empty()) {
    lowered = Lowered(line);
    line = lowered;
  }
  return CanSearch(line) && FirstAt(line, 0).has_value();
}

std::string ReplaceAll(std::string_view text, std::string_view searched, std::string_view old_text,
                       std::string_view new_text, MatchRules rules, int* count) {
  *count = 0;
  std::string lowered;
  std::string lowered_old;
  if (rules.ignore_case) {
    lowered = Lowered(searched);
    searched = lowered;
    lowered_old = Lowered(old_text);
    old_text = lowered_old;
  }
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  if (old_text.empty()) return std::string(text);
  for (std::size_t at = FindExact(searched, old_text, 0, rules.whole_word); at != std::string_view::npos;
       at = FindExact(searched, old_text, at + old_text.size(), rules.whole_word)) {
    result.append(text.substr(copied, at - copied));
    result.append(new_text);
    copied = at + old_text.size();
    ++*count;
  }
  result.append(text.substr(copied));
  return result;
}

}  // namespace seekhost
