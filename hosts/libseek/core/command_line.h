// What the user asked libseek to do, read from its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/libseek/core/search_options.h"

namespace libseek {

enum class Command {
  kSearch,
  kList,
  kExport,
  kImport,
  kCreate,
  kReplace,
  kHierarchy,
  kDelete,
  kRename,
  kInfo,
  kCheck,
  kHistory,
  kRestore,
  kUndo,
  kPrune,
};

struct Options {
  Command command = Command::kSearch;
  bool ignore_case = false;                // search and replace -i (search.ignore_case too)
  bool line_numbers = false;               // search -n
  bool strip_comments = false;             // search and replace --strip
  bool json = false;                       // search and list --json
  bool show_boxes = false;                 // real message boxes instead of captured ones
  std::optional<std::int16_t> entry_type;  // import --type
  std::string comments;                    // import --comments
  bool whole_library = false;              // export --all, import --all: every entry, to or from a folder
  bool lf_line_ends = false;               // export --all --lf
  bool descendants = false;                // hierarchy --descendants: the classes below, not above
  // The command's own arguments, in order: TEXT LIBRARY... for search,
  // OLD NEW LIBRARY... for replace, LIBRARY ENTRY [FILE] for export, and so on.
  std::vector<std::string> operands;
  std::vector<ArgumentPlace> operand_places;  // where each stood on the command line
  SearchOptions search;                       // search and replace
  std::optional<std::int32_t> version;        // export --version N: an earlier version
  std::optional<std::int32_t> keep;           // prune --keep N
  std::optional<std::int64_t> before;         // prune --before DATE, seconds since 1970
};

struct ParsedCommandLine {
  enum class Outcome { kRun, kHelp, kVersion, kUsageError };
  Outcome outcome = Outcome::kUsageError;
  Options options;
  // The command, once it was read. kHelp: the command whose help was asked
  // for, none for the whole usage. kUsageError: the command whose usage to
  // show.
  std::optional<Command> command;
  std::string error;  // what was wrong, for kUsageError
};

// `arguments` without the program name. Options may stand anywhere after the
// command, short ones may be bundled (-in), and "--" ends the options so that
// a search text may begin with a dash. "help COMMAND" and "COMMAND --help"
// ask for one command's help, wherever they stand.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Every command's synopsis and what it does.
const char* UsageText();
// The synopsis of one command and its help.
std::string CommandUsage(Command command);
std::string CommandHelp(Command command);
// What a usage error prints after its reason: the command's synopsis (or
// libseek's) and where to read more, a few lines only.
std::string ShortUsage(const std::optional<Command>& command);

}  // namespace libseek
