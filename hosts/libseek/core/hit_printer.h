// The lines that a search prints, as grep prints them (with the line's
// label after its number), or as JSON lines: made for each entry on the
// thread that searched it, and written out in the search's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "hosts/seekhost/core/search_run.h"
#include "hosts/seekhost/core/search_types.h"

namespace libseek {

// grep's colours (its GREP_COLORS defaults): bold red matches, magenta
// names, green line numbers, cyan separators; the label, which grep lacks,
// in yellow. The diff's as git's: red removed, green added, cyan hunks.
inline constexpr char kMatchColor[] = "\x1b[01;31m";
inline constexpr char kNameColor[] = "\x1b[35m";
inline constexpr char kLineNumberColor[] = "\x1b[32m";
inline constexpr char kSeparatorColor[] = "\x1b[36m";
inline constexpr char kLabelColor[] = "\x1b[33m";
inline constexpr char kRemovedColor[] = "\x1b[31m";
inline constexpr char kAddedColor[] = "\x1b[32m";
inline constexpr char kHunkColor[] = "\x1b[36m";
inline constexpr char kDiffHeaderColor[] = "\x1b[1m";
inline constexpr char kColorEnd[] = "\x1b[m";

// The text between the colour's start and its end; empty text stays bare.
std::string Colored(bool color, const char* start, const std::string& text);

// How the libraries' texts reach the output: as they are, or converted.
// Called on the searching threads at once.
class OutputText {
 public:
  virtual ~OutputText() = default;
  // An entry's text (its name, a label, a line), as printed.
  virtual void AppendText(std::string* to, std::string_view text) const = 0;
  // A library's path, as printed.
  virtual void AppendPath(std::string* to, std::string_view path) const = 0;
  // In UTF-8 whatever the output, as JSON is: an entry's text, a library's path.
  virtual std::string Utf8Text(std::string_view text) const = 0;
  virtual std::string Utf8Path(std::string_view path) const = 0;
};

struct PrintChoices {
  bool with_names = true;
  bool line_numbers = false;
  bool color = false;
  bool json = false;
  bool only_matching = false;  // -o
  bool count = false;          // -c
  bool files_with_matches = false;
  bool files_without_match = false;
  bool quiet = false;
  bool context_given = false;  // -A, -B or -C, even 0: "--" between groups
};

// Makes what each entry's hits print.
class HitPrinter : public seekhost::EntryFormatter {
 public:
  HitPrinter(const PrintChoices& choices, const OutputText& text) : choices_(choices), text_(text) {}
  void AddHit(const seekhost::SearchHit& hit, std::string* out) override;
  std::size_t EndEntry(const seekhost::SearchHit& last, std::size_t hits, std::string* out) override;
  // The line that names an entry (-l, -L).
  std::string EntryLine(std::string_view library, std::string_view entry) const;

 private:
  void Name(std::string_view library, std::string_view entry, std::string* out) const;
  void Prefix(std::int32_t line_number, const std::string& label, char separator, std::string* out) const;
  void Separator(char separator, std::string* out) const;
  void Colored(const char* start, std::string_view text, std::string* out) const;
  void Json(const seekhost::SearchHit& hit, std::string* out) const;

  const PrintChoices& choices_;
  const OutputText& text_;
  bool first_in_entry_ = true;
  std::size_t lead_ = 0;
  std::int32_t last_shown_ = 0;    // the last line of the entry printed
  std::string name_;               // the entry's name as printed, once an entry
  mutable std::string converted_;  // room for a text converted before it is coloured
};

// Takes what the entries printed, in the search's order, and writes it.
class PrintedInOrder {
 public:
  // `write` returns false once the output has gone.
  PrintedInOrder(const PrintChoices& choices, std::function<bool(std::string_view)> write)
      : choices_(choices), write_(std::move(write)) {}
  // False to stop the search.
  bool Take(const seekhost::EntryOutput& entry);
  std::size_t lines() const { return lines_; }
  // -L: whether the entry had a hit.
  bool Matched(const std::string& library, const std::string& entry) const {
    return matched_.count({library, entry}) != 0;
  }

 private:
  const PrintChoices& choices_;
  std::function<bool(std::string_view)> write_;
  static constexpr std::size_t kPiece = std::size_t{64} << 10;
  bool printed_any_ = false;
  std::size_t lines_ = 0;
  std::set<std::pair<std::string, std::string>> matched_;  // -L's
};

}  // namespace libseek
