/*
 * Swaps a module's allocator imports for wrappers that share one global record, because a plain
 * function pointer in an import table carries no object. The constructor resets that record and
 * patches the entries. The allocating wrappers first ask FailsNow whether to refuse, then forward
 * to the real function and note the result in g_live; the freeing ones take blocks out again. The
 * destructor restores the entries from the same record. The record has no lock, so the module
 * should allocate from one thread at a time.
 */
#include "testing/rig/allocation_faults.h"

#include <windows.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <vector>

#include "testing/rig/import_patch.h"

namespace rig {
namespace {

struct Slot {
  void** address;
  void* original;
};

struct Faults {
  bool active = false;
  bool unloading = false;
  unsigned attempts = 0;
  unsigned fail_at = 0;
  bool failed = false;
  std::vector<Slot> slots;

  // True when this attempt is the one that fails.
  bool FailsNow() {
    // The count rises before the comparison, so with fail_at 3 the third attempt fails, and 0
    // matches no attempt.
    if (++attempts != fail_at) return false;
    failed = true;
    return true;
  }
};

Faults g_faults;
std::set<void*> g_live;

// What the run-time allocates while the module is unloaded is its own
// business at process detach, not the module's.
void Allocated(void* block) {
  if (block != nullptr && !g_faults.unloading) g_live.insert(block);
}
// Erasing an address that is not in the set does nothing, so null, disowned blocks and blocks
// older than the patch can be freed too.
void Freed(void* block) { g_live.erase(block); }

void* __cdecl Malloc(std::size_t size) {
  if (g_faults.FailsNow()) return nullptr;
  void* block = std::malloc(size);
  Allocated(block);
  return block;
}
void* __cdecl Calloc(std::size_t count, std::size_t size) {
  if (g_faults.FailsNow()) return nullptr;
  void* block = std::calloc(count, size);
  Allocated(block);
  return block;
}
void* __cdecl Realloc(void* block, std::size_t size) {
  // realloc of a block to size 0 frees it, so it is not counted as an attempt.
  if (block == nullptr || size != 0) {
    if (g_faults.FailsNow()) return nullptr;
  }
  void* moved = std::realloc(block, size);
  // A realloc that fails leaves the old block valid, so it stays live. Erasing comes before
  // inserting because a block resized in place keeps its address.
  if (moved != nullptr || size == 0) Freed(block);
  Allocated(moved);
  return moved;
}
void __cdecl Free(void* block) {
  Freed(block);
  std::free(block);
}
HGLOBAL WINAPI FaultyGlobalAlloc(UINT flags, SIZE_T size) {
  if (g_faults.FailsNow()) return nullptr;
  HGLOBAL handle = GlobalAlloc(flags, size);
  Allocated(handle);
  return handle;
}
HGLOBAL WINAPI CountedGlobalFree(HGLOBAL handle) {
  Freed(handle);
  return GlobalFree(handle);
}

}  // namespace

AllocationFaults::AllocationFaults(void* module, unsigned fail_at) {
  if (g_faults.active) throw std::logic_error("one AllocationFaults at a time");
  g_faults = Faults{};
  g_faults.active = true;
  g_faults.fail_at = fail_at;
  g_live.clear();
  const struct {
    const char* dll;
    const char* function;
    void* replacement;
  } hooks[] = {
      {"msvcrt.dll", "malloc", reinterpret_cast<void*>(&Malloc)},
      {"msvcrt.dll", "calloc", reinterpret_cast<void*>(&Calloc)},
      {"msvcrt.dll", "realloc", reinterpret_cast<void*>(&Realloc)},
      {"msvcrt.dll", "free", reinterpret_cast<void*>(&Free)},
      {"kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&FaultyGlobalAlloc)},
      {"kernel32.dll", "GlobalFree", reinterpret_cast<void*>(&CountedGlobalFree)},
  };
  for (const auto& hook : hooks) {
    // A module that does not import a function cannot call it.
    if (void** slot = FindImportSlot(module, hook.dll, hook.function)) {
      g_faults.slots.push_back({slot, *slot});
      WriteImportSlot(slot, hook.replacement);
    }
  }
}

AllocationFaults::~AllocationFaults() {
  // Once the module is unloaded, the saved slot addresses no longer point to its table and must
  // not be written.
  if (restore_) {
    for (const Slot& slot : g_faults.slots) WriteImportSlot(slot.address, slot.original);
  }
  g_faults = Faults{};
}

void AllocationFaults::Disown(void* block) { g_live.erase(block); }

void AllocationFaults::KeepPatchedThroughUnload() {
  restore_ = false;
  g_faults.unloading = true;
}

unsigned AllocationFaults::attempts() const { return g_faults.attempts; }

bool AllocationFaults::failed() const { return g_faults.failed; }

void AllocationFaults::StopFailing() { g_faults.fail_at = 0; }

std::size_t AllocationFaults::live() const { return g_live.size(); }

}  // namespace rig
