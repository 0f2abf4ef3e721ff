/*
 * Holds the table that maps an option's spelling to the commands that take it and to a captureless
 * function that checks the value and stores it in Options. The lookups scan the table from the top
 * and return the first row whose spelling and command bits both match, so one spelling can have
 * several rows as long as their command sets stay disjoint. Rows that ask for help or the version
 * carry a null apply, so asks_for has to be looked at before apply is called. An apply function
 * reports a bad value by returning the message, and success by returning nullopt.
 */
#include "hosts/libseek/core/command_options.h"

#include <cstddef>
#include <utility>

#include "hosts/libseek/core/history_times.h"
#include "hosts/libseek/core/search_options.h"
#include "hosts/seekhost/core/entry_types.h"

namespace libseek {

using seekhost::EntryTypeNames;
using seekhost::ParseEntryType;

namespace {

// These are bit masks, not enumerators: Command is a scoped enum, so the names do not clash.
// Search is enumerator 0 and replace is 5, which makes the masks 1 and 32, and the pair 33.
constexpr std::uint32_t kSearch = CommandBit(Command::kSearch);
constexpr std::uint32_t kReplace = CommandBit(Command::kReplace);
constexpr std::uint32_t kSearchAndReplace = kSearch | kReplace;
// Bits 0 to 30, so a command added to the enum is covered without a change here. Bit 31 is left
// out, and a row that is also valid before the command has to add kBeforeTheCommand itself.
constexpr std::uint32_t kEveryCommand = ~kBeforeTheCommand;

// Writes *count only when the value parses. `name` serves the message alone, and callers pass the
// short form, so a bad --max-count value is reported as -m.
Refusal CountOf(std::string_view name, std::string_view value, std::int64_t* count) {
  const std::optional<std::int64_t> parsed = ParseCount(value);
  if (!parsed) return std::string(name) + " needs a number, not '" + std::string(value) + "'";
  *count = *parsed;
  return std::nullopt;
}

// Each side is written only when its flag is set, so options for different sides add up and a
// repeated side keeps the last number. context_given lets an explicit 0 be told from no context
// option at all.
Refusal Context(SearchOptions& search, std::string_view name, std::string_view value, bool before, bool after) {
  std::int64_t lines = 0;
  if (Refusal refused = CountOf(name, value, &lines)) return refused;
  if (before) search.context_before = static_cast<std::int32_t>(lines);
  if (after) search.context_after = static_cast<std::int32_t>(lines);
  search.context_given = true;
  return std::nullopt;
}

// `regex` is true for -E and -P, false for -F. Only the opposite flag is tested, so repeating an
// option or joining -E with -P passes, while a mixed pair is refused at its second member,
// whichever came first. The conditional below yields a reference to the chosen field, which is
// what makes it assignable.
Refusal Matcher(SearchOptions& search, bool regex) {
  // grep refuses -E with -F as well.
  if ((regex && search.fixed_strings) || (!regex && search.regex)) {
    return std::string("-E and -F cannot go together: TEXT is either a regular expression or plain text");
  }
  (regex ? search.regex : search.fixed_strings) = true;
  return std::nullopt;
}

// Refuses an empty value, as in --in=, before touching *kept, so a refusal leaves an earlier class
// name in place. A repeated option replaces the name.
Refusal ClassName(std::string* kept, std::string_view name, std::string_view value) {
  if (value.empty()) return "'" + std::string(name) + "' needs a class name";
  *kept = std::string(value);
  return std::nullopt;
}

// Shared by both --type rows, which pass different fields. The parse result is stored before it is
// tested, so a refused value also clears a type set earlier.
Refusal EntryType(std::optional<std::int16_t>* type, std::string_view value) {
  *type = ParseEntryType(value);
  if (*type) return std::nullopt;
  return "'" + std::string(value) + "' is not an entry type (" + EntryTypeNames() + ", or a number)";
}

// The member is pasted as text, so a path such as search.whole_word works. The comma expression
// does the assignment first and then returns nullopt, meaning accepted. Having no captures lets
// the lambda convert to the plain function pointer that the constexpr table stores.
#define LIBSEEK_FLAG(member) \
  [](Options& options, std::string_view, ArgumentPlace) -> Refusal { return options.member = true, std::nullopt; }
// Assigns, so the last occurrence of the option wins; an empty value is stored like any other.
#define LIBSEEK_TEXT(member)                                               \
  [](Options& options, std::string_view value, ArgumentPlace) -> Refusal { \
    options.member = std::string(value);                                   \
    return std::nullopt;                                                   \
  }
// Appends, so each occurrence adds a value and the order of the command line is kept.
#define LIBSEEK_ONE_MORE(member)                                           \
  [](Options& options, std::string_view value, ArgumentPlace) -> Refusal { \
    options.member.emplace_back(value);                                    \
    return std::nullopt;                                                   \
  }

using Outcome = ParsedCommandLine::Outcome;

// search's and replace's letters and names are grep's. Suggestions list the
// names in this order.
constexpr OptionSyntax kOptions[] = {
    {'i', "--ignore-case", OptionValue::kNone, kSearchAndReplace,
     [](Options& options, std::string_view, ArgumentPlace) -> Refusal {
       // The setting is held in two places, and both are set together so that code reading either
       // one sees the same answer.
       options.ignore_case = options.search.ignore_case = true;
       return std::nullopt;
     }},
    {'w', "--word-regexp", OptionValue::kNone, kSearchAndReplace, LIBSEEK_FLAG(search.whole_word)},
    {'x', "--line-regexp", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.whole_line)},
    {'E', "--extended-regexp", OptionValue::kNone, kSearchAndReplace,
     [](Options& options, std::string_view, ArgumentPlace) { return Matcher(options.search, true); }},
    {'P', "--perl-regexp", OptionValue::kNone, kSearchAndReplace,
     [](Options& options, std::string_view, ArgumentPlace) { return Matcher(options.search, true); }},
    {'F', "--fixed-strings", OptionValue::kNone, kSearchAndReplace,
     [](Options& options, std::string_view, ArgumentPlace) { return Matcher(options.search, false); }},
    {'e', "--regexp", OptionValue::kRequired, kSearch,
     [](Options& options, std::string_view value, ArgumentPlace place) -> Refusal {
       // patterns and pattern_places run in parallel: place i belongs to pattern i, so the two
       // must grow together.
       options.search.patterns.emplace_back(value);
       options.search.pattern_places.push_back(place);
       return std::nullopt;
     }},
    {'v', "--invert-match", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.invert)},
    {'o', "--only-matching", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.only_matching)},
    {'n', "--line-number", OptionValue::kNone, kSearch, LIBSEEK_FLAG(line_numbers)},
    {'H', "--with-filename", OptionValue::kNone, kSearch,
     [](Options& options, std::string_view, ArgumentPlace) -> Refusal {
       // -H and -h write the same field, so the last one given decides: -H -h ends with false.
       return options.search.with_names = true, std::nullopt;
     }},
    {'h', "--no-filename", OptionValue::kNone, kSearch,
     [](Options& options, std::string_view, ArgumentPlace) -> Refusal {
       return options.search.with_names = false, std::nullopt;
     }},
    {'l', "--files-with-matches", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.files_with_matches)},
    {'L', "--files-without-match", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.files_without_match)},
    {'c', "--count", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.count)},
    {'q', "--quiet", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.quiet)},
    {0, "--silent", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.quiet)},
    {'s', "--no-messages", OptionValue::kNone, kSearchAndReplace, LIBSEEK_FLAG(search.no_messages)},
    {'r', "--recursive", OptionValue::kNone, kSearchAndReplace, LIBSEEK_FLAG(search.recursive)},
    {'m', "--max-count", OptionValue::kRequired, kSearch,
     [](Options& options, std::string_view value, ArgumentPlace) -> Refusal {
       std::int64_t count = 0;
       if (Refusal refused = CountOf("-m", value, &count)) return refused;
       options.search.max_count = static_cast<std::size_t>(count);
       return std::nullopt;
     }},
    {'j', "--threads", OptionValue::kRequired, kSearch,
     [](Options& options, std::string_view value, ArgumentPlace) -> Refusal {
       std::int64_t count = 0;
       if (Refusal refused = CountOf("-j", value, &count)) return refused;
       // CountOf sets no lower bound of its own, so zero threads is ruled out here. -m has no such
       // check.
       if (count == 0) return std::string("-j needs a number of threads of 1 or more");
       options.search.threads = static_cast<std::size_t>(count);
       return std::nullopt;
     }},
    {'A', "--after-context", OptionValue::kRequired, kSearch,
     [](Options& options, std::string_view value, ArgumentPlace) {
       // The flags stand for before, then after, so -A leaves context_before alone.
       return Context(options.search, "-A", value, false, true);
     }},
    {'B', "--before-context", OptionValue::kRequired, kSearch,
     [](Options& options, std::string_view value, ArgumentPlace) {
       return Context(options.search, "-B", value, true, false);
     }},
    {'C', "--context", OptionValue::kRequired, kSearch,
     [](Options& options, std::string_view value, ArgumentPlace) {
       // Sets both sides, and a later -A or -B can still change one: -C 2 -B 5 ends with 5 before
       // and 2 after.
       return Context(options.search, "-C", value, true, true);
     }},
    {0, "--strip", OptionValue::kNone, kSearchAndReplace, LIBSEEK_FLAG(strip_comments)},
    {0, "--dry-run", OptionValue::kNone, kReplace, LIBSEEK_FLAG(search.dry_run)},
    {0, "--json", OptionValue::kNone, kSearch | CommandBit(Command::kList), LIBSEEK_FLAG(json)},
    {0, "--stats", OptionValue::kNone, kSearch, LIBSEEK_FLAG(search.stats)},
    {0, "--library-bytes", OptionValue::kNone, kSearchAndReplace, LIBSEEK_FLAG(search.library_bytes)},
    // Real message boxes instead of captured ones, for every command.
    {0, "--show-boxes", OptionValue::kNone, kEveryCommand | kBeforeTheCommand, LIBSEEK_FLAG(show_boxes)},
    // -h is grep's --no-filename in search, and replace keeps it free.
    {0, "--help", OptionValue::kNone, kSearchAndReplace, nullptr, Outcome::kHelp},
    {'h', "--help", OptionValue::kNone, (kEveryCommand & ~kSearchAndReplace) | kBeforeTheCommand, nullptr,
     Outcome::kHelp},
    // export's own --version N names an earlier version of the entry.
    {0, "--version", OptionValue::kNone, (kEveryCommand & ~CommandBit(Command::kExport)) | kBeforeTheCommand, nullptr,
     Outcome::kVersion},
    {0, "--color", OptionValue::kOptional, kSearchAndReplace,
     [](Options& options, std::string_view when, ArgumentPlace) -> Refusal {
       // As in grep, --color alone means auto.
       if (when.empty() || when == "auto") {
         options.search.color = ColorChoice::kAuto;
       } else if (when == "always") {
         options.search.color = ColorChoice::kAlways;
       } else if (when == "never") {
         options.search.color = ColorChoice::kNever;
       } else {
         // The comparison is exact, so "Always" is refused too.
         return "--color takes auto, always or never, not '" + std::string(when) + "'";
       }
       return std::nullopt;
     }},
    {0, "--entry", OptionValue::kRequired, kSearchAndReplace, LIBSEEK_TEXT(search.entry_glob)},
    {0, "--type", OptionValue::kRequired, kSearchAndReplace,
     [](Options& options, std::string_view value, ArgumentPlace) {
       // Writes the filter in SearchOptions, whereas import's --type row writes
       // Options::entry_type. The command bits decide which of the two rows is found.
       return EntryType(&options.search.entry_type, value);
     }},
    {0, "--encoding", OptionValue::kRequired, kSearchAndReplace,
     [](Options& options, std::string_view value, ArgumentPlace) -> Refusal {
       options.search.code_page = ParseCodePage(value);
       if (options.search.code_page) return std::nullopt;
       return "'" + std::string(value) + "' is not a code page (try 1252, cp1250 or utf-8)";
     }},
    {0, "--label", OptionValue::kRequired, kSearchAndReplace, LIBSEEK_ONE_MORE(search.label_globs)},
    {0, "--label-not", OptionValue::kRequired, kSearchAndReplace, LIBSEEK_ONE_MORE(search.label_not_globs)},
    {0, "--in", OptionValue::kRequired, kSearchAndReplace,
     [](Options& options, std::string_view value, ArgumentPlace) {
       return ClassName(&options.search.in_class, "--in", value);
     }},
    {0, "--descendants-of", OptionValue::kRequired, kSearchAndReplace,
     [](Options& options, std::string_view value, ArgumentPlace) {
       return ClassName(&options.search.descendants_of, "--descendants-of", value);
     }},
    {0, "--libraries-from", OptionValue::kRequired, kSearchAndReplace, LIBSEEK_ONE_MORE(search.libraries_from)},

    // The library jobs' options.
    {0, "--version", OptionValue::kRequired, CommandBit(Command::kExport),
     [](Options& options, std::string_view value, ArgumentPlace) -> Refusal {
       // ParseVersionCount accepts 0, so that is excluded separately: "12" selects version 12,
       // while "0", "abc" and an empty value all get the same refusal.
       options.version = ParseVersionCount(value);
       if (!options.version || *options.version == 0) return "'" + std::string(value) + "' is not a version number";
       return std::nullopt;
     }},
    {0, "--keep", OptionValue::kRequired, CommandBit(Command::kPrune),
     [](Options& options, std::string_view value, ArgumentPlace) -> Refusal {
       // Unlike export's --version, 0 is a valid value here, so only a failed parse is refused.
       options.keep = ParseVersionCount(value);
       if (!options.keep) return "'" + std::string(value) + "' is not a count of versions";
       return std::nullopt;
     }},
    {0, "--before", OptionValue::kRequired, CommandBit(Command::kPrune),
     [](Options& options, std::string_view value, ArgumentPlace) -> Refusal {
       options.before = ParseUtcTime(value);
       if (!options.before) return "'" + std::string(value) + "' is not a date (YYYY-MM-DD [HH:MM[:SS]], UTC)";
       return std::nullopt;
     }},
    {0, "--type", OptionValue::kRequired, CommandBit(Command::kImport),
     [](Options& options, std::string_view value, ArgumentPlace) { return EntryType(&options.entry_type, value); }},
    {0, "--comments", OptionValue::kRequired, CommandBit(Command::kImport), LIBSEEK_TEXT(comments)},
    {0, "--all", OptionValue::kNone, CommandBit(Command::kExport) | CommandBit(Command::kImport),
     LIBSEEK_FLAG(whole_library)},
    {0, "--lf", OptionValue::kNone, CommandBit(Command::kExport), LIBSEEK_FLAG(lf_line_ends)},
    {0, "--descendants", OptionValue::kNone, CommandBit(Command::kHierarchy), LIBSEEK_FLAG(descendants)},
};

#undef LIBSEEK_FLAG
#undef LIBSEEK_TEXT
#undef LIBSEEK_ONE_MORE

// grep's spellings of the same options.
constexpr std::pair<std::string_view, std::string_view> kSynonyms[] = {{"--colour", "--color"}};

// Without a command the test is against bit 31 alone. --strip has mask 33: search (bit 1) matches,
// export (bit 4) does not, and neither does the position before the command.
bool Takes(const OptionSyntax& option, std::optional<Command> command) {
  return (option.commands & (command ? CommandBit(*command) : kBeforeTheCommand)) != 0;
}

}  // namespace

// Names must match in full; abbreviations are not resolved. "--version" shows why the command
// matters: for export the first such row is masked out and the one that requires a value is found,
// otherwise the row asking for kVersion is. The pointer refers to the static table, so it stays
// valid and is not to be freed.
const OptionSyntax* FindLongOption(std::string_view name, std::optional<Command> command) {
  for (const auto& [synonym, meant] : kSynonyms) {
    // Replacing the name up front means a synonym needs no table row and cannot drift from the
    // option it stands for.
    if (name == synonym) name = meant;
  }
  for (const OptionSyntax& option : kOptions) {
    if (option.name == name && Takes(option, command)) return &option;
  }
  return nullptr;
}

// The same letter can mean different options: 'h' finds --no-filename for search, --help for list
// or before the command, and nothing for replace.
const OptionSyntax* FindShortOption(char letter, std::optional<Command> command) {
  for (const OptionSyntax& option : kOptions) {
    // Rows without a short form hold 0, so without the first test a NUL character would match one
    // of them.
    if (option.letter != 0 && option.letter == letter && Takes(option, command)) return &option;
  }
  return nullptr;
}

// Names come in table order with synonyms last. The views point at string literals, so they
// outlive the call.
std::vector<std::string_view> LongOptionNames(Command command) {
  std::vector<std::string_view> names;
  for (const OptionSyntax& option : kOptions) {
    if (Takes(option, command)) names.push_back(option.name);
  }
  for (const auto& [synonym, meant] : kSynonyms) {
    // Asking for the target first lists --colour only for commands that take --color.
    if (FindLongOption(meant, command) != nullptr) names.push_back(synonym);
  }
  return names;
}

std::optional<std::int32_t> ParseVersionCount(std::string_view text) {
  // Nine digits give at most 999999999, which fits in 32 bits, so the loop cannot overflow. The
  // limit counts characters, so leading zeros use it up as well.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int32_t count = 0;
  for (const char c : text) {
    // Signs and spaces are refused too: "007" gives 7, but "+5" and "-1" give nothing.
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
  }
  return count;
}

}  // namespace libseek
