// libseek-gui.exe run as a user runs it, beside the DLLs and the library
// store, driven from this process through its controls: searches of copies of
// the sample libraries, replacements, the DLLs' boxes and what it remembers
// between runs. A cancelled search is in window_timing_tests.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// Commctrl.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/tests/window_fixture.h"
#include "testing/fixtures/store_dll.h"

namespace {

using libseek_gui_test::Column;
using libseek_gui_test::FileContents;
using libseek_gui_test::GuiProcess;
using libseek_gui_test::GuiWindow;
using libseek_gui_test::HostFolder;
using libseek_gui_test::kMatchCase;
using libseek_gui_test::kNoOptions;
using libseek_gui_test::MakeManyEntryLibrary;
using libseek_gui_test::Options;
using libseek_gui_test::Rows;
using libseek_gui_test::RunLibseek;
using libseek_gui_test::WaitFor;
using libseek_gui_test::WriteFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace ids = libseek_gui;

// A long-lived window sees every write to an entry, its own and another
// program's: the sizes it checks a source against are the store's now, not
// those it read when it first listed the library.
TEST_F(GuiWindow, SeesAnEntryAsStoredAfterEveryWriteInOneSession) {
  GuiProcess& gui = Start({"orders.qxl"});
  ASSERT_EQ(3u, Search("ldc_total", kMatchCase).size());
  // ldc_total to ldc_sum: the entry gets shorter than it was when listed.
  ApplyReplacement("ldc_total", "ldc_sum");
  gui.WaitUntilIdle();  // the search again, over what was written
  EXPECT_EQ(3u, Search("ldc_sum", kMatchCase).size());
  EXPECT_THAT(gui.Status(), Not(HasSubstr("error"))) << "the window misread the entry it wrote";
  // A second replacement in the same entry, in the same session.
  ApplyReplacement("ldc_sum", "ldc_s");
  gui.WaitUntilIdle();
  EXPECT_EQ(3u, Search("ldc_s", kMatchCase).size());
  EXPECT_THAT(gui.Status(), Not(HasSubstr("error")));

  // Another program shortens the entry while the window stays open.
  ASSERT_EQ(0u, RunLibseek(folder_, "replace ldc_s L orders.qxl"));
  const Rows rows = Search("return L", kMatchCase);
  EXPECT_EQ(1u, rows.size());
  EXPECT_THAT(gui.Status(), Not(HasSubstr("error"))) << "the window misread the entry another program wrote";
  ASSERT_FALSE(rows.empty());
  gui.Command(ids::kNextMatchCommand);
  WaitFor([&] { return SourceSelection().text == "return L"; }, "the entry's new source");
  EXPECT_THAT(gui.Text(gui.Control(ids::kSourceId)), Not(HasSubstr("ldc_s")));
}

TEST_F(GuiWindow, ListsEveryMatchWithItsLibraryEntryLabelAndLine) {
  GuiProcess& gui = Start();
  const Rows rows = Search("total");
  EXPECT_EQ(39u, rows.size());
  EXPECT_THAT(gui.Status(), StartsWith("Searched 8 entries: 39 matches"));
  // Every column as the list shows it; a tab in the line shows as a space.
  EXPECT_THAT(rows, Contains(ElementsAre("orders.qxl", "w_orders", "Instance Variables", "23",
                                         "decimal idc_order_total // the sum of the listed orders")));
  EXPECT_THAT(rows, Contains(ElementsAre("orders.qxl", "w_orders", "of_order_total  function", "36",
                                         " ldc_total += dw_orders.getitemdecimal(ll_row, \"total_amount\")")));
  EXPECT_THAT(rows, Contains(ElementsAre("orders.qxl", "d_orders", "Gridform Attributes", "5",
                                         "footer (text=\"Total\" expression=\"sum(total_amount)\" )")));
  // Results stay in the order they were found until a column is clicked.
  EXPECT_THAT(rows.front(), ElementsAre("orders.qxl", "d_orders", "Gridform Attributes", "4",
                                        "column (name=total_amount type=decimal width=90 format=\"#,##0.00\" )"));
}

TEST_F(GuiWindow, OptionsAndFiltersNarrowTheSearch) {
  struct Case {
    const char* what;
    const char* text;
    Options options;
    std::set<std::string> entries;
  };
  const Case cases[] = {
      {"whole words only",
       "total",
       {false, true, false, "", 0, false},
       {"d_orders", "f_format_amount", "m_orders", "w_orders"}},
      {"in its case", "Total", {true, false, false, "", 0, false}, {"d_orders", "w_orders"}},
      {"comments ignored",
       "total",
       {false, false, true, "", 0, false},
       {"d_orders", "m_orders", "u_order_counter", "w_orders"}},
      {"entries by name", "total", {false, false, false, "w_*", 0, false}, {"w_orders"}},
      {"entries by type", "total", {false, false, false, "", 6 + 1, false}, {"u_order_counter"}},
      {"a regular expression", "of_(order|show)_total", {false, false, false, "", 0, true}, {"m_orders", "w_orders"}},
      {"nothing found", "no such text", kNoOptions, {}},
  };
  Start();
  for (const Case& c : cases) {
    EXPECT_EQ(c.entries, Column(Search(c.text, c.options), ids::kEntryColumn)) << c.what;
  }
}

// The Label field and a class with its ancestors or its descendants narrow
// the matches as search's --label, --in and --descendants-of do.
TEST_F(GuiWindow, TheLabelAndAClassFamilyNarrowTheSearch) {
  GuiProcess& gui = Start();
  const auto narrowed = [&](const char* label, int scope, const char* class_name, const char* text) {
    gui.SetText(ids::kLabelGlobId, label);
    SendMessageA(gui.Control(ids::kFamilyScopeId), CB_SETCURSEL, static_cast<WPARAM>(scope), 0);
    gui.SetText(ids::kFamilyClassId, class_name);
    return Column(Search(text), ids::kEntryColumn);
  };
  using Entries = std::set<std::string>;
  EXPECT_EQ((Entries{"w_orders"}), narrowed("OPEN EVENT*", 0, "", "dw_orders.retrieve"));
  EXPECT_EQ((Entries{"w_orders"}), narrowed("*event for w_orders", 0, "", "retrieve"));
  EXPECT_EQ((Entries{"w_sheet"}), narrowed("", 0, "w_orders", "is_status_text"));  // an ancestor's
  EXPECT_EQ((Entries{"w_orders", "w_sheet"}), narrowed("", 1, "w_sheet", "super::open"));
  EXPECT_EQ((Entries{"w_orders"}), narrowed("", 1, "w_orders", "super::open"));
  EXPECT_EQ((Entries{}), narrowed("", 1, "w_orders", "is_status_text"));
}

// Ctrl+1 to Ctrl+5 sort as a click on the column's header does.
TEST_F(GuiWindow, SortsByAColumnEitherWay) {
  GuiProcess& gui = Start();
  const Rows found = Search("total");
  HWND results = gui.Control(ids::kResultsId);
  auto line_numbers = [&] {
    std::vector<int> numbers;
    for (const auto& row : gui.ListRows(results)) numbers.push_back(std::stoi(row[ids::kLineNumberColumn]));
    return numbers;
  };
  gui.Command(ids::kSortByFirstColumnCommand + ids::kLineNumberColumn);
  const std::vector<int> ascending = line_numbers();
  EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
  EXPECT_EQ(found.size(), ascending.size());
  gui.Command(ids::kSortByFirstColumnCommand + ids::kLineNumberColumn);
  const std::vector<int> descending = line_numbers();
  EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
  EXPECT_NE(ascending, descending);

  gui.Command(ids::kSortByFirstColumnCommand + ids::kEntryColumn);
  std::vector<std::string> entries;
  for (const auto& row : gui.ListRows(results)) entries.push_back(row[ids::kEntryColumn]);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
}

// Sorted before the search, the list takes each showing's new rows into
// their places: by line number, and rows of one line number in the order
// found (entry by entry).
TEST_F(GuiWindow, ASortedListKeepsItsOrderAsTheResultsCome) {
  constexpr int kEntries = 10, kLinesEach = 100;
  MakeManyEntryLibrary(folder_, "many.qxl", kEntries, kLinesEach, "needle");
  GuiProcess& gui = Start({"many.qxl"});
  gui.Command(ids::kSortByFirstColumnCommand + ids::kLineNumberColumn);
  const Rows rows = Search("il_needle");
  ASSERT_EQ(static_cast<std::size_t>(kEntries * kLinesEach), rows.size());
  std::vector<std::pair<int, std::string>> keys;
  for (const auto& row : rows) keys.emplace_back(std::stoi(row[ids::kLineNumberColumn]), row[ids::kEntryColumn]);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  const std::set<std::pair<int, std::string>> distinct(keys.begin(), keys.end());
  EXPECT_EQ(keys.size(), distinct.size()) << "a row shown twice";
}

TEST_F(GuiWindow, OpensAMatchInTheSourcePaneAndStepsThroughTheMatches) {
  GuiProcess& gui = Start();
  ASSERT_EQ(3u, Search("ldc_total").size());  // lines 33, 36 and 38 of w_orders
  HWND source = gui.Control(ids::kSourceId);
  const std::string w_orders_line_33 = "decimal ldc_total";
  auto step = [&](int command, int expected_line) {
    gui.Command(command);
    WaitFor([&] { return SourceSelection().line == expected_line; }, "line " + std::to_string(expected_line));
    const Selection now = SourceSelection();
    EXPECT_EQ("ldc_total", now.text);
    EXPECT_EQ(expected_line, now.line);
  };
  step(ids::kNextMatchCommand, 33);
  EXPECT_THAT(gui.Text(source), HasSubstr("global type w_orders from w_sheet\r\n"));
  EXPECT_THAT(gui.Text(source), HasSubstr("\r\n" + w_orders_line_33 + "\r\n"));
  step(ids::kNextMatchCommand, 36);
  step(ids::kNextMatchCommand, 38);
  step(ids::kNextMatchCommand, 33);  // round to the first
  step(ids::kPreviousMatchCommand, 38);
  step(ids::kPreviousMatchCommand, 36);

  // The selected entry's ancestors, each with the library that defines it.
  HWND hierarchy = gui.Control(ids::kHierarchyId);
  WaitFor([&] { return gui.ListCount(hierarchy) == 4; }, "the hierarchy");
  EXPECT_THAT(gui.ListRows(hierarchy),
              ElementsAre(ElementsAre("w_orders", "orders.qxl"), ElementsAre("w_sheet", "base.qxl"),
                          ElementsAre("w_base", "base.qxl"), ElementsAre("window", "(built in)")));
}

TEST_F(GuiWindow, ReplaceShowsThePreviewThenStoresAndCompilesEachEntry) {
  GuiProcess& gui = Start({"orders.qxl"});
  const std::string before = FileContents(folder_ / "orders.qxl");
  gui.SetText(ids::kFindId, "ldc_total");
  gui.SetCheck(ids::kMatchCaseId, true);
  gui.SetText(ids::kReplaceTextId, "ldc_sum");
  gui.Command(ids::kPreviewId);
  WaitFor([&] { return gui.Preview() != nullptr; }, "the preview");
  HWND preview = gui.Preview();
  HWND changes = GetDlgItem(preview, ids::kChangesId);
  EXPECT_THAT(gui.ListRows(changes), ElementsAre(ElementsAre("orders.qxl", "w_orders", "3", "not applied yet")));
  const std::set<std::string> diff = Column(gui.ListRows(GetDlgItem(preview, ids::kDiffId)), 0);
  EXPECT_THAT(diff, Contains("-decimal ldc_total"));
  EXPECT_THAT(diff, Contains("+decimal ldc_sum"));
  EXPECT_THAT(diff, Contains("+return ldc_sum"));
  EXPECT_TRUE(before == FileContents(folder_ / "orders.qxl")) << "the preview wrote";

  gui.Command(ids::kApplyId, preview);
  // Close comes back once every change was tried.
  WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) != FALSE; }, "the imports");
  EXPECT_EQ("stored and compiled", gui.ListRows(changes)[0][3]);
  EXPECT_THAT(gui.ListRows(GetDlgItem(preview, ids::kMessagesId)), IsEmpty());
  gui.Command(IDCANCEL, preview);
  EXPECT_EQ(nullptr, gui.Preview());

  EXPECT_TRUE(before != FileContents(folder_ / "orders.qxl")) << "nothing was written";
  gui.WaitUntilIdle();  // the search again, over what was written
  EXPECT_THAT(gui.ListRows(gui.Control(ids::kResultsId)), IsEmpty());
  EXPECT_EQ(3u, Search("ldc_sum", {true, false, false, "", 0, false}).size());
}

TEST_F(GuiWindow, ReplaceThatBreaksTheCompileListsItsMessagesAndWritesNothing) {
  GuiProcess& gui = Start({"orders.qxl"});
  const std::string before = FileContents(folder_ / "orders.qxl");
  gui.SetText(ids::kFindId, "end function");
  gui.SetText(ids::kEntryGlobId, "f_*");
  gui.SetText(ids::kReplaceTextId, "end functoin");
  gui.Command(ids::kPreviewId);
  WaitFor([&] { return gui.Preview() != nullptr; }, "the preview");
  HWND preview = gui.Preview();
  HWND changes = GetDlgItem(preview, ids::kChangesId);
  gui.Command(ids::kApplyId, preview);
  // Close comes back once every change was tried.
  WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) != FALSE; }, "the imports");
  EXPECT_THAT(gui.ListRows(changes)[0][3], StartsWith("not stored, left as it was"));
  const Rows messages = gui.ListRows(GetDlgItem(preview, ids::kMessagesId));
  ASSERT_FALSE(messages.empty());
  for (const auto& message : messages) {
    EXPECT_EQ("orders.qxl", message[0]);
    EXPECT_EQ("f_format_amount", message[1]);
    EXPECT_THAT(message[2], StartsWith("line "));
  }
  EXPECT_THAT(Column(messages, 2), Contains(HasSubstr("not closed")));
  EXPECT_TRUE(before == FileContents(folder_ / "orders.qxl")) << "the library was written";
}

// tavimgr shows a box for a library it cannot read; the box belongs to the
// window, so that it stays above it, and says what the DLL said.
TEST_F(GuiWindow, TheDllsBoxesAreOwnedByTheMainWindow) {
  GuiProcess& gui = Start({"missing.qxl", "orders.qxl"});
  gui.SetText(ids::kFindId, "ldc_total");
  gui.Command(ids::kSearchId);
  // Until the search ends and the hierarchy of the match it selects shows:
  // that job lists every library too, after the search's boxes.
  HWND hierarchy = gui.Control(ids::kHierarchyId);
  std::vector<libseek_gui_test::BoxSeen> seen;
  WaitFor(
      [&] {
        for (const libseek_gui_test::BoxSeen& box : gui.Boxes()) {
          seen.push_back(box);
          PostMessageA(box.box, WM_COMMAND, IDOK, 0);
          WaitFor([&] { return !IsWindow(box.box); }, "the box to close");
        }
        return gui.Idle() && gui.ListCount(hierarchy) > 0;
      },
      "the search and the first match's hierarchy");
  ASSERT_FALSE(seen.empty());
  for (const libseek_gui_test::BoxSeen& box : seen) EXPECT_EQ(gui.main(), box.owner) << box.caption << ": " << box.text;
  // The store's box says why, last: the hierarchy does not ask again for the
  // library the search could not read.
  EXPECT_EQ("QXTAVI Error Message", seen.back().caption);
  EXPECT_THAT(seen.back().text, HasSubstr("missing.qxl"));
  // The search goes on with the other library, and says what failed.
  EXPECT_EQ(3, gui.ListCount(gui.Control(ids::kResultsId)));
  EXPECT_THAT(gui.Status(), HasSubstr("missing.qxl"));
}

TEST_F(GuiWindow, RemembersLibrariesSizeAndColumnsBetweenRuns) {
  std::filesystem::create_directories(folder_ / "more");
  std::filesystem::copy_file(folder_ / "base.qxl", folder_ / "more" / "copy.qxl");
  WriteFile(folder_ / "more" / "notes.txt", "not a library");
  {
    GuiProcess& gui = Start({"orders.qxl", "more"});  // a folder adds the libraries in it
    SetWindowPos(gui.main(), nullptr, 30, 40, 900, 640, SWP_NOZORDER);
    SendMessageA(gui.Control(ids::kResultsId), LVM_SETCOLUMNWIDTH, ids::kEntryColumn, 222);
    gui.Close();
  }
  GuiProcess& gui = Start({});
  const std::set<std::string> libraries = Column(gui.ListRows(gui.Control(ids::kLibrariesId)), 0);
  ASSERT_EQ(2u, libraries.size());
  const std::string folder = folder_.string();
  EXPECT_THAT(libraries, ElementsAre(folder + "\\more\\copy.qxl", folder + "\\orders.qxl"));
  RECT rect;
  GetWindowRect(gui.main(), &rect);
  EXPECT_EQ(900, rect.right - rect.left);
  EXPECT_EQ(640, rect.bottom - rect.top);
  EXPECT_EQ(222, SendMessageA(gui.Control(ids::kResultsId), LVM_GETCOLUMNWIDTH, ids::kEntryColumn, 0));

  // A library removed stays removed.
  gui.SelectListRow(gui.Control(ids::kLibrariesId), 0);  // orders.qxl
  gui.Command(ids::kRemoveLibraryId);
  gui.Close();
  GuiProcess& again = Start({});
  EXPECT_THAT(again.ListRows(again.Control(ids::kLibrariesId)), ElementsAre(ElementsAre(folder + "\\more\\copy.qxl")));
}

// The Text column takes the width the other columns leave, at any size; a
// sorted column shows its arrow, the way it sorts.
TEST_F(GuiWindow, TheTextColumnFillsTheListAndTheSortedColumnShowsAnArrow) {
  GuiProcess& gui = Start();
  Search("total");
  HWND results = gui.Control(ids::kResultsId);
  auto columns_fill_the_list = [&] {
    RECT client;
    GetClientRect(results, &client);
    int widths = 0;
    for (int column = 0; column < ids::kColumnCount; ++column) {
      widths += static_cast<int>(SendMessageA(results, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    }
    return widths == client.right;
  };
  EXPECT_TRUE(columns_fill_the_list());
  for (const SIZE size : {SIZE{1600, 900}, SIZE{1000, 700}}) {
    SetWindowPos(gui.main(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(WaitFor(columns_fill_the_list, "the Text column to fill the list")) << size.cx;
  }
  // A column made wider takes its width from the Text column.
  SendMessageA(results, LVM_SETCOLUMNWIDTH, ids::kEntryColumn, 300);
  EXPECT_TRUE(WaitFor(columns_fill_the_list, "the Text column to give way"));

  EXPECT_THAT(gui.SortArrows(results), ElementsAre(0, 0, 0, 0, 0));
  gui.Command(ids::kSortByFirstColumnCommand + ids::kLineNumberColumn);
  EXPECT_THAT(gui.SortArrows(results), ElementsAre(0, 0, 0, 1, 0));
  gui.Command(ids::kSortByFirstColumnCommand + ids::kLineNumberColumn);
  EXPECT_THAT(gui.SortArrows(results), ElementsAre(0, 0, 0, -1, 0));
  gui.Command(ids::kSortByFirstColumnCommand + ids::kEntryColumn);
  EXPECT_THAT(gui.SortArrows(results), ElementsAre(0, 1, 0, 0, 0));
}

// Two libraries of one name in other folders: each shows with the folder
// that tells it apart, and sorting by Library keeps them in their folders'
// order.
TEST_F(GuiWindow, SameNamedLibrariesShowTheirFoldersAndSortByPath) {
  for (const char* folder : {"2025", "2024"}) {
    std::filesystem::create_directories(folder_ / folder);
    std::filesystem::copy_file(folder_ / "orders.qxl", folder_ / folder / "orders.qxl");
  }
  GuiProcess& gui = Start({"2025\\orders.qxl", "base.qxl", "2024\\orders.qxl"});
  Search("ldc_total");
  HWND results = gui.Control(ids::kResultsId);
  auto libraries_in_order = [&] {
    std::vector<std::string> libraries;
    for (const auto& row : gui.ListRows(results)) {
      if (libraries.empty() || libraries.back() != row[ids::kLibraryColumn]) {
        libraries.push_back(row[ids::kLibraryColumn]);
      }
    }
    return libraries;
  };
  EXPECT_THAT(libraries_in_order(), ElementsAre("2025\\orders.qxl", "2024\\orders.qxl"));
  gui.Command(ids::kSortByFirstColumnCommand + ids::kLibraryColumn);
  EXPECT_THAT(libraries_in_order(), ElementsAre("2024\\orders.qxl", "2025\\orders.qxl"));
  gui.Command(ids::kSortByFirstColumnCommand + ids::kLibraryColumn);
  EXPECT_THAT(libraries_in_order(), ElementsAre("2025\\orders.qxl", "2024\\orders.qxl"));
  gui.Command(ids::kNextMatchCommand);
  WaitFor([&] { return gui.Status().find("line ") != std::string::npos; }, "the source");
  EXPECT_THAT(gui.Status(), StartsWith("2025\\orders.qxl:w_orders, line "));
}

// At its smallest, and large, the window shows every control whole: none
// leaves the window or lies over another.
TEST_F(GuiWindow, EveryControlShowsWholeAtTheSmallestSize) {
  GuiProcess& gui = Start();
  for (const SIZE size : {SIZE{200, 150}, SIZE{1900, 1050}}) {
    SetWindowPos(gui.main(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(gui.main(), &client);
    MapWindowPoints(gui.main(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::vector<std::pair<RECT, std::string>> controls;
    for (HWND child = GetWindow(gui.main(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      RECT rect;
      GetWindowRect(child, &rect);
      const std::string name = gui.Text(child) + " (" + std::to_string(GetDlgCtrlID(child)) + ")";
      EXPECT_TRUE(rect.left >= client.left && rect.top >= client.top && rect.right <= client.right &&
                  rect.bottom <= client.bottom)
          << name << " leaves the window at " << size.cx << "x" << size.cy;
      EXPECT_GT(rect.right - rect.left, 0) << name;
      controls.emplace_back(rect, name);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        RECT overlap;
        // A drop-down's rectangle holds its list, which shows only dropped.
        const bool drop_down =
            controls[i].second.find("(104)") != std::string::npos ||
            controls[i].second.find("(110)") != std::string::npos ||
            controls[i].second.find("(112)") != std::string::npos ||
            controls[i].second.find("(" + std::to_string(ids::kFamilyScopeId) + ")") != std::string::npos;
        if (drop_down) continue;
        EXPECT_FALSE(IntersectRect(&overlap, &controls[i].first, &controls[j].first))
            << controls[i].second << " lies over " << controls[j].second << " at " << size.cx << "x" << size.cy;
      }
    }
  }
}

// A new search empties the source and hierarchy panes of the entry shown
// before: what they show next is the new results'.
TEST_F(GuiWindow, ANewSearchClearsTheSourceAndHierarchyPanes) {
  GuiProcess& gui = Start();
  ASSERT_EQ(3u, Search("ldc_total").size());
  HWND source = gui.Control(ids::kSourceId);
  HWND hierarchy = gui.Control(ids::kHierarchyId);
  gui.Command(ids::kNextMatchCommand);
  WaitFor([&] { return !gui.Text(source).empty() && gui.ListCount(hierarchy) == 4; }, "w_orders's panes");
  const Rows found = Search("Total", kMatchCase);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ("", gui.Text(source));
  // The hierarchy that shows is that of the new first result, selected.
  WaitFor([&] { return gui.ListCount(hierarchy) > 0; }, "the new hierarchy");
  EXPECT_EQ(found[0][ids::kEntryColumn], gui.ListRows(hierarchy)[0][0]);
}

// A search that reports an error opens the errors list, which says it
// whole; the next search closes it.
TEST_F(GuiWindow, ErrorsOpenInAListOfTheirOwn) {
  GuiProcess& gui = Start({"orders.qxl"});
  Search("total(", {false, false, false, "", 0, true});
  HWND errors = nullptr;
  WaitFor(
      [&] {
        errors = FindWindowA(ids::kErrorsWindowClass, nullptr);
        return errors != nullptr && IsWindowVisible(errors);
      },
      "the errors list");
  ASSERT_NE(nullptr, errors);
  const Rows rows = gui.ListRows(GetDlgItem(errors, ids::kErrorsId));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("", rows[0][0]);
  EXPECT_THAT(rows[0][1], StartsWith("not a regular expression: "));
  EXPECT_TRUE(IsWindowEnabled(gui.Control(ids::kShowErrorsId)));

  Search("ldc_total");
  EXPECT_FALSE(IsWindow(errors) && IsWindowVisible(errors));
  EXPECT_FALSE(IsWindowEnabled(gui.Control(ids::kShowErrorsId)));
}

TEST_F(GuiWindow, CopiesTheSelectedRowsAndTheEntryName) {
  GuiProcess& gui = Start({"orders.qxl"});
  ASSERT_EQ(3u, Search("ldc_total").size());
  const std::string library = (folder_ / "orders.qxl").string();
  gui.SelectListRows(gui.Control(ids::kResultsId), {0, 2});
  gui.Command(ids::kCopyCommand);
  EXPECT_EQ(library + ":w_orders:33:decimal ldc_total\r\n" + library + ":w_orders:38:return ldc_total\r\n",
            libseek_gui_test::ClipboardText());
  gui.Command(ids::kCopyEntryNameCommand);
  EXPECT_EQ("w_orders", libseek_gui_test::ClipboardText());
}

TEST_F(GuiWindow, SavesTheResultsAsTextCsvOrJsonAndAnEntrysSource) {
  GuiProcess& gui = Start({"orders.qxl"});
  ASSERT_EQ(3u, Search("ldc_total").size());
  const std::string library = (folder_ / "orders.qxl").string();
  struct Case {
    const char* file;
    std::string starts;
  };
  const Case cases[] = {
      {"found.txt", library + ":w_orders:33:decimal ldc_total\r\n"},
      {"found.csv", "library,entry,label,line,text\r\n" + library + ",w_orders,"},
      {"found.json", "[\r\n{\"library\":\""},
  };
  for (const Case& c : cases) {
    gui.PostCommand(ids::kSaveResultsId);
    gui.ChooseFile(gui.WaitForBox("Save results"), (folder_ / c.file).string());
    WaitFor([&] { return std::filesystem::exists(folder_ / c.file); }, c.file);
    EXPECT_THAT(FileContents(folder_ / c.file), StartsWith(c.starts)) << c.file;
  }
  EXPECT_THAT(FileContents(folder_ / "found.json"), HasSubstr("\"line\":38,\"text\":\"return ldc_total\"}\r\n]\r\n"));

  gui.SelectListRow(gui.Control(ids::kResultsId), 1);
  gui.PostCommand(ids::kSaveEntrySourceCommand);
  gui.ChooseFile(gui.WaitForBox("Save the entry's source"), (folder_ / "w_orders.txt").string());
  WaitFor([&] { return std::filesystem::exists(folder_ / "w_orders.txt"); }, "the entry's source");
  EXPECT_THAT(FileContents(folder_ / "w_orders.txt"), StartsWith("forward\r\nglobal type w_orders from w_sheet\r\n"));
}

// The last texts searched for and replaced with drop down under their
// fields, the latest first, and are there again in the next run.
TEST_F(GuiWindow, FindAndReplaceDropDownTheirLastTexts) {
  {
    GuiProcess& gui = Start({"orders.qxl"});
    for (const char* text : {"total", "ldc_total", "total"}) Search(text);
    gui.SetText(ids::kFindId, "ldc_total");
    gui.SetText(ids::kReplaceTextId, "ldc_sum");
    gui.Command(ids::kPreviewId);
    WaitFor([&] { return gui.Preview() != nullptr; }, "the preview");
    gui.Command(IDCANCEL, gui.Preview());
    EXPECT_THAT(gui.ComboItems(gui.Control(ids::kFindId)), ElementsAre("ldc_total", "total"));
    EXPECT_THAT(gui.ComboItems(gui.Control(ids::kReplaceTextId)), ElementsAre("ldc_sum"));
    gui.Close();
  }
  GuiProcess& gui = Start({});
  EXPECT_THAT(gui.ComboItems(gui.Control(ids::kFindId)), ElementsAre("ldc_total", "total"));
  EXPECT_THAT(gui.ComboItems(gui.Control(ids::kReplaceTextId)), ElementsAre("ldc_sum"));
}

// Libraries and folders dropped on the window are added, a folder's
// subfolders too when asked.
TEST_F(GuiWindow, DroppedLibrariesAndFoldersAreAdded) {
  std::filesystem::create_directories(folder_ / "tree" / "deeper");
  std::filesystem::copy_file(folder_ / "base.qxl", folder_ / "tree" / "top.qxl");
  std::filesystem::copy_file(folder_ / "base.qxl", folder_ / "tree" / "deeper" / "low.qxl");
  GuiProcess& gui = Start({});
  HWND libraries = gui.Control(ids::kLibrariesId);
  const std::string folder = folder_.string();
  gui.Drop({folder + "\\orders.qxl", folder + "\\tree"});
  EXPECT_EQ((std::set<std::string>{folder + "\\orders.qxl", folder + "\\tree\\top.qxl"}),
            Column(gui.ListRows(libraries), 0));
  gui.SetCheck(ids::kSubfoldersId, true);
  gui.Command(ids::kSubfoldersId);
  gui.Drop({folder + "\\tree"});
  EXPECT_EQ(
      (std::set<std::string>{folder + "\\orders.qxl", folder + "\\tree\\top.qxl", folder + "\\tree\\deeper\\low.qxl"}),
      Column(gui.ListRows(libraries), 0));
  EXPECT_EQ(3u, Search("ldc_total").size());
}

// An entry whose tick is taken off is left as it was; the compiler's pane
// shows only once there are messages.
TEST_F(GuiWindow, ReplaceWritesOnlyTheTickedEntries) {
  GuiProcess& gui = Start({"orders.qxl"});
  gui.SetText(ids::kFindId, "of_order_total");
  gui.SetCheck(ids::kMatchCaseId, true);
  gui.SetText(ids::kReplaceTextId, "of_orders_total");
  gui.Command(ids::kPreviewId);
  WaitFor([&] { return gui.Preview() != nullptr; }, "the preview");
  HWND preview = gui.Preview();
  HWND changes = GetDlgItem(preview, ids::kChangesId);
  const Rows planned = gui.ListRows(changes);
  ASSERT_EQ(2u, planned.size());
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(preview, ids::kMessagesId)));
  const std::set<std::string> diff = Column(gui.ListRows(GetDlgItem(preview, ids::kDiffId)), 0);
  EXPECT_THAT(diff, Contains(StartsWith("--- ")));
  EXPECT_THAT(diff, Contains(StartsWith("@@ ")));
  gui.SetListCheck(changes, 0, false);
  gui.Command(ids::kApplyId, preview);
  WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) != FALSE; }, "the imports");
  const Rows applied = gui.ListRows(changes);
  EXPECT_EQ("left out", applied[0][3]);
  EXPECT_EQ("stored and compiled", applied[1][3]);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(preview, ids::kMessagesId)));
  gui.Command(IDCANCEL, preview);
  gui.WaitUntilIdle();
  EXPECT_EQ(Column({planned[0]}, 1), Column(Search("of_order_total", kMatchCase), ids::kEntryColumn));
  EXPECT_EQ(Column({planned[1]}, 1), Column(Search("of_orders_total", kMatchCase), ids::kEntryColumn));
}

// With Regular expression ticked, the replacement names the expression's
// groups, as the command line's does.
TEST_F(GuiWindow, ReplacesARegularExpressionWithItsGroups) {
  GuiProcess& gui = Start({"orders.qxl"});
  gui.SetText(ids::kFindId, "ldc_(to)tal");
  gui.SetCheck(ids::kMatchCaseId, true);
  gui.SetCheck(ids::kRegexId, true);
  gui.SetText(ids::kReplaceTextId, "ldc_$1_sum");
  gui.Command(ids::kPreviewId);
  WaitFor([&] { return gui.Preview() != nullptr; }, "the preview of " + gui.Status());
  HWND preview = gui.Preview();
  ASSERT_NE(nullptr, preview);
  EXPECT_THAT(Column(gui.ListRows(GetDlgItem(preview, ids::kDiffId)), 0), Contains("+decimal ldc_to_sum"));
  gui.Command(ids::kApplyId, preview);
  WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) != FALSE; }, "the imports");
  gui.Command(IDCANCEL, preview);
  gui.WaitUntilIdle();
  EXPECT_EQ(3u, Search("ldc_to_sum", kMatchCase).size());
}

// Edit and Save of the source pane: the edited source is imported and
// compiled as libseek's import does; a source that does not compile says
// why and leaves the entry; an entry another program wrote since it was
// opened is not overwritten.
class GuiWindowEditing : public GuiWindow {
 protected:
  // w_orders open in the source pane, in edit, holding `edited`: its source
  // with each `from` made `to`.
  void EditWOrders(const std::string& from, const std::string& to) {
    GuiProcess& gui = *gui_;
    ASSERT_EQ(3u, Search("ldc_total", kMatchCase).size());
    HWND source = gui.Control(ids::kSourceId);
    gui.Command(ids::kNextMatchCommand);
    WaitFor([&] { return IsWindowEnabled(gui.Control(ids::kEditSourceId)) != FALSE; }, "the source to open");
    EXPECT_FALSE(IsWindowEnabled(gui.Control(ids::kSaveSourceId)));
    gui.Command(ids::kEditSourceId);
    EXPECT_TRUE(IsWindowEnabled(gui.Control(ids::kSaveSourceId)));
    std::string text = gui.Text(source);
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    SendMessageA(source, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void Save() {
    gui_->Command(ids::kSaveSourceId);
    gui_->WaitUntilIdle();
  }
};

TEST_F(GuiWindowEditing, SavesTheEditedSourceCompiled) {
  GuiProcess& gui = Start({"orders.qxl"});
  EditWOrders("ldc_total", "ldc_totals");
  Save();
  EXPECT_THAT(gui.Status(), StartsWith("Saved and compiled orders.qxl:w_orders"));
  EXPECT_FALSE(IsWindowEnabled(gui.Control(ids::kSaveSourceId)));
  EXPECT_EQ(3u, Search("ldc_totals", kMatchCase).size());
  EXPECT_THAT(gui.Status(), Not(HasSubstr("error")));
}

TEST_F(GuiWindowEditing, ASourceThatDoesNotCompileIsNotSaved) {
  GuiProcess& gui = Start({"orders.qxl"});
  const std::string before = FileContents(folder_ / "orders.qxl");
  EditWOrders("end function", "end functoin");
  Save();
  EXPECT_THAT(gui.Status(), HasSubstr("does not compile"));
  HWND errors = FindWindowA(ids::kErrorsWindowClass, nullptr);
  ASSERT_NE(nullptr, errors);
  const Rows messages = gui.ListRows(GetDlgItem(errors, ids::kErrorsId));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ("orders.qxl:w_orders", messages[0][0]);
  EXPECT_THAT(messages[0][1], StartsWith("line "));
  EXPECT_TRUE(IsWindowEnabled(gui.Control(ids::kSaveSourceId))) << "the edit is still there to mend";
  EXPECT_TRUE(before == FileContents(folder_ / "orders.qxl")) << "the library was written";
}

// The other program's write lands between the open and the save; the save
// must keep it.
TEST_F(GuiWindowEditing, AnEntryChangedByAnotherProgramSinceItWasOpenedIsNotOverwritten) {
  GuiProcess& gui = Start({"orders.qxl"});
  EditWOrders("ldc_total", "ldc_totals");
  ASSERT_EQ(0u, RunLibseek(folder_, "replace ldc_total ldc_elsewhere orders.qxl"));
  Save();
  EXPECT_THAT(gui.Status(), HasSubstr("changed by another program since it was opened"));
  EXPECT_TRUE(IsWindowEnabled(gui.Control(ids::kSaveSourceId))) << "the edit is kept";
  EXPECT_EQ(3u, Search("ldc_elsewhere", kMatchCase).size());
  EXPECT_EQ(0u, Search("ldc_totals", kMatchCase).size());
}

// Undo after Apply takes the whole replacement back through the store's
// history; not when another program wrote the library since, whose write
// it would take back instead.
TEST_F(GuiWindow, UndoTakesTheReplacementBackWhole) {
  MakeManyEntryLibrary(folder_, "made.qxl", 3, 2, "needle");
  GuiProcess& gui = Start({"made.qxl"});
  ApplyReplacement("il_needle", "il_pin", /*close=*/false);
  HWND preview = gui.Preview();
  ASSERT_NE(nullptr, preview);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(preview, ids::kUndoId)));
  gui.Command(ids::kUndoId, preview);
  WaitFor([&] { return gui.Status().rfind("Undone", 0) == 0 || gui.Status().rfind("Not undone", 0) == 0; }, "the undo");
  EXPECT_THAT(gui.Status(), StartsWith("Undone: "));
  EXPECT_THAT(Column(gui.ListRows(GetDlgItem(preview, ids::kChangesId)), 3), ElementsAre("taken back"));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(preview, ids::kUndoId)));
  gui.Command(IDCANCEL, preview);
  gui.WaitUntilIdle();
  EXPECT_EQ(6u, Search("il_needle", kMatchCase).size());
  EXPECT_EQ(0u, Search("il_pin", kMatchCase).size());
}

TEST_F(GuiWindow, UndoLeavesALibraryWrittenAgainSince) {
  MakeManyEntryLibrary(folder_, "made.qxl", 3, 2, "needle");
  GuiProcess& gui = Start({"made.qxl"});
  ApplyReplacement("il_needle", "il_pin", /*close=*/false);
  HWND preview = gui.Preview();
  ASSERT_NE(nullptr, preview);
  ASSERT_EQ(0u, RunLibseek(folder_, "replace il_pin il_elsewhere made.qxl"));
  gui.Command(ids::kUndoId, preview);
  WaitFor([&] { return gui.Status().rfind("Undone", 0) == 0 || gui.Status().rfind("Not undone", 0) == 0; }, "the undo");
  EXPECT_THAT(gui.Status(), HasSubstr("written again since the replacement"));
  gui.Command(IDCANCEL, preview);
  gui.WaitUntilIdle();
  EXPECT_EQ(6u, Search("il_elsewhere", kMatchCase).size()) << "the other program's write was taken back";
}

// A source that holds a NUL byte comes through the DLLs cut short at it: the
// window refuses to open it rather than show, and let the user edit and save,
// a part of it.
TEST_F(GuiWindow, ASourceWithANulByteIsRefusedRatherThanShownCut) {
  ASSERT_EQ(0u, RunLibseek(folder_, "create zero.qxl"));
  const std::string source = "global type w_nul from window\r\nend type\r\n" + std::string("\0tail\r\n", 7);
  {
    fixtures::StoreDll store(HostFolder() / "qxtavi.dll");
    ASSERT_EQ(0, store.Import(folder_ / "zero.qxl", "w_nul", 2, source));
  }
  GuiProcess& gui = Start({"zero.qxl"});
  ASSERT_EQ(1u, Search("end type").size());
  gui.Command(ids::kNextMatchCommand);
  WaitFor([&] { return gui.Status().find("NUL") != std::string::npos; }, "the refusal");
  EXPECT_THAT(gui.Status(),
              HasSubstr("zero.qxl:w_nul: the stored source holds a NUL byte after " +
                        std::to_string(source.find('\0')) + " of its " + std::to_string(source.size()) + " bytes"));
  EXPECT_THAT(gui.Text(gui.Control(ids::kSourceId)), Not(HasSubstr("w_nul")));
}

}  // namespace
