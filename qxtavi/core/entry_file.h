// How the library-access API keeps a library on disk: a folder (the library
// name is its path) holding the library's comments in one file and each entry
// in a file of its own, named after the entry and its type. An entry file
// holds the entry's comments on its first line and its source text after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qxtavi {

constexpr char kLibraryCommentsFile[] = "library.qxl";
constexpr char kEntryFileSuffix[] = ".qxe";
constexpr char kLineEnd[] = "\r\n";

// An entry name names a file inside its library's folder and nothing else:
// no path separators, no drive, no "..", no characters that files cannot bear.
bool IsValidEntryName(std::string_view name);

// "<name>.<type>.qxe"
std::string EntryFileName(std::string_view name, std::int32_t type);

struct EntryKey {
  std::string name;
  std::int32_t type;
};
// The entry a file name stands for; none for other files.
std::optional<EntryKey> ParseEntryFileName(std::string_view file_name);

struct EntryText {
  std::string comments;
  std::string source;
};
EntryText ParseEntryFile(std::string_view contents);
// Line breaks in the comments would end them early; they become spaces.
std::string ComposeEntryFile(std::string_view comments, std::string_view source);

// The ancestor named by the source's "global type <name> from <ancestor>"
// line, where <name> is `entry_name` (compared without regard to ASCII case).
std::optional<std::string> AncestorOf(std::string_view entry_name, std::string_view source);

}  // namespace qxtavi
