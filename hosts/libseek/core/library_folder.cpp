/*
 * Converts a library's listing to manifest text and back, and works out the file names and line
 * ends its entries are stored with. ManifestText sorts and escapes the entries; ReadManifest
 * splits the text into lines, checks the header itself and hands each further line to a
 * ManifestReader, which gathers the entries and refuses repeats. Reading stops at the first fault,
 * and the error names its line. The device name check is shared by the naming of new files and the
 * checking of names that come from outside.
 */
#include "hosts/libseek/core/library_folder.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <unordered_map>

#include "hosts/seekhost/core/entry_types.h"
#include "hosts/seekhost/core/text.h"

namespace libseek {

using seekhost::EntryTypeExtension;
using seekhost::ParseEntryType;
using seekhost::WithCrLfLineEnds;
using textkit::EqualIgnoringAsciiCase;
using textkit::LowerAscii;
namespace {

constexpr std::string_view kHeader = "libseek library folder 1";
constexpr std::string_view kLf = "lf";
constexpr std::string_view kStored = "stored";

// File names stay well below the 255 bytes (or UTF-16 units) that file
// systems allow, with room for the extension.
constexpr std::size_t kMaxStemLength = 200;
// 191 bytes kept and 9 added make 200 again.
constexpr std::size_t kCutStemLength = kMaxStemLength - 9;  // "~" and 8 hex digits follow

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Leaves no raw tab, CR or LF in a field, since the reader splits on tabs and line ends before it
// unescapes. The backslash is doubled so that a stored "\t" of two characters does not come back
// as a tab.
std::string Escaped(std::string_view field) {
  std::string escaped;
  for (const char c : field) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\n':
        escaped += "\\n";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The inverse of Escaped, and strict: a backslash at the end of the field, or before anything but
// \, t, r or n, gives nothing instead of a guess.
std::optional<std::string> Unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      text += field[i];
      continue;
    }
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\':
        text += '\\';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case 'n':
        text += '\n';
        break;
      default:
        return std::nullopt;
    }
  }
  return text;
}

// Gives at least one field, even for an empty line, so callers may read fields[0] unchecked. A tab
// at the end yields an empty last field, which is how an entry without comments still has six. The
// views point into `line` and live no longer than its text.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The common CRC-32 (reflected, polynomial 0xEDB88320), one bit at a time; "123456789" gives
// CBF43926. The mask 0u - (crc & 1u) is all ones or zero, which applies the polynomial only when
// the low bit is set. A different result here would rename the files of entries with cut names.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// The high half comes first: ':' is 0x3A and becomes %3A.
std::string HexByte(unsigned char byte) { return {'%', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]}; }

// '%' is refused too, so that in a finished stem it can only start an escape: a name holding "%3A"
// is written "%253A" and stays apart from one holding ':'. Spaces are escaped as well.
bool KeptAsIs(char c, bool first) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte >= 0x7F) return false;
  if (first && c == '.') return false;
  return std::string_view("<>:\"/\\|?*%").find(c) == std::string_view::npos;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, in any case, are devices
// on Windows, with any extension.
bool IsDeviceName(std::string_view stem) {
  // Only the part before the first dot counts, so "nul.tar.gz" is a device. "com10" is not, being
  // five characters long, and neither is "com0".
  std::string lowered = LowerAscii(stem.substr(0, stem.find('.')));
  // Windows drops the spaces that end a name: "nul .txt" is the device too.
  while (!lowered.empty() && lowered.back() == ' ') lowered.pop_back();
  if (lowered == "con" || lowered == "prn" || lowered == "aux" || lowered == "nul") return true;
  return lowered.size() == 4 && (lowered.compare(0, 3, "com") == 0 || lowered.compare(0, 3, "lpt") == 0) &&
         lowered[3] >= '1' && lowered[3] <= '9';
}

// Total, so that entries sort the same whatever order they came in: names
// are keys, but a manifest written by hand may name one twice.
auto SortKey(const FolderEntry& entry) {
  return std::make_tuple(LowerAscii(entry.name), entry.name, entry.type, entry.file_name, entry.lf_line_ends,
                         entry.comments);
}

}  // namespace

// Exact, letter case included, unlike the reader's search for repeated names.
bool FolderEntry::operator==(const FolderEntry& other) const {
  return std::tie(file_name, type, lf_line_ends, name, comments) ==
         std::tie(other.file_name, other.type, other.lf_line_ends, other.name, other.comments);
}

std::string ManifestText(FolderManifest manifest) {
  // Sorts the copy taken by value, so the caller's entries keep their order.
  std::sort(manifest.entries.begin(), manifest.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return SortKey(a) < SortKey(b); });
  std::string text = std::string(kHeader) + "\n";
  // Written even when the comments are empty, so the second line has the same form in every
  // manifest.
  text += "comments\t" + Escaped(manifest.library_comments) + "\n";
  for (const FolderEntry& entry : manifest.entries) {
    text += "entry\t" + Escaped(entry.file_name) + "\t" + std::to_string(entry.type) + "\t" +
            std::string(entry.lf_line_ends ? kLf : kStored) + "\t" + Escaped(entry.name) + "\t" +
            Escaped(entry.comments) + "\n";
  }
  return text;
}

namespace {

// Reads a manifest line by line; each line's fault is the text of a refusal.
class ManifestReader {
 public:
  // Why the line cannot be read, if it cannot.
  std::optional<std::string> Line(std::string_view line) {
    const std::vector<std::string_view> fields = Fields(line);
    // May stand anywhere after the header, but once: a second one falls through to the refusal
    // below. Without it the library's comments stay empty.
    if (fields[0] == "comments" && fields.size() == 2 && !has_comments_) return Comments(fields[1]);
    if (fields[0] != "entry" || fields.size() != 6) {
      return "expected: entry TAB FILE TAB TYPE TAB LINE-ENDS TAB NAME TAB COMMENTS";
    }
    std::string why;
    std::optional<FolderEntry> entry = Entry(fields, &why);
    if (!entry) return why;
    // Checked before the entry is stored, and it also records the names for the lines that follow.
    if (const std::optional<std::string> twice = Twice(*entry)) return twice;
    manifest_.entries.push_back(std::move(*entry));
    return std::nullopt;
  }

  // To be called before Line, as both the refusals and the record of earlier names use the current
  // number.
  void next_line() { ++line_number_; }
  std::size_t line_number() const { return line_number_; }
  FolderManifest& manifest() { return manifest_; }

 private:
  std::optional<std::string> Comments(std::string_view field) {
    const std::optional<std::string> comments = Unescaped(field);
    if (!comments) return std::string("a backslash that stands for nothing");
    manifest_.library_comments = *comments;
    has_comments_ = true;
    return std::nullopt;
  }

  // Reads the fields first, then reports one fault, the first in the order tested below. The file
  // name is checked after unescaping, so what is tested is the name that would be opened; "../x"
  // is refused for its separator.
  static std::optional<FolderEntry> Entry(const std::vector<std::string_view>& fields, std::string* why) {
    const std::optional<std::string> file_name = Unescaped(fields[1]);
    const std::optional<std::string> name = Unescaped(fields[4]);
    const std::optional<std::string> comments = Unescaped(fields[5]);
    const std::optional<std::int16_t> type = ParseEntryType(fields[2]);
    if (!file_name || !name || !comments) {
      *why = "a backslash that stands for nothing";
    } else if (!IsPlainFileName(*file_name)) {
      *why = "'" + *file_name + "' is not a file name within the folder";
    } else if (!type) {
      *why = "'" + std::string(fields[2]) + "' is not an entry type";
    } else if (fields[3] != kLf && fields[3] != kStored) {
      *why = "line ends are \"lf\" or \"stored\"";
    } else {
      return FolderEntry{*file_name, *type, fields[3] == kLf, *name, *comments};
    }
    return std::nullopt;
  }

  // An entry's file that holds another entry, or its name given before.
  std::optional<std::string> Twice(const FolderEntry& entry) {
    // Lower-cased, because "A.win" and "a.win" are one file where the file system ignores case.
    if (!files_.emplace(LowerAscii(entry.file_name), line_number_).second) {
      return "'" + entry.file_name + "' holds two entries";
    }
    // Names are keys, ASCII case ignored: the second would replace the first.
    if (const auto [earlier, added] = names_.emplace(LowerAscii(entry.name), line_number_); !added) {
      return "the entry '" + entry.name + "' is named twice (line " + std::to_string(earlier->second) +
             " names it too)";
    }
    return std::nullopt;
  }

  FolderManifest manifest_;
  std::size_t line_number_ = 0;
  bool has_comments_ = false;
  std::unordered_map<std::string, std::size_t> files_, names_;  // lower-cased, with the line that names each
};

}  // namespace

std::optional<FolderManifest> ReadManifest(std::string_view text, std::string* error) {
  ManifestReader reader;
  // Sets the error and returns the empty result in one step; `error` is left untouched when the
  // read succeeds.
  auto refuse = [&](const std::string& why) {
    *error = std::string(kManifestFileName) + " line " + std::to_string(reader.line_number()) + ": " + why;
    return std::nullopt;
  };
  // Each line must end in LF, so a file cut in the middle of a line is refused. Blank lines are
  // refused as well, since their single empty field is not "entry". A header alone is accepted and
  // gives an empty manifest.
  for (std::size_t start = 0; start < text.size();) {
    reader.next_line();
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return refuse("the last line has no line end (the file is cut short?)");
    std::string_view line = text.substr(start, end - start);
    // Loses no data: a CR that belongs to a field is written \r.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // kept by an editor set to CR LF
    start = end + 1;
    if (reader.line_number() == 1) {
      if (line != kHeader) return refuse("not a libseek library folder manifest (\"" + std::string(kHeader) + "\")");
    } else if (const std::optional<std::string> why = reader.Line(line)) {
      return refuse(*why);
    }
  }
  if (reader.line_number() == 0) {
    *error = std::string(kManifestFileName) + " is empty";
    return std::nullopt;
  }
  return std::move(reader.manifest());
}

std::string EntryFileName(std::string_view entry_name, std::int16_t type) {
  std::string stem;
  for (std::size_t i = 0; i < entry_name.size(); ++i) {
    const char c = entry_name[i];
    stem += KeptAsIs(c, i == 0) ? std::string(1, c) : HexByte(static_cast<unsigned char>(c));
  }
  // Tested after escaping but before the extension is added, which would not stop Windows from
  // seeing a device. "nul" becomes "%6Eul" and "CON" becomes "%43ON".
  if (IsDeviceName(stem)) stem = HexByte(static_cast<unsigned char>(stem[0])) + stem.substr(1);
  // A stem of exactly 200 bytes is kept whole. When cutting, an escape that starts at byte 189
  // would be split at 191, so the cut moves back to 189; one that ends at byte 190 is kept.
  if (stem.size() > kMaxStemLength) {
    // Cut between escapes, never inside one; the checksum of the name as the
    // library compares it keeps cut names apart.
    std::size_t cut = kCutStemLength;
    while (cut > 0 && (stem[cut - 1] == '%' || (cut > 1 && stem[cut - 2] == '%'))) --cut;
    // Taken over the whole entry name, unescaped and lower-cased, so spellings that differ only in
    // ASCII case share a checksum.
    const std::uint32_t crc = Crc32(LowerAscii(entry_name));
    std::string checksum = "~";
    // Highest digit first and always eight of them, leading zeros included.
    for (int shift = 28; shift >= 0; shift -= 4) checksum += kHexDigits[(crc >> shift) & 0xF];
    stem = stem.substr(0, cut) + checksum;
  }
  return stem + EntryTypeExtension(type);
}

bool IsDeviceFileName(std::string_view path) {
  // The colon counts as a separator, so "C:nul" is tested as "nul". A path that ends in a
  // separator leaves an empty last part, which is no device.
  const std::size_t separator = path.find_last_of("/\\:");
  return IsDeviceName(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

bool IsPlainFileName(std::string_view file_name) {
  // A zero byte is refused because C file calls would end the name there. The manifest's own name
  // is refused in any case, as "manifest" may open the same file.
  return !file_name.empty() && file_name != "." && file_name != ".." &&
         file_name.find_first_of("/\\:") == std::string_view::npos && file_name.find('\0') == std::string_view::npos &&
         !EqualIgnoringAsciiCase(file_name, kManifestFileName) && !IsDeviceName(file_name);
}

std::optional<std::string> WithLfLineEnds(std::string_view source) {
  std::string converted;
  converted.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    // Drops a CR only when an LF follows directly; a CR elsewhere, or as the last byte, is kept.
    if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
    converted += source[i];
  }
  // Converts back and compares, instead of looking for each bad pattern. "a\nb\r\n" shortens to
  // "a\nb\n", where the two line ends can no longer be told apart, so the result differs from the
  // source and nothing is returned.
  if (WithCrLfLineEnds(converted) != source) return std::nullopt;
  return converted;
}

}  // namespace libseek
