// The hits of a search as the results list keeps them: a small record each,
// their texts in one block, an entry's name and a label told once for the run
// of hits that share them. A search of hundreds of thousands of hits then
// takes and frees no memory per hit, on the worker that finds them nor on the
// window's thread that lists them, and holds a fraction of what the hits
// themselves would. What the list does not show (context lines, a family
// filter's class) is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/seekhost/core/search_types.h"

namespace libseek_gui {

class HitTable {
 public:
  using Span = std::pair<std::int32_t, std::int32_t>;  // offset and length in the line

  void Append(const seekhost::SearchHit& hit);
  // Every hit of `batch` after those here, in its order.
  void Append(HitTable batch);
  void Clear();
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  std::string_view Library(std::size_t hit) const { return libraries_[rows_[hit].library]; }
  std::string_view Entry(std::size_t hit) const { return Text(rows_[hit].entry); }
  std::int16_t EntryType(std::size_t hit) const { return rows_[hit].entry_type; }
  std::string_view Label(std::size_t hit) const { return Text(rows_[hit].label); }
  std::int32_t LineNumber(std::size_t hit) const { return rows_[hit].line_number; }
  std::string_view Line(std::size_t hit) const { return Text(rows_[hit].line); }
  std::vector<Span> Spans(std::size_t hit) const;
  // The hit as the search found it, less what is not kept.
  seekhost::SearchHit Hit(std::size_t hit) const;

 private:
  struct Piece {
    std::uint32_t at = 0, size = 0;
  };
  struct Row {
    std::uint32_t library = 0;  // in libraries_
    Piece entry, label, line;   // in text_
    Piece spans;                // in spans_
    std::int32_t line_number = 0;
    std::int16_t entry_type = 0;
  };

  std::string_view Text(Piece piece) const { return std::string_view(text_).substr(piece.at, piece.size); }
  std::uint32_t LibraryIndex(std::string_view library);
  // `text` put in text_, or the piece before when it holds the same.
  Piece Keep(std::string_view text, Piece before, bool has_before);

  std::vector<std::string> libraries_;
  std::string text_;
  std::vector<Span> spans_;
  std::vector<Row> rows_;
};

}  // namespace libseek_gui
