// A library kept in a folder, for version control: one file per entry and a
// manifest, MANIFEST, that holds what the files cannot (the entries' names
// and types, their comments, the library's comments, how line ends were
// written). Its text is the same for the same library, whatever order the
// store listed the entries in.
//
//   libseek library folder 1
//   comments<TAB>Application objects
//   entry<TAB>w_main.win<TAB>2<TAB>lf<TAB>w_main<TAB>Main window
//
// Fields are separated by tabs; a backslash, tab, CR or LF within a field is
// written \\, \t, \r or \n. Line ends: "lf" when the file holds the source
// with each CR LF written as LF, "stored" when it holds the source as stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libseek {

constexpr char kManifestFileName[] = "MANIFEST";

struct FolderEntry {
  std::string file_name;
  std::int16_t type = 0;
  bool lf_line_ends = false;
  std::string name;
  std::string comments;

  bool operator==(const FolderEntry& other) const;
};

struct FolderManifest {
  std::string library_comments;
  std::vector<FolderEntry> entries;
};

// The manifest's text, its entries sorted by name (ASCII case ignored, then
// as bytes) and type.
std::string ManifestText(FolderManifest manifest);

// The manifest read back, or why it cannot be: a malformed line, a file name
// that is not a plain name in the folder, two entries in one file, an entry
// named twice (names differing only in ASCII case are one name).
std::optional<FolderManifest> ReadManifest(std::string_view text, std::string* error);

// The file that holds an entry: its name and its type's extension. Bytes
// that some file system refuses or changes (< > : " / \ | ? * %, control
// characters, bytes above 0x7E, a leading dot) are written %XX; a name that
// Windows keeps for a device (CON, nul.win, COM1) gets its first letter
// written so; a very long name is cut and ends in a checksum of the whole.
// Two entries that the library tells apart (by name, ignoring case, or by
// type) get names that differ even where file names ignore case.
std::string EntryFileName(std::string_view entry_name, std::int16_t type);

// Whether `file_name` is a plain file name: not empty, no folder separator or
// drive, not "." or "..", not the manifest, not a Windows device (con.win
// would read the console).
bool IsPlainFileName(std::string_view file_name);

// Whether the path's last part names a Windows device (nul, CON.txt, com1.x,
// "nul .txt", any case), which a program reads or writes in place of a file.
bool IsDeviceFileName(std::string_view path);
inline constexpr char kDeviceNameReason[] =
    "refused: the name of a Windows device (nul, con, prn, aux, com1-com9, lpt1-lpt9, with any extension), "
    "not of a file";

// The source with each CR LF written as LF, when WithCrLfLineEnds gives back
// exactly `source` from it; nothing when the source holds line ends that the
// LF form would lose (a bare LF, CR CR LF).
std::optional<std::string> WithLfLineEnds(std::string_view source);

}  // namespace libseek
