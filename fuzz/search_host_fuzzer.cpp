// The hosts' line matching, one-pass replacement, globs and diffs on any
// bytes: no crash, and the replacement agrees with the matches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "hosts/seekhost/core/glob.h"
#include "hosts/seekhost/core/line_matcher.h"
#include "hosts/seekhost/core/source_lines.h"
#include "hosts/seekhost/core/unified_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const seekhost::MatchRules rules{(flags & 1) != 0, (flags & 2) != 0};
  const std::string old_text = input.Text(input.Byte() % 8 + 1);
  const std::string new_text = input.Text(input.Byte() % 8);
  const std::string text = input.Rest();
  if (old_text.empty()) return 0;

  int count = 0;
  const std::string replaced = seekhost::ReplaceAll(text, text, old_text, new_text, rules, &count);
  std::size_t found = 0;
  for (std::size_t at = seekhost::FindPlain(text, old_text, 0, rules); at != std::string::npos;
       at = seekhost::FindPlain(text, old_text, at + old_text.size(), rules)) {
    ++found;
  }
  if (static_cast<std::size_t>(count) != found) std::abort();
  if (replaced.size() + found * old_text.size() != text.size() + found * new_text.size()) std::abort();

  // Every span of every line lies within it, in order, apart.
  const seekhost::LineMatcher matcher({old_text}, rules, false);
  for (const seekhost::LineExtent& extent : seekhost::SplitLines(text)) {
    const std::string line =
        text.substr(static_cast<std::size_t>(extent.start), static_cast<std::size_t>(extent.length));
    std::int32_t end = 0;
    for (const seekhost::Span& span : matcher.Spans(line)) {
      if (span.first < end || span.second != static_cast<std::int32_t>(old_text.size()) ||
          static_cast<std::size_t>(span.first + span.second) > line.size()) {
        std::abort();
      }
      end = span.first + span.second;
    }
  }

  // The text as an expression, each byte but letters and digits escaped, and
  // the replacement with its dollars doubled: the expression's replacement
  // is the plain one, line by line.
  if (old_text.find_first_of("\r\n") == std::string::npos) {
    std::string pattern, literal_new;
    for (const char c : old_text) {
      const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (!alphanumeric) pattern += '\\';
      pattern += c;
    }
    for (const char c : new_text) literal_new += c == '$' ? std::string("$$") : std::string(1, c);
    const seekhost::LineMatcher expression({pattern}, rules, true);
    int regex_count = 0;
    const std::string by_expression = seekhost::ReplaceAllMatches(text, text, expression, literal_new, &regex_count);
    if (regex_count != count || by_expression != replaced) std::abort();
  }

  const std::string diff = seekhost::UnifiedDiff(text, replaced, "e");
  if (diff.empty() != (text == replaced)) std::abort();
  seekhost::MatchesGlob(old_text, text);
  return 0;
}
