// The results as copied and saved: one row a line, fields that hold the
// separators quoted, JSON through the encoding it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/libseek-gui/core/results_export.h"

namespace libseek_gui {
namespace {

// Checks three renderings of the same two rows: plain text, CSV and JSON. The rows carry what the
// forms must treat specially: a leading tab, a comma, doubled quotes and a CR LF inside the text.
// Plain text and CSV turn the control characters into spaces, so a row stays on one line, while
// JSON keeps them as escapes.
const std::vector<ResultRow> kRows = {
    {"C:\\libs\\orders.qxl", "w_orders", "of_total  function", 36, "\tldc_total += 1"},
    {"C:\\libs\\orders.qxl", "d_orders", "Gridform Attributes", 5, "text=\"Total, \"\"all\"\"\"\r\nnext"},
};

TEST(GuiResultsExport, TextIsOneLibraryEntryLineAndTextARow) {
  // The label is left out of this form. CR and LF become one space each, hence the two before
  // `next`.
  EXPECT_EQ(
      "C:\\libs\\orders.qxl:w_orders:36: ldc_total += 1\r\n"
      "C:\\libs\\orders.qxl:d_orders:5:text=\"Total, \"\"all\"\"\"  next\r\n",
      ResultsAsText(kRows));
  EXPECT_EQ("", ResultsAsText({}));
}

TEST(GuiResultsExport, CsvQuotesTheFieldsThatHoldCommasOrQuotes) {
  // The six quotes in the second text are doubled to twelve, and two more enclose the field.
  // Spaces alone, as in the labels, call for no quoting.
  EXPECT_EQ(
      "library,entry,label,line,text\r\n"
      "C:\\libs\\orders.qxl,w_orders,of_total  function,36, ldc_total += 1\r\n"
      "C:\\libs\\orders.qxl,d_orders,Gridform Attributes,5,\"text=\"\"Total, \"\"\"\"all\"\"\"\"\"\"  next\"\r\n",
      ResultsAsCsv(kRows));
}

TEST(GuiResultsExport, JsonIsAnArrayOfObjectsInTheEncodingGiven) {
  const std::string json = ResultsAsJson(kRows, [](std::string_view text) { return std::string(text); });
  EXPECT_EQ(
      "[\r\n"
      "{\"library\":\"C:\\\\libs\\\\orders.qxl\",\"entry\":\"w_orders\",\"label\":\"of_total  function\","
      "\"line\":36,\"text\":\"\\u0009ldc_total += 1\"},\r\n"
      "{\"library\":\"C:\\\\libs\\\\orders.qxl\",\"entry\":\"d_orders\",\"label\":\"Gridform Attributes\","
      "\"line\":5,\"text\":\"text=\\\"Total, \\\"\\\"all\\\"\\\"\\\"\\u000d\\u000anext\"}\r\n"
      "]\r\n",
      json);
  // Every text goes through the conversion; names and numbers do not.
  const auto latin1_to_utf8 = [](std::string_view text) {
    std::string utf8;
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        utf8 += c;
      } else {
        // Two UTF-8 bytes hold any value from 0x80 to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80
        // | 0x29 = 0xA9.
        utf8 += static_cast<char>(0xC0 | (byte >> 6));
        utf8 += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return utf8;
  };
  const std::string converted = ResultsAsJson({{"caf\xE9.qxl", "w_\xE9", "", 1, "\xE9t\xE9"}}, latin1_to_utf8);
  EXPECT_EQ(
      "[\r\n{\"library\":\"caf\xC3\xA9.qxl\",\"entry\":\"w_\xC3\xA9\",\"label\":\"\",\"line\":1,"
      "\"text\":\"\xC3\xA9t\xC3\xA9\"}\r\n]\r\n",
      converted);
  // No rows still make a valid, empty array.
  EXPECT_EQ("[\r\n]\r\n", ResultsAsJson({}, latin1_to_utf8));
}

}  // namespace
}  // namespace libseek_gui
