#include "core/search_options.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <utility>

#include "core/entry_types.h"
#include "core/nearest_name.h"
#include "core/search_command_line.h"
#include "core/text.h"

namespace libseek {

using seekhost::EntryTypeNames;
using seekhost::ParseEntryType;
using textkit::LowerAscii;
namespace {

std::optional<std::int64_t> ParseCount(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

// Why an option's value was refused; empty when it was fine.
using Refusal = std::optional<std::string>;

// What an option sets.
struct Settings {
  SearchOptions& options;
  CommonSearchFlags& flags;
};

enum Commands : unsigned { kSearch = 1, kReplace = 2, kBoth = kSearch | kReplace };
enum class Value { kNone, kRequired, kOptional };

// How one option is written, which commands take it and what it sets. A
// new option is one more row.
struct OptionSyntax {
  char letter;            // its short form, or 0
  std::string_view name;  // its long form, "--count"
  Value value;
  unsigned commands;
  Refusal (*apply)(Settings& set, std::string_view value);
};

Refusal Count(std::string_view name, std::string_view value, std::int64_t* count) {
  const std::optional<std::int64_t> parsed = ParseCount(value);
  if (!parsed) return std::string(name) + " needs a number, not '" + std::string(value) + "'";
  *count = *parsed;
  return std::nullopt;
}

Refusal Context(Settings& set, std::string_view name, std::string_view value, bool before, bool after) {
  std::int64_t lines = 0;
  if (Refusal refused = Count(name, value, &lines)) return refused;
  if (before) set.options.context_before = static_cast<std::int32_t>(lines);
  if (after) set.options.context_after = static_cast<std::int32_t>(lines);
  set.options.context_given = true;
  return std::nullopt;
}

Refusal Matcher(Settings& set, bool regex) {
  // grep refuses -E with -F as well.
  if ((regex && set.options.fixed_strings) || (!regex && set.options.regex)) {
    return std::string("-E and -F cannot go together: TEXT is either a regular expression or plain text");
  }
  (regex ? set.options.regex : set.options.fixed_strings) = true;
  return std::nullopt;
}

Refusal ClassName(std::string* kept, std::string_view name, std::string_view value) {
  if (value.empty()) return "'" + std::string(name) + "' needs a class name";
  *kept = std::string(value);
  return std::nullopt;
}

#define LIBSEEK_FLAG(member) [](Settings& set, std::string_view) -> Refusal { return set.member = true, std::nullopt; }

constexpr OptionSyntax kOptions[] = {
    {'i', "--ignore-case", Value::kNone, kBoth, LIBSEEK_FLAG(options.ignore_case)},
    {'w', "--word-regexp", Value::kNone, kBoth, LIBSEEK_FLAG(options.whole_word)},
    {'x', "--line-regexp", Value::kNone, kSearch, LIBSEEK_FLAG(options.whole_line)},
    {'E', "--extended-regexp", Value::kNone, kBoth, [](Settings& set, std::string_view) { return Matcher(set, true); }},
    {'P', "--perl-regexp", Value::kNone, kBoth, [](Settings& set, std::string_view) { return Matcher(set, true); }},
    {'F', "--fixed-strings", Value::kNone, kBoth, [](Settings& set, std::string_view) { return Matcher(set, false); }},
    {'e', "--regexp", Value::kRequired, kSearch,
     [](Settings& set, std::string_view value) -> Refusal {
       set.options.patterns.emplace_back(value);
       return std::nullopt;
     }},
    {'v', "--invert-match", Value::kNone, kSearch, LIBSEEK_FLAG(options.invert)},
    {'o', "--only-matching", Value::kNone, kSearch, LIBSEEK_FLAG(options.only_matching)},
    {'n', "--line-number", Value::kNone, kSearch, LIBSEEK_FLAG(flags.line_numbers)},
    {'H', "--with-filename", Value::kNone, kSearch,
     [](Settings& set, std::string_view) -> Refusal { return set.options.with_names = true, std::nullopt; }},
    {'h', "--no-filename", Value::kNone, kSearch,
     [](Settings& set, std::string_view) -> Refusal { return set.options.with_names = false, std::nullopt; }},
    {'l', "--files-with-matches", Value::kNone, kSearch, LIBSEEK_FLAG(options.files_with_matches)},
    {'L', "--files-without-match", Value::kNone, kSearch, LIBSEEK_FLAG(options.files_without_match)},
    {'c', "--count", Value::kNone, kSearch, LIBSEEK_FLAG(options.count)},
    {'q', "--quiet", Value::kNone, kSearch, LIBSEEK_FLAG(options.quiet)},
    {0, "--silent", Value::kNone, kSearch, LIBSEEK_FLAG(options.quiet)},
    {'s', "--no-messages", Value::kNone, kBoth, LIBSEEK_FLAG(options.no_messages)},
    {'r', "--recursive", Value::kNone, kBoth, LIBSEEK_FLAG(options.recursive)},
    {'m', "--max-count", Value::kRequired, kSearch,
     [](Settings& set, std::string_view value) -> Refusal {
       std::int64_t count = 0;
       if (Refusal refused = Count("-m", value, &count)) return refused;
       set.options.max_count = static_cast<std::size_t>(count);
       return std::nullopt;
     }},
    {'j', "--threads", Value::kRequired, kSearch,
     [](Settings& set, std::string_view value) -> Refusal {
       std::int64_t count = 0;
       if (Refusal refused = Count("-j", value, &count)) return refused;
       if (count == 0) return std::string("-j needs a number of threads of 1 or more");
       set.options.threads = static_cast<std::size_t>(count);
       return std::nullopt;
     }},
    {'A', "--after-context", Value::kRequired, kSearch,
     [](Settings& set, std::string_view value) { return Context(set, "-A", value, false, true); }},
    {'B', "--before-context", Value::kRequired, kSearch,
     [](Settings& set, std::string_view value) { return Context(set, "-B", value, true, false); }},
    {'C', "--context", Value::kRequired, kSearch,
     [](Settings& set, std::string_view value) { return Context(set, "-C", value, true, true); }},
    {0, "--strip", Value::kNone, kBoth, LIBSEEK_FLAG(flags.strip_comments)},
    {0, "--dry-run", Value::kNone, kReplace, LIBSEEK_FLAG(options.dry_run)},
    {0, "--json", Value::kNone, kSearch, LIBSEEK_FLAG(flags.json)},
    {0, "--stats", Value::kNone, kSearch, LIBSEEK_FLAG(options.stats)},
    {0, "--library-bytes", Value::kNone, kBoth, LIBSEEK_FLAG(options.library_bytes)},
    {0, "--show-boxes", Value::kNone, kBoth, LIBSEEK_FLAG(flags.show_boxes)},
    {0, "--help", Value::kNone, kBoth, LIBSEEK_FLAG(flags.help)},
    {0, "--version", Value::kNone, kBoth, LIBSEEK_FLAG(flags.version)},
    {0, "--color", Value::kOptional, kBoth,
     [](Settings& set, std::string_view when) -> Refusal {
       // As in grep, --color alone means auto.
       if (when.empty() || when == "auto") {
         set.options.color = ColorChoice::kAuto;
       } else if (when == "always") {
         set.options.color = ColorChoice::kAlways;
       } else if (when == "never") {
         set.options.color = ColorChoice::kNever;
       } else {
         return "--color takes auto, always or never, not '" + std::string(when) + "'";
       }
       return std::nullopt;
     }},
    {0, "--entry", Value::kRequired, kBoth,
     [](Settings& set, std::string_view value) -> Refusal {
       set.options.entry_glob = std::string(value);
       return std::nullopt;
     }},
    {0, "--type", Value::kRequired, kBoth,
     [](Settings& set, std::string_view value) -> Refusal {
       set.options.entry_type = ParseEntryType(value);
       if (set.options.entry_type) return std::nullopt;
       return "'" + std::string(value) + "' is not an entry type (" + EntryTypeNames() + ", or a number)";
     }},
    {0, "--encoding", Value::kRequired, kBoth,
     [](Settings& set, std::string_view value) -> Refusal {
       set.options.code_page = ParseCodePage(value);
       if (set.options.code_page) return std::nullopt;
       return "'" + std::string(value) + "' is not a code page (try 1252, cp1250 or utf-8)";
     }},
    {0, "--label", Value::kRequired, kBoth,
     [](Settings& set, std::string_view value) -> Refusal {
       set.options.label_globs.emplace_back(value);
       return std::nullopt;
     }},
    {0, "--label-not", Value::kRequired, kBoth,
     [](Settings& set, std::string_view value) -> Refusal {
       set.options.label_not_globs.emplace_back(value);
       return std::nullopt;
     }},
    {0, "--in", Value::kRequired, kBoth,
     [](Settings& set, std::string_view value) { return ClassName(&set.options.in_class, "--in", value); }},
    {0, "--descendants-of", Value::kRequired, kBoth,
     [](Settings& set, std::string_view value) {
       return ClassName(&set.options.descendants_of, "--descendants-of", value);
     }},
    {0, "--libraries-from", Value::kRequired, kBoth,
     [](Settings& set, std::string_view value) -> Refusal {
       set.options.libraries_from.emplace_back(value);
       return std::nullopt;
     }},
};

#undef LIBSEEK_FLAG

// grep's spellings of the same options.
constexpr std::pair<std::string_view, std::string_view> kSynonyms[] = {{"--colour", "--color"}};

const OptionSyntax* FindLong(std::string_view name) {
  for (const auto& [synonym, meant] : kSynonyms) {
    if (name == synonym) name = meant;
  }
  for (const OptionSyntax& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const OptionSyntax* FindShort(char letter) {
  for (const OptionSyntax& option : kOptions) {
    if (option.letter != 0 && option.letter == letter) return &option;
  }
  return nullptr;
}

class Parser {
 public:
  Parser(bool replace, const std::vector<std::string>& arguments, std::size_t first, SearchOptions* options,
         CommonSearchFlags* flags, std::string* error)
      : replace_(replace),
        command_(replace ? "replace" : "search"),
        commands_(replace ? kReplace : kSearch),
        arguments_(arguments),
        i_(first),
        set_{*options, *flags},
        error_(*error) {}

  bool Parse() {
    std::vector<std::string> operands;
    bool options_ended = false;
    for (; i_ < arguments_.size(); ++i_) {
      const std::string_view argument = arguments_[i_];
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        operands.emplace_back(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument.substr(0, 2) == "--") {
        if (!LongOption(argument)) return false;
      } else if (!ShortOptions(argument)) {
        return false;
      }
      if (set_.flags.help || set_.flags.version) return true;
    }
    return Operands(std::move(operands));
  }

 private:
  bool Fail(std::string text) {
    error_ = std::move(text);
    return false;
  }
  bool Takes(const OptionSyntax* option) const { return option != nullptr && (option->commands & commands_) != 0; }
  bool Apply(const OptionSyntax& option, std::string_view value) {
    if (Refusal refused = option.apply(set_, value)) return Fail(*refused);
    return true;
  }

  // The value of an option given as --name=value, or as the next argument.
  bool NextValue(std::string_view name, std::string_view* value) {
    if (i_ + 1 >= arguments_.size()) return Fail("'" + std::string(name) + "' needs a value");
    *value = arguments_[++i_];
    return true;
  }

  bool LongOption(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionSyntax* option = FindLong(name);
    if (!Takes(option)) {
      return Fail("'" + std::string(name) + "' is not an option of " + command_ +
                  DidYouMean(name, SearchOptionNames(replace_)));
    }
    std::string_view value;
    const bool attached = equals != std::string_view::npos;
    if (attached) value = argument.substr(equals + 1);
    if (option->value == Value::kNone && attached) return Fail("'" + std::string(name) + "' takes no value");
    if (option->value == Value::kRequired && !attached && !NextValue(name, &value)) return false;
    return Apply(*option, value);
  }

  // Flags, bundled or not (-i -n, -in); a flag that takes a value takes the
  // rest of the argument (-A2, -efoo) or the next one.
  bool ShortOptions(std::string_view argument) {
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const char letter = argument[at];
      const std::string spelling = {'-', letter};
      const OptionSyntax* option = FindShort(letter);
      if (!Takes(option)) {
        std::string hint;
        if (option != nullptr) hint = " (" + spelling + " is " + std::string(option->name) + ", for search only)";
        return Fail("'" + spelling + "' is not an option of " + command_ + hint);
      }
      if (option->value == Value::kNone) {
        if (!Apply(*option, {})) return false;
        continue;
      }
      std::string_view value = argument.substr(at + 1);
      if (value.empty() && !NextValue(spelling, &value)) return false;
      return Apply(*option, value);
    }
    return true;
  }

  bool Operands(std::vector<std::string> operands) {
    SearchOptions& options = set_.options;
    if (!options.in_class.empty() && !options.descendants_of.empty()) {
      return Fail("--in and --descendants-of do not go together: give one");
    }
    options.operands = operands;
    std::size_t next = 0;
    if (replace_) {
      if (operands.size() < 2) return Fail("replace needs OLD, NEW and a library");
      options.patterns = {operands[0]};
      options.replacement = operands[1];
      next = 2;
      if (options.patterns[0].empty()) return Fail("the text to replace is empty");
    } else if (options.patterns.empty()) {
      if (operands.empty()) return Fail("search needs a TEXT and a library");
      options.patterns.push_back(operands[0]);
      next = 1;
    }
    for (const std::string& pattern : options.patterns) {
      // A regular expression may match empty lines (^$), as grep's do.
      if (pattern.empty() && !options.regex) return Fail("an empty search text matches everything; give a text");
    }
    options.libraries.assign(operands.begin() + static_cast<std::ptrdiff_t>(next), operands.end());
    if (options.libraries.empty() && options.libraries_from.empty()) {
      return Fail(command_ + " needs a library, a folder or --libraries-from FILE");
    }
    return true;
  }

  const bool replace_;
  const std::string command_;
  const unsigned commands_;
  const std::vector<std::string>& arguments_;
  std::size_t i_;
  Settings set_;
  std::string& error_;
};

bool LooksLikeLibrary(const std::string& path, bool (*exists)(const std::string&)) {
  const std::string lowered = LowerAscii(path);
  return lowered.size() > 4 && lowered.compare(lowered.size() - 4, 4, ".qxl") == 0 && exists(path);
}

}  // namespace

std::optional<std::uint32_t> ParseCodePage(std::string_view name) {
  const std::string lowered = LowerAscii(name);
  std::string_view digits = lowered;
  if (lowered == "utf-8" || lowered == "utf8") return 65001;
  if (lowered == "latin1" || lowered == "latin-1" || lowered == "iso-8859-1") return 28591;
  for (std::string_view prefix : {"windows-", "cp"}) {
    if (digits.substr(0, prefix.size()) == prefix) {
      digits.remove_prefix(prefix.size());
      break;
    }
  }
  const std::optional<std::int64_t> number = ParseCount(digits);
  if (!number || *number == 0 || *number > 65535 || digits.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

std::vector<std::string_view> SearchOptionNames(bool replace) {
  std::vector<std::string_view> names;
  for (const OptionSyntax& option : kOptions) {
    if ((option.commands & (replace ? kReplace : kSearch)) != 0) names.push_back(option.name);
  }
  for (const auto& [synonym, meant] : kSynonyms) names.push_back(synonym);
  return names;
}

std::optional<std::string> MisplacedTextHint(bool replace, const SearchOptions& options,
                                             bool (*exists)(const std::string& path)) {
  const std::size_t texts = replace ? 2 : options.operands.size() - options.libraries.size();
  if (options.libraries.empty() || texts == 0 || options.operands.size() < texts) return std::nullopt;
  for (const std::string& library : options.libraries) {
    if (exists(library)) return std::nullopt;
  }
  for (std::size_t i = 0; i < texts; ++i) {
    const std::string& text = options.operands[i];
    if (!LooksLikeLibrary(text, exists)) continue;
    std::string order = replace ? "OLD NEW LIBRARY..." : "TEXT LIBRARY...";
    return "'" + options.libraries.front() + "' is not a library, but '" + text + "', given as " +
           (replace ? (i == 0 ? "OLD" : "NEW") : "TEXT") + ", is one: " + std::string(replace ? "replace" : "search") +
           " takes " + order;
  }
  return std::nullopt;
}

bool ParseSearchArguments(bool replace, const std::vector<std::string>& arguments, std::size_t first,
                          SearchOptions* options, CommonSearchFlags* flags, std::string* error) {
  return Parser(replace, arguments, first, options, flags, error).Parse();
}

ParsedCommandLine ParseSearchCommandLine(Command command, const std::vector<std::string>& arguments, std::size_t first,
                                         ParsedCommandLine parsed) {
  CommonSearchFlags flags;
  Options& options = parsed.options;
  parsed.error.clear();
  parsed.command = command;
  if (!ParseSearchArguments(command == Command::kReplace, arguments, first, &options.search, &flags, &parsed.error)) {
    parsed.outcome = ParsedCommandLine::Outcome::kUsageError;
    return parsed;
  }
  options.ignore_case = options.search.ignore_case;
  options.line_numbers = flags.line_numbers;
  options.json = flags.json;
  options.strip_comments = flags.strip_comments;
  options.show_boxes = options.show_boxes || flags.show_boxes;
  options.operands = options.search.operands;
  parsed.outcome = flags.version ? ParsedCommandLine::Outcome::kVersion
                   : flags.help  ? ParsedCommandLine::Outcome::kHelp
                                 : ParsedCommandLine::Outcome::kRun;
  return parsed;
}

}  // namespace libseek
