// libseek's search and replace commands: the shared engines' results printed
// as grep prints them.
#pragma once

#include "console_win32.h"
#include "core/command_line.h"
#include "dll_bindings.h"

namespace libseek {

int SearchCommand(const Options& options, Dlls& dlls, Diagnostics& diagnostics);
int ReplaceCommand(const Options& options, Dlls& dlls, Diagnostics& diagnostics);

}  // namespace libseek
