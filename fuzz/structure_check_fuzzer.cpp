// The compile's structural check over any text: at most the capped number of
// messages, each naming a line of the text, and a verdict that does not
// change when lines that end in LF alone are given CR LF ends.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "qxtavi.h"
#include "qxtavi/core/structure_check.h"

namespace {

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  return lines;
}

std::string WithCarriageReturnsBeforeLineFeeds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> messages = qxtavi::CheckStructure(source);
  fuzz::Check(messages.size() <= QXTAVI_MAX_COMPILE_MESSAGES, "the messages are capped");
  const std::size_t lines = LineCount(source);
  for (const std::string& message : messages) {
    fuzz::Check(message.compare(0, 5, "line ") == 0, "a message begins with its line");
    char* end = nullptr;
    const unsigned long line = std::strtoul(message.c_str() + 5, &end, 10);
    fuzz::Check(line >= 1 && line <= lines, "the line is one of the text's");
    fuzz::Check(end[0] == ':' && end[1] == ' ', "the line number is followed by a colon");
    fuzz::Check(message.size() < QXTAVI_RECORD_TEXT_SIZE, "a message fits its record");
  }
  fuzz::Check(qxtavi::CheckStructure(WithCarriageReturnsBeforeLineFeeds(source)) == messages,
              "CR LF and LF line ends check alike");
  return 0;
}
