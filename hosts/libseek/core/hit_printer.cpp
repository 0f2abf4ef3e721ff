/*
 * Turns the hits of one entry into text, then writes the entries' texts out in order. HitPrinter
 * holds state for one entry at a time: the first AddHit after EndEntry resets it, further calls
 * append to the caller's string, and EndEntry adds the -l or -c line and returns how many bytes of
 * "--" open the text. PrintedInOrder skips such a lead while nothing has been printed yet, and
 * counts hits as their text is written. Both classes hold the PrintChoices by reference, so it
 * must outlive them.
 */
#include "hosts/libseek/core/hit_printer.h"

#include <algorithm>
#include <cstdint>

#include "hosts/libseek/core/output_format.h"
#include "hosts/seekhost/core/json_text.h"

namespace libseek {
namespace {

// Not through the C library's formatting, which takes its locale's lock.
void AppendDecimal(std::int64_t number, std::string* out) {
  // Filled from the end backwards: 307 writes 7, 0, 3, and the do loop still writes one digit for
  // 0. A 64-bit number takes at most 19 digits and a sign, so 24 bytes are enough.
  char digits[24];
  char* at = digits + sizeof digits;
  auto value = static_cast<std::uint64_t>(number < 0 ? -number : number);
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (number < 0) *--at = '-';
  out->append(at, static_cast<std::size_t>(digits + sizeof digits - at));
}

}  // namespace

std::string Colored(bool color, const char* start, const std::string& text) {
  return color && !text.empty() ? start + text + kColorEnd : text;
}

void HitPrinter::Colored(const char* start, std::string_view text, std::string* out) const {
  if (!choices_.color) {
    text_.AppendText(out, text);
    return;
  }
  // Converted first, because only the result shows whether there is anything to colour. The buffer
  // is a member, reused from call to call, so one printer must not serve two threads at once.
  converted_.clear();
  text_.AppendText(&converted_, text);
  if (converted_.empty()) return;
  *out += start;
  *out += converted_;
  *out += kColorEnd;
}

void HitPrinter::Separator(char separator, std::string* out) const {
  if (choices_.color) *out += kSeparatorColor;
  *out += separator;
  if (choices_.color) *out += kColorEnd;
}

void HitPrinter::Name(std::string_view library, std::string_view entry, std::string* out) const {
  // One pair of colour codes goes around the whole "library:entry", its colon included. The free
  // Colored is called at the end because both parts are converted by then; the member would
  // convert them a second time.
  std::string name;
  text_.AppendPath(&name, library);
  name += ':';
  text_.AppendText(&name, entry);
  *out += libseek::Colored(choices_.color, kNameColor, name);
}

std::string HitPrinter::EntryLine(std::string_view library, std::string_view entry) const {
  std::string line;
  if (!choices_.json) {
    Name(library, entry, &line);
    return line;
  }
  std::string path, name;
  text_.AppendPath(&path, library);
  text_.AppendText(&name, entry);
  return JsonObject().Text("library", path).Text("entry", name).str();
}

void HitPrinter::Prefix(std::int32_t line_number, const std::string& label, char separator, std::string* out) const {
  if (choices_.with_names) {
    *out += name_;
    Separator(separator, out);
  }
  if (choices_.line_numbers) {
    if (choices_.color) *out += kLineNumberColor;
    AppendDecimal(line_number, out);
    if (choices_.color) *out += kColorEnd;
    Separator(separator, out);
  }
  Colored(kLabelColor, label, out);
  Separator(separator, out);
}

// Only the hit itself goes into the object; its context lines and spans are left out.
void HitPrinter::Json(const seekhost::SearchHit& hit, std::string* out) const {
  Match match;
  match.library = text_.Utf8Path(hit.library);
  match.entry = text_.Utf8Text(hit.entry);
  match.type = hit.entry_type;
  match.line_number = hit.line_number;
  match.label = text_.Utf8Text(hit.label);
  match.line = text_.Utf8Text(hit.line);
  match.class_name = text_.Utf8Text(hit.class_name);
  match.family_depth = hit.family_depth;
  *out += MatchAsJson(match);
  *out += '\n';
}

void HitPrinter::AddHit(const seekhost::SearchHit& hit, std::string* out) {
  const bool new_entry = first_in_entry_;
  if (new_entry) {
    first_in_entry_ = false;
    lead_ = 0;
    last_shown_ = 0;
    // The name is made before the early return below, since a count prints no hits but EndEntry
    // still puts name_ in front of the number.
    name_.clear();
    // Converted once an entry: a search prints many lines of each.
    if (choices_.with_names) Name(hit.library, hit.entry, &name_);
  }
  if (choices_.quiet || choices_.files_with_matches || choices_.files_without_match || choices_.count) return;
  // Leaves before the group bookkeeping, so lead_ stays 0 and no "--" lands between JSON lines.
  if (choices_.json) return Json(hit, out);
  // With context asked for, even none (-A 0), "--" between groups that are
  // not next to each other, as grep; before an entry's first group only when
  // something was printed before it, which the entry's printer cannot know.
  const std::int32_t first = hit.context_before.empty() ? hit.line_number : hit.context_before.front().line_number;
  if (choices_.context_given && (new_entry || first > last_shown_ + 1)) {
    const std::size_t before = out->size();
    *out += libseek::Colored(choices_.color, kSeparatorColor, "--");
    *out += '\n';
    // 3 bytes without colour ("--" and the line end), 11 with it: 5 to start the colour, 2, 3 to
    // end it, 1.
    if (new_entry) lead_ = out->size() - before;
  }
  last_shown_ = hit.context_after.empty() ? hit.line_number : hit.context_after.back().line_number;
  if (choices_.only_matching) {
    // Each match on its own line, with the line's prefix.
    for (const auto& [start, length] : hit.spans) {
      Prefix(hit.line_number, hit.label, ':', out);
      Colored(kMatchColor,
              std::string_view(hit.line).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)),
              out);
      *out += '\n';
    }
    return;
  }
  for (const seekhost::ContextLine& line : hit.context_before) {
    Prefix(line.line_number, line.label, '-', out);
    text_.AppendText(out, line.line);
    *out += '\n';
  }
  Prefix(hit.line_number, hit.label, ':', out);
  if (!choices_.color || hit.spans.empty()) {
    text_.AppendText(out, hit.line);
  } else {
    const std::string_view line(hit.line);
    // `at` is the end of the last span printed. Spans must be in ascending order and must not
    // overlap, as from - at is unsigned. For "a foo b foo" with spans (2,3) and (8,3) the pieces
    // are "a ", "foo", " b ", "foo" and an empty rest.
    std::size_t at = 0;
    for (const auto& [start, length] : hit.spans) {
      const auto from = static_cast<std::size_t>(start);
      text_.AppendText(out, line.substr(at, from - at));
      Colored(kMatchColor, line.substr(from, static_cast<std::size_t>(length)), out);
      at = from + static_cast<std::size_t>(length);
    }
    text_.AppendText(out, line.substr(at));
  }
  *out += '\n';
  for (const seekhost::ContextLine& line : hit.context_after) {
    Prefix(line.line_number, line.label, '-', out);
    text_.AppendText(out, line.line);
    *out += '\n';
  }
}

std::size_t HitPrinter::EndEntry(const seekhost::SearchHit& last, std::size_t hits, std::string* out) {
  // Makes the next AddHit start a new entry, so this must run once after each entry's last hit,
  // even in the modes that print nothing.
  first_in_entry_ = true;
  if (choices_.quiet || choices_.files_without_match) return 0;
  if (choices_.files_with_matches) {
    *out += EntryLine(last.library, last.entry);
    *out += '\n';
  } else if (choices_.count) {
    if (choices_.json) {
      std::string path, name;
      text_.AppendPath(&path, last.library);
      text_.AppendText(&name, last.entry);
      *out +=
          JsonObject().Text("library", path).Text("entry", name).Number("count", static_cast<std::int64_t>(hits)).str();
    } else {
      if (choices_.with_names) {
        *out += name_;
        Separator(':', out);
      }
      AppendDecimal(static_cast<std::int64_t>(hits), out);
    }
    *out += '\n';
  }
  return lead_;
}

bool PrintedInOrder::Take(const seekhost::EntryOutput& entry) {
  // One entry with hits answers a quiet search, so false stops it here.
  if (choices_.quiet) {
    lines_ += entry.hits;
    return false;
  }
  if (choices_.files_without_match) {
    lines_ += entry.hits;
    matched_.insert({std::string(entry.library), std::string(entry.entry)});
    return true;
  }
  // The first text printed must not open with "--"; later entries keep theirs.
  const std::size_t skipped = printed_any_ ? 0 : std::min(entry.lead, entry.text.size());
  // Written a few hits at a time, so that once the output has gone the
  // hits counted are about those written.
  std::size_t from = skipped;
  std::size_t written_hits = 0;
  for (std::size_t hit = 0; hit < entry.hits; ++hit) {
    const std::size_t end = entry.hit_ends[hit];
    // Small hits are gathered until a piece reaches 64 KiB: with hits of 30 KiB each, the third
    // brings it to 90 KiB and all three go out together. The last hit is never held back.
    if (end - from < kPiece && hit + 1 < entry.hits) continue;
    if (end > from) {
      printed_any_ = true;
      if (!write_(entry.text.substr(from, end - from))) return false;
    }
    // Reached only when the write succeeded, so hits in a piece that failed are not counted.
    lines_ += hit + 1 - written_hits;
    written_hits = hit + 1;
    from = end;
  }
  // Text after the last hit's end, such as the line that EndEntry adds for -c or -l, where the
  // hits themselves print nothing.
  if (from < entry.text.size()) {
    printed_any_ = true;
    return write_(entry.text.substr(from));
  }
  return true;
}

}  // namespace libseek
