// The window's tests whose outcome depends on how long a step takes: a
// Cancel that must land while the replacement is still being planned.
#include "window_fixture.h"

namespace {

using guitest::GuiProcess;
using guitest::GuiWindow;
using guitest::MakeManyEntryLibrary;
using guitest::WaitFor;
using ::testing::EndsWith;
using ::testing::StartsWith;
namespace ids = seekgui;

// Cancel, pressed as soon as the planning starts, stops it part way: it
// says how many entries it came to, fewer than the library holds (a plan
// that went on to its end would have come to every one), and no preview
// opens.
TEST_F(GuiWindow, CancelStopsThePlanningOfAReplacementPartWay) {
  constexpr int kEntries = 400;
  MakeManyEntryLibrary(folder_, "many.qxl", kEntries, 400, "needle");
  GuiProcess& gui = Start({"many.qxl"});
  gui.SetText(ids::kFindId, "il_needle");
  gui.SetText(ids::kReplaceTextId, "il_pin");
  gui.Command(ids::kPreviewId);
  ASSERT_TRUE(IsWindowEnabled(gui.Control(ids::kCancelId)));
  gui.Command(ids::kCancelId);
  gui.WaitUntilIdle();
  EXPECT_EQ(nullptr, gui.Preview());
  const std::string status = gui.Status();
  ASSERT_THAT(status, StartsWith("Cancelled at "));
  EXPECT_THAT(status, EndsWith(" read: nothing was changed."));
  const int reached = std::stoi(status.substr(std::string("Cancelled at ").size()));
  EXPECT_LT(reached, kEntries) << "the planning ran to its end";
}

}  // namespace
