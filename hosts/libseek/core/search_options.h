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

struct SearchOptions {
  std::vector<std::string> patterns;  // -e TEXT, each; else the first operand
  bool ignore_case = false;           // -i
  bool whole_word = false;            // -w
  bool regex = false;                 // -E
  bool files_with_matches = false;    // -l
  bool count = false;                 // -c
  bool quiet = false;                 // -q
  bool recursive = false;             // -r: folders' subfolders too
  bool stats = false;                 // --stats: what was searched, on stderr
  bool dry_run = false;               // replace --dry-run
  std::int32_t context_before = 0;    // -B, -C
  std::int32_t context_after = 0;     // -A, -C
  std::size_t max_count = 0;          // -m: matching lines per entry, 0 for all
  std::size_t threads = 0;            // -j: threads that search, 0 for one per processor
  ColorChoice color = ColorChoice::kAuto;
  std::string entry_glob;                   // --entry
  std::optional<std::int16_t> entry_type;   // --type
  std::vector<std::string> libraries_from;  // --libraries-from FILE, each
  std::optional<std::uint32_t> code_page;   // --encoding; the ANSI code page if none
  std::string replacement;                  // replace's NEW
  std::vector<std::string> libraries;       // libraries and folders, as given
  std::vector<std::string> operands;        // every operand, TEXT and OLD NEW included
};

// A code page by its number (1252), cpNNNN, windows-NNNN, utf-8 or latin1, in
// any case.
std::optional<std::uint32_t> ParseCodePage(std::string_view name);

// Reads the arguments after `search` or `replace` into `options`; false with
// `error` set on a usage error. `line_numbers`, `json`, `strip_comments` and
// `show_boxes` are the options that every search command shares.
struct CommonSearchFlags {
  bool line_numbers = false;
  bool json = false;
  bool strip_comments = false;
  bool show_boxes = false;
  bool help = false;
  bool version = false;
};
bool ParseSearchArguments(bool replace, const std::vector<std::string>& arguments, std::size_t first,
                          SearchOptions* options, CommonSearchFlags* flags, std::string* error);

// What `libseek --help` and `libseek help search` (or replace) say of them.
inline constexpr std::string_view kSearchSynopsis = "search [OPTIONS] TEXT LIBRARY|FOLDER...  (or -e TEXT...)";
inline constexpr std::string_view kSearchSummary =
    "every line of every entry that holds TEXT, as LIBRARY:ENTRY:LABEL:LINE";
inline constexpr std::string_view kSearchDetails =
    "  -i        ignore the case of ASCII letters\n"
    "  -w        whole identifiers only\n"
    "  -E        TEXT is a regular expression (Perl's syntax, as PCRE2 reads it)\n"
    "  -e TEXT   a text to look for; give several for lines that hold any of them\n"
    "  -n        print line numbers: LIBRARY:ENTRY:NUMBER:LABEL:LINE\n"
    "  -l        print LIBRARY:ENTRY of the entries that match, once each\n"
    "  -c        print LIBRARY:ENTRY:COUNT, the matching lines of each entry that has some\n"
    "  -q        print nothing; exit 0 at the first match\n"
    "  -m NUM    at most NUM matching lines of each entry\n"
    "  -A NUM, -B NUM, -C NUM  lines of the entry after, before, around each match\n"
    "            (LIBRARY:ENTRY-LABEL-LINE; groups apart by --)\n"
    "  --strip   leave comments out of the search (lines are printed whole)\n"
    "  --entry GLOB  entries whose name matches GLOB (* and ?, any case)\n"
    "  --type T  entries of type T (a number or a name, as import takes it)\n"
    "  --json    one JSON object per match, in UTF-8\n"
    "  --color=auto|always|never  highlight the matches (auto: when stdout is a terminal)\n"
    "  FOLDER    every library (*.qxl) in it; -r in its subfolders too\n"
    "  --libraries-from FILE  the libraries named in FILE, one a line\n"
    "  --encoding CP  the libraries' code page (1252, cp1250, utf-8...; default: the ANSI one)\n"
    "  --stats   how many entries and lines were searched, on stderr\n"
    "  -j NUM, --threads NUM  search on NUM threads (default: one per processor); the output is the same\n"
    "Exit status: 0 when a line matched, 1 when none did, 2 on any error.\n";
inline constexpr std::string_view kReplaceSynopsis =
    "replace [-i] [-w] [--dry-run] [FILTERS] OLD NEW LIBRARY|FOLDER...";
inline constexpr std::string_view kReplaceSummary =
    "replace every OLD by NEW in every entry and compile each one changed";
inline constexpr std::string_view kReplaceDetails =
    "  -i        ignore the case of ASCII letters in OLD\n"
    "  -w        whole identifiers only\n"
    "  --dry-run show each change as a unified diff; store nothing\n"
    "  FILTERS   search's --entry GLOB, --type T, --strip (leave comments as they are), -r,\n"
    "            --libraries-from FILE and --encoding CP\n"
    "Each changed entry is imported and compiled with its type and comments; one whose\n"
    "compile fails is left as it was, with the compiler's messages printed. A summary\n"
    "line ends the run. Exit status: 0 when all were stored, 1 when nothing was to be\n"
    "replaced, 2 on any error.\n";

}  // namespace libseek
