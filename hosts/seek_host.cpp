// seek_host SEARCH_TEXT [SOURCE_FILE]
//
// A small host that does what the real host does with one exported source:
// loads seekutil.dll (and with it hugestr.dll), reaches the exports by
// ordinal, strips the source's comments, then scans it with the context
// scanner and prints every matching line under the label of the section or
// script it stands in. The search is case-insensitive. Without a file it
// scans a built-in sample.
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/host_module.h"

namespace {

using host::Arg;
using host::PointerFrom;
using U32 = std::uint32_t;

const char kSample[] =
    "forward\r\n"
    "global type w_main from window\r\n"
    "end type\r\n"
    "type cb_ok from commandbutton within w_main\r\n"
    "end type\r\n"
    "end forward\r\n"
    "\r\n"
    "global type w_main from window\r\n"
    "integer width = 1200\r\n"
    "end type\r\n"
    "type variables\r\n"
    "integer ii_count // how many times the window opened\r\n"
    "end variables\r\n"
    "\r\n"
    "forward prototypes\r\n"
    "public function integer of_count (string as_key)\r\n"
    "end prototypes\r\n"
    "\r\n"
    "public function integer of_count (string as_key);return ii_count\r\n"
    "end function\r\n"
    "\r\n"
    "on w_main.create\r\n"
    "this.cb_ok=create cb_ok\r\n"
    "end on\r\n"
    "\r\n"
    "event open;ii_count = ii_count + 1 /* counted here */\r\n"
    "end event\r\n"
    "\r\n"
    "type cb_ok from commandbutton within w_main\r\n"
    "event clicked;close(parent) // ii_count stays\r\n"
    "end event\r\n";

// Source blocks are locked global-memory blocks, as the libraries hand them out.
char* NewSourceBlock(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  char* pointer = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (pointer) std::memcpy(pointer, text.c_str(), text.size() + 1);
  return pointer;
}

void FreeSourceBlock(char* pointer) {
  HGLOBAL block = GlobalHandle(pointer);
  GlobalUnlock(block);
  GlobalFree(block);
}

std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string search_text = argc > 1 ? argv[1] : "ii_count";
  for (char& c : search_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  try {
    const std::string source = argc > 2 ? ReadFile(argv[2]) : std::string(kSample);
    host::HostModule seekutil{"seekutil.dll"};
    const auto GetSourceContext = seekutil.Export<std::int32_t(U32, U32, U32, U32, U32, U32, U32, U32, U32)>(2);
    const auto GetSourceSize = seekutil.Export<std::int32_t(U32)>(4);
    const auto StripComments = seekutil.Export<U32(U32)>(6);

    char* block = NewSourceBlock(source);
    if (block == nullptr) throw std::runtime_error("out of memory");
    if (char* stripped = PointerFrom(StripComments(Arg(block)))) block = stripped;

    std::printf("searching %d characters for \"%s\"\n", GetSourceSize(Arg(block)), search_text.c_str());
    const U32 length = static_cast<U32>(GetSourceSize(Arg(block)));
    constexpr U32 kNewScan = 0, kContinueScan = 1, kCaseInsensitive = 0, kReadLines = 0;
    char line[256] = "", label[512] = "";
    int matches = 0;
    for (std::int32_t position = 0, continuing = kNewScan; position >= 0; continuing = kContinueScan) {
      position =
          GetSourceContext(Arg(block), static_cast<U32>(continuing), static_cast<U32>(position),
                           Arg(search_text.c_str()), Arg(line), Arg(label), length, kCaseInsensitive, kReadLines);
      if (position >= 0) {
        ++matches;
        std::printf("%-36s | %s\n", label, line);
      }
    }
    std::printf("%d matching lines\n", matches);
    FreeSourceBlock(block);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "seek_host: %s\n", error.what());
    return 1;
  }
  return 0;
}
