/*
 * Writes a library as one canonical byte string, reads such a string back, and keeps a library's
 * entries sorted by key. ComposeLibrary appends the fields in a fixed order; ParseLibrary walks a
 * Reader over the same literals in the same order, so the two must change together. Names,
 * comments and sources are preceded by their length, so they can hold line ends or field words
 * without confusing the reader. Each entry's checksum line is itself covered by the library
 * checksum. PutEntry keeps the order that ParseLibrary demands, while ComposeLibrary writes the
 * entries as they stand.
 */
#include "core/library_format.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "core/text_rules.h"

namespace qxtavi {
namespace {

// These literals carry their own spaces, so a line is built by plain concatenation and read by
// exact comparison. An entry Foo of type 1 begins "entry name 3:Foo type 1 time ".
constexpr char kLineEnd[] = "\r\n";
constexpr char kLibraryCommentsField[] = "library comments ";
constexpr char kEntryNameField[] = "entry name ";
constexpr char kTypeField[] = " type ";
constexpr char kTimeField[] = " time ";
constexpr char kCommentsField[] = " comments ";
constexpr char kSourceField[] = " source ";
constexpr char kEntryTrailer[] = "end entry crc ";
constexpr char kLibraryTrailer[] = "end library entries ";
constexpr char kCrcField[] = " crc ";
constexpr int kCrcDigits = 8;
// Numbers of up to 18 digits fit a 64-bit value with either sign.
constexpr std::size_t kMaxDigits = 18;
// Lengths are kept within what a 32-bit host can address and the records'
// 32-bit size fields can carry.
constexpr std::uint64_t kMaxFieldLength = std::numeric_limits<std::int32_t>::max();

// Each slot holds the effect of eight shift steps on one byte value, with the reflected CRC-32
// polynomial. For n = 128 seven steps only shift, leaving 1, and the eighth yields 0xEDB88320.
std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// Fills the digits from the right, one per four bits, so short values keep their leading zeros:
// 0x1A2B becomes "00001A2B". The fixed width and upper case are what Reader::Crc accepts.
std::string Hex(std::uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(kCrcDigits, '0');
  for (int i = kCrcDigits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// The length counts bytes, not characters: "hello" becomes "5:hello" and an empty text "0:".
void AppendCounted(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// Reads the canonical forms that ComposeLibrary writes and nothing else, so
// that a file that parses composes back to the same bytes.
class Reader {
 public:
  // Holds a view and hands out views of it, so the bytes must outlive the Reader and whatever was
  // read from them; ParseLibrary copies the fields that it keeps.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }
  bool AtEnd() const { return offset_ == bytes_.size(); }
  std::string_view Since(std::size_t start) const { return bytes_.substr(start, offset_ - start); }
  // Near the end substr yields fewer bytes than the literal has, so the comparison is false
  // instead of reading past the end.
  bool LooksAt(std::string_view literal) const { return bytes_.substr(offset_, literal.size()) == literal; }

  // Moves on only after a full match. A failed match leaves the position at the start of the
  // field, which is the byte that Damaged then reports.
  bool Literal(std::string_view literal) {
    if (!LooksAt(literal)) return false;
    offset_ += literal.size();
    return true;
  }

  // Decimal digits without leading zeros, with a minus sign when allowed.
  std::optional<std::int64_t> Number(bool may_be_negative) {
    const bool negative = may_be_negative && offset_ < bytes_.size() && bytes_[offset_] == '-';
    std::size_t at = offset_ + (negative ? 1 : 0);
    const std::size_t first = at;
    std::uint64_t magnitude = 0;
    while (at < bytes_.size() && bytes_[at] >= '0' && bytes_[at] <= '9') {
      if (at - first >= kMaxDigits) return std::nullopt;
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(bytes_[at] - '0');
      ++at;
    }
    if (at == first) return std::nullopt;
    // One value has one spelling: "007" and "-0" are refused, "0" and "-7" are read.
    if (bytes_[first] == '0' && (at - first > 1 || negative)) return std::nullopt;
    // The position moves only here, so a refused number leaves it where the number began.
    offset_ = at;
    return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  }

  std::optional<std::string_view> Bytes(std::uint64_t length) {
    // Compared with what is left, not by adding to offset_, where a huge length could wrap around.
    // Passing the test also makes the casts to size_t lossless.
    if (length > bytes_.size() - offset_) return std::nullopt;
    const std::string_view text = bytes_.substr(offset_, static_cast<std::size_t>(length));
    offset_ += static_cast<std::size_t>(length);
    return text;
  }

  // "<length>:<bytes>"
  std::optional<std::string_view> Counted() {
    // With "12:abc" the number and the colon are consumed, then Bytes refuses because only 3 bytes
    // are left; the position stays after the colon, and the caller gives up there.
    const auto length = Number(false);
    if (!length || static_cast<std::uint64_t>(*length) > kMaxFieldLength || !Literal(":")) return std::nullopt;
    return Bytes(static_cast<std::uint64_t>(*length));
  }

  std::optional<std::uint32_t> Crc() {
    const auto digits = Bytes(kCrcDigits);
    if (!digits) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : *digits) {
      // Lower-case digits are refused because Hex writes upper case; accepting them would let two
      // different files parse to one library.
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
  }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// Starts from a fresh result, so entries read before the problem was found are not handed to the
// caller.
ParsedLibrary Refused(ParseOutcome outcome, std::string problem) {
  ParsedLibrary parsed;
  parsed.outcome = outcome;
  parsed.problem = std::move(problem);
  return parsed;
}

ParsedLibrary Damaged(const Reader& reader, const std::string& what) {
  // A position at the very end means that the next field is absent altogether, so the early end is
  // named instead of the field.
  if (reader.AtEnd()) return Refused(ParseOutcome::kDamaged, "the file ends early");
  return Refused(ParseOutcome::kDamaged, what + " at byte " + std::to_string(reader.offset()));
}

std::string HeaderLine() { return std::string(kLibraryMagic) + " " + std::to_string(kLibraryFormatVersion) + kLineEnd; }

}  // namespace

// The register starts as all ones and is inverted at the end. Empty input gives 0, and the nine
// digits "123456789" give 0xCBF43926, the usual check value of CRC-32.
std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> kTable = MakeCrcTable();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The type decides only between names that are equal apart from ASCII case: "abc" of type 2 comes
// before "ABC" of type 5, while "abd" of type 1 comes after both.
bool KeyLess(const LibraryEntry& entry, std::string_view name, std::int16_t type) {
  const int order = CompareIgnoringAsciiCase(entry.name, name);
  return order != 0 ? order < 0 : entry.type < type;
}

bool SameKey(const LibraryEntry& entry, std::string_view name, std::int16_t type) {
  return entry.type == type && EqualIgnoringAsciiCase(entry.name, name);
}

// Searches linearly and does not rely on the order. The pointer goes into the entries vector and
// lasts only until that vector is changed.
const LibraryEntry* FindEntry(const Library& library, std::string_view name, std::int16_t type) {
  for (const LibraryEntry& entry : library.entries) {
    if (SameKey(entry, name, type)) return &entry;
  }
  return nullptr;
}

void PutEntry(Library& library, LibraryEntry entry) {
  // Stops at the first entry that is not less than the new one. That is either the entry with the
  // same key, which is replaced, or the spot where inserting keeps the order; with no such entry
  // the new one goes last.
  auto place = library.entries.begin();
  while (place != library.entries.end() && KeyLess(*place, entry.name, entry.type)) ++place;
  if (place != library.entries.end() && SameKey(*place, entry.name, entry.type)) {
    *place = std::move(entry);
  } else {
    library.entries.insert(place, std::move(entry));
  }
}

std::string ComposeLibrary(const Library& library) {
  std::string out = HeaderLine();
  out += kLibraryCommentsField;
  AppendCounted(out, library.comments);
  out += kLineEnd;
  for (const LibraryEntry& entry : library.entries) {
    // The entry checksum runs from the words "entry name " through the line end after the source,
    // so the start is noted before anything of the entry is written.
    const std::size_t start = out.size();
    out += kEntryNameField;
    AppendCounted(out, entry.name);
    out += kTypeField + std::to_string(entry.type);
    out += kTimeField + std::to_string(entry.time_stamp);
    out += kCommentsField;
    AppendCounted(out, entry.comments);
    out += kSourceField + std::to_string(entry.source.size()) + kLineEnd;
    out += entry.source;
    out += kLineEnd;
    const std::uint32_t crc = Crc32(std::string_view(out).substr(start));
    out += kEntryTrailer + Hex(crc) + kLineEnd;
  }
  // Taken before the trailer is appended, so it covers the header, the comments and the entries
  // with their own checksum lines, but not the trailer line.
  const std::uint32_t crc = Crc32(out);
  out += kLibraryTrailer + std::to_string(library.entries.size()) + kCrcField + Hex(crc) + kLineEnd;
  return out;
}

ParsedLibrary ParseLibrary(std::string_view bytes) {
  Reader reader(bytes);
  // Only a file that begins with the magic word is ours; a later version of
  // the format is foreign to this one, whatever else it holds.
  if (!reader.Literal(std::string(kLibraryMagic) + " ")) {
    return Refused(ParseOutcome::kForeign, "");
  }
  const auto version = reader.Number(false);
  if (!version || !reader.Literal(kLineEnd)) return Damaged(reader, "a broken header line");
  // Decided before anything past the header is looked at, so a file of version 2 is reported as
  // foreign even when its remainder would look damaged to this reader.
  if (*version != kLibraryFormatVersion) {
    return Refused(ParseOutcome::kForeign, "format version " + std::to_string(*version));
  }

  // A writer cut short leaves no trailer line; saying so is plainer than
  // naming whatever field the cut happened to fall in.
  const std::size_t last_line = bytes.rfind(kLineEnd, bytes.size() >= 2 ? bytes.size() - 3 : 0);
  // The final line end starts at size - 2, so the search from size - 3 finds the one before it,
  // and the last line must begin with the trailer words. The matched magic word already makes the
  // input long enough for the subtraction.
  if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != kLineEnd || last_line == std::string_view::npos ||
      bytes.substr(last_line + 2, std::string_view(kLibraryTrailer).size()) != kLibraryTrailer) {
    return Refused(ParseOutcome::kDamaged, "the end of the library is missing (the file is cut short)");
  }

  ParsedLibrary parsed;
  Library& library = parsed.library;
  if (!reader.Literal(kLibraryCommentsField)) return Damaged(reader, "no library comments");
  const auto library_comments = reader.Counted();
  if (!library_comments || !reader.Literal(kLineEnd)) return Damaged(reader, "broken library comments");
  library.comments = std::string(*library_comments);

  while (reader.LooksAt(kEntryNameField)) {
    // Noted before the field words are consumed, to cover the same bytes as ComposeLibrary's
    // checksum.
    const std::size_t start = reader.offset();
    reader.Literal(kEntryNameField);
    LibraryEntry entry;
    const auto name = reader.Counted();
    if (!name || !IsValidEntryName(*name)) return Damaged(reader, "a broken entry name");
    entry.name = std::string(*name);
    const std::string broken = "a broken line of entry " + entry.name;
    if (!reader.Literal(kTypeField)) return Damaged(reader, broken);
    const auto type = reader.Number(true);
    // Number accepts up to 18 digits, so a type such as 40000 must be refused here or the cast
    // below would change its value.
    if (!type || *type < std::numeric_limits<std::int16_t>::min() || *type > std::numeric_limits<std::int16_t>::max()) {
      return Damaged(reader, broken);
    }
    entry.type = static_cast<std::int16_t>(*type);
    if (!reader.Literal(kTimeField)) return Damaged(reader, broken);
    const auto time_stamp = reader.Number(true);
    if (!time_stamp || !reader.Literal(kCommentsField)) return Damaged(reader, broken);
    entry.time_stamp = *time_stamp;
    const auto comments = reader.Counted();
    if (!comments || !reader.Literal(kSourceField)) return Damaged(reader, broken);
    entry.comments = std::string(*comments);
    const auto source_length = reader.Number(false);
    if (!source_length || static_cast<std::uint64_t>(*source_length) > kMaxFieldLength || !reader.Literal(kLineEnd)) {
      return Damaged(reader, broken);
    }
    const auto source = reader.Bytes(static_cast<std::uint64_t>(*source_length));
    if (!source || !reader.Literal(kLineEnd)) return Damaged(reader, "broken source of entry " + entry.name);
    entry.source = std::string(*source);
    // Taken before the trailer words are consumed, since the stored value does not cover them.
    const std::uint32_t computed = Crc32(reader.Since(start));
    if (!reader.Literal(kEntryTrailer)) return Damaged(reader, "no end of entry " + entry.name);
    const auto stored = reader.Crc();
    if (!stored || !reader.Literal(kLineEnd)) return Damaged(reader, "a broken end of entry " + entry.name);
    if (*stored != computed) {
      return Refused(ParseOutcome::kDamaged, "checksum of entry " + entry.name + " does not match");
    }
    // Strictly less than, so a repeated key is refused as well as a wrong order. Comparing with
    // the last entry is enough, because the earlier ones passed the same test.
    if (!library.entries.empty() && !KeyLess(library.entries.back(), entry.name, entry.type)) {
      return Refused(ParseOutcome::kDamaged, "entry " + entry.name + " is out of order");
    }
    library.entries.push_back(std::move(entry));
  }

  // The position stands just before the trailer, so this covers the bytes that ComposeLibrary
  // summed.
  const std::uint32_t computed = Crc32(reader.Since(0));
  if (!reader.Literal(kLibraryTrailer)) return Damaged(reader, "no end of library");
  const auto count = reader.Number(false);
  if (!count || !reader.Literal(kCrcField)) return Damaged(reader, "a broken end of library");
  const auto stored = reader.Crc();
  if (!stored || !reader.Literal(kLineEnd)) return Damaged(reader, "a broken end of library");
  if (*stored != computed) return Refused(ParseOutcome::kDamaged, "checksum of the library does not match");
  if (static_cast<std::uint64_t>(*count) != library.entries.size()) {
    return Refused(ParseOutcome::kDamaged, "the entry count does not match");
  }
  if (!reader.AtEnd()) return Refused(ParseOutcome::kDamaged, "bytes follow the end of the library");
  parsed.outcome = ParseOutcome::kOk;
  return parsed;
}

}  // namespace qxtavi
