// What the tests of tavimgr.dll share: a fresh scripted library-access API
// for each test, and the calls that it recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/qxtavi_double/qxdouble_control.h"
#include "testing/rig/import_patch.h"

namespace tavimgr_test {

// The double must be reset before tavimgr is loaded, whose attach opens the
// session: members are made in order of declaration.
struct FreshDouble {
  FreshDouble() {
    QxDouble_Reset();
    QxDouble_SetErrorText("Library access failed");
  }
};

// The calls of `operation` (every call when empty), in order.
inline std::vector<QXDOUBLE_CALL> Calls(const std::string& operation = "") {
  std::vector<QXDOUBLE_CALL> calls;
  QXDOUBLE_CALL call;
  for (std::int32_t i = 0; QxDouble_GetCall(i, &call); ++i) {
    if (operation.empty() || operation == call.operation) calls.push_back(call);
  }
  return calls;
}

inline std::vector<std::string> Operations() {
  std::vector<std::string> operations;
  for (const auto& call : Calls()) operations.push_back(call.operation);
  return operations;
}

inline std::vector<std::int16_t> CallbackResults(const QXDOUBLE_CALL& call) {
  return {call.callback_results, call.callback_results + call.callback_count};
}

// While one lives, tavimgr's next allocation fails; later ones succeed, as
// the run-time itself may need memory to report the failure.
class NextAllocationFails {
 public:
  explicit NextAllocationFails(void* module)
      : patch_(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&Malloc)) {
    original_ = reinterpret_cast<decltype(original_)>(patch_.original());
    failed_ = false;
  }
  bool failed() const { return failed_; }

 private:
  static void* __cdecl Malloc(std::size_t size) {
    if (failed_) return original_(size);
    failed_ = true;
    return nullptr;
  }
  static inline void*(__cdecl* original_)(std::size_t) = nullptr;
  static inline bool failed_ = false;
  rig::ImportPatch patch_;
};

}  // namespace tavimgr_test
