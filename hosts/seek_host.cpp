// seek_host TEXT PATTERN: loads hugestr.dll, reaches its searches by ordinal
// and prints where PATTERN is found in TEXT by each of them.
#include <cstdint>
#include <cstdio>
#include <exception>

#include "host/host_module.h"

namespace {
using host::Arg;
using U32 = std::uint32_t;
}  // namespace

int main(int argc, char** argv) {
  const char* text = argc > 1 ? argv[1] : "global type w_main from window";
  const char* pattern = argc > 2 ? argv[2] : "from";
  try {
    host::HostModule hugestr{"hugestr.dll"};
    const auto Hstrlen = hugestr.Export<std::int32_t(U32)>(4);
    const auto Hstrstrn = hugestr.Export<std::int32_t(U32, U32)>(9);
    const auto Hstrrchrn = hugestr.Export<std::int32_t(U32, U32)>(12);
    const auto Hstrpbrkn = hugestr.Export<std::int32_t(U32, U32)>(14);
    std::printf("text    \"%s\" (%d characters)\npattern \"%s\"\n", text, Hstrlen(Arg(text)), pattern);
    std::printf("first occurrence of the pattern:         %d\n", Hstrstrn(Arg(text), Arg(pattern)));
    std::printf("first character from the pattern's set:  %d\n", Hstrpbrkn(Arg(text), Arg(pattern)));
    std::printf("last occurrence of the pattern's first:  %d\n",
                Hstrrchrn(Arg(text), static_cast<U32>(static_cast<unsigned char>(pattern[0]))));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "seek_host: %s\n", error.what());
    return 1;
  }
  return 0;
}
