// Search speed of hugestr.dll, each figure a ratio measured side by side in
// this run: a search's time over one memchr pass of the same text, and over the
// C run-time's own routine.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "hostkit/host_module.h"
#include "hugestr_exports.h"

namespace {

using hostkit::Arg;
using U32 = std::uint32_t;

// The smallest of the runs is kept, because other activity on the machine can only lengthen a run.
// With 0 repetitions the work never runs and the result stays 1e30.
double Seconds(const std::function<void()>& work, int repetitions) {
  LARGE_INTEGER frequency, start, stop;
  QueryPerformanceFrequency(&frequency);
  double best = 1e30;
  for (int i = 0; i < repetitions; ++i) {
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&stop);
    const double seconds = double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    if (seconds < best) best = seconds;
  }
  return best;
}

// Text that looks like exported source: words, spaces and line ends.
std::string SourceLikeText(std::size_t length) {
  static const char* const words[] = {"integer", "string",  "end",    "type",   "event", "function",
                                      "this.",   "cb_ok",   "return", "=",      "0",     "if",
                                      "then",    "ls_name", "from",   "window", "(",     ")"};
  // The fixed seed makes each call draw the same words in the same order, so the 150000-character
  // text is the beginning of the 10 MB one and figures from separate runs are about the same text.
  std::mt19937 random(42);
  std::string text;
  // The loop may pass the wanted length by at most 9 characters: one short of it, then "function"
  // and a line end. The 16 spare ones keep the text from being moved while it grows.
  text.reserve(length + 16);
  while (text.size() < length) {
    text += words[random() % (sizeof words / sizeof *words)];
    text += (random() % 8 == 0) ? "\r\n" : " ";
  }
  text.resize(length);
  return text;
}

// The unit must not be empty, or the loop would not end. The last copy is cut to fit: a unit of
// 1000 characters and a length of 10485760 take 10486 copies, the last one cut to 760.
std::string Repeated(const std::string& unit, std::size_t length) {
  std::string text;
  while (text.size() < length) text += unit;
  text.resize(length);
  return text;
}

// Results are stored here because a write to a volatile must take place, so the compiler cannot
// drop a search whose result nobody reads.
volatile std::intptr_t g_sink;

struct Case {
  const char* name;
  std::string text;
  std::string pattern;
  int kind;  // 0 substring, 1 set, 2 last character
  // False for the two 10 MB adversarial cases; their last column then reads "(not run)".
  bool run_crt;
};

}  // namespace

int main() {
  hostkit::HostModule dll{"hugestr.dll"};
  const exports::Hugestr hugestr = exports::Hugestr::Bind(dll);
  const auto Hstrstrn = hugestr.Hstrstrn;
  const auto Hstrrchrn = hugestr.Hstrrchrn;
  const auto Hstrpbrkn = hugestr.Hstrpbrkn;

  const std::size_t kSmall = 150000, kLarge = 10u << 20;
  // The texts it is searched in hold no b, so there is never a match. A search that starts again
  // at each position compares 1000 equal characters before it fails, about 150 million comparisons
  // in the small text.
  const std::string adversarial_pattern = std::string(1000, 'a') + "b";
  // The order matters: the linear-time check at the end takes entries 6 to 9 by index, as pairs of
  // a small and a large text. A case put in before them shifts those indexes. "ls_names_total"
  // shares its first seven characters with the word ls_name, so the search meets many partial
  // matches without a full one.
  Case cases[] = {
      {"typical substring, absent", SourceLikeText(kSmall), "ls_names_total", 0, true},
      {"typical substring, absent", SourceLikeText(kLarge), "ls_names_total", 0, true},
      {"typical word, absent", SourceLikeText(kLarge), "qxm_", 0, true},
      {"one character, absent", SourceLikeText(kLarge), "#", 0, true},
      {"set of 3, absent", SourceLikeText(kLarge), "#@!", 1, true},
      {"last character", SourceLikeText(kLarge), "w", 2, true},
      {"adversarial a^1000 b", std::string(kSmall, 'a'), adversarial_pattern, 0, true},
      {"adversarial a^1000 b", std::string(kLarge, 'a'), adversarial_pattern, 0, false},
      {"adversarial (a^999 b)* a^1000", Repeated(std::string(999, 'a') + "b", kSmall), std::string(1000, 'a'), 0, true},
      {"adversarial (a^999 b)* a^1000", Repeated(std::string(999, 'a') + "b", kLarge), std::string(1000, 'a'), 0,
       false},
  };

  std::printf("%-28s %10s %10s %12s %12s\n", "case", "length", "ms", "x memchr", "x C run-time");
  for (const Case& c : cases) {
    const char* text = c.text.c_str();
    const char* pattern = c.pattern.c_str();
    const std::size_t length = c.text.size();
    const int repetitions = length > kSmall ? 3 : 20;
    // None of the texts holds a byte of value 1, so memchr reads to the end: the cost of looking
    // at each byte once.
    const double memchr_pass =
        Seconds([&] { g_sink = reinterpret_cast<std::intptr_t>(std::memchr(text, 1, length)); }, repetitions);
    const double ours = Seconds(
        [&] {
          if (c.kind == 0) g_sink = Hstrstrn(Arg(text), Arg(pattern));
          if (c.kind == 1) g_sink = Hstrpbrkn(Arg(text), Arg(pattern));
          if (c.kind == 2) g_sink = Hstrrchrn(Arg(text), static_cast<U32>(pattern[0]));
        },
        repetitions);
    double crt = 0;
    if (c.run_crt) {
      // Patterns of more than 100 characters get a single strstr run here, the others as many as
      // our own routine got.
      crt = Seconds(
          [&] {
            if (c.kind == 0) g_sink = reinterpret_cast<std::intptr_t>(std::strstr(text, pattern));
            if (c.kind == 1) g_sink = reinterpret_cast<std::intptr_t>(std::strpbrk(text, pattern));
            if (c.kind == 2) g_sink = reinterpret_cast<std::intptr_t>(std::strrchr(text, pattern[0]));
          },
          c.kind == 0 && c.pattern.size() > 100 ? 1 : repetitions);
    }
    // The preset text stays when the C run-time was not timed, which also avoids dividing by a crt
    // of 0.
    char crt_ratio[32] = "(not run)";
    if (c.run_crt) std::snprintf(crt_ratio, sizeof crt_ratio, "%.3f", ours / crt);
    std::printf("%-28s %10u %10.3f %12.2f %12s\n", c.name, static_cast<unsigned>(length), ours * 1e3,
                ours / memchr_pass, crt_ratio);
  }
  // Case changes run in place over the whole text: against one memcpy of it,
  // and against the C run-time's own routines.
  using InPlace = decltype(hugestr.Hstrupr);
  const auto Hstrupr = hugestr.Hstrupr;
  const auto Hstrlwr = hugestr.Hstrlwr;
  const std::string source_like = SourceLikeText(kLarge);
  // Both routines of each pair write into this one buffer, and it is not refilled between runs.
  // The length stays the same throughout.
  std::string scratch = source_like;
  std::string copy(source_like.size() + 1, ' ');
  const double memcpy_pass = Seconds([&] { std::memcpy(&copy[0], source_like.c_str(), source_like.size() + 1); }, 5);
  std::printf("%-28s %10s %10s %12s %12s\n", "case change", "length", "ms", "x memcpy", "x C run-time");
  const struct {
    const char* name;
    InPlace ours;
    char* (*crt)(char*);
  } changes[] = {{"Hstrlwr", Hstrlwr, _strlwr}, {"Hstrupr", Hstrupr, _strupr}};
  for (const auto& change : changes) {
    const double ours = Seconds([&] { g_sink = change.ours(Arg(&scratch[0])); }, 5);
    const double crt = Seconds([&] { g_sink = reinterpret_cast<std::intptr_t>(change.crt(&scratch[0])); }, 5);
    std::printf("%-28s %10u %10.3f %12.2f %12.3f\n", change.name, static_cast<unsigned>(scratch.size()), ours * 1e3,
                ours / memcpy_pass, ours / crt);
  }

  // Linear time on adversarial patterns: a 10 MB search takes at most about
  // the ratio of the lengths (70) times the 150000-character one, not its square.
  for (std::size_t i : {6u, 8u}) {
    // Index 6 goes with 7 and 8 with 9: the same pattern, with texts of 150000 and 10485760
    // characters, a length ratio of 69.9. The time ratio is printed for the reader to compare; it
    // does not change the exit code.
    const Case& small_case = cases[i];
    const Case& large_case = cases[i + 1];
    const double small =
        Seconds([&] { g_sink = Hstrstrn(Arg(small_case.text.c_str()), Arg(small_case.pattern.c_str())); }, 20);
    const double large =
        Seconds([&] { g_sink = Hstrstrn(Arg(large_case.text.c_str()), Arg(large_case.pattern.c_str())); }, 3);
    std::printf("%s: %.1fx time for %.1fx length\n", small_case.name, large / small,
                double(large_case.text.size()) / double(small_case.text.size()));
  }
  return 0;
}
