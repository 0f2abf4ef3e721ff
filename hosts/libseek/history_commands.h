// libseek's commands over a library's history: the jobs and the versions of
// an entry, an earlier version exported or restored, the last job undone,
// and the history pruned. The store keeps it all (qxtavi.dll's extensions).
#pragma once

#include "hosts/libseek/console_win32.h"
#include "hosts/libseek/core/command_line.h"

namespace libseek {

// history LIBRARY [ENTRY]
int HistoryCommand(const Options& options, Diagnostics& diagnostics);
// export --version N LIBRARY ENTRY [FILE]
int ExportVersionCommand(const Options& options, Diagnostics& diagnostics);
// restore LIBRARY ENTRY [VERSION]
int RestoreCommand(const Options& options, Diagnostics& diagnostics);
// undo LIBRARY...
int UndoCommand(const Options& options, Diagnostics& diagnostics);
// prune LIBRARY... --keep N | --before DATE
int PruneCommand(const Options& options, Diagnostics& diagnostics);

}  // namespace libseek
