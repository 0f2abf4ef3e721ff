// The errors a search or a replacement reports, one line each ("LIBRARY:
// what", "LIBRARY:ENTRY: what", or a line of no library), as the rows of the
// errors list: where, and what went wrong.
#pragma once

#include <string>
#include <vector>

namespace libseek_gui {

struct ErrorRow {
  std::string library;  // one of the libraries given, as given; empty for none
  std::string entry;    // empty when the error is the library's or no library's
  std::string message;
};

// `libraries` are those searched; an error names one of them first, in any
// case of its ASCII letters.
ErrorRow SplitError(const std::string& error, const std::vector<std::string>& libraries);

}  // namespace libseek_gui
