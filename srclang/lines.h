// The lines of a source text.
#pragma once

#include <cstddef>
#include <string_view>

#include "srclang/byte_search.h"

namespace srclang {

enum class LineEnds {
  // A line feed ends a line, and a carriage return just before it is not part
  // of the line: how the store reads the sources it checks.
  kLineFeed,
  // CR LF, LF and a lone CR each end a line: how the scanner counts lines.
  kAny,
};

struct Line {
  std::string_view text;   // without its line end
  std::size_t start = 0;   // offset of its first byte
  std::size_t next = 0;    // offset just after its line end
  std::size_t number = 0;  // 1-based
};

// Every line of a text, in order; a last line without a line end is a line
// when it holds any byte (with kLineFeed, even one that is only a CR). `Scan`
// finds the line ends (see PlainScan): it is asked for the first LF, or with
// kAny for the first LF or CR, and successive calls never go back.
template <LineEnds kEnds, typename Scan = PlainScan>
class Lines {
 public:
  explicit Lines(std::string_view text, Scan scan = Scan{}) : text_(text), scan_(scan) {}

  bool Next(Line& line) {
    if (next_ >= text_.size()) return false;
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* const from = begin + next_;
    const char* line_end;
    const char* after;
    if constexpr (kEnds == LineEnds::kAny) {
      line_end = scan_(from, end, '\n', '\r');
      after = line_end == end ? end : line_end + 1;
      if (line_end != end && *line_end == '\r' && after != end && *after == '\n') ++after;
    } else {
      line_end = scan_(from, end, '\n');
      after = line_end == end ? end : line_end + 1;
      if (line_end != from && line_end[-1] == '\r') --line_end;
    }
    line.text = std::string_view(from, static_cast<std::size_t>(line_end - from));
    line.start = next_;
    line.next = static_cast<std::size_t>(after - begin);
    line.number = ++number_;
    next_ = line.next;
    return true;
  }

 private:
  std::string_view text_;
  Scan scan_;
  std::size_t next_ = 0;
  std::size_t number_ = 0;
};

}  // namespace srclang
