/*
 * Turns the argument list into a command with its options and operands, a request for help or the
 * version, or a usage error, and builds the help texts. The table kCommands drives both halves:
 * the parser takes operand limits and a final check from it, the text functions their wording.
 * Arguments are read from left to right, and a command must come before its own options, because
 * the option lookup depends on it. The first refusal ends the reading; the operand count and the
 * command's own rules are checked only after the last argument.
 */
#include "hosts/libseek/core/command_line.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "hosts/libseek/core/command_options.h"
#include "hosts/libseek/core/nearest_name.h"

namespace libseek {
namespace {

// How many operands each command takes; no upper bound for the ones that
// take a list of libraries.
constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

// One row per command. The check is called without a null test, so a row with nothing to check
// must name NoCheck. It runs after the operand count has passed, and may therefore rely on the
// row's limits.
struct CommandSyntax {
  std::string_view name;
  Command command;
  std::size_t min_operands;
  std::size_t max_operands;
  std::string_view synopsis;  // the line after "libseek "
  std::string_view summary;   // one line, for the whole usage
  std::string_view details;   // more lines, for its own help
  // What the operand count alone cannot check; search and replace read
  // their operands' meanings here too.
  Refusal (*check)(Options& options);
};

Refusal NoCheck(Options&) { return std::nullopt; }

// Rules that export and import share. Their rows allow two or three operands because the
// single-entry form may need three; with --all this narrows it to exactly two, so "export --all
// LIBRARY FOLDER EXTRA" is refused here. folder_operands is only the wording for that message.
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

// The usage text lists the commands in this order, and the first row is also what SyntaxOf falls
// back on. A command without a row cannot be typed, whatever the enum holds. kAnyNumber is the
// largest size_t, so no operand count exceeds it.
constexpr CommandSyntax kCommands[] = {
    // search and replace say themselves what their operands lack.
    {"search", Command::kSearch, 0, kAnyNumber, kSearchSynopsis, kSearchSummary, kSearchDetails,
     [](Options& options) {
       return ReadSearchOperands(false, options.operands, options.operand_places, &options.search);
     }},
    {"list", Command::kList, 1, kAnyNumber, "list [--json] LIBRARY...", "the entries: name, type, size, comments",
     "  --json    one JSON object per entry\n"
     "Each line: LIBRARY TAB ENTRY TAB TYPE TAB TYPENAME TAB SIZE TAB COMMENTS.\n",
     NoCheck},
    {"export", Command::kExport, 2, 3,
     "export LIBRARY ENTRY [FILE] | export --all [--lf] LIBRARY FOLDER | export --version N LIBRARY ENTRY [FILE]",
     "an entry's source, or every entry into a folder",
     "Without --all: the entry's source, byte for byte, to FILE or to stdout.\n"
     "  --version N  its earlier version N (libseek history LIBRARY ENTRY lists them)\n"
     "With --all: one file per entry in FOLDER, named after the entry with its type's\n"
     "extension, and a MANIFEST file with the types, the entries' comments and the\n"
     "library's comments. The same library always gives the same bytes, so the folder\n"
     "can be kept under version control.\n"
     "  --lf      write CR LF line ends as LF (import --all puts them back)\n",
     [](Options& options) -> Refusal {
       // Tested before the folder rules, so that a line with both options is told of the conflict
       // and not of its operand count.
       if (options.version && options.whole_library) return std::string("--version goes without --all");
       return CheckFolderForm(options, "LIBRARY FOLDER");
     }},
    {"import", Command::kImport, 2, 3,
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
     [](Options& options) -> Refusal {
       if (Refusal refused = CheckFolderForm(options, "FOLDER LIBRARY")) return refused;
       // The row's lower limit of two is there for the folder form. "import LIBRARY ENTRY" passes
       // that limit and is caught here, before Import reads a third operand.
       if (!options.whole_library && options.operands.size() != 3) {
         return std::string("import takes LIBRARY ENTRY FILE");
       }
       return std::nullopt;
     }},
    {"create", Command::kCreate, 1, 2, "create LIBRARY [COMMENTS]", "make a new, empty library", "", NoCheck},
    {"replace", Command::kReplace, 0, kAnyNumber, kReplaceSynopsis, kReplaceSummary, kReplaceDetails,
     [](Options& options) {
       return ReadSearchOperands(true, options.operands, options.operand_places, &options.search);
     }},
    {"hierarchy", Command::kHierarchy, 2, kAnyNumber,
     "hierarchy LIBRARY ENTRY [LIBRARY...] | hierarchy --descendants CLASS LIBRARY...",
     "the classes ENTRY inherits from, its own first; or the tree of CLASS's descendants",
     "Ancestors are looked for in LIBRARY and in the other LIBRARYs given.\n"
     "With --descendants: CLASS, then every class that inherits from it in any LIBRARY\n"
     "given, each under its ancestor, two spaces deeper, with its library.\n",
     NoCheck},
    {"delete", Command::kDelete, 2, 2, "delete LIBRARY ENTRY", "remove an entry", "", NoCheck},
    {"rename", Command::kRename, 3, 3, "rename LIBRARY ENTRY NEW_NAME", "give an entry another name",
     "Refused when the library holds NEW_NAME already.\n", NoCheck},
    {"info", Command::kInfo, 1, kAnyNumber, "info LIBRARY...", "a library's comments, entries and bytes",
     "For each library: its comments, how many entries it holds, of each type, and the\n"
     "bytes of their sources.\n",
     NoCheck},
    {"check", Command::kCheck, 1, kAnyNumber, "check LIBRARY...", "whether a library file is whole",
     "Runs SQLite's integrity check and the library store's own checks on each\n"
     "library, and prints each problem found, or LIBRARY: whole. Exit 0 when every\n"
     "library is whole.\n",
     NoCheck},
    {"history", Command::kHistory, 1, 2, "history LIBRARY [ENTRY]",
     "the jobs that wrote a library, or the versions of an entry",
     "Every write keeps the version it replaces, and the job it was part of (a replace\n"
     "is one job per library, import --all one job). Without ENTRY: one line per job,\n"
     "JOB TAB TIME TAB VERSIONS TAB DESCRIPTION, then what became of it (undone by,\n"
     "undoes, pruned). With ENTRY: one line per earlier version, VERSION TAB TIME TAB\n"
     "TYPE TAB SIZE TAB NAME TAB the job that wrote it TAB the job that replaced it, and\n"
     "the entry as it is last, as \"current\". Times are UTC.\n",
     NoCheck},
    {"restore", Command::kRestore, 2, 3, "restore LIBRARY ENTRY [VERSION]", "store an earlier version of an entry back",
     "Stores VERSION (by default the latest earlier one) back as ENTRY, with its type and\n"
     "comments, compiled as import compiles: a new version, which undo takes back.\n",
     [](Options& options) -> Refusal {
       // Only the form is checked; the number stays among the operands as text. With two operands
       // there is no version to check, and the default applies.
       if (options.operands.size() == 3 && !ParseVersionCount(options.operands[2])) {
         return "'" + options.operands[2] + "' is not a version number";
       }
       return std::nullopt;
     }},
    {"undo", Command::kUndo, 1, kAnyNumber, "undo LIBRARY...", "take back the last job of each library, whole",
     "Every entry the library's last job wrote is stored as it was before, in one\n"
     "transaction: all of it or, when that fails, none. A replace across 300 entries is\n"
     "one job. The undo is a job of its own; the next undo takes back the job before.\n",
     NoCheck},
    {"prune", Command::kPrune, 1, kAnyNumber, "prune LIBRARY... --keep N | --before DATE",
     "drop earlier versions, to bound a library's history",
     "  --keep N       keep the N latest earlier versions of each entry\n"
     "  --before DATE  drop the versions kept by jobs before DATE (YYYY-MM-DD [HH:MM[:SS]], UTC)\n"
     "A job that loses versions can no longer be undone.\n",
     [](Options& options) -> Refusal {
       // Either limit is enough, and a line that gives both passes as well.
       if (!options.keep && !options.before) return std::string("prune takes --keep N or --before DATE");
       return std::nullopt;
     }},
};

// Matches the whole name, case included; null means no such command. The pointer is into the
// constant table, so it stays valid for the whole run.
const CommandSyntax* FindCommand(std::string_view name) {
  for (const CommandSyntax& syntax : kCommands) {
    if (syntax.name == name) return &syntax;
  }
  return nullptr;
}

std::vector<std::string_view> CommandNames() {
  // "help" has no row, since the parser handles that word itself, so it is added by hand to be
  // among the names a suggestion can come from.
  std::vector<std::string_view> names = {"help"};
  for (const CommandSyntax& syntax : kCommands) names.push_back(syntax.name);
  return names;
}

const CommandSyntax& SyntaxOf(Command command) {
  for (const CommandSyntax& syntax : kCommands) {
    if (syntax.command == command) return syntax;
  }
  // A reference has to refer to something, so a command without a row gets the first one.
  return kCommands[0];
}

// A lone "-" is a word, while "--" counts as an option and is told apart in Parse. An argument
// such as "-5" is an option too, unless it follows "--" or is taken as an option's value.
bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// Parses one command line per object, as its state is never reset. It keeps a reference to the
// arguments and takes views into them, so the vector must not change until Parse has returned.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommandLine Parse() {
    while (next_ < arguments_.size() && !decided_) {
      // next_ moves on before the argument is read, so that an option that needs a value finds the
      // following argument there.
      const std::size_t at = next_++;
      const std::string_view argument = arguments_[at];
      // options_ended_ is tested first: after "--", each argument is a word, even "--json" or a
      // second "--".
      if (options_ended_ || !IsOption(argument)) {
        ReadWord(argument, at);
      } else if (argument == "--") {
        options_ended_ = true;
      } else if (argument.substr(0, 2) == "--") {
        ReadLongOption(argument, at);
      } else {
        ReadShortOptions(argument, at);
      }
    }
    if (decided_) return parsed_;
    // Help comes before the missing command and the operand check, so "list --help" explains the
    // command instead of complaining that no library was given. A wrong option on the same line
    // has already been refused by then.
    if (help_asked_) {
      parsed_.outcome = Outcome::kHelp;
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

  // Ends the reading loop by way of Decide. The returned reference lets Parse refuse and return in
  // one statement; the readers ignore it and just return.
  ParsedCommandLine& Refuse(std::string error) {
    Decide(Outcome::kUsageError);
    parsed_.error = std::move(error);
    return parsed_;
  }

  std::optional<Command> command() const {
    return syntax_ != nullptr ? std::optional<Command>(syntax_->command) : std::nullopt;
  }

  // The command first, then its operands; "help" takes the name of the
  // command to explain.
  void ReadWord(std::string_view word, std::size_t at) {
    // Tested before syntax_, which is still null after "help": otherwise "help list" would select
    // list as the command to run.
    if (help_command_) {
      const CommandSyntax* topic = FindCommand(word);
      if (topic == nullptr) {
        Refuse("no command '" + std::string(word) + "' to explain" + DidYouMean(word, CommandNames()));
        return;
      }
      // The topic settles the outcome at once, so words after it are not read.
      Decide(Outcome::kHelp);
      parsed_.command = topic->command;
      return;
    }
    if (syntax_ == nullptr) {
      if (word == "help") {
        // The first flag makes the next word a topic. The second lets a bare "help" end as a
        // request for help with no command set.
        help_command_ = true;
        help_asked_ = true;
        return;
      }
      syntax_ = FindCommand(word);
      if (syntax_ == nullptr) {
        Refuse("unknown command '" + std::string(word) + "'" + DidYouMean(word, CommandNames()));
        return;
      }
      options().command = syntax_->command;
      // Kept apart from the options and not cleared by a later refusal, so the caller can still
      // tell which command a usage error belongs to.
      parsed_.command = syntax_->command;
      return;
    }
    // The two lists grow together, so the same index gives an operand and its place. An operand is
    // a whole argument, hence offset 0.
    options().operands.emplace_back(word);
    options().operand_places.push_back({at, 0});
  }

  // Before the command only the options that every command shares.
  void RefuseUnknown(std::string_view argument, std::string_view spelling, const std::string& hint) {
    if (syntax_ == nullptr) {
      Refuse("'" + std::string(argument) + "' before the command");
    } else {
      Refuse("'" + std::string(spelling) + "' is not an option of " + std::string(syntax_->name) + hint);
    }
  }

  // --name, --name=VALUE, or --name VALUE for the options that need one.
  void ReadLongOption(std::string_view argument, std::size_t at) {
    // In "--type=menu" the sign is at 6 and the value starts at offset 7. Without a sign, find
    // gives npos: the name is then the whole argument, and equals + 1 wraps round to offset 0.
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionSyntax* option = FindLongOption(name, command());
    if (option == nullptr) {
      RefuseUnknown(argument, name, syntax_ != nullptr ? DidYouMean(name, LongOptionNames(syntax_->command)) : "");
      return;
    }
    std::string_view value;
    ArgumentPlace place{at, equals + 1};
    // What counts is the sign, not whether text follows it: "--name=" gives an empty value and
    // does not reach for the next argument, and it is refused for an option that takes none.
    const bool attached = equals != std::string_view::npos;
    if (attached) value = argument.substr(equals + 1);
    if (option->value == OptionValue::kNone && attached) {
      Refuse("'" + std::string(name) + "' takes no value");
      return;
    }
    if (option->value == OptionValue::kRequired && !attached && !NextValue(name, &value, &place)) return;
    Apply(*option, value, place);
  }

  // Flags, bundled or not (-i -n, -in); a flag that takes a value takes the
  // rest of the argument (-A2, -efoo) or the next one.
  void ReadShortOptions(std::string_view argument, std::size_t at) {
    for (std::size_t letter_at = 1; letter_at < argument.size(); ++letter_at) {
      const char letter = argument[letter_at];
      const std::string spelling = {'-', letter};
      const OptionSyntax* option = FindShortOption(letter, command());
      if (option == nullptr) {
        RefuseUnknown(argument, spelling, SearchOnlyHint(letter));
        return;
      }
      if (option->value == OptionValue::kNone) {
        // Stopping here keeps the first outcome: a later letter of the bundle could otherwise
        // replace its error with another.
        if (!Apply(*option, {}, {})) return;
        continue;
      }
      std::string_view value = argument.substr(letter_at + 1);
      // For "-A2" the letter is at 1, so the value "2" starts at offset 2 of the same argument.
      // When nothing follows the letter, NextValue sets both the value and the place anew.
      ArgumentPlace place{at, letter_at + 1};
      if (value.empty() && !NextValue(spelling, &value, &place)) return;
      Apply(*option, value, place);
      return;
    }
  }

  // replace takes most of search's letters; of the others, what they are.
  std::string SearchOnlyHint(char letter) const {
    if (syntax_ == nullptr || syntax_->command != Command::kReplace) return "";
    // The letter has already failed the lookup for replace, so finding it under search shows that
    // it belongs to search alone.
    const OptionSyntax* option = FindShortOption(letter, Command::kSearch);
    if (option == nullptr) return "";
    return " (-" + std::string(1, letter) + " is " + std::string(option->name) + ", for search only)";
  }

  // Takes the next argument as it stands, even one that begins with a dash or is "--". Moving
  // next_ past it keeps Parse from reading it again. At the end of the arguments it refuses and
  // leaves value and place alone.
  bool NextValue(std::string_view spelling, std::string_view* value, ArgumentPlace* place) {
    if (next_ == arguments_.size()) {
      Refuse("'" + std::string(spelling) + "' needs a value");
      return false;
    }
    *place = {next_, 0};
    *value = arguments_[next_++];
    return true;
  }

  // Whether the rest of the argument is to be read.
  bool Apply(const OptionSyntax& option, std::string_view value, ArgumentPlace place) {
    switch (option.asks_for) {
      case Outcome::kHelp:
        help_asked_ = true;  // what follows is read all the same
        return true;
      case Outcome::kVersion:
        // Unlike help, this ends the reading, so mistakes later on the line go unreported.
        Decide(Outcome::kVersion);
        return false;
      case Outcome::kRun:
      case Outcome::kUsageError:
        break;
    }
    // Only ordinary options get this far. An empty refusal means that the value was accepted and
    // stored in the options.
    if (Refusal refused = option.apply(options(), value, place)) {
      Refuse(*refused);
      return false;
    }
    return true;
  }

  Refusal CheckOperands() {
    const std::size_t count = parsed_.options.operands.size();
    // The count is tested before the command's own check: "rename LIBRARY ENTRY" has two operands
    // where three are needed and stops here. syntax_ must be set, which Parse makes sure of before
    // the call.
    if (count < syntax_->min_operands || count > syntax_->max_operands) {
      return "wrong number of arguments for " + std::string(syntax_->name);
    }
    return syntax_->check(parsed_.options);
  }

  Options& options() { return parsed_.options; }

  const std::vector<std::string>& arguments_;
  // The first argument not read yet; both Parse and NextValue move it.
  std::size_t next_ = 0;
  ParsedCommandLine parsed_;
  // Null until the command word is read, and also after "help", whose topic goes into parsed_
  // only.
  const CommandSyntax* syntax_ = nullptr;
  bool decided_ = false;
  bool options_ended_ = false;
  bool help_asked_ = false;
  bool help_command_ = false;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) { return Parser(arguments).Parse(); }

const char* UsageText() {
  // Built on the first call and kept for the rest of the run, so the pointer handed out stays
  // valid.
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
  // No line end is added after the details: the texts in the table bring their own, and an empty
  // one adds nothing.
  return CommandUsage(command) + "\n" + std::string(syntax.summary) + "\n" + std::string(syntax.details);
}

std::string ShortUsage(const std::optional<Command>& command) {
  // With no command known there is no synopsis to show, so the user is sent to the list of
  // commands.
  if (!command) return "usage: libseek COMMAND [OPTIONS] ARGUMENTS (libseek --help lists the commands)\n";
  return CommandUsage(*command) + "\n(libseek help " + std::string(SyntaxOf(*command).name) + " says more)\n";
}

}  // namespace libseek
