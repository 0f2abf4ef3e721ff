// libseek's commands that work on a library as a whole, or on its entries
// as a set: a library to a folder and back, delete, rename, info.
#pragma once

#include "console_win32.h"
#include "core/command_line.h"
#include "dll_bindings.h"
#include "library_access.h"

namespace libseek {

// export --all LIBRARY FOLDER
int ExportFolder(const Options& options, LibraryAccess& access, Diagnostics& diagnostics);
// import --all FOLDER LIBRARY
int ImportFolder(const Options& options, LibraryAccess& access, Dlls& dlls, Diagnostics& diagnostics);
// delete LIBRARY ENTRY
int DeleteEntry(const Options& options, LibraryAccess& access, Diagnostics& diagnostics);
// rename LIBRARY ENTRY NEW_NAME
int RenameEntry(const Options& options, LibraryAccess& access, Diagnostics& diagnostics);
// info LIBRARY...
int LibraryInfo(const Options& options, Diagnostics& diagnostics);

}  // namespace libseek
