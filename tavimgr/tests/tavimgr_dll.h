// What the tests of tavimgr.dll share: a fresh scripted library-access API
// for each test, and the calls that it recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qxdouble_control.h"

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

}  // namespace tavimgr_test
