// Makes one allocation of a loaded module fail, in the manner of a fault
// simulator: the module's imports of the C run-time's allocator and of
// GlobalAlloc are replaced for the life of the object, every allocation
// attempt is counted, the fail_at-th one fails (counting from 1; later ones
// succeed again) and the blocks still live are tracked, so a test can tell
// that a failing call freed what it took.
#pragma once

#include <cstddef>

namespace rig {

class AllocationFaults {
 public:
  // Only one may live at a time. With fail_at 0 no allocation fails.
  AllocationFaults(void* module, unsigned fail_at);
  ~AllocationFaults();
  AllocationFaults(const AllocationFaults&) = delete;
  AllocationFaults& operator=(const AllocationFaults&) = delete;

  // Allocation attempts so far, the failed one among them.
  unsigned attempts() const;
  // Whether the fail_at-th attempt was made (and failed).
  bool failed() const;
  // No later attempt fails, though each is still counted and tracked: what
  // the test does after the call under test (closing a session, say) is not
  // failed in its place.
  void StopFailing();
  // Blocks and handles that the module allocated since this object was made
  // and has not freed.
  std::size_t live() const;

  // The caller took over `block` (or handle), so it is no longer counted.
  void Disown(void* block);

  // The module is about to be unloaded, so the patched entries are not put
  // back: its frees at unload are still counted, and the run-time's own
  // allocations at detach are not.
  void KeepPatchedThroughUnload();

 private:
  bool restore_ = true;
};

}  // namespace rig
