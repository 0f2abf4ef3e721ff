// The lines of a source text.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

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
  std::size_t number = 0;  // 1-based
};

// Every line of a text, in order; a last line without a line end is a line
// when it holds any byte (with kLineFeed, even one that is only a CR).
class Lines {
 public:
  Lines(std::string_view text, LineEnds ends) : text_(text), ends_(ends) {}

  bool Next(Line& line) {
    if (next_ >= text_.size()) return false;
    const char* const begin = text_.data();
    const std::size_t rest = text_.size() - next_;
    // memchr finds the line feeds at memory speed; a CR before one is rare
    // enough to look for only in between.
    const void* lf = std::memchr(begin + next_, '\n', rest);
    std::size_t line_feed =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : text_.size();
    std::size_t line_end = line_feed;
    if (ends_ == LineEnds::kAny) {
      const void* cr = std::memchr(begin + next_, '\r', line_feed - next_);
      if (cr != nullptr) line_end = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    } else if (line_end > next_ && text_[line_end - 1] == '\r') {
      --line_end;
    }
    line.text = text_.substr(next_, line_end - next_);
    line.start = next_;
    line.number = ++number_;
    if (ends_ == LineEnds::kAny && line_end < text_.size() && text_[line_end] == '\r') {
      next_ = line_end + 1;
      if (next_ < text_.size() && text_[next_] == '\n') ++next_;
    } else {
      next_ = line_feed + 1;
    }
    return true;
  }

 private:
  std::string_view text_;
  LineEnds ends_;
  std::size_t next_ = 0;
  std::size_t number_ = 0;
};

}  // namespace srclang
