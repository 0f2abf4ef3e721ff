/*
 * Splits an error line into library, entry and message by matching its start against the searched
 * libraries; a line that matches none becomes the message whole.
 */
#include "hosts/libseek-gui/core/error_rows.h"

#include "textkit/text.h"

namespace libseek_gui {
namespace {

std::string WithoutLeadingSeparator(std::string text) {
  const std::size_t start = text.find_first_not_of(": ");
  return start == std::string::npos ? std::string() : text.substr(start);
}

}  // namespace

ErrorRow SplitError(const std::string& error, const std::vector<std::string>& libraries) {
  ErrorRow row;
  // The longest library the error starts with: one path may begin another.
  for (const std::string& library : libraries) {
    // The character after the path must end it, so "a.qxl" does not claim "a.qxl2: x". With "lib"
    // and "lib old" both listed, "lib old: x" fits both and the longer wins.
    if (library.size() > row.library.size() && library.size() <= error.size() &&
        textkit::EqualIgnoringAsciiCase(error.substr(0, library.size()), library) &&
        (error.size() == library.size() || error[library.size()] == ':' || error[library.size()] == ' ')) {
      row.library = library;
    }
  }
  if (row.library.empty()) {
    row.message = error;
    return row;
  }
  std::string rest = error.substr(row.library.size());
  // "LIBRARY:ENTRY: what"; an entry's name holds no colon or space.
  if (rest.size() > 1 && rest[0] == ':' && rest[1] != ' ') {
    // From ":main: cannot read" the search finds the colon at 5, giving the entry "main" and
    // leaving ": cannot read", whose separator is stripped below.
    const std::size_t end = rest.find_first_of(": ", 1);
    row.entry = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
  }
  row.message = WithoutLeadingSeparator(rest);
  return row;
}

}  // namespace libseek_gui
