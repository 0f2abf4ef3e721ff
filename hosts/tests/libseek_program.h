// libseek.exe run as a user runs it: a child process beside the DLLs and the
// library store, in a fresh folder per test, and what it prints, returns and
// leaves in the libraries.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/fixtures/source_text.h"

namespace libseek_program {

using fixtures::Lines;

// Output lines as libseek prints them: "\n" after each.
inline std::string Output(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

inline const std::string kMainWindow = Lines({
    "forward",
    "global type w_main from window",
    "end type",
    "end forward",
    "",
    "global type w_main from window",
    "integer width = 1200",
    "end type",
    "type variables",
    "integer II_Count\t// orders shown",
    "end variables",
    "",
    "forward prototypes",
    "public function integer of_count (string as_key)",
    "end prototypes",
    "",
    "public function integer of_count (string as_key);return II_Count",
    "end function",
    "",
    "event open;II_Count = 0",
    "end event",
});

inline const std::string kCounter = Lines({
    "global type u_counter from nonvisualobject",
    "end type",
    "type variables",
    "// ii_count is kept by of_add",
    "long ii_count",
    "end variables",
});

// A gridform source is read word by word.
inline const std::string kOrdersGrid = Lines({
    "release 7;",
    "column=(name=emp_id dbname=\"orders.emp_id\" )",
});

inline std::string FileContents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// Quoted so that the child's C run-time gives back the very argument.
inline std::string QuotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    for (; i < argument.size() && argument[i] == '\\'; ++i) ++backslashes;
    if (i == argument.size()) {
      quoted.append(backslashes * 2, '\\');
      break;
    }
    quoted.append(argument[i] == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += argument[i];
  }
  return quoted + "\"";
}

inline std::wstring Widened(UINT code_page, const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int size = MultiByteToWideChar(code_page, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(size > 0 ? static_cast<std::size_t>(size) - 1 : 0);
  return wide;
}

inline std::filesystem::path ProgramFolder() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

struct Finished {
  DWORD exit_code = 0;
  std::string out;
  std::string err;
};

inline std::ostream& operator<<(std::ostream& stream, const Finished& finished) {
  return stream << "exit " << finished.exit_code << "\n--- stdout\n"
                << finished.out.substr(0, 2000) << "\n--- stderr\n"
                << finished.err.substr(0, 2000);
}

// libseek.exe running, its stdout and stderr read to the end as it writes them
// so that it never waits on a full pipe.
class Libseek {
 public:
  // With `read_output` false the test reads stdout itself (ReadOutput) and may
  // close it early (CloseOutput), as a pipe's reader that stops does. With an
  // inheritable `output` (a file, a console), stdout goes there instead. With
  // `utf16` the arguments, in UTF-8, reach it on a UTF-16 command line, as a
  // shell gives characters that the ANSI code page lacks.
  Libseek(const std::filesystem::path& folder, const std::vector<std::string>& arguments, bool read_output = true,
          HANDLE output = nullptr, bool utf16 = false) {
    const std::filesystem::path program = ProgramFolder() / "host" / "libseek.exe";
    std::string command_line = QuotedArgument(program.string());
    for (const std::string& argument : arguments) command_line += " " + QuotedArgument(argument);

    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE out_write = nullptr, err_write = nullptr;
    if (!CreatePipe(&out_read_, &out_write, &inherited, 0) || !CreatePipe(&err_read_, &err_write, &inherited, 0)) {
      throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read_, HANDLE_FLAG_INHERIT, 0);
    HANDLE no_input =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = no_input;
    startup.hStdOutput = output != nullptr ? output : out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    if (utf16) {
      STARTUPINFOW wide_startup = {};
      wide_startup.cb = sizeof wide_startup;
      wide_startup.dwFlags = startup.dwFlags;
      wide_startup.hStdInput = startup.hStdInput;
      wide_startup.hStdOutput = startup.hStdOutput;
      wide_startup.hStdError = startup.hStdError;
      std::wstring wide_command_line = Widened(CP_ACP, QuotedArgument(program.string()));
      for (const std::string& argument : arguments)
        wide_command_line += L" " + Widened(CP_UTF8, QuotedArgument(argument));
      started = CreateProcessW(nullptr, &wide_command_line[0], nullptr, nullptr, TRUE, 0, nullptr,
                               folder.wstring().c_str(), &wide_startup, &process);
    } else {
      started = CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, folder.string().c_str(),
                               &startup, &process);
    }
    CloseHandle(out_write);
    CloseHandle(err_write);
    CloseHandle(no_input);
    if (!started) throw std::runtime_error("cannot start " + command_line);
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    if (read_output) out_reader_ = std::thread(ReadAll, out_read_, &finished_.out);
    err_reader_ = std::thread(ReadAll, err_read_, &finished_.err);
  }
  ~Libseek() {
    if (process_ != nullptr) Kill();
  }
  Libseek(const Libseek&) = delete;
  Libseek& operator=(const Libseek&) = delete;

  static constexpr DWORD kKilled = 99;
  void Kill() {
    TerminateProcess(process_, kKilled);
    Wait();
  }

  Finished Wait() {
    if (process_ != nullptr) {
      WaitForSingleObject(process_, INFINITE);
      GetExitCodeProcess(process_, &finished_.exit_code);
      CloseHandle(process_);
      process_ = nullptr;
      if (out_reader_.joinable()) out_reader_.join();
      err_reader_.join();
      CloseOutput();
      CloseHandle(err_read_);
    }
    return finished_;
  }

  // Reads stdout until it holds at least `size` bytes or ends.
  std::string ReadOutput(std::size_t size) {
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (text.size() < size && ::ReadFile(out_read_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
      text.append(buffer, read);
    }
    return text;
  }
  void CloseOutput() {
    if (out_read_ != nullptr) CloseHandle(out_read_);
    out_read_ = nullptr;
  }

 private:
  static void ReadAll(HANDLE pipe, std::string* text) {
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) text->append(buffer, read);
  }

  HANDLE process_ = nullptr;
  HANDLE out_read_ = nullptr;
  HANDLE err_read_ = nullptr;
  std::thread out_reader_;
  std::thread err_reader_;
  Finished finished_;
};

class LibseekProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("libseek_" + std::to_string(GetCurrentProcessId()) + "_" + test->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  Finished Run(const std::vector<std::string>& arguments) { return Libseek(folder_, arguments).Wait(); }
  // The arguments in UTF-8, on a UTF-16 command line.
  Finished RunUtf16(const std::vector<std::string>& arguments) {
    return Libseek(folder_, arguments, true, nullptr, true).Wait();
  }

  // A step that must work for the test to mean anything.
  void Require(const std::vector<std::string>& arguments) {
    const Finished finished = Run(arguments);
    ASSERT_EQ(0u, finished.exit_code) << ::testing::PrintToString(arguments) << "\n" << finished;
  }

  void Import(const std::string& library, const std::string& entry, const std::string& file_name,
              const std::string& source) {
    WriteFile(folder_ / file_name, source);
    Require({"import", library, entry, file_name});
  }

  // app.qxl: a window, a user object and a gridform.
  void MakeApplicationLibrary() {
    Require({"create", "app.qxl", "Application objects"});
    Import("app.qxl", "w_main", "w_main.win", kMainWindow);
    Import("app.qxl", "u_counter", "u_counter.uo", kCounter);
    Import("app.qxl", "d_orders", "d_orders.grd", kOrdersGrid);
  }

  std::string Exported(const std::string& library, const std::string& entry) {
    const Finished finished = Run({"export", library, entry});
    EXPECT_EQ(0u, finished.exit_code) << finished;
    return finished.out;
  }

  std::filesystem::path folder_;
};

}  // namespace libseek_program
