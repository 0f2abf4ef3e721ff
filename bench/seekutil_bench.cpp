// Throughput of the context scanner and the comment stripper over a large
// exported source, through seekutil.dll as a host calls it, each as a ratio
// to one memcpy of the same text measured in the same run.
//
// Usage: seekutil_bench [OBJECTS]   (built, not run by ctest)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/host_module.h"
#include "hostkit/source_block_win32.h"
#include "seekutil.h"
#include "seekutil_exports.h"

namespace {

using hostkit::Arg;
using U32 = std::uint32_t;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultObjects = 3000;
constexpr int kRepetitions = 15;  // the fastest run of each counts, on a machine that others share
constexpr int kCopyRepetitions = 50;

// One object's source, with each @ replaced by its name. The lines mix what a scanner must tell
// apart: comment marks inside a string, a line comment after code, and a block comment over two
// lines with a single quote in it. Outside comments, ii_count stands on three lines, so 3000
// objects hold 9000 of them.
std::string ObjectSource(int index) {
  const std::string name = "w_obj" + std::to_string(index);
  const char* lines[] = {
      "forward",
      "global type @ from window",
      "end type",
      "type cb_ok from commandbutton within @",
      "end type",
      "end forward",
      "",
      "global type @ from window",
      "integer width = 1200 // the default width",
      "end type",
      "",
      "type cb_ok from commandbutton within @",
      "string text = \"OK /* not a comment */\"",
      "end type",
      "",
      "type variables",
      "integer ii_count",
      "/* the user's name,",
      "   as typed */",
      "string is_name",
      "end variables",
      "",
      "forward prototypes",
      "public function integer of_count (string as_key)",
      "end prototypes",
      "",
      "public function integer of_count (string as_key);return ii_count // cached",
      "end function",
      "",
      "on @.create",
      "this.cb_ok=create cb_ok",
      "end on",
      "",
      "event open;ii_count = 0",
      "end event",
      "",
      "event clicked;close(parent)",
      "end event",
  };
  std::string text;
  for (std::string line : lines) {
    // Ends because the name put in holds no @ itself. The line is a copy, so it may be changed.
    for (std::size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, name);
    text += line + "\r\n";
  }
  return text;
}

// All that the work does is timed, its preparation included. StripComments, which needs a fresh
// block for each run, therefore has its own loop further down. With 0 repetitions the result stays
// 1e30.
template <typename Work>
double FastestSeconds(Work work, int repetitions = kRepetitions) {
  double fastest = 1e30;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    work();
    fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return fastest;
}

// The block includes the terminator. It must go back through hostkit's own release and not through
// delete or free.
char* NewSourceBlock(const std::string& text) {
  char* block = hostkit::NewSourceBlock(hostkit::BlockKind::kMoveable, text.size() + 1);
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

void FreeSourceBlock(char* block) { hostkit::FreeSourceBlock(block); }

// Figures of the byte-by-byte scanner and stripper that these exports
// replaced, measured the same way on the same text.
constexpr double kByteByByteScanRatio = 225;
// These two are only printed beside the new figures, as "(was 51x)"; nothing is computed from
// them.
constexpr double kByteByByteStripRatio = 51;

void Report(const char* what, double seconds, double memcpy_seconds, std::size_t bytes, double before = 0) {
  char before_text[32] = "";
  if (before > 0) std::snprintf(before_text, sizeof before_text, "(was %.0fx)", before);
  std::printf("%-52s %9.3f ms %9.1f MB/s %8.1f x memcpy %s\n", what, seconds * 1e3, bytes / seconds / 1e6,
              seconds / memcpy_seconds, before_text);
}

volatile std::size_t g_sink;

struct LineCount {
  int lines = 0;
};

// Called through a pointer that ScanSourceLines gets, so the calling convention is part of the
// contract. The user_data is the LineCount whose address went in with it.
std::int32_t __stdcall CountLine(const void*, void* user_data) {
  ++static_cast<LineCount*>(user_data)->lines;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int objects = argc > 1 ? std::atoi(argv[1]) : kDefaultObjects;
  std::string source;
  for (int i = 0; i < objects; ++i) source += ObjectSource(i);

  hostkit::HostModule dll{"seekutil.dll"};
  const exports::Seekutil seekutil = exports::Seekutil::Bind(dll);
  auto GetSourceContext = seekutil.GetSourceContext;
  auto StripComments = seekutil.StripComments;
  auto ScanSourceLines = seekutil.ScanSourceLines;
  auto BlankComments = seekutil.BlankComments;

  // One byte more than the text, for the terminator. BlankComments writes into this same buffer
  // later, after the memcpy timing is done.
  std::vector<char> copy(source.size() + 1);
  const double memcpy_seconds =
      FastestSeconds([&] { std::memcpy(copy.data(), source.c_str(), source.size() + 1); }, kCopyRepetitions);

  // GetSourceContext is given this copy, never the source itself, which the other measurements
  // still need as it was built.
  std::string text = source;
  char line[256];
  char label[512];
  int matches = 0;
  // One whole search, call by call. The first call passes flag 0 and position 0; each later one
  // passes flag 1 and the value returned before it, and a negative value ends the loop. The
  // matches start from 0 on each run, so after many repetitions they hold one run's number, not
  // the sum.
  const auto scan = [&](const char* search, U32 case_flag) {
    matches = 0;
    const U32 length = static_cast<U32>(text.size());
    U32 continue_flag = 0;
    for (std::int32_t next = 0;;) {
      next = GetSourceContext(Arg(text.data()), continue_flag, static_cast<U32>(next), Arg(search), Arg(line),
                              Arg(label), length, case_flag, 0);
      if (next < 0) break;
      ++matches;
      continue_flag = 1;
    }
  };
  LineCount count;
  // The count is reset here for the same reason: after the repetitions it holds the lines of the
  // last run alone.
  const auto scan_lines = [&](const char* search, U32 options) {
    count.lines = 0;
    ScanSourceLines(Arg(source.data()), static_cast<U32>(source.size()), Arg(search), options,
                    Arg(reinterpret_cast<const void*>(&CountLine)), Arg(&count));
  };

  std::printf("%d objects, %zu bytes, %zu lines; memcpy %.3f ms\n", objects, source.size(),
              static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n')), memcpy_seconds * 1e3);
  // What any reader that visits each line pays at least: one search for the
  // line feed from each line's start, by the C run-time.
  const double per_line_seconds = FastestSeconds([&] {
    const char* p = source.data();
    const char* end = p + source.size();
    std::size_t lines = 0;
    // The ++p steps past the line feed just found. After the last one p equals end, memchr gets a
    // length of 0 and returns null, and the loop stops.
    for (; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) ++lines;
    g_sink = lines;
  });
  Report("(memchr from each line's start, for scale)", per_line_seconds, memcpy_seconds, source.size());

  std::printf("-- old exports\n");
  const double rare_seconds = FastestSeconds([&] { scan("ii_count", 1); });
  // Saved at once, because the next scan sets matches back to 0.
  const int rare_matches = matches;
  Report("GetSourceContext, \"ii_count\" (3 per object)", rare_seconds, memcpy_seconds, source.size(),
         kByteByByteScanRatio);
  const double none_seconds = FastestSeconds([&] { scan("no such text", 1); });
  Report("GetSourceContext, no match", none_seconds, memcpy_seconds, source.size(), kByteByByteScanRatio);
  // The text is filled again before each run, so each scan with case flag 0 starts from the same
  // bytes. That copy is inside the time. This measurement comes after the other two, which use the
  // text as it was first filled.
  const double lower_seconds = FastestSeconds([&] {
    text = source;
    scan("no such text", 0);
  });
  Report("GetSourceContext, no match, case flag 0", lower_seconds, memcpy_seconds, source.size());

  double strip_seconds = 1e30;
  std::size_t stripped_length = 0;
  // Filling the block and measuring the result's length stay outside the clock. Only the returned
  // block is freed; the one passed in is not used again after the call.
  for (int i = 0; i < kRepetitions; ++i) {
    char* block = NewSourceBlock(source);
    const auto start = Clock::now();
    char* stripped = hostkit::PointerFrom<char>(StripComments(Arg(block)));
    strip_seconds = std::min(strip_seconds, std::chrono::duration<double>(Clock::now() - start).count());
    stripped_length = std::strlen(stripped);
    FreeSourceBlock(stripped);
  }
  Report("StripComments (its new block included)", strip_seconds, memcpy_seconds, source.size(), kByteByByteStripRatio);
  // StripComments must hand back a new block; its first writing costs this.
  const double new_block_seconds = FastestSeconds([&] {
    char* bytes = hostkit::NewSourceBlock(hostkit::BlockKind::kFixed, source.size() + 2);
    std::memcpy(bytes, source.c_str(), source.size() + 1);
    FreeSourceBlock(bytes);
  });
  Report("(a new block of that size, written once and freed)", new_block_seconds, memcpy_seconds, source.size());

  std::printf("-- new exports\n");
  const double lines_rare_seconds = FastestSeconds([&] { scan_lines("ii_count", 0); });
  const int reported_rare = count.lines;
  Report("ScanSourceLines, \"ii_count\"", lines_rare_seconds, memcpy_seconds, source.size());
  const double lines_none_seconds = FastestSeconds([&] { scan_lines("no such text", 0); });
  Report("ScanSourceLines, no match", lines_none_seconds, memcpy_seconds, source.size());
  // The source has this word in lower case only, so each reported line depends on the option.
  const double lines_case_seconds = FastestSeconds([&] { scan_lines("II_COUNT", SEEKUTIL_SCAN_IGNORE_CASE); });
  Report("ScanSourceLines, \"II_COUNT\", ignoring case", lines_case_seconds, memcpy_seconds, source.size());
  const double lines_word_seconds = FastestSeconds([&] { scan_lines("cb_ok", SEEKUTIL_SCAN_WHOLE_WORD); });
  Report("ScanSourceLines, \"cb_ok\", whole word", lines_word_seconds, memcpy_seconds, source.size());
  // No search text goes with this option, hence the null pointer.
  const double lines_every_seconds = FastestSeconds([&] { scan_lines(nullptr, SEEKUTIL_SCAN_EVERY_LINE); });
  Report("ScanSourceLines, every line", lines_every_seconds, memcpy_seconds, source.size());
  // The result goes into copy, so the source stays the same from one repetition to the next.
  const double blank_seconds =
      FastestSeconds([&] { BlankComments(Arg(source.data()), static_cast<U32>(source.size()), Arg(copy.data())); });
  Report("BlankComments (into the caller's buffer)", blank_seconds, memcpy_seconds, source.size());

  std::printf("(%d matches of ii_count, %d lines of it reported; stripped text %zu bytes)\n", rare_matches,
              reported_rare, stripped_length);
  return 0;
}
