// seekutil.dll as a host drives it: by ordinal, __stdcall, 32-bit arguments,
// source blocks in global memory.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/host_module.h"
#include "hostkit/source_block_win32.h"
#include "seekutil.h"
#include "seekutil_exports.h"
#include "seekutil_ordinals.h"
#include "testing/fixtures/source_text.h"
#include "testing/rig/import_patch.h"

namespace seekutil_test {

using hostkit::Arg;
using U32 = std::uint32_t;

// Each test loads the DLL afresh, so the scanner's current object name starts
// out empty.
class SeekutilDll : public ::testing::Test, protected exports::Seekutil {
 protected:
  SeekutilDll() { BindEvery(dll); }
  hostkit::HostModule dll{"seekutil.dll"};
};

using fixtures::Lines;

// A source block as the host gets one: moveable, zero-initialised, locked.
inline char* NewSourceBlock(const std::string& text) {
  char* block = hostkit::NewSourceBlock(hostkit::BlockKind::kMoveable, text.size() + 1);
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

inline void FreeSourceBlock(char* block) { hostkit::FreeSourceBlock(block); }

inline char* BlockAt(U32 pointer) { return hostkit::PointerFrom<char>(pointer); }
inline SIZE_T BlockSize(const char* block) { return GlobalSize(GlobalHandle(block)); }
// A fixed block's handle is its pointer; a moveable block's is not.
inline bool IsMoveable(const char* block) {
  return GlobalHandle(block) != static_cast<HGLOBAL>(const_cast<char*>(block));
}

// Records, while it lives, the handles that `module` frees, and frees them.
class FreedBlocks {
 public:
  explicit FreedBlocks(void* module) : patch_(module, "kernel32.dll", "GlobalFree", reinterpret_cast<void*>(&Record)) {
    original_ = reinterpret_cast<decltype(&GlobalFree)>(patch_.original());
    handles_.clear();
  }
  const std::vector<HGLOBAL>& handles() const { return handles_; }

 private:
  static HGLOBAL WINAPI Record(HGLOBAL handle) {
    handles_.push_back(handle);
    return original_(handle);
  }
  static inline std::vector<HGLOBAL> handles_;
  static inline decltype(&GlobalFree) original_ = nullptr;
  rig::ImportPatch patch_;
};

// Replacements that make a module's allocation of a block fail.
inline HGLOBAL WINAPI FailingGlobalAlloc(UINT, SIZE_T) { return nullptr; }
inline LPVOID WINAPI FailingGlobalLock(HGLOBAL) { return nullptr; }

}  // namespace seekutil_test
