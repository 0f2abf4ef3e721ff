/*
 * Turns entries into file names and file texts and back, and checks that a name can serve as a
 * file name. These are functions over strings that touch no disk, so reading and writing files is
 * left to the callers. ParseEntryFileName undoes EntryFileName, and ParseEntryFile undoes
 * ComposeEntryFile except for line breaks in the comments.
 */
#include "core/entry_file.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace qxtavi {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    const std::size_t start = at;
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

}  // namespace

bool IsValidEntryName(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    // Through unsigned char, so that bytes above 0x7F, negative where char is signed, do not count
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return name.back() != ' ' && name.back() != '.';
}

std::string EntryFileName(std::string_view name, std::int32_t type) {
  return std::string(name) + "." + std::to_string(type) + kEntryFileSuffix;
}

std::optional<EntryKey> ParseEntryFileName(std::string_view file_name) {
  const std::string_view suffix = kEntryFileSuffix;
  if (file_name.size() <= suffix.size() ||
      !EqualIgnoringCase(file_name.substr(file_name.size() - suffix.size()), suffix)) {
    return std::nullopt;
  }
  const std::string_view stem = file_name.substr(0, file_name.size() - suffix.size());
  // The last dot separates the type, so names may hold dots: a.b.3.qxe is entry a.b of type 3.
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view type_text = stem.substr(dot + 1);
  std::int32_t type = 0;
  const auto parsed = std::from_chars(type_text.data(), type_text.data() + type_text.size(), type);
  // The type must be a number to its last character: 3x stops the parse early and is refused, as
  // is an empty type.
  if (parsed.ec != std::errc() || parsed.ptr != type_text.data() + type_text.size()) return std::nullopt;
  return EntryKey{std::string(stem.substr(0, dot)), type};
}

EntryText ParseEntryFile(std::string_view contents) {
  const std::size_t line_end = contents.find(kLineEnd);
  if (line_end == std::string_view::npos) return {std::string(contents), ""};
  // The first line break ends the comments and its two characters are dropped; later ones belong
  // to the source.
  return {std::string(contents.substr(0, line_end)), std::string(contents.substr(line_end + 2))};
}

std::string ComposeEntryFile(std::string_view comments, std::string_view source) {
  std::string file(comments);
  for (char& c : file) {
    // One space for each character, so a CR LF pair becomes two spaces.
    if (c == '\r' || c == '\n') c = ' ';
  }
  return file + kLineEnd + std::string(source);
}

std::optional<std::string> AncestorOf(std::string_view entry_name, std::string_view source) {
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    // Words splits at a carriage return too, so the ancestor does not carry one when lines end in
    // CR LF.
    const std::vector<std::string_view> words = Words(source.substr(start, end - start));
    if (words.size() >= 5 && EqualIgnoringCase(words[0], "global") && EqualIgnoringCase(words[1], "type") &&
        EqualIgnoringCase(words[2], entry_name) && EqualIgnoringCase(words[3], "from")) {
      return std::string(words[4]);
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace qxtavi
