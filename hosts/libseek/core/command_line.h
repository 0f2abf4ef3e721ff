// What the user asked libseek to do, read from its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/search_options.h"

namespace libseek {

enum class Command { kSearch, kList, kExport, kImport, kCreate, kReplace, kHierarchy };

struct Options {
  Command command = Command::kSearch;
  bool ignore_case = false;   // -i
  bool line_numbers = false;  // -n
  bool strip_comments = false;
  bool json = false;
  bool show_boxes = false;                 // real message boxes instead of captured ones
  std::optional<std::int16_t> entry_type;  // import --type
  std::string comments;                    // import --comments
  // The command's own arguments, in order: TEXT LIBRARY... for search,
  // LIBRARY ENTRY OLD NEW for replace, and so on.
  std::vector<std::string> operands;
  SearchOptions search;  // search and replace
};

struct ParsedCommandLine {
  enum class Outcome { kRun, kHelp, kUsageError };
  Outcome outcome = Outcome::kUsageError;
  Options options;
  std::string error;  // what was wrong, for kUsageError
};

// `arguments` without the program name. Options may stand anywhere after the
// command, short ones may be bundled (-in), and "--" ends the options so that
// a search text may begin with a dash.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

const char* UsageText();

}  // namespace libseek
