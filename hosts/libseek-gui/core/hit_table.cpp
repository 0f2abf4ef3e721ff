/*
 * Packs search hits into shared arrays, each row pointing into them by 32-bit offsets and indexes.
 * Hits are appended singly or as a whole table, whose offsets are then shifted to their new place.
 * Spans and Hit copy a row's data back out.
 */
#include "hosts/libseek-gui/core/hit_table.h"

#include <utility>

namespace libseek_gui {
namespace {

// Offsets and sizes fit only while each array stays below 4,294,967,296 elements.
std::uint32_t Narrow(std::size_t size) { return static_cast<std::uint32_t>(size); }

}  // namespace

std::uint32_t HitTable::LibraryIndex(std::string_view library) {
  // Hits come library by library: the last one is nearly always it.
  if (!rows_.empty() && libraries_[rows_.back().library] == library) return rows_.back().library;
  for (std::size_t i = 0; i < libraries_.size(); ++i) {
    if (libraries_[i] == library) return Narrow(i);
  }
  libraries_.emplace_back(library);
  return Narrow(libraries_.size() - 1);
}

// Only the row just before is compared, so a name that comes back after a different one is stored
// again.
HitTable::Piece HitTable::Keep(std::string_view text, Piece before, bool has_before) {
  if (has_before && Text(before) == text) return before;
  const Piece piece{Narrow(text_.size()), Narrow(text.size())};
  text_.append(text.data(), text.size());
  return piece;
}

void HitTable::Append(const seekhost::SearchHit& hit) {
  const bool has_before = !rows_.empty();
  const Row before = has_before ? rows_.back() : Row{};
  Row row;
  row.library = LibraryIndex(hit.library);
  row.entry = Keep(hit.entry, before.entry, has_before);
  row.label = Keep(hit.label, before.label, has_before);
  // A line is stored each time, even when it repeats the one before.
  row.line = Keep(hit.line, {}, false);
  row.spans = {Narrow(spans_.size()), Narrow(hit.spans.size())};
  spans_.insert(spans_.end(), hit.spans.begin(), hit.spans.end());
  row.line_number = hit.line_number;
  row.entry_type = hit.entry_type;
  // Pushed last, because LibraryIndex takes rows_.back() to be the previous hit.
  rows_.push_back(row);
}

void HitTable::Append(HitTable batch) {
  if (rows_.empty()) {
    *this = std::move(batch);
    return;
  }
  // Maps the batch's library indexes to this table's: with A, B here and B, C in the batch it
  // becomes 1, 2, and C is added.
  std::vector<std::uint32_t> libraries;
  for (const std::string& library : batch.libraries_) {
    std::size_t i = 0;
    while (i < libraries_.size() && libraries_[i] != library) ++i;
    if (i == libraries_.size()) libraries_.push_back(library);
    libraries.push_back(Narrow(i));
  }
  // Taken before the arrays grow: with 100 bytes of text here, a piece at 5 in the batch moves to
  // 105.
  const std::uint32_t text_at = Narrow(text_.size()), spans_at = Narrow(spans_.size());
  text_ += batch.text_;
  spans_.insert(spans_.end(), batch.spans_.begin(), batch.spans_.end());
  rows_.reserve(rows_.size() + batch.rows_.size());
  for (Row row : batch.rows_) {
    row.library = libraries[row.library];
    row.entry.at += text_at;
    row.label.at += text_at;
    row.line.at += text_at;
    row.spans.at += spans_at;
    rows_.push_back(row);
  }
}

void HitTable::Clear() {
  // Emptied, and the memory given back: a search of many hits is not kept
  // the size of the last one's.
  *this = HitTable();
}

std::vector<HitTable::Span> HitTable::Spans(std::size_t hit) const {
  const Piece spans = rows_[hit].spans;
  return std::vector<Span>(spans_.begin() + spans.at, spans_.begin() + spans.at + spans.size);
}

seekhost::SearchHit HitTable::Hit(std::size_t hit) const {
  seekhost::SearchHit whole;
  whole.library = Library(hit);
  whole.entry = Entry(hit);
  whole.entry_type = EntryType(hit);
  whole.label = Label(hit);
  whole.line_number = LineNumber(hit);
  whole.line = Line(hit);
  whole.spans = Spans(hit);
  return whole;
}

}  // namespace libseek_gui
