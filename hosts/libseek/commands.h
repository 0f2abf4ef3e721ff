// libseek's commands, each driving the DLLs the way the host of the object
// libraries does.
#pragma once

#include "hosts/libseek/console_win32.h"
#include "hosts/libseek/core/command_line.h"
#include "hosts/seekhost/dll_bindings.h"

namespace libseek {

// Exit statuses, as grep has them.
constexpr int kExitFound = 0;  // also: the command did what it was asked
constexpr int kExitNothingFound = 1;
constexpr int kExitError = 2;

int RunCommand(const Options& options, seekhost::Dlls& dlls, Diagnostics& diagnostics);

}  // namespace libseek
