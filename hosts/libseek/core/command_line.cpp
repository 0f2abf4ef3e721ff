#include "core/command_line.h"

#include <cstddef>
#include <string_view>

#include "core/entry_types.h"
#include "core/search_command_line.h"

namespace libseek {
namespace {

// How many operands each command takes; no upper bound for the ones that
// take a list of libraries.
constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

struct CommandSyntax {
  std::string_view name;
  Command command;
  std::string_view flags;     // the short flags it accepts
  bool takes_output_options;  // --json, --strip
  bool takes_import_options;  // --type, --comments
  std::size_t min_operands;
  std::size_t max_operands;
};

constexpr CommandSyntax kCommands[] = {
    {"search", Command::kSearch, "", true, false, 2, kAnyNumber},
    {"list", Command::kList, "", true, false, 1, kAnyNumber},
    {"export", Command::kExport, "", false, false, 2, 3},
    {"import", Command::kImport, "", false, true, 3, 3},
    {"create", Command::kCreate, "", false, false, 1, 2},
    {"replace", Command::kReplace, "", false, false, 3, kAnyNumber},
    {"hierarchy", Command::kHierarchy, "", false, false, 2, kAnyNumber},
};

ParsedCommandLine UsageError(std::string error) {
  ParsedCommandLine parsed;
  parsed.outcome = ParsedCommandLine::Outcome::kUsageError;
  parsed.error = std::move(error);
  return parsed;
}

const CommandSyntax* FindCommand(std::string_view name) {
  for (const CommandSyntax& syntax : kCommands) {
    if (syntax.name == name) return &syntax;
  }
  return nullptr;
}

bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  Options& options = parsed.options;
  const CommandSyntax* syntax = nullptr;
  bool options_ended = false;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || !IsOption(argument)) {
      if (syntax == nullptr) {
        syntax = FindCommand(argument);
        if (syntax == nullptr) return UsageError("unknown command '" + std::string(argument) + "'");
        options.command = syntax->command;
        if (syntax->command == Command::kSearch || syntax->command == Command::kReplace) {
          return ParseSearchCommandLine(syntax->command, arguments, i + 1, std::move(parsed));
        }
      } else {
        options.operands.emplace_back(argument);
      }
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      parsed.outcome = ParsedCommandLine::Outcome::kHelp;
      return parsed;
    }
    if (argument == "--show-boxes") {
      options.show_boxes = true;
      continue;
    }
    if (syntax == nullptr) return UsageError("'" + std::string(argument) + "' before the command");

    if (argument.substr(0, 2) == "--") {
      const std::size_t equals = argument.find('=');
      const std::string_view name = argument.substr(0, equals);
      std::optional<std::string_view> value;
      if (equals != std::string_view::npos) value = argument.substr(equals + 1);
      const bool output_option = name == "--json" || name == "--strip";
      const bool import_option = name == "--type" || name == "--comments";
      if ((output_option && !syntax->takes_output_options) || (import_option && !syntax->takes_import_options) ||
          (!output_option && !import_option)) {
        return UsageError("'" + std::string(name) + "' is not an option of " + std::string(syntax->name));
      }
      if (output_option) {
        if (value) return UsageError("'" + std::string(name) + "' takes no value");
        (name == "--json" ? options.json : options.strip_comments) = true;
        continue;
      }
      if (!value) {
        if (i + 1 == arguments.size()) return UsageError("'" + std::string(name) + "' needs a value");
        value = arguments[++i];
      }
      if (name == "--comments") {
        options.comments = std::string(*value);
      } else {
        options.entry_type = ParseEntryType(*value);
        if (!options.entry_type) return UsageError("'" + std::string(*value) + "' is not an entry type");
      }
      continue;
    }

    for (const char flag : argument.substr(1)) {
      if (syntax->flags.find(flag) == std::string_view::npos) {
        return UsageError("'-" + std::string(1, flag) + "' is not an option of " + std::string(syntax->name));
      }
      (flag == 'i' ? options.ignore_case : options.line_numbers) = true;
    }
  }

  if (syntax == nullptr) return UsageError("no command given");
  if (options.operands.size() < syntax->min_operands || options.operands.size() > syntax->max_operands) {
    return UsageError("wrong number of arguments for " + std::string(syntax->name));
  }
  parsed.outcome = ParsedCommandLine::Outcome::kRun;
  return parsed;
}

const char* UsageText() {
  return "usage: libseek COMMAND [OPTIONS] ARGUMENTS\n"
         "\n"
         "  search [-inwElcqr] [-A|-B|-C|-m NUM] [-e TEXT] [--entry GLOB] [--type T] [--strip]\n"
         "         [--json] [--color=WHEN] TEXT LIBRARY|FOLDER...\n"
         "      print every line of every entry that holds TEXT, as LIBRARY:ENTRY:LABEL:LINE\n"
         "      (libseek help search, or README, for every option)\n"
         "  list [--json] LIBRARY...                  the entries: name, type, size, comments\n"
         "  export LIBRARY ENTRY [FILE]               the entry's source, to FILE or stdout\n"
         "  import [--type T] [--comments TEXT] LIBRARY ENTRY FILE\n"
         "      store FILE as ENTRY and compile it; T is a number or a name (application, gridform,\n"
         "      window, menu, function, structure, userobject, query, report, project, other);\n"
         "      by default the type follows FILE's extension (.app .grd .win .mnu .fn .str .uo .qry\n"
         "      .rpt .prj, anything else is other)\n"
         "  create LIBRARY [COMMENTS]                 make a new library\n"
         "  replace [-i] [-w] [--dry-run] [--entry GLOB] OLD NEW LIBRARY|FOLDER...\n"
         "      replace every OLD by NEW, show the diff, compile each changed entry\n"
         "  hierarchy LIBRARY ENTRY [LIBRARY...]      the classes ENTRY inherits from, its own first\n"
         "\n"
         "  --show-boxes  show the libraries' message boxes instead of printing them to stderr\n"
         "  --            end of options (for a TEXT that begins with a dash)\n"
         "\n"
         "Exit status: 0 when something matched (or the command succeeded), 1 when nothing\n"
         "matched or nothing was replaced, 2 on error.\n";
}

}  // namespace libseek
