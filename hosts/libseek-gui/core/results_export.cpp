/*
 * Writes the result rows out as plain text, CSV or JSON, with the format chosen from the file
 * name's extension. Text and CSV flatten a result's line onto one row; JSON passes it on
 * unflattened, through the caller's UTF-8 conversion.
 */
#include "hosts/libseek-gui/core/results_export.h"

#include "hosts/seekhost/core/json_text.h"
#include "textkit/text.h"

namespace libseek_gui {
namespace {

// Each character is replaced singly, so a CR LF pair becomes two spaces.
std::string OnOneRow(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// Quoted when it holds a comma, a quote or a line break, its quotes doubled.
std::string CsvField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (char c : field) {
    // The field a"b comes out as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

// "Hits.CSV" gives CSV. A name without a dot, or with an extension not known here, gives text.
ResultsFormat FormatForFileName(std::string_view file_name) {
  const std::size_t dot = file_name.find_last_of('.');
  const std::string extension = dot == std::string_view::npos ? "" : textkit::LowerAscii(file_name.substr(dot));
  if (extension == ".csv") return ResultsFormat::kCsv;
  if (extension == ".json") return ResultsFormat::kJson;
  return ResultsFormat::kText;
}

std::string ResultsAsText(const std::vector<ResultRow>& rows) {
  std::string text;
  for (const ResultRow& row : rows) {
    text += row.library + ":" + row.entry + ":" + std::to_string(row.line_number) + ":" + OnOneRow(row.text) + "\r\n";
  }
  return text;
}

std::string ResultsAsCsv(const std::vector<ResultRow>& rows) {
  std::string text = "library,entry,label,line,text\r\n";
  for (const ResultRow& row : rows) {
    // The text has lost its line breaks by now, but the other fields have not, so CsvField must
    // still quote for them.
    text += CsvField(row.library) + "," + CsvField(row.entry) + "," + CsvField(row.label) + "," +
            std::to_string(row.line_number) + "," + CsvField(OnOneRow(row.text)) + "\r\n";
  }
  return text;
}

std::string ResultsAsJson(const std::vector<ResultRow>& rows,
                          const std::function<std::string(std::string_view)>& to_utf8) {
  std::string text = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ResultRow& row = rows[i];
    // The comma goes before every row but the first, so none trails the last. With no rows the
    // result is an empty array, its brackets on two lines.
    text += i == 0 ? "\r\n" : ",\r\n";
    text += seekhost::JsonObject()
                .Text("library", to_utf8(row.library))
                .Text("entry", to_utf8(row.entry))
                .Text("label", to_utf8(row.label))
                .Number("line", row.line_number)
                .Text("text", to_utf8(row.text))
                .str();
  }
  return text + "\r\n]\r\n";
}

}  // namespace libseek_gui
