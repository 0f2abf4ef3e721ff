// libseek-gui.exe run as a user runs it, beside the DLLs and the library
// store, driven from this process through its controls: searches of copies of
// the sample libraries, a cancelled search, replacements, the DLLs' boxes and
// what it remembers between runs.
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

#include "control_ids.h"
#include "window_driver.h"

namespace {

using guitest::GuiProcess;
using guitest::WaitFor;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Rows = std::vector<std::vector<std::string>>;
namespace ids = seekgui;

std::string FileContents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// Runs libseek.exe, beside the window's program, in `folder`; its exit code.
DWORD RunLibseek(const std::filesystem::path& folder, const std::string& arguments) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string command_line =
      "\"" + (std::filesystem::path(path).parent_path() / "host" / "libseek.exe").string() + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      folder.string().c_str(), &startup, &process)) {
    return 99;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 99;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exit_code;
}

// `library` in `folder`: `count` user objects, each with `lines` lines that
// hold `marker`, made by libseek's import of a library folder.
void MakeManyEntryLibrary(const std::filesystem::path& folder, const std::string& library, int count, int lines,
                          const std::string& marker) {
  const std::filesystem::path sources = folder / (library + ".sources");
  std::filesystem::create_directories(sources);
  std::string manifest = "libseek library folder 1\ncomments\tgenerated\n";
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "u_generated%05d", i);
    std::string source = std::string("global type ") + name + " from nonvisualobject\r\nend type\r\ntype variables\r\n";
    for (int line = 0; line < lines; ++line) source += "long il_" + marker + std::to_string(line) + "\r\n";
    WriteFile(sources / (std::string(name) + ".uo"), source + "end variables\r\n");
    manifest += std::string("entry\t") + name + ".uo\t6\tstored\t" + name + "\t\n";
  }
  WriteFile(sources / "MANIFEST", manifest);
  ASSERT_EQ(0u, RunLibseek(folder, "import --all " + library + ".sources " + library)) << "making " << library;
}

std::set<std::string> Column(const Rows& rows, int column) {
  std::set<std::string> cells;
  for (const auto& row : rows) cells.insert(row[static_cast<std::size_t>(column)]);
  return cells;
}

struct Options {
  bool match_case, whole_word, ignore_comments;
  const char* glob;
  int type_index;  // 0: any type, else the type's number + 1
  bool regex;
};
const Options kNoOptions = {false, false, false, "", 0, false};
const Options kMatchCase = {true, false, false, "", 0, false};

class GuiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("libseek_gui_" + std::to_string(GetCurrentProcessId()) + "_" + test->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "profile");
    for (const char* library : {"base.qxl", "orders.qxl"}) {
      std::filesystem::copy_file(std::filesystem::path(LIBSEEK_SAMPLES_DIR) / library, folder_ / library);
    }
  }
  void TearDown() override {
    gui_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  GuiProcess& Start(const std::vector<std::string>& arguments = {"base.qxl", "orders.qxl"}) {
    gui_ = std::make_unique<GuiProcess>(folder_, folder_ / "profile", arguments);
    return *gui_;
  }

  Rows Search(const std::string& text, const Options& options = kNoOptions) {
    GuiProcess& gui = *gui_;
    gui.SetText(ids::kFindId, text);
    gui.SetCheck(ids::kMatchCaseId, options.match_case);
    gui.SetCheck(ids::kWholeWordId, options.whole_word);
    gui.SetCheck(ids::kIgnoreCommentsId, options.ignore_comments);
    gui.SetCheck(ids::kRegexId, options.regex);
    gui.SetText(ids::kEntryGlobId, options.glob);
    SendMessageA(gui.Control(ids::kEntryTypeId), CB_SETCURSEL, static_cast<WPARAM>(options.type_index), 0);
    gui.Command(ids::kSearchId);
    gui.WaitUntilIdle();
    return gui.ListRows(gui.Control(ids::kResultsId));
  }

  // Replace, Preview, Apply and Close, as a user clicks them; every change
  // stored.
  void ApplyReplacement(const std::string& text, const std::string& replacement) {
    GuiProcess& gui = *gui_;
    gui.SetText(ids::kFindId, text);
    gui.SetCheck(ids::kMatchCaseId, true);
    gui.SetText(ids::kReplaceTextId, replacement);
    gui.Command(ids::kPreviewId);
    if (!WaitFor([&] { return gui.Preview() != nullptr; }, "the preview of " + text)) {
      ADD_FAILURE() << gui.Status();
      return;
    }
    HWND preview = gui.Preview();
    gui.Command(ids::kApplyId, preview);
    WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) != FALSE; }, "the imports");
    for (const auto& row : gui.ListRows(GetDlgItem(preview, ids::kChangesId))) {
      EXPECT_EQ("stored and compiled", row.back()) << row[1];
    }
    gui.Command(IDCANCEL, preview);
  }

  struct Selection {
    std::string text;
    int line;  // 1-based
  };
  // What the source pane has selected. EM_GETSEL's pointers would point into
  // this process; its result packs both ends in 16 bits each, enough for the
  // samples' sources.
  Selection SourceSelection() const {
    HWND source = gui_->Control(ids::kSourceId);
    const auto packed = static_cast<DWORD>(SendMessageA(source, EM_GETSEL, 0, 0));
    const std::size_t start = LOWORD(packed), end = HIWORD(packed);
    const std::string text = gui_->Text(source);
    return Selection{start <= end && end <= text.size() ? text.substr(start, end - start) : "",
                     static_cast<int>(SendMessageA(source, EM_LINEFROMCHAR, start, 0)) + 1};
  }

  std::filesystem::path folder_;
  std::unique_ptr<GuiProcess> gui_;
};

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
  EXPECT_EQ(before, FileContents(folder_ / "orders.qxl")) << "the preview wrote";

  gui.Command(ids::kApplyId, preview);
  // Close comes back once every change was tried.
  WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) != FALSE; }, "the imports");
  EXPECT_EQ("stored and compiled", gui.ListRows(changes)[0][3]);
  EXPECT_THAT(gui.ListRows(GetDlgItem(preview, ids::kMessagesId)), IsEmpty());
  gui.Command(IDCANCEL, preview);
  EXPECT_EQ(nullptr, gui.Preview());

  EXPECT_NE(before, FileContents(folder_ / "orders.qxl"));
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
  EXPECT_EQ(before, FileContents(folder_ / "orders.qxl"));
}

// tavimgr shows a box for a library it cannot read; the box belongs to the
// window, so that it stays above it, and says what the DLL said.
TEST_F(GuiWindow, TheDllsBoxesAreOwnedByTheMainWindow) {
  GuiProcess& gui = Start({"missing.qxl", "orders.qxl"});
  gui.SetText(ids::kFindId, "ldc_total");
  gui.Command(ids::kSearchId);
  std::vector<guitest::BoxSeen> seen;
  WaitFor(
      [&] {
        for (const guitest::BoxSeen& box : gui.Boxes()) {
          seen.push_back(box);
          PostMessageA(box.box, WM_COMMAND, IDOK, 0);
          WaitFor([&] { return !IsWindow(box.box); }, "the box to close");
        }
        return gui.Idle();
      },
      "the search");
  ASSERT_FALSE(seen.empty());
  for (const guitest::BoxSeen& box : seen) EXPECT_EQ(gui.main(), box.owner) << box.caption << ": " << box.text;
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

}  // namespace
