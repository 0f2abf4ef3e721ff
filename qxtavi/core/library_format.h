// A library file: a header line, the library's comments, the entries sorted
// by key, each with a CRC-32 of its own, and a trailer with the entry count
// and a CRC-32 of everything before it. docs/library-format.md has the layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxtavi {

inline constexpr char kLibraryMagic[] = "QXTAVI-LIBRARY";
inline constexpr int kLibraryFormatVersion = 1;

struct LibraryEntry {
  std::string name;
  std::int16_t type = 0;
  std::int64_t time_stamp = 0;  // seconds since 1970, UTC, of the import
  std::string comments;
  std::string source;
};

struct Library {
  std::string comments;
  std::vector<LibraryEntry> entries;  // in key order, no two with one key
};

// Key order: names compared ASCII case-insensitively, then types.
bool KeyLess(const LibraryEntry& entry, std::string_view name, std::int16_t type);
bool SameKey(const LibraryEntry& entry, std::string_view name, std::int16_t type);

// The entry with that key, or null.
const LibraryEntry* FindEntry(const Library& library, std::string_view name, std::int16_t type);
// Puts the entry in its place, replacing the one with its key.
void PutEntry(Library& library, LibraryEntry entry);

std::string ComposeLibrary(const Library& library);

enum class ParseOutcome { kOk, kDamaged, kForeign };
struct ParsedLibrary {
  ParseOutcome outcome = ParseOutcome::kForeign;
  Library library;      // when kOk
  std::string problem;  // when not kOk: what is wrong, for the error text; empty for a file with no header
};
// Every file that ComposeLibrary can write parses back to its library; any
// other bytes are damaged (a library file no longer whole) or foreign (no
// header line of a library file of this format version).
ParsedLibrary ParseLibrary(std::string_view bytes);

std::uint32_t Crc32(std::string_view bytes);

}  // namespace qxtavi
