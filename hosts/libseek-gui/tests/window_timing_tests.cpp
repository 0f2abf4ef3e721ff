// The window's tests whose outcome depends on how long a step takes: a
// Cancel that must land while a search runs (it is held back to a lead over
// the rows shown that grows with them, so the Cancel has a few tenths of a
// second after the first rows show), or while the replacement is still being
// planned.
#include <string>

#include "hosts/libseek-gui/tests/window_fixture.h"

namespace {

using libseek_gui_test::GuiProcess;
using libseek_gui_test::GuiWindow;
using libseek_gui_test::MakeManyEntryLibrary;
using libseek_gui_test::WaitFor;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace ids = libseek_gui;

// Keys as the window's message loop gets them: Enter searches from the
// search field, Esc cancels, F3 steps through the matches from the list.
TEST_F(GuiWindow, KeysSearchCancelAndStepThroughMatches) {
  MakeManyEntryLibrary(folder_, "many.qxl", 50, 400, "needle");
  GuiProcess& gui = Start({"orders.qxl", "many.qxl"});
  HWND find = gui.Control(ids::kFindId);
  HWND results = gui.Control(ids::kResultsId);
  auto press = [](HWND window, WPARAM key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 1 | (3u << 30));
  };
  gui.SetText(ids::kFindId, "il_needle");
  press(find, VK_RETURN);
  WaitFor([&] { return gui.ListCount(results) > 0; }, "the first results");
  press(find, VK_ESCAPE);
  gui.WaitUntilIdle();
  EXPECT_THAT(gui.Status(), StartsWith("Cancelled after "));
  EXPECT_LT(gui.ListCount(results), 50 * 400);

  gui.SetText(ids::kFindId, "ldc_total");
  gui.SetText(ids::kEntryGlobId, "w_*");
  press(find, VK_RETURN);
  WaitFor([&] { return gui.Idle() && gui.ListCount(results) == 3; }, "the three matches");
  press(results, VK_F3);
  WaitFor([&] { return SourceSelection().line == 33; }, "the first match");
  press(results, VK_F3);
  WaitFor([&] { return SourceSelection().line == 36; }, "the second match");
  EXPECT_EQ("ldc_total", SourceSelection().text);
}

// Every line of the many entries matches. Cancel comes as soon as the first
// results are listed; a search that ran to its end would list all of them.
TEST_F(GuiWindow, CancelStopsALongSearchPartWay) {
  constexpr int kEntries = 100, kLinesEach = 400, kAllMatches = kEntries * kLinesEach;
  MakeManyEntryLibrary(folder_, "many.qxl", kEntries, kLinesEach, "needle");
  GuiProcess& gui = Start({"many.qxl"});
  HWND results = gui.Control(ids::kResultsId);
  gui.SetText(ids::kFindId, "il_needle");
  gui.Command(ids::kSearchId);
  ASSERT_FALSE(gui.Idle());
  WaitFor([&] { return gui.ListCount(results) > 0; }, "the first results");
  gui.Command(ids::kCancelId);
  gui.WaitUntilIdle();

  const int listed = gui.ListCount(results);
  EXPECT_GT(listed, 0);
  EXPECT_LT(listed, kAllMatches);
  const std::string status = gui.Status();
  EXPECT_THAT(status, StartsWith("Cancelled after "));
  EXPECT_THAT(status, HasSubstr(" of 100 entries: " + std::to_string(listed) + " match"));
  const int searched = std::stoi(status.substr(std::string("Cancelled after ").size()));
  EXPECT_LT(searched, kEntries);

  // The search really stopped: later, still no more results.
  Sleep(300);
  EXPECT_EQ(listed, gui.ListCount(results));
  // And the next one runs to its end.
  gui.Command(ids::kSearchId);
  gui.WaitUntilIdle();
  EXPECT_EQ(kAllMatches, gui.ListCount(results));
  EXPECT_THAT(gui.Status(), StartsWith("Searched 100 entries"));
}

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
