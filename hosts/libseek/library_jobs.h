// libseek's commands that work on a library as a whole, or on its entries
// as a set: a library to a folder and back, delete, rename, info.
#pragma once

#include "hosts/libseek/console_win32.h"
#include "hosts/libseek/core/command_line.h"
#include "hosts/libseek/library_access.h"
#include "hosts/seekhost/dll_bindings.h"

namespace libseek {

// export --all LIBRARY FOLDER
int ExportFolder(const Options& options, LibraryAccess& access, Diagnostics& diagnostics);
// import --all FOLDER LIBRARY
int ImportFolder(const Options& options, LibraryAccess& access, seekhost::Dlls& dlls, Diagnostics& diagnostics);
// delete LIBRARY ENTRY
int DeleteEntry(const Options& options, LibraryAccess& access, Diagnostics& diagnostics);
// rename LIBRARY ENTRY NEW_NAME
int RenameEntry(const Options& options, LibraryAccess& access, Diagnostics& diagnostics);
// info LIBRARY...
int LibraryInfo(const Options& options, Diagnostics& diagnostics);

}  // namespace libseek
