// Libraries named by as much of their path as tells them apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/libseek-gui/core/library_names.h"

namespace libseek_gui {
namespace {

// Hands DistinguishingNames whole lists of paths and checks the shortened names, which come back
// one for each path and in the same order.
TEST(GuiLibraryNames, AddsFoldersOnlyUntilSameNamedLibrariesDiffer) {
  struct Case {
    const char* what;
    std::vector<std::string> paths, names;
  };
  // Folders are added per clash, not for the whole list: `base.qxl` stays bare beside two
  // `orders.qxl`. Where one folder would give `x\orders.qxl` twice, a second is added. A path with
  // no folder to add keeps its full text while the other one grows.
  const Case cases[] = {
      {"names that differ", {"C:\\a\\orders.qxl", "C:\\a\\base.qxl"}, {"orders.qxl", "base.qxl"}},
      {"one folder apart",
       {"C:\\2024\\orders.qxl", "C:\\2025\\orders.qxl", "C:\\2025\\base.qxl"},
       {"2024\\orders.qxl", "2025\\orders.qxl", "base.qxl"}},
      {"apart further up",
       {"C:\\old\\x\\orders.qxl", "C:\\new\\x\\orders.qxl"},
       {"old\\x\\orders.qxl", "new\\x\\orders.qxl"}},
      {"the same name in other case", {"C:\\a\\ORDERS.QXL", "C:\\b\\orders.qxl"}, {"a\\ORDERS.QXL", "b\\orders.qxl"}},
      {"either separator", {"C:/a/orders.qxl", "C:\\b\\orders.qxl"}, {"a/orders.qxl", "b\\orders.qxl"}},
      {"one path the tail of another", {"orders.qxl", "C:\\a\\orders.qxl"}, {"orders.qxl", "a\\orders.qxl"}},
      {"no folder at all", {"orders.qxl"}, {"orders.qxl"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.names, DistinguishingNames(c.paths)) << c.what;
}

}  // namespace
}  // namespace libseek_gui
