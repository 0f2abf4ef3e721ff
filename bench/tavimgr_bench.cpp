// Listing a library through tavimgr.dll against the scripted library-access
// API, at two sizes eight times apart: the time ratio shows how listing
// scales with the number of entries (about 8 when linear, 64 when quadratic).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hostkit/host_module.h"
#include "tavimgr.h"
#include "tavimgr_exports.h"
#include "testing/qxtavi_double/qxdouble_control.h"

namespace {

using hostkit::Arg;
using U32 = std::uint32_t;

constexpr int kSmallLibrary = 4096;
constexpr int kLargeLibrary = 32768;
constexpr int kRuns = 5;

struct Tavimgr : exports::Tavimgr {
  Tavimgr() { BindEvery(dll); }
  hostkit::HostModule dll{"tavimgr.dll"};
};

// Names of one length that share a long start, as generated names do.
void DescribeLibrary(const char* library, int entries) {
  QxDouble_Reset();
  QxDouble_AddLibrary(library, "benchmark");
  char name[32];
  for (int i = 0; i < entries; ++i) {
    std::snprintf(name, sizeof name, "entry_%06d", i);
    QxDouble_AddEntry(library, name, 1, "comments", 0, 100, "");
  }
}

// The best of several listings of a fresh cache, in seconds.
double ListingSeconds(Tavimgr& tavimgr, int entries) {
  const char* library = "bench.lib";
  DescribeLibrary(library, entries);
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    tavimgr.ClearLibrary(Arg(library), 1);
    const auto start = std::chrono::steady_clock::now();
    tavimgr.ListLibraryObjects(Arg(library));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
    const int expected = std::min(entries, TAVIMGR_LARGEST_COUNT);
    if (tavimgr.EnumLibraryObjects(Arg(library)) != expected) std::printf("unexpected entry count\n");
  }
  return best;
}

}  // namespace

int main() {
  QxDouble_Reset();
  Tavimgr tavimgr;
  const double small = ListingSeconds(tavimgr, kSmallLibrary);
  const double large = ListingSeconds(tavimgr, kLargeLibrary);
  std::printf("listing %5d entries: %8.2f ms\n", kSmallLibrary, small * 1e3);
  std::printf("listing %5d entries: %8.2f ms\n", kLargeLibrary, large * 1e3);
  std::printf("ratio: %.1f (linear about 8, quadratic about 64)\n", large / small);
  return 0;
}
