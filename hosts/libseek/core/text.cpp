/*
 * Converts line ends and maps scanner positions back to stretches and line numbers of the original
 * text. LineCounter carries its count from call to call and only views the text, which must
 * outlive it.
 */
#include "core/text.h"

#include <algorithm>
#include <cstddef>

namespace libseek {

std::string WithCrLfLineEnds(std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
    converted += text[i];
  }
  return converted;
}

MatchStretch StretchEndingAt(std::string_view text, std::int32_t next_start, Unit unit) {
  const char end_mark = unit == Unit::kLine ? '\n' : ' ';
  const std::size_t mark = std::min(static_cast<std::size_t>(std::max(next_start, 1) - 1), text.size());
  // At mark 0, mark - 1 would wrap and search the whole text. For "ab\ncd\n" and next_start 6,
  // mark is 5 and the previous LF 2, giving the stretch 3 to 5, "cd".
  const std::size_t previous_mark = mark == 0 ? std::string_view::npos : text.rfind(end_mark, mark - 1);
  const std::size_t start = previous_mark == std::string_view::npos ? 0 : previous_mark + 1;
  std::size_t end = mark;
  if (unit == Unit::kLine && end > start && text[end - 1] == '\r') --end;
  return {static_cast<std::int32_t>(start), static_cast<std::int32_t>(end)};
}

std::int32_t LineCounter::LineOf(std::int32_t position) {
  // A position behind the last one is raised to it, so no LF is counted twice.
  const std::int32_t target = std::clamp(position, counted_up_to_, static_cast<std::int32_t>(text_.size()));
  line_feeds_ += static_cast<std::int32_t>(std::count(text_.begin() + counted_up_to_, text_.begin() + target, '\n'));
  counted_up_to_ = target;
  return line_feeds_ + 1;
}

}  // namespace libseek
