// libseek's search and replace commands: the shared engines' results printed
// as grep prints them.
#pragma once

#include "hosts/libseek/console_win32.h"
#include "hosts/libseek/core/command_line.h"
#include "hosts/seekhost/dll_bindings.h"

namespace libseek {

int SearchCommand(const Options& options, seekhost::Dlls& dlls, Diagnostics& diagnostics);
int ReplaceCommand(const Options& options, seekhost::Dlls& dlls, Diagnostics& diagnostics);

}  // namespace libseek
