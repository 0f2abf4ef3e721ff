/*
 * Translates entry types between their numbers, names and file extensions, all from one table
 * searched in order. Numbers the table lacks are still accepted: ParseEntryType takes any that
 * fits 16 bits, and EntryTypeExtension makes up an extension for them. File names that tell no
 * type fall back to kOtherType.
 */
#include "hosts/seekhost/core/entry_types.h"

#include <charconv>
#include <cstddef>

#include "hosts/seekhost/core/text.h"

namespace seekhost {
namespace {

struct EntryKind {
  std::int16_t type;
  std::string_view name;
  std::string_view extension;
};

constexpr EntryKind kEntryKinds[] = {
    {0, "application", ".app"}, {1, "gridform", ".grd"},  {2, "window", ".win"},    {3, "menu", ".mnu"},
    {4, "function", ".fn"},     {5, "structure", ".str"}, {6, "userobject", ".uo"}, {7, "query", ".qry"},
    {8, "report", ".rpt"},      {9, "project", ".prj"},   {10, "other", ""},
};

}  // namespace

std::string_view EntryTypeName(std::int32_t type) {
  for (const EntryKind& kind : kEntryKinds) {
    if (kind.type == type) return kind.name;
  }
  return {};
}

std::string EntryTypeNames() {
  std::string names;
  for (const EntryKind& kind : kEntryKinds) {
    if (!names.empty()) names += ", ";
    names += kind.name;
  }
  return names;
}

std::optional<std::int16_t> ParseEntryType(std::string_view text) {
  for (const EntryKind& kind : kEntryKinds) {
    if (textkit::EqualIgnoringAsciiCase(text, kind.name)) return kind.type;
  }
  std::int32_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // The whole text must be the number: "12a" stops short of the end, and "70000" parses but does
  // not fit the 16-bit type. A minus sign is accepted, a plus sign or leading space is not.
  if (text.empty() || error != std::errc() || stop != end || number < INT16_MIN || number > INT16_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(number);
}

std::int16_t EntryTypeOfFile(std::string_view file_name) {
  // The directory is cut off first, so that the dot in "a.win/readme" is not taken for an
  // extension. A name that only starts with a dot, such as ".win", has none either.
  const std::size_t name_start = file_name.find_last_of("/\\");
  const std::string_view base = name_start == std::string_view::npos ? file_name : file_name.substr(name_start + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return kOtherType;
  const std::string_view extension = base.substr(dot);
  for (const EntryKind& kind : kEntryKinds) {
    if (!kind.extension.empty() && textkit::EqualIgnoringAsciiCase(extension, kind.extension)) return kind.type;
  }
  return kOtherType;
}

std::string EntryTypeExtension(std::int16_t type) {
  if (type == kOtherType) return ".txt";
  for (const EntryKind& kind : kEntryKinds) {
    if (kind.type == type) return std::string(kind.extension);
  }
  // Type 42 gives ".t42", which EntryTypeOfFile does not turn back into 42 but reads as
  // kOtherType.
  return ".t" + std::to_string(type);
}

}  // namespace seekhost
