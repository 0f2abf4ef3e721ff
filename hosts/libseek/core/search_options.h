// The options of `search` and `replace`, read with grep's letters and
// meanings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libseek {

enum class ColorChoice { kAuto, kAlways, kNever };

// Where a text stood on the command line: the argument (from 0, the
// program's name left out) and the byte of it where the text begins, after
// "-e" or "--regexp=".
struct ArgumentPlace {
  std::size_t argument = 0;
  std::size_t offset = 0;
};

struct SearchOptions {
  std::vector<std::string> patterns;          // -e TEXT, each; else the first operand
  std::vector<ArgumentPlace> pattern_places;  // where each stood on the command line
  bool ignore_case = false;                   // -i
  bool whole_word = false;                    // -w
  bool whole_line = false;                    // -x
  bool regex = false;                         // -E (or -P)
  bool fixed_strings = false;                 // -F: the default, said aloud
  bool invert = false;                        // -v: the lines that do not match
  bool only_matching = false;                 // -o: each match on a line of its own
  bool files_with_matches = false;            // -l
  bool files_without_match = false;           // -L
  bool count = false;                         // -c
  bool quiet = false;                         // -q
  bool no_messages = false;                   // -s: no message about a library that cannot be read
  bool recursive = false;                     // -r: folders' subfolders too
  bool stats = false;                         // --stats: what was searched, on stderr
  bool dry_run = false;                       // replace --dry-run
  bool library_bytes = false;                 // --library-bytes: text in the libraries' code page, not UTF-8
  std::optional<bool> with_names;             // -H, -h: the LIBRARY:ENTRY prefix (on unless -h)
  std::int32_t context_before = 0;            // -B, -C
  std::int32_t context_after = 0;             // -A, -C
  bool context_given = false;                 // -A, -B or -C, even with 0
  std::optional<std::size_t> max_count;       // -m: matching lines per entry; none for all
  std::size_t threads = 0;                    // -j: threads that search, 0 for one per processor
  ColorChoice color = ColorChoice::kAuto;
  std::string entry_glob;                          // --entry
  std::optional<std::int16_t> entry_type;          // --type
  std::vector<std::string> libraries_from;         // --libraries-from FILE, each
  std::optional<std::uint32_t> code_page;          // --encoding; the ANSI code page if none
  std::vector<std::string> label_globs;            // --label, each: the match's context label matches one
  std::vector<std::string> label_not_globs;        // --label-not, each: and none of these
  std::string in_class;                            // --in: the class's entries and its ancestors'
  std::string descendants_of;                      // --descendants-of: the class's and its descendants'
  std::string replacement;                         // replace's NEW
  std::optional<ArgumentPlace> replacement_place;  // where it stood
  std::vector<std::string> libraries;              // libraries and folders, as given
  std::vector<std::string> operands;               // every operand, TEXT and OLD NEW included
};

// A code page by its number (1252), cpNNNN, windows-NNNN, utf-8 or latin1, in
// any case.
std::optional<std::uint32_t> ParseCodePage(std::string_view name);

// A count as grep takes it: decimal digits, 0 up to 2^31 - 1.
std::optional<std::int64_t> ParseCount(std::string_view text);

// The operands of search (TEXT LIBRARY..., or LIBRARY... after -e) or of
// replace (OLD NEW LIBRARY...) read into `options`, with where each stood;
// why they were refused, if they were.
std::optional<std::string> ReadSearchOperands(bool replace, const std::vector<std::string>& operands,
                                              const std::vector<ArgumentPlace>& places, SearchOptions* options);

// When the library operands do not exist and the search text names a library
// (`search app.qxl total`): what the user likely meant, for the message.
std::optional<std::string> MisplacedTextHint(bool replace, const SearchOptions& options,
                                             bool (*exists)(const std::string& path));

// What `libseek --help` and `libseek help search` (or replace) say of them.
inline constexpr std::string_view kSearchSynopsis = "search [OPTIONS] TEXT LIBRARY|FOLDER...  (or -e TEXT...)";
inline constexpr std::string_view kSearchSummary =
    "every line of every entry that holds TEXT, as LIBRARY:ENTRY:LABEL:LINE";
inline constexpr std::string_view kSearchDetails =
    "Matching:\n"
    "  -F, --fixed-strings  TEXT is plain text (the default)\n"
    "  -E, --extended-regexp, -P, --perl-regexp\n"
    "                       TEXT is a regular expression (Perl's syntax, as PCRE2 reads it)\n"
    "  -e, --regexp=TEXT    a text to look for; give several for lines that hold any of them\n"
    "  -i, --ignore-case    ignore the case of every letter of the libraries' code page,\n"
    "                       not only of A-Z, as ripgrep folds Unicode letters (ASCII only\n"
    "                       in double-byte code pages)\n"
    "  -w, --word-regexp    whole identifiers only\n"
    "  -x, --line-regexp    whole lines only\n"
    "  -v, --invert-match   the lines that do not match\n"
    "  --strip              leave comments out of the search (lines are printed whole)\n"
    "What is printed:\n"
    "  -n, --line-number    line numbers: LIBRARY:ENTRY:NUMBER:LABEL:LINE\n"
    "  -H, --with-filename  the LIBRARY:ENTRY prefix (the default)\n"
    "  -h, --no-filename    no LIBRARY:ENTRY prefix\n"
    "  -o, --only-matching  each match alone, on a line of its own\n"
    "  -l, --files-with-matches   LIBRARY:ENTRY of the entries that match, once each\n"
    "  -L, --files-without-match  LIBRARY:ENTRY of the entries that do not\n"
    "  -c, --count          LIBRARY:ENTRY:COUNT, the matching lines of each entry that has some\n"
    "  -q, --quiet, --silent  nothing; exit 0 at the first match\n"
    "  -s, --no-messages    no message about libraries that cannot be read\n"
    "  -m, --max-count=NUM  at most NUM matching lines of each entry (0: none, exit 1)\n"
    "  -A, --after-context=NUM, -B, --before-context=NUM, -C, --context=NUM\n"
    "                       lines of the entry after, before, around each match\n"
    "                       (LIBRARY:ENTRY-LABEL-LINE; groups apart by --)\n"
    "  --json               one JSON object per match, in UTF-8 (with --in or\n"
    "                       --descendants-of: the class and its depth too)\n"
    "  --color[=WHEN], --colour[=WHEN]  WHEN is auto (the default: when stdout is a\n"
    "                       terminal), always or never; colours as grep's\n"
    "  --library-bytes      lines and messages in the libraries' own bytes, not in UTF-8\n"
    "  --stats              how many entries and lines were searched, on stderr\n"
    "  -j, --threads=NUM    search on NUM threads (default: one per processor); the same output\n"
    "Which entries:\n"
    "  --entry=GLOB         entries whose name matches GLOB (* and ?, any case)\n"
    "  --type=T             entries of type T (a number or a name, as import takes it)\n"
    "  --label=GLOB         matches whose context label matches GLOB (* and ?, any case);\n"
    "                       give several for any of them\n"
    "  --label-not=GLOB     leave out the matches whose label matches GLOB\n"
    "  --in=CLASS           the entries of CLASS and of each of its ancestors, nearest first\n"
    "  --descendants-of=CLASS  the entries of CLASS and of every class that inherits\n"
    "                       from it, at any depth, in any library given\n"
    "  FOLDER               every library (*.qxl) in it; -r, --recursive in its subfolders too\n"
    "  --libraries-from=FILE  the libraries named in FILE, one a line\n"
    "  --encoding=CP        the libraries' code page (1252, cp1250, utf-8...; default: the ANSI one)\n"
    "Output is UTF-8 (to a terminal, a pipe or a file), messages too.\n"
    "Exit status: 0 when a line matched, 1 when none did, 2 on any error.\n";
inline constexpr std::string_view kReplaceSynopsis =
    "replace [-i] [-w] [-E] [--dry-run] [FILTERS] OLD NEW LIBRARY|FOLDER...";
inline constexpr std::string_view kReplaceSummary =
    "replace every OLD by NEW in every entry and compile each one changed";
inline constexpr std::string_view kReplaceDetails =
    "  -i, --ignore-case    ignore the case of OLD's letters (every letter of the code page)\n"
    "  -w, --word-regexp    whole identifiers only\n"
    "  -E, --extended-regexp, -P, --perl-regexp\n"
    "                       OLD is a regular expression; NEW may name its groups: $1, ${1},\n"
    "                       ${name}, and $$ for a dollar (PCRE2's substitution)\n"
    "  -F, --fixed-strings  OLD and NEW are plain text (the default)\n"
    "  --dry-run            show each change as a unified diff; store nothing\n"
    "  --color[=WHEN]       colour the diff (auto, always, never)\n"
    "  FILTERS              search's --entry GLOB, --type T, --label GLOB, --label-not GLOB,\n"
    "                       --in CLASS, --descendants-of CLASS, --strip (leave comments as\n"
    "                       they are), -r, --libraries-from FILE and --encoding CP\n"
    "Each changed entry is imported and compiled with its type and comments; one whose\n"
    "compile fails is left as it was, with the compiler's messages printed. An entry\n"
    "that the replacement leaves as it was is not stored. A summary line ends the run.\n"
    "Exit status: 0 when all were stored, 1 when nothing was to be replaced, 2 on any error.\n";

}  // namespace libseek
