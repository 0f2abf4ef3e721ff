// The settings file: what is written reads back, and a damaged or foreign
// file costs settings, never the start.
#include <gtest/gtest.h>

#include <string>

#include "hosts/libseek-gui/core/settings.h"

namespace libseek_gui {
namespace {

bool operator==(const WindowPlacement& a, const WindowPlacement& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height && a.maximized == b.maximized;
}

TEST(GuiSettings, WhatIsWrittenReadsBack) {
  Settings settings;
  // Paths with spaces, '=' and brackets inside are kept whole.
  settings.libraries = {"C:\\work\\orders.qxl", "D:\\my libs\\a=b [old].qxl", "base.qxl"};
  settings.window = WindowPlacement{-8, 40, 1024, 700, true};
  settings.column_widths = {110, 130, 190, 50, 440};

  const Settings read = ParseSettings(FormatSettings(settings));
  EXPECT_EQ(settings.libraries, read.libraries);
  ASSERT_TRUE(read.window.has_value());
  EXPECT_TRUE(*settings.window == *read.window);
  EXPECT_EQ(settings.column_widths, read.column_widths);
}

TEST(GuiSettings, NothingRememberedYetWritesAndReadsAsNothing) {
  const Settings read = ParseSettings(FormatSettings(Settings{}));
  EXPECT_TRUE(read.libraries.empty());
  EXPECT_FALSE(read.window.has_value());
  EXPECT_TRUE(read.column_widths.empty());
  EXPECT_TRUE(ParseSettings("").libraries.empty());
}

TEST(GuiSettings, ReadsLinesEndedByLfAloneAndSkipsBlankOnesAndComments) {
  const Settings read = ParseSettings(
      "; written by hand\n[window]\nleft = 1\ntop=2\nwidth=300\nheight=400\n\n[libraries]\n  a.qxl  \n\nb.qxl");
  EXPECT_EQ((std::vector<std::string>{"a.qxl", "b.qxl"}), read.libraries);
  ASSERT_TRUE(read.window.has_value());
  EXPECT_TRUE((WindowPlacement{1, 2, 300, 400, false}) == *read.window);
}

// A value that does not read costs that setting and no other.
TEST(GuiSettings, BrokenValuesFallBackToTheDefaults) {
  struct Case {
    const char* window_lines;
    bool placement_kept;
    std::vector<int> columns;
  };
  const Case cases[] = {
      {"left=1\ntop=2\nwidth=300\nheight=400\ncolumns=10,20\n", true, {10, 20}},
      {"left=x\ntop=2\nwidth=300\nheight=400\n", false, {}},          // a number that is none
      {"left=1\ntop=2\nwidth=0\nheight=400\n", false, {}},            // no window has no width
      {"left=1\ntop=2\nheight=400\n", false, {}},                     // a field missing
      {"left=1\ntop=2\nwidth=300\nheight=99999999999\n", false, {}},  // beyond an int
      {"left=1\ntop=2\nwidth=300\nheight=400\ncolumns=10,,20\n", true, {}},
      {"left=1\ntop=2\nwidth=300\nheight=400\ncolumns=10,-5\n", true, {}},
      {"left=1\ntop=2\nwidth=300\nheight=400\ncolumns=\n", true, {}},
      {"left=1\ntop=2\nwidth=300\nheight=400\nshape=round\nunknown\n", true, {}},  // a newer program's
  };
  for (const Case& c : cases) {
    const Settings read = ParseSettings(std::string("[window]\n") + c.window_lines + "[libraries]\nkept.qxl\n");
    EXPECT_EQ(c.placement_kept, read.window.has_value()) << c.window_lines;
    EXPECT_EQ(c.columns, read.column_widths) << c.window_lines;
    EXPECT_EQ(std::vector<std::string>{"kept.qxl"}, read.libraries) << c.window_lines;
  }
}

TEST(GuiSettings, KeysOutsideTheirSectionAreIgnored) {
  const Settings read = ParseSettings("left=1\ntop=2\nwidth=300\nheight=400\n[other]\nx.qxl\n[libraries]\ny.qxl\n");
  EXPECT_FALSE(read.window.has_value());
  EXPECT_EQ(std::vector<std::string>{"y.qxl"}, read.libraries);
}

// The find and replace histories: the latest first, each text once, at most
// kHistoryLength of them, and texts with spaces, '=' and brackets at their
// ends read back as they were typed.
TEST(GuiSettings, KeepsTheLatestTextsOfEachHistoryOnce) {
  std::vector<std::string> history;
  for (int i = 0; i < 25; ++i) Remember(&history, "text " + std::to_string(i));
  Remember(&history, "text 20");  // again: moved to the front, not kept twice
  Remember(&history, "");
  ASSERT_EQ(kHistoryLength, history.size());
  EXPECT_EQ("text 20", history[0]);
  EXPECT_EQ("text 24", history[1]);
  EXPECT_EQ("text 5", history.back());

  Settings settings;
  settings.find_history = {"  spaced  ", "a=b", "[section]", "; not a comment"};
  settings.replace_history = {"x"};
  settings.with_subfolders = true;
  const Settings read = ParseSettings(FormatSettings(settings));
  EXPECT_EQ(settings.find_history, read.find_history);
  EXPECT_EQ(settings.replace_history, read.replace_history);
  EXPECT_TRUE(read.with_subfolders);
  // A hand-edited file with too many texts keeps the first ones.
  std::string many = "[find]\n";
  for (int i = 0; i < 30; ++i) many += "text=t" + std::to_string(i) + "\n";
  EXPECT_EQ(kHistoryLength, ParseSettings(many).find_history.size());
}

}  // namespace
}  // namespace libseek_gui
