// The scan of all lines and the comment blanking over any bytes, NUL bytes
// among them, with every combination of options.
#include <memory>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "seekutil/core/comment_stripper.h"
#include "seekutil/core/context_scanner.h"
#include "seekutil/core/native_primitives.h"

namespace {

constexpr std::size_t kLongestSearchText = 12;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first match in each line that holds one, by line start, found one
// byte at a time: what a complete scan must report.
std::vector<std::pair<std::int32_t, std::int32_t>> ExpectedMatches(const std::string& text, const std::string& search,
                                                                   const seekutil::LineScanOptions& options) {
  std::vector<std::pair<std::int32_t, std::int32_t>> expected;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    std::int32_t first = -1;
    // With every_line the body runs once, at the line's start, even when the line is empty.
    // Otherwise the bound keeps the whole candidate inside the line, so a match never spans a line
    // end, and a line shorter than the search text is passed over.
    for (std::size_t at = start; options.every_line ? at == start : at + search.size() <= end; ++at) {
      bool same = true;
      for (std::size_t k = 0; same && !options.every_line && k < search.size(); ++k) {
        same = options.ignore_case ? AsciiLower(text[at + k]) == AsciiLower(search[k]) : text[at + k] == search[k];
      }
      // The line's own edges count as word boundaries, so the neighbouring byte is read only when
      // it lies in the same line.
      const bool alone = options.every_line || !options.whole_word ||
                         ((at == start || !seekutil::IsIdentifierCharacter(text[at - 1])) &&
                          (at + search.size() == end || !seekutil::IsIdentifierCharacter(text[at + search.size()])));
      // A candidate that fails the whole-word test does not end the line: searching "ab" in "xab
      // ab" rejects offset 1 and goes on to accept offset 4. The break then keeps it to one pair a
      // line.
      if (same && alone) {
        first = options.every_line ? -1 : static_cast<std::int32_t>(at);
        expected.emplace_back(static_cast<std::int32_t>(start), first);
        break;
      }
    }
    // CR LF is a single line end: in "a\r\nb" `end` moves from 1 to 2 and the next line starts at
    // 3. A CR or LF alone also ends a line. A final line end is followed by no extra empty line,
    // because `start` then equals the text's size.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return expected;
}

// What CheckLine carries from one reported line to the next, reached through the scan's context
// pointer. It is initialized by position, so a change in the order of the fields must be made
// there too.
struct Checked {
  const std::string* text;
  const std::string* search;
  seekutil::LineScanOptions options;
  std::int32_t previous_end = 0;
  std::int32_t previous_number = 0;
  std::int32_t reported = 0;
  std::int32_t stop_after;
  std::vector<std::pair<std::int32_t, std::int32_t>> matches;
};

// The callback given to ScanLines: it checks one reported line against the text and the lines
// before it, records it, and returns true to stop the scan.
bool CheckLine(const seekutil::ReportedLine& line, void* context) {
  auto& c = *static_cast<Checked*>(context);
  const auto size = static_cast<std::int32_t>(c.text->size());
  fuzz::Check(line.line_start >= c.previous_end, "lines come in order, each once");
  fuzz::Check(line.line_number > c.previous_number, "line numbers grow");
  fuzz::Check(line.line_length >= 0 && line.line_start + line.line_length <= size, "the line lies in the text");
  for (std::int32_t i = line.line_start; i < line.line_start + line.line_length; ++i) {
    fuzz::Check((*c.text)[i] != '\r' && (*c.text)[i] != '\n', "a line holds no line end");
  }
  fuzz::Check(std::strlen(line.label) < seekutil::kLabelBufferSize, "the label fits its buffer");
  if (c.options.every_line) {
    fuzz::Check(line.match_start == seekutil::kNotFound, "every line has no match");
  } else {
    const auto length = static_cast<std::int32_t>(c.search->size());
    // This range has to hold before the loop below, which indexes the text from match_start.
    fuzz::Check(line.match_start >= line.line_start && line.match_start + length <= line.line_start + line.line_length,
                "the match lies in its line");
    for (std::int32_t i = 0; i < length; ++i) {
      const char in_text = (*c.text)[line.match_start + i], wanted = (*c.search)[i];
      fuzz::Check(c.options.ignore_case ? AsciiLower(in_text) == AsciiLower(wanted) : in_text == wanted,
                  "the match is the search text");
    }
    if (c.options.whole_word) {
      fuzz::Check(
          line.match_start == line.line_start || !seekutil::IsIdentifierCharacter((*c.text)[line.match_start - 1]),
          "a whole word has no identifier character before it");
      const std::int32_t after = line.match_start + length;
      fuzz::Check(after == line.line_start + line.line_length || !seekutil::IsIdentifierCharacter((*c.text)[after]),
                  "a whole word has no identifier character after it");
    }
  }
  c.matches.emplace_back(line.line_start, line.match_start);
  c.previous_end = line.line_start + line.line_length;
  c.previous_number = line.line_number;
  // The count is raised before it is compared, so it is at least 1 here and a stop_after of 0 lets
  // the scan run to its end. With stop_after 2 the second line returns true.
  return ++c.reported == c.stop_after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::int32_t stop_after = input.Byte();
  const std::string search = input.Text(input.Byte() % (kLongestSearchText + 1));
  const std::string rest = input.Rest();
  // The text keeps its NUL bytes: it is the rest of the input as it is.
  const std::string text(reinterpret_cast<const char*>(data) + (size - rest.size()), rest.size());

  seekutil::LineScanOptions options;
  options.ignore_case = (flags & 1) != 0;
  options.whole_word = (flags & 2) != 0;
  // ExpectedMatches does not look at this option: the lines and match positions must be the same
  // with it or without it.
  options.gridform = (flags & 4) != 0;
  options.every_line = (flags & 8) != 0;
  Checked checked{&text, &search, options, 0, 0, 0, stop_after, {}};
  // Exactly the text's bytes and no terminator, so that any read beyond them shows.
  const auto exact = std::make_unique<char[]>(text.size());
  std::memcpy(exact.get(), text.data(), text.size());
  fuzz::ExactText search_copy(search);
  const seekutil::LineScan scan{
      exact.get(), static_cast<std::int32_t>(text.size()), search_copy.bytes, options, CheckLine, &checked};
  const std::int32_t reported = seekutil::ScanLines(scan);
  // With every_line an empty search text is allowed, since nothing is searched for.
  if (search.empty() && !options.every_line) {
    fuzz::Check(reported == seekutil::kNotFound, "an empty search text is refused");
  } else {
    fuzz::Check(reported == checked.reported, "the result counts the lines reported");
    // A scan told to stop may leave out later lines, so just the complete one can be compared with
    // the full list.
    if (stop_after == 0) {
      fuzz::Check(checked.matches == ExpectedMatches(text, search, options),
                  "every line with a match is reported, with its first match");
    }
  }

  // The filler is not NUL, so the terminator found below must have been written by the call. A
  // byte left unwritten shows too, unless the text has a 'u' there.
  std::vector<char> blanked(text.size() + 1, 'u');
  seekutil::BlankCommentsInto(exact.get(), text.size(), blanked.data());
  fuzz::Check(blanked[text.size()] == '\0', "the blanked text is terminated");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool line_end = text[i] == '\r' || text[i] == '\n';
    fuzz::Check(line_end ? blanked[i] == text[i] : (blanked[i] == text[i] || blanked[i] == ' '),
                "blanking keeps every line end and only ever writes spaces");
  }
  return 0;
}
