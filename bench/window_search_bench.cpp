// A full search in libseek-gui against the same search by libseek, side by
// side in one run, over one library:
//
//   window_search_bench LIBRARY WORD [RUNS [TRACE [SORT]]]
//
// The command line: `libseek search -i WORD LIBRARY` (the window's search
// folds case unless Match case is checked), its output to a file, the
// best of RUNS; the process start (libseek listing an empty library) is
// shown apart and taken off before the ratio. The window: started once on
// the library, then for each run the Find text set, Search pressed, and the
// time taken until the status says the search ended ("Searched ..."), the
// best of RUNS. The window's match count must equal the lines libseek
// printed. Both run from the folder that holds the library; the driver
// lives beside the window tests' driver (bin/, with host/ below it).
// With TRACE (a number of milliseconds), the first window run also prints
// the rows in the results list every TRACE ms, to show where the time goes.
// With SORT (a column: 1 library, 2 entry, 3 label, 4 line number, 5 text),
// the list is sorted by that column before the first search, as Ctrl+SORT
// sorts it, so each search's rows join a sorted list.
// Last, on the finished list, it replays from here what each showing of a
// search's state (at most ten a second) costs the window's thread (the
// list's item count set, the list and the progress bar repainted) and prints
// each step's time.
// Commctrl.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/tests/window_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path ProgramFolder() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// Runs libseek.exe with `arguments` in `folder`, its stdout to `out`; the
// seconds it took, or a negative number when it could not run or failed.
double TimeLibseek(const std::filesystem::path& folder, const std::string& arguments,
                   const std::filesystem::path& out) {
  std::string command_line = "\"" + (ProgramFolder() / "host" / "libseek.exe").string() + "\" " + arguments;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(out.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "window_search_bench: cannot write %s: error %lu\n", out.string().c_str(), GetLastError());
    return -1;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = file;
  startup.hStdError = null;
  PROCESS_INFORMATION process = {};
  const auto start = Clock::now();
  if (!CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      folder.string().c_str(), &startup, &process)) {
    std::fprintf(stderr, "window_search_bench: cannot run %s in %s: error %lu\n", command_line.c_str(),
                 folder.string().c_str(), GetLastError());
    CloseHandle(file);
    CloseHandle(null);
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  DWORD exit_code = 99;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(file);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (exit_code != 0)
    std::fprintf(stderr, "window_search_bench: libseek %s: exit code %lu\n", arguments.c_str(), exit_code);
  return exit_code == 0 ? took : -1;
}

long CountLines(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  long lines = 0;
  char buffer[65536];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    for (std::streamsize i = 0; i < file.gcount(); ++i) lines += buffer[i] == '\n';
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_search_bench LIBRARY WORD [RUNS]\n");
    return 2;
  }
  const std::filesystem::path library = std::filesystem::absolute(argv[1]);
  const std::string word = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const int trace_ms = argc > 4 ? std::atoi(argv[4]) : 0;
  const int sort_column = argc > 5 ? std::atoi(argv[5]) : 0;
  const std::filesystem::path folder = library.parent_path();
  const std::filesystem::path work = folder / "window-bench";
  // A profile of its own each run, so the window opens this library alone.
  std::filesystem::remove_all(work / "profile");
  std::filesystem::create_directories(work / "profile");
  const std::filesystem::path empty = work / "empty.qxl";
  const std::filesystem::path out = work / "search.out";

  // The command line.
  std::filesystem::remove(empty);
  if (TimeLibseek(work, "create \"" + empty.string() + "\"", out) < 0) {
    std::fprintf(stderr, "window_search_bench: cannot make %s\n", empty.string().c_str());
    return 2;
  }
  double start_time = 1e9, search_time = 1e9;
  for (int run = 0; run < runs; ++run) {
    const double took = TimeLibseek(work, "list \"" + empty.string() + "\"", out);
    if (took >= 0 && took < start_time) start_time = took;
  }
  for (int run = 0; run < runs; ++run) {
    const double took = TimeLibseek(folder, "search -i \"" + word + "\" \"" + library.filename().string() + "\"", out);
    if (took < 0) {
      std::fprintf(stderr, "window_search_bench: libseek search failed\n");
      return 2;
    }
    if (took < search_time) search_time = took;
  }
  const long command_line_matches = CountLines(out);

  // The window.
  libseek_gui_test::GuiProcess gui(folder, work / "profile", {library.filename().string()});
  HWND results = gui.Control(libseek_gui::kResultsId);
  if (sort_column > 0) gui.Command(libseek_gui::kSortByFirstColumnCommand + sort_column - 1);
  double window_time = 1e9;
  int window_matches = -1;
  std::string status;
  for (int run = 0; run < runs; ++run) {
    gui.SetText(libseek_gui::kFindId, word);
    gui.SetCheck(libseek_gui::kMatchCaseId, false);
    const auto start = Clock::now();
    gui.Command(libseek_gui::kSearchId);
    const auto deadline = start + std::chrono::minutes(10);
    auto next_trace = start + std::chrono::milliseconds(trace_ms);
    for (;;) {
      if (trace_ms > 0 && run == 0 && Clock::now() >= next_trace) {
        std::printf("  %6.2f s: %d rows\n", std::chrono::duration<double>(Clock::now() - start).count(),
                    gui.ListCount(results));
        std::fflush(stdout);
        next_trace += std::chrono::milliseconds(trace_ms);
      }
      status = gui.Status();
      if (StartsWith(status, "Searched ") && gui.Idle()) break;
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "window_search_bench: no end of the search after 10 minutes: %s\n", status.c_str());
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (took < window_time) window_time = took;
    window_matches = gui.ListCount(results);
    std::printf("window run %d: %.3f s, %s\n", run + 1, took, status.c_str());
    std::fflush(stdout);
  }
  // What a showing of the search's state costs the window's own thread,
  // replayed from here on the finished list: the item count set again (the
  // count unchanged) and the list repainted; the progress bar set and
  // repainted. Each step waits for the window's thread to finish it.
  constexpr int kReplays = 100;
  HWND progress = gui.Control(libseek_gui::kProgressId);
  auto replay = [&](const std::function<void()>& step) {
    const auto start = Clock::now();
    for (int i = 0; i < kReplays; ++i) step();
    return std::chrono::duration<double>(Clock::now() - start).count() * 1000 / kReplays;
  };
  const double noop_ms = replay([&] { SendMessageA(results, LVM_GETITEMCOUNT, 0, 0); });
  const double count_ms = replay([&] {
    SendMessageA(results, LVM_SETITEMCOUNT, static_cast<WPARAM>(window_matches), LVSICF_NOSCROLL);
    RedrawWindow(results, nullptr, nullptr, RDW_UPDATENOW);
  });
  const double count_only_ms =
      replay([&] { SendMessageA(results, LVM_SETITEMCOUNT, static_cast<WPARAM>(window_matches), LVSICF_NOSCROLL); });
  const double paint_ms = replay([&] { RedrawWindow(results, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); });
  const double progress_ms = replay([&] {
    SendMessageA(progress, PBM_SETPOS, 0, 0);
    SendMessageA(progress, PBM_SETPOS, 32000, 0);
    RedrawWindow(progress, nullptr, nullptr, RDW_UPDATENOW);
  });
  std::printf(
      "window's thread, replayed from here: a round trip %.3f ms; item count set and list repainted %.3f ms "
      "(the count alone %.3f ms, a repaint alone %.3f ms); progress set and repainted %.3f ms\n",
      noop_ms, count_ms, count_only_ms, paint_ms, progress_ms);
  gui.Close();

  const double command_line_less_start = std::max(0.0, search_time - start_time);
  std::printf("libseek process start (list of an empty library): %.3f s\n", start_time);
  std::printf("libseek search -i %s: %.3f s (%.3f s less the start), %ld matches\n", word.c_str(), search_time,
              command_line_less_start, command_line_matches);
  std::printf("libseek-gui search %s: %.3f s, %d matches in the list%s\n", word.c_str(), window_time, window_matches,
              sort_column > 0 ? (", sorted by column " + std::to_string(sort_column)).c_str() : "");
  std::printf("window / command line: %.2fx (less the start: %.2fx)\n", window_time / search_time,
              command_line_less_start > 0 ? window_time / command_line_less_start : 0.0);
  if (window_matches != command_line_matches) {
    std::fprintf(stderr, "window_search_bench: the window found %d matches, libseek %ld\n", window_matches,
                 command_line_matches);
    return 1;
  }
  return 0;
}
