// The window tests' fixture: a folder of copies of the sample libraries,
// libseek-gui started in it as a user starts it, and the steps the tests
// take through its controls.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
// Commctrl.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/tests/window_driver.h"

namespace libseek_gui_test {

using Rows = std::vector<std::vector<std::string>>;

inline std::string FileContents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// Where the hosts' programs and the DLLs are, beside the tests.
inline std::filesystem::path HostFolder() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path() / "host";
}

// Runs libseek.exe, beside the window's program, in `folder`; its exit code.
inline DWORD RunLibseek(const std::filesystem::path& folder, const std::string& arguments) {
  std::string command_line = "\"" + (HostFolder() / "libseek.exe").string() + "\" " + arguments;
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
inline void MakeManyEntryLibrary(const std::filesystem::path& folder, const std::string& library, int count, int lines,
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

inline std::set<std::string> Column(const Rows& rows, int column) {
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
inline const Options kNoOptions = {false, false, false, "", 0, false};
inline const Options kMatchCase = {true, false, false, "", 0, false};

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
    gui.SetText(libseek_gui::kFindId, text);
    gui.SetCheck(libseek_gui::kMatchCaseId, options.match_case);
    gui.SetCheck(libseek_gui::kWholeWordId, options.whole_word);
    gui.SetCheck(libseek_gui::kIgnoreCommentsId, options.ignore_comments);
    gui.SetCheck(libseek_gui::kRegexId, options.regex);
    gui.SetText(libseek_gui::kEntryGlobId, options.glob);
    SendMessageA(gui.Control(libseek_gui::kEntryTypeId), CB_SETCURSEL, static_cast<WPARAM>(options.type_index), 0);
    gui.Command(libseek_gui::kSearchId);
    gui.WaitUntilIdle();
    return gui.ListRows(gui.Control(libseek_gui::kResultsId));
  }

  // Replace, Preview, Apply and (unless not to) Close, as a user clicks
  // them; every change stored.
  void ApplyReplacement(const std::string& text, const std::string& replacement, bool close = true) {
    GuiProcess& gui = *gui_;
    gui.SetText(libseek_gui::kFindId, text);
    gui.SetCheck(libseek_gui::kMatchCaseId, true);
    gui.SetText(libseek_gui::kReplaceTextId, replacement);
    gui.Command(libseek_gui::kPreviewId);
    if (!WaitFor([&] { return gui.Preview() != nullptr; }, "the preview of " + text)) {
      ADD_FAILURE() << gui.Status();
      return;
    }
    HWND preview = gui.Preview();
    gui.Command(libseek_gui::kApplyId, preview);
    WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) != FALSE; }, "the imports");
    for (const auto& row : gui.ListRows(GetDlgItem(preview, libseek_gui::kChangesId))) {
      EXPECT_EQ("stored and compiled", row.back()) << row[1];
    }
    if (close) gui.Command(IDCANCEL, preview);
  }

  struct Selection {
    std::string text;
    int line;  // 1-based
  };
  // What the source pane has selected. EM_GETSEL's pointers would point into
  // this process; its result packs both ends in 16 bits each, enough for the
  // samples' sources.
  Selection SourceSelection() const {
    HWND source = gui_->Control(libseek_gui::kSourceId);
    const auto packed = static_cast<DWORD>(SendMessageA(source, EM_GETSEL, 0, 0));
    const std::size_t start = LOWORD(packed), end = HIWORD(packed);
    const std::string text = gui_->Text(source);
    return Selection{start <= end && end <= text.size() ? text.substr(start, end - start) : "",
                     static_cast<int>(SendMessageA(source, EM_LINEFROMCHAR, start, 0)) + 1};
  }

  std::filesystem::path folder_;
  std::unique_ptr<GuiProcess> gui_;
};

}  // namespace libseek_gui_test
