// The results as the window copies and saves them: text lines
// LIBRARY:ENTRY:LINE:TEXT, CSV with a header row, or JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace libseek_gui {

struct ResultRow {
  std::string library;  // its path
  std::string entry;
  std::string label;
  std::int32_t line_number = 0;
  std::string text;  // the line, as in the source
};

enum class ResultsFormat { kText, kCsv, kJson };

// By the file name's extension: .csv and .json, in any case; anything else
// is text.
ResultsFormat FormatForFileName(std::string_view file_name);

// Each row on one line, ended by CR LF; the line breaks and tabs a row's text
// holds (a gridform word may) become spaces. Text and CSV keep the bytes as
// the libraries hold them; JSON takes its texts through `to_utf8`.
std::string ResultsAsText(const std::vector<ResultRow>& rows);
std::string ResultsAsCsv(const std::vector<ResultRow>& rows);
std::string ResultsAsJson(const std::vector<ResultRow>& rows,
                          const std::function<std::string(std::string_view)>& to_utf8);

}  // namespace libseek_gui
