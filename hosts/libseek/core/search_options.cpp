/*
 * Reads numbers, code pages and operands of search and replace into SearchOptions.
 * ReadSearchOperands splits the operands into texts and libraries and must run before
 * MisplacedTextHint, which works out that split again from the sizes of the two stored lists. In
 * the functions that return a string, nullopt means there is nothing to report.
 */
#include "hosts/libseek/core/search_options.h"

#include <charconv>
#include <cstddef>
#include <limits>

#include "hosts/seekhost/core/text.h"

namespace libseek {

using textkit::LowerAscii;

std::optional<std::int64_t> ParseCount(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early is a refusal too, so "12k" fails although 12 was read. The 64-bit value lets
  // 2147483648 parse and then fail the range test.
  if (failure != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

namespace {

bool LooksLikeLibrary(const std::string& path, bool (*exists)(const std::string&)) {
  const std::string lowered = LowerAscii(path);
  // The size test comes first because the subtraction would wrap on a shorter path; a bare ".qxl"
  // is no library.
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
      // One prefix at most is removed: "windows-1252" leaves "1252", but "windows-cp1252" leaves
      // "cp1252", which ParseCount refuses.
      break;
    }
  }
  const std::optional<std::int64_t> number = ParseCount(digits);
  if (!number || *number == 0 || *number > 65535 || digits.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

std::optional<std::string> ReadSearchOperands(bool replace, const std::vector<std::string>& operands,
                                              const std::vector<ArgumentPlace>& places, SearchOptions* options) {
  const std::string command = replace ? "replace" : "search";
  if (!options->in_class.empty() && !options->descendants_of.empty()) {
    return std::string("--in and --descendants-of do not go together: give one");
  }
  options->operands = operands;
  // Counts the leading operands taken as texts: 2 for replace, 1 for a search without -e, 0 when
  // -e gave the patterns. The rest are libraries. `places` must run parallel to `operands`, as
  // both are read by the same index.
  std::size_t next = 0;
  if (replace) {
    if (operands.size() < 2) return std::string("replace needs OLD, NEW and a library");
    options->patterns = {operands[0]};
    options->pattern_places = {places[0]};
    options->replacement = operands[1];
    options->replacement_place = places[1];
    next = 2;
    if (options->patterns[0].empty()) return std::string("the text to replace is empty");
  } else if (options->patterns.empty()) {
    if (operands.empty()) return std::string("search needs a TEXT and a library");
    options->patterns.push_back(operands[0]);
    options->pattern_places.push_back(places[0]);
    next = 1;
  }
  for (const std::string& pattern : options->patterns) {
    // A regular expression may match empty lines (^$), as grep's do.
    if (pattern.empty() && !options->regex) return std::string("an empty search text matches everything; give a text");
  }
  options->libraries.assign(operands.begin() + static_cast<std::ptrdiff_t>(next), operands.end());
  if (options->libraries.empty() && options->libraries_from.empty()) {
    return command + " needs a library, a folder or --libraries-from FILE";
  }
  return std::nullopt;
}

std::optional<std::string> MisplacedTextHint(bool replace, const SearchOptions& options,
                                             bool (*exists)(const std::string& path)) {
  // With -e no operand was a text, so this is 0 and there is no hint.
  const std::size_t texts = replace ? 2 : options.operands.size() - options.libraries.size();
  if (options.libraries.empty() || texts == 0 || options.operands.size() < texts) return std::nullopt;
  // One library that exists shows the order was right. For `search app.qxl total`, "total" does
  // not exist and "app.qxl" does, so the hint names both.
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

}  // namespace libseek
