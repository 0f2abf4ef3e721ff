#include "core/command_line.h"

#include <cstddef>
#include <string_view>

#include "core/entry_types.h"
#include "core/history_times.h"
#include "core/nearest_name.h"
#include "core/search_command_line.h"

namespace libseek {

using seekhost::EntryTypeNames;
using seekhost::ParseEntryType;
namespace {

// Why an option's value or a command's operands were refused; empty when
// they were fine.
using Refusal = std::optional<std::string>;

// How one option is written and what it sets.
struct OptionSyntax {
  char letter;            // its short form (-i), or 0
  std::string_view name;  // its long form (--json), or empty
  bool takes_value;
  Refusal (*apply)(Options& options, std::string_view value);
};

Refusal SetEntryType(Options& options, std::string_view value) {
  options.entry_type = ParseEntryType(value);
  if (!options.entry_type)
    return "'" + std::string(value) + "' is not an entry type (" + EntryTypeNames() + ", or a number)";
  return std::nullopt;
}

// A count of 0 up to what 31 bits hold.
std::optional<std::int32_t> Count(std::string_view value) {
  if (value.empty() || value.size() > 9) return std::nullopt;
  std::int32_t count = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
  }
  return count;
}

constexpr OptionSyntax kOptions[] = {
    {0, "--version", true,
     [](Options& options, std::string_view value) -> Refusal {
       options.version = Count(value);
       if (!options.version || *options.version == 0) return "'" + std::string(value) + "' is not a version number";
       return std::nullopt;
     }},
    {0, "--keep", true,
     [](Options& options, std::string_view value) -> Refusal {
       options.keep = Count(value);
       if (!options.keep) return "'" + std::string(value) + "' is not a count of versions";
       return std::nullopt;
     }},
    {0, "--before", true,
     [](Options& options, std::string_view value) -> Refusal {
       options.before = ParseUtcTime(value);
       if (!options.before) return "'" + std::string(value) + "' is not a date (YYYY-MM-DD [HH:MM[:SS]], UTC)";
       return std::nullopt;
     }},
    {'i', "", false,
     [](Options& options, std::string_view) -> Refusal {
       options.ignore_case = true;
       return std::nullopt;
     }},
    {'n', "", false,
     [](Options& options, std::string_view) -> Refusal {
       options.line_numbers = true;
       return std::nullopt;
     }},
    {0, "--strip", false,
     [](Options& options, std::string_view) -> Refusal {
       options.strip_comments = true;
       return std::nullopt;
     }},
    {0, "--json", false,
     [](Options& options, std::string_view) -> Refusal {
       options.json = true;
       return std::nullopt;
     }},
    {0, "--type", true, SetEntryType},
    {0, "--comments", true,
     [](Options& options, std::string_view value) -> Refusal {
       options.comments = std::string(value);
       return std::nullopt;
     }},
    {0, "--all", false,
     [](Options& options, std::string_view) -> Refusal {
       options.whole_library = true;
       return std::nullopt;
     }},
    {0, "--lf", false,
     [](Options& options, std::string_view) -> Refusal {
       options.lf_line_ends = true;
       return std::nullopt;
     }},
    {0, "--descendants", false,
     [](Options& options, std::string_view) -> Refusal {
       options.descendants = true;
       return std::nullopt;
     }},
};

// How many operands each command takes; no upper bound for the ones that
// take a list of libraries.
constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

struct CommandSyntax {
  std::string_view name;
  Command command;
  // The options it accepts, by their spelling, each followed by a space.
  std::string_view options;
  std::size_t min_operands;
  std::size_t max_operands;
  std::string_view synopsis;  // the line after "libseek "
  std::string_view summary;   // one line, for the whole usage
  std::string_view details;   // more lines, for its own help
  // What the operand count alone cannot check.
  Refusal (*check)(const Options& options);
};

Refusal NoCheck(const Options&) { return std::nullopt; }

Refusal CheckFolderForm(const Options& options, std::string_view folder_operands) {
  if (!options.whole_library) {
    if (options.lf_line_ends) return std::string("'--lf' goes with --all");
    return std::nullopt;
  }
  if (options.operands.size() != 2) return "--all takes " + std::string(folder_operands);
  if (options.entry_type || !options.comments.empty()) {
    return std::string("--type and --comments are the manifest's, not options of --all");
  }
  return std::nullopt;
}

constexpr CommandSyntax kCommands[] = {
    // search and replace read their own options (core/search_options.h).
    {"search", Command::kSearch, "", 2, kAnyNumber, kSearchSynopsis, kSearchSummary, kSearchDetails, NoCheck},
    {"list", Command::kList, "--json ", 1, kAnyNumber, "list [--json] LIBRARY...",
     "the entries: name, type, size, comments",
     "  --json    one JSON object per entry\n"
     "Each line: LIBRARY TAB ENTRY TAB TYPE TAB TYPENAME TAB SIZE TAB COMMENTS.\n",
     NoCheck},
    {"export", Command::kExport, "--all --lf --version ", 2, 3,
     "export LIBRARY ENTRY [FILE] | export --all [--lf] LIBRARY FOLDER | export --version N LIBRARY ENTRY [FILE]",
     "an entry's source, or every entry into a folder",
     "Without --all: the entry's source, byte for byte, to FILE or to stdout.\n"
     "  --version N  its earlier version N (libseek history LIBRARY ENTRY lists them)\n"
     "With --all: one file per entry in FOLDER, named after the entry with its type's\n"
     "extension, and a MANIFEST file with the types, the entries' comments and the\n"
     "library's comments. The same library always gives the same bytes, so the folder\n"
     "can be kept under version control.\n"
     "  --lf      write CR LF line ends as LF (import --all puts them back)\n",
     [](const Options& options) -> Refusal {
       if (options.version && options.whole_library) return std::string("--version goes without --all");
       return CheckFolderForm(options, "LIBRARY FOLDER");
     }},
    {"import", Command::kImport, "--type --comments --all ", 2, 3,
     "import [--type T] [--comments TEXT] LIBRARY ENTRY FILE | import --all FOLDER LIBRARY",
     "store a file as an entry and compile it, or a folder as a library",
     "Without --all: stores FILE as ENTRY and compiles it; bare LF line ends become CR LF.\n"
     "  --type T         a number or a name (application, gridform, window, menu,\n"
     "                   function, structure, userobject, query, report, project, other);\n"
     "                   by default FILE's extension gives it (.app .grd .win .mnu .fn .str\n"
     "                   .uo .qry .rpt .prj, anything else is other)\n"
     "  --comments TEXT  the entry's comments\n"
     "With --all: every entry of FOLDER's MANIFEST (as export --all writes it) into\n"
     "LIBRARY, which is created with the manifest's comments when it does not exist.\n",
     [](const Options& options) -> Refusal {
       if (Refusal refused = CheckFolderForm(options, "FOLDER LIBRARY")) return refused;
       if (!options.whole_library && options.operands.size() != 3) {
         return std::string("import takes LIBRARY ENTRY FILE");
       }
       return std::nullopt;
     }},
    {"create", Command::kCreate, "", 1, 2, "create LIBRARY [COMMENTS]", "make a new, empty library", "", NoCheck},
    {"replace", Command::kReplace, "", 3, kAnyNumber, kReplaceSynopsis, kReplaceSummary, kReplaceDetails, NoCheck},
    {"hierarchy", Command::kHierarchy, "--descendants ", 2, kAnyNumber,
     "hierarchy LIBRARY ENTRY [LIBRARY...] | hierarchy --descendants CLASS LIBRARY...",
     "the classes ENTRY inherits from, its own first; or the tree of CLASS's descendants",
     "Ancestors are looked for in LIBRARY and in the other LIBRARYs given.\n"
     "With --descendants: CLASS, then every class that inherits from it in any LIBRARY\n"
     "given, each under its ancestor, two spaces deeper, with its library.\n",
     NoCheck},
    {"delete", Command::kDelete, "", 2, 2, "delete LIBRARY ENTRY", "remove an entry", "", NoCheck},
    {"rename", Command::kRename, "", 3, 3, "rename LIBRARY ENTRY NEW_NAME", "give an entry another name",
     "Refused when the library holds NEW_NAME already.\n", NoCheck},
    {"info", Command::kInfo, "", 1, kAnyNumber, "info LIBRARY...", "a library's comments, entries and bytes",
     "For each library: its comments, how many entries it holds, of each type, and the\n"
     "bytes of their sources.\n",
     NoCheck},
    {"check", Command::kCheck, "", 1, kAnyNumber, "check LIBRARY...", "whether a library file is whole",
     "Runs SQLite's integrity check and the library store's own checks on each\n"
     "library, and prints each problem found, or LIBRARY: whole. Exit 0 when every\n"
     "library is whole.\n",
     NoCheck},
    {"history", Command::kHistory, "", 1, 2, "history LIBRARY [ENTRY]",
     "the jobs that wrote a library, or the versions of an entry",
     "Every write keeps the version it replaces, and the job it was part of (a replace\n"
     "is one job per library, import --all one job). Without ENTRY: one line per job,\n"
     "JOB TAB TIME TAB VERSIONS TAB DESCRIPTION, then what became of it (undone by,\n"
     "undoes, pruned). With ENTRY: one line per earlier version, VERSION TAB TIME TAB\n"
     "TYPE TAB SIZE TAB NAME TAB the job that wrote it TAB the job that replaced it, and\n"
     "the entry as it is last, as \"current\". Times are UTC.\n",
     NoCheck},
    {"restore", Command::kRestore, "", 2, 3, "restore LIBRARY ENTRY [VERSION]",
     "store an earlier version of an entry back",
     "Stores VERSION (by default the latest earlier one) back as ENTRY, with its type and\n"
     "comments, compiled as import compiles: a new version, which undo takes back.\n",
     [](const Options& options) -> Refusal {
       if (options.operands.size() == 3 && !Count(options.operands[2])) {
         return "'" + options.operands[2] + "' is not a version number";
       }
       return std::nullopt;
     }},
    {"undo", Command::kUndo, "", 1, kAnyNumber, "undo LIBRARY...", "take back the last job of each library, whole",
     "Every entry the library's last job wrote is stored as it was before, in one\n"
     "transaction: all of it or, when that fails, none. A replace across 300 entries is\n"
     "one job. The undo is a job of its own; the next undo takes back the job before.\n",
     NoCheck},
    {"prune", Command::kPrune, "--keep --before ", 1, kAnyNumber, "prune LIBRARY... --keep N | --before DATE",
     "drop earlier versions, to bound a library's history",
     "  --keep N       keep the N latest earlier versions of each entry\n"
     "  --before DATE  drop the versions kept by jobs before DATE (YYYY-MM-DD [HH:MM[:SS]], UTC)\n"
     "A job that loses versions can no longer be undone.\n",
     [](const Options& options) -> Refusal {
       if (!options.keep && !options.before) return std::string("prune takes --keep N or --before DATE");
       return std::nullopt;
     }},
};

const CommandSyntax* FindCommand(std::string_view name) {
  for (const CommandSyntax& syntax : kCommands) {
    if (syntax.name == name) return &syntax;
  }
  return nullptr;
}

std::vector<std::string_view> CommandNames() {
  std::vector<std::string_view> names = {"help"};
  for (const CommandSyntax& syntax : kCommands) names.push_back(syntax.name);
  return names;
}

const CommandSyntax& SyntaxOf(Command command) {
  for (const CommandSyntax& syntax : kCommands) {
    if (syntax.command == command) return syntax;
  }
  return kCommands[0];
}

const OptionSyntax* FindOption(std::string_view spelling) {
  for (const OptionSyntax& option : kOptions) {
    const bool short_match = spelling.size() == 2 && spelling[0] == '-' && option.letter == spelling[1];
    if (short_match || (!option.name.empty() && option.name == spelling)) return &option;
  }
  return nullptr;
}

bool Accepts(const CommandSyntax& syntax, std::string_view spelling) {
  for (std::size_t at = syntax.options.find(spelling); at != std::string_view::npos;
       at = syntax.options.find(spelling, at + 1)) {
    const bool starts_word = at == 0 || syntax.options[at - 1] == ' ';
    const std::size_t end = at + spelling.size();
    if (starts_word && end < syntax.options.size() && syntax.options[end] == ' ') return true;
  }
  return false;
}

// The long options the command takes, for suggestions.
std::vector<std::string_view> LongOptionsOf(const CommandSyntax& syntax) {
  std::vector<std::string_view> names = {"--help"};
  for (const OptionSyntax& option : kOptions) {
    if (!option.name.empty() && Accepts(syntax, option.name)) names.push_back(option.name);
  }
  return names;
}

bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommandLine Parse() {
    while (next_ < arguments_.size() && !decided_) {
      const std::string_view argument = arguments_[next_++];
      if (options_ended_ || !IsOption(argument)) {
        ReadWord(argument);
      } else if (argument == "--") {
        options_ended_ = true;
      } else {
        ReadOption(argument);
      }
    }
    if (decided_) return parsed_;
    if (asked_for_help_) {
      parsed_.outcome = Outcome::kHelp;
      if (syntax_ != nullptr) parsed_.command = syntax_->command;
      return parsed_;
    }
    if (syntax_ == nullptr) return Refuse("no command given");
    if (Refusal refused = CheckOperands()) return Refuse(*refused);
    parsed_.outcome = Outcome::kRun;
    return parsed_;
  }

 private:
  using Outcome = ParsedCommandLine::Outcome;

  // The outcome, once an argument settles it before the rest are read.
  void Decide(Outcome outcome) {
    parsed_.outcome = outcome;
    decided_ = true;
  }

  ParsedCommandLine& Refuse(std::string error) {
    Decide(Outcome::kUsageError);
    parsed_.error = std::move(error);
    if (syntax_ != nullptr) parsed_.command = syntax_->command;
    return parsed_;
  }

  // The command first, then its operands; "help" takes the name of the
  // command to explain.
  void ReadWord(std::string_view word) {
    if (help_command_) {
      const CommandSyntax* topic = FindCommand(word);
      if (topic == nullptr) {
        Refuse("no command '" + std::string(word) + "' to explain" + DidYouMean(word, CommandNames()));
        return;
      }
      Decide(Outcome::kHelp);
      parsed_.command = topic->command;
      return;
    }
    if (syntax_ == nullptr) {
      if (word == "help") {
        help_command_ = true;
        asked_for_help_ = true;
        return;
      }
      syntax_ = FindCommand(word);
      if (syntax_ == nullptr) {
        Refuse("unknown command '" + std::string(word) + "'" + DidYouMean(word, CommandNames()));
        return;
      }
      options().command = syntax_->command;
      if (syntax_->command == Command::kSearch || syntax_->command == Command::kReplace) {
        parsed_ = ParseSearchCommandLine(syntax_->command, arguments_, next_, std::move(parsed_));
        decided_ = true;
      }
      return;
    }
    options().operands.emplace_back(word);
  }

  void ReadOption(std::string_view argument) {
    if (argument == "--help" || argument == "-h") {
      asked_for_help_ = true;
      return;
    }
    // export's own --version N names an earlier version of the entry.
    if (argument == "--version" && !(syntax_ != nullptr && Accepts(*syntax_, argument))) {
      Decide(Outcome::kVersion);
      return;
    }
    if (argument == "--show-boxes") {
      options().show_boxes = true;
      return;
    }
    if (syntax_ == nullptr) {
      Refuse("'" + std::string(argument) + "' before the command");
      return;
    }
    if (argument.substr(0, 2) == "--") {
      ReadLongOption(argument);
    } else {
      ReadShortOptions(argument.substr(1));
    }
  }

  // --name, --name=VALUE, or --name VALUE for the options that take one.
  void ReadLongOption(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionSyntax* option = FindOption(name);
    if (option == nullptr || !Accepts(*syntax_, name)) {
      Refuse("'" + std::string(name) + "' is not an option of " + std::string(syntax_->name) +
             DidYouMean(name, LongOptionsOf(*syntax_)));
      return;
    }
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) value = argument.substr(equals + 1);
    if (!option->takes_value && value) {
      Refuse("'" + std::string(name) + "' takes no value");
      return;
    }
    if (option->takes_value && !value) {
      if (next_ == arguments_.size()) {
        Refuse("'" + std::string(name) + "' needs a value");
        return;
      }
      value = arguments_[next_++];
    }
    Apply(*option, value.value_or(std::string_view()));
  }

  // Flags, bundled or not: -i -n, -in.
  void ReadShortOptions(std::string_view letters) {
    for (const char letter : letters) {
      const std::string spelling = {'-', letter};
      const OptionSyntax* option = FindOption(spelling);
      if (option == nullptr || !Accepts(*syntax_, spelling)) {
        Refuse("'" + spelling + "' is not an option of " + std::string(syntax_->name));
        return;
      }
      if (option->takes_value) {
        Refuse("'" + spelling + "' needs a value");
        return;
      }
      if (!Apply(*option, {})) return;
    }
  }

  bool Apply(const OptionSyntax& option, std::string_view value) {
    if (Refusal refused = option.apply(options(), value)) {
      Refuse(*refused);
      return false;
    }
    return true;
  }

  Refusal CheckOperands() const {
    const std::size_t count = parsed_.options.operands.size();
    if (count < syntax_->min_operands || count > syntax_->max_operands) {
      return "wrong number of arguments for " + std::string(syntax_->name);
    }
    return syntax_->check(parsed_.options);
  }

  Options& options() { return parsed_.options; }

  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  ParsedCommandLine parsed_;
  const CommandSyntax* syntax_ = nullptr;
  bool decided_ = false;
  bool options_ended_ = false;
  bool asked_for_help_ = false;
  bool help_command_ = false;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) { return Parser(arguments).Parse(); }

const char* UsageText() {
  static const std::string text = [] {
    std::string usage = "usage: libseek COMMAND [OPTIONS] ARGUMENTS\n\n";
    for (const CommandSyntax& syntax : kCommands) {
      usage += "  " + std::string(syntax.synopsis) + "\n      " + std::string(syntax.summary) + "\n";
    }
    usage +=
        "\n"
        "  help COMMAND  the command's options and arguments\n"
        "  --version     libseek's version\n"
        "  --show-boxes  show the libraries' message boxes instead of printing them to stderr\n"
        "  --            end of options (for a TEXT that begins with a dash)\n"
        "\n"
        "Exit status: 0 when something matched (or the command succeeded), 1 when nothing\n"
        "matched or nothing was replaced, 2 on error.\n";
    return usage;
  }();
  return text.c_str();
}

std::string CommandUsage(Command command) { return "usage: libseek " + std::string(SyntaxOf(command).synopsis); }

std::string CommandHelp(Command command) {
  const CommandSyntax& syntax = SyntaxOf(command);
  return CommandUsage(command) + "\n" + std::string(syntax.summary) + "\n" + std::string(syntax.details);
}

std::string ShortUsage(const std::optional<Command>& command) {
  if (!command) return "usage: libseek COMMAND [OPTIONS] ARGUMENTS (libseek --help lists the commands)\n";
  return CommandUsage(*command) + "\n(libseek help " + std::string(SyntaxOf(*command).name) + " says more)\n";
}

}  // namespace libseek
