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
};
bool ParseSearchArguments(bool replace, const std::vector<std::string>& arguments, std::size_t first,
                          SearchOptions* options, CommonSearchFlags* flags, std::string* error);

const char* SearchUsageText();
const char* ReplaceUsageText();

}  // namespace libseek
