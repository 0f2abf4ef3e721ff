// The errors list's rows, split from the lines the search reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/libseek-gui/core/error_rows.h"

namespace libseek_gui {
namespace {

// Runs SplitError over lines as a search reports them, each with the same list of searched
// libraries, and compares the library, entry and message it returns with the expected row.
TEST(GuiErrorRows, SplitsTheLibraryAndEntryFromWhatWentWrong) {
  const std::vector<std::string> libraries = {"C:\\libs\\orders.qxl", "C:\\libs\\orders.qxl.old", "C:\\libs\\a b.qxl"};
  struct Case {
    std::string error;
    ErrorRow row;
  };
  // A library is matched whatever its case but returned as the list spells it, and the `.old` path
  // must not be taken for the shorter one it begins with. The entry ends at the next colon, so
  // `12:` stays in the message. A line that starts with no listed library keeps its whole text as
  // the message.
  const Case cases[] = {
      {"C:\\libs\\orders.qxl:w_orders: the stored source holds a NUL byte",
       {"C:\\libs\\orders.qxl", "w_orders", "the stored source holds a NUL byte"}},
      {"C:\\LIBS\\ORDERS.QXL:w_orders:12: the regular expression backtracked",
       {"C:\\libs\\orders.qxl", "w_orders", "12: the regular expression backtracked"}},
      {"C:\\libs\\orders.qxl (status -11)", {"C:\\libs\\orders.qxl", "", "(status -11)"}},
      {"C:\\libs\\orders.qxl: not in the library cache", {"C:\\libs\\orders.qxl", "", "not in the library cache"}},
      {"C:\\libs\\orders.qxl.old:d_x: cannot export", {"C:\\libs\\orders.qxl.old", "d_x", "cannot export"}},
      {"C:\\libs\\a b.qxl:w_a: cannot scan", {"C:\\libs\\a b.qxl", "w_a", "cannot scan"}},
      {"not a regular expression: missing )", {"", "", "not a regular expression: missing )"}},
      {"C:\\libs\\other.qxl:w: x", {"", "", "C:\\libs\\other.qxl:w: x"}},
  };
  for (const Case& c : cases) {
    const ErrorRow row = SplitError(c.error, libraries);
    EXPECT_EQ(c.row.library, row.library) << c.error;
    EXPECT_EQ(c.row.entry, row.entry) << c.error;
    EXPECT_EQ(c.row.message, row.message) << c.error;
  }
}

}  // namespace
}  // namespace libseek_gui
