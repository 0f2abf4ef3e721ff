#include "seekutil/core/context_scanner.h"

#include <array>
#include <cstring>
#include <string_view>

#include "seekutil/core/byte_scan.h"
#include "srclang/identifier.h"
#include "srclang/keywords.h"
#include "srclang/lines.h"

namespace seekutil {
namespace {

// A line (or word) of more characters than this, its separator included,
// would not fit the line buffer and is passed over unread.
constexpr std::int32_t kLongestUnit = static_cast<std::int32_t>(kLineBufferSize);
// The longest line, without its line end, that the rules read in a scan of
// all lines: the longest that the line reader hands out of CR LF text.
constexpr std::int32_t kLongestReadableLine = kLongestUnit - 2;

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

// A stretch of text: a keyword of the rules, or a line and the names cut
// from it in place.
struct Piece {
  const char* begin = nullptr;
  std::size_t length = 0;

  constexpr Piece() = default;
  // Implicit, so that the table of rules can be written with literals.
  constexpr Piece(const char* text) : begin(text), length(LengthOf(text)) {}
  constexpr Piece(const char* text, std::size_t text_length) : begin(text), length(text_length) {}
  constexpr Piece(std::string_view text) : begin(text.data()), length(text.size()) {}
  constexpr const char* end() const { return begin + length; }
  constexpr bool is_set() const { return begin != nullptr; }

  static constexpr std::size_t LengthOf(const char* text) {
    std::size_t length = 0;
    while (text != nullptr && text[length] != '\0') ++length;
    return length;
  }
};

struct UnitReader {
  char separator;
  // Characters at the unit's end that are not handed out: the line feed and
  // the carriage return before it, or the space after a word. A unit of just
  // these (an empty line, a second space) is passed over.
  std::int32_t dropped;
  Piece default_label;
};

constexpr UnitReader kLineReader = {kLineFeed, 2, "Forward Declarations"};
constexpr UnitReader kWordReader = {' ', 1, "Gridform Attributes"};

// A line or word as a reader cuts it from the text.
struct Unit {
  const char* begin;
  std::int32_t length;  // of what is handed out: no separator, no line end
  bool readable;        // the rules read it; otherwise it keeps the label in force
  std::int32_t number;  // 1-based, in a scan of all lines
  const char* next;     // just after its separator or line end
};

// The units that GetSourceContext's readers hand out, from a start position:
// each up to the next separator, until the text length or the terminator. A
// last unit without a separator is never read.
class SeparatedUnits {
 public:
  SeparatedUnits(const UnitReader& reader, const char* text, std::int32_t start, std::int32_t text_length)
      : reader_(reader),
        position_(text + start),
        limit_(text + text_length),
        separators_(limit_, ByteSet(reader.separator, '\0')) {}

  bool Next(Unit& unit) {
    if (position_ >= limit_) return false;
    const char* separator = SeparatorOrTerminator(position_);
    if (*separator == '\0') return false;
    const auto length = static_cast<std::int32_t>(separator - position_ + 1);
    unit.begin = position_;
    unit.readable = length <= kLongestUnit && length != reader_.dropped;
    unit.length = unit.readable && length > reader_.dropped ? length - reader_.dropped : 0;
    unit.number = 0;
    unit.next = separator + 1;
    position_ = unit.next;
    return true;
  }

 private:
  const char* SeparatorOrTerminator(const char* p) {
    // The text length is at most the text's, so no terminator comes before
    // it; only the last unit can run on beyond it.
    p = separators_.NextFrom(p);
    while (*p != reader_.separator && *p != '\0') ++p;
    return p;
  }

  const UnitReader& reader_;
  const char* position_;
  const char* limit_;
  ByteSetCursor separators_;
};

// Every line of [text, text + length), as the language counts them: CR LF, LF
// and a lone CR each end one, and a last line without a line end counts too.
class AllLines {
 public:
  AllLines(const char* text, std::int32_t length)
      : lines_(std::string_view(text, static_cast<std::size_t>(length)),
               LineEndScan{ByteSetCursor(text + length, ByteSet(kCarriageReturn, kLineFeed))}),
        text_(text) {}

  bool Next(Unit& unit) {
    srclang::Line line;
    if (!lines_.Next(line)) return false;
    unit.begin = line.text.data();
    unit.length = static_cast<std::int32_t>(line.text.size());
    unit.readable = unit.length > 0 && unit.length <= kLongestReadableLine;
    unit.number = static_cast<std::int32_t>(line.number);
    unit.next = text_ + line.next;
    return true;
  }

 private:
  // The line ends a block at a time: the cursor holds the set of them.
  struct LineEndScan {
    ByteSetCursor line_ends;
    const char* operator()(const char* p, const char*, char, char) { return line_ends.NextFrom(p); }
  };

  srclang::Lines<srclang::LineEnds::kAny, LineEndScan> lines_;
  const char* text_;
};

enum class Then { kPassOver, kSearch };

enum class LabelForm {
  kUnchanged,
  kFixed,          // the rule's text
  kTextThenName,   // the rule's text, then the name
  kNameThenText,   // the name, then the rule's text
  kEventOfObject,  // the name, the rule's text, then the current object name
};

enum class ObjectNameUpdate { kNone, kSetToName, kSetToNameUnlessVariables };

struct Rule {
  Piece begins_with[3];  // any one of them
  Piece contains;        // when set, the line must contain it
  Piece lacks;           // when set, the line must not contain it
  // The delimiter of each field up to the name, which is the last; null when
  // the rule takes no name. A rule whose name is missing changes nothing.
  const char* fields;
  ObjectNameUpdate object_name;
  LabelForm label_form;
  Piece label_text;
  Then then;
};

using LF = LabelForm;
using ON = ObjectNameUpdate;
constexpr Then kPass = Then::kPassOver;
constexpr Then kSearch = Then::kSearch;

namespace kw = srclang::keyword;
namespace ph = srclang::phrase;

// The first rule that fits a line applies; a line that fits none is searched
// under the label in force. Every keyword is lower-case and compared exactly.
// clang-format off
constexpr Rule kRules[] = {
  // begins with                   contains        lacks           fields   object name                    label form          label text                then
  {{ph::kEndForward},              nullptr,        nullptr,        nullptr, ON::kNone,                    LF::kFixed,         "Object Type Definition", kPass},
  {{ph::kTypeVariables},           nullptr,        nullptr,        nullptr, ON::kNone,                    LF::kFixed,         "Instance Variables",     kPass},
  {{ph::kSharedVariables},         nullptr,        nullptr,        nullptr, ON::kNone,                    LF::kFixed,         "Shared Variables",       kPass},
  {{ph::kForwardPrototypes},       nullptr,        nullptr,        nullptr, ON::kNone,                    LF::kFixed,         "Function Prototypes",    kPass},
  {{ph::kEventType},               nullptr,        nullptr,        nullptr, ON::kNone,                    LF::kUnchanged,     nullptr,                  kPass},
  {{ph::kEventThenName},           "qxm_",         nullptr,        nullptr, ON::kNone,                    LF::kUnchanged,     nullptr,                  kPass},
  {{ph::kEventThenName},           ";",            nullptr,        " ;",    ON::kNone,                    LF::kEventOfObject, " event for ",            kSearch},
  {{ph::kEventThenName},           nullptr,        nullptr,        nullptr, ON::kNone,                    LF::kUnchanged,     nullptr,                  kSearch},
  {{ph::kGlobalType},              nullptr,        nullptr,        "   ",   ON::kSetToName,               LF::kFixed,         "Object Type Definition", kPass},
  {{ph::kTypeThenName},            nullptr,        nullptr,        "  ",    ON::kSetToNameUnlessVariables, LF::kTextThenName,  "Type Definition for ",   kPass},
  {{ph::kOnThenName},              ".create",      nullptr,        " .",    ON::kNone,                    LF::kTextThenName,  "Create for ",            kPass},
  {{ph::kOnThenName},              ".destroy",     nullptr,        " .",    ON::kNone,                    LF::kTextThenName,  "Destroy for ",           kPass},
  {{ph::kOnThenName},              nullptr,        nullptr,        " ;",    ON::kNone,                    LF::kEventOfObject, " event for ",            kSearch},
  {{kw::kPublic, kw::kPrivate, kw::kProtected},
                                   kw::kSubroutine, nullptr,       "  (",   ON::kNone,                    LF::kNameThenText,  " subroutine",            kSearch},
  {{kw::kPublic, kw::kPrivate, kw::kProtected},
                                   kw::kFunction,  kw::kSubroutine, "   (", ON::kNone,                    LF::kNameThenText,  " function",              kSearch},
};
// clang-format on

constexpr std::size_t MostKeywordsWithOneFirstCharacter() {
  std::size_t counts[256] = {};
  std::size_t most = 0;
  for (const Rule& rule : kRules) {
    for (const Piece& keyword : rule.begins_with) {
      if (!keyword.is_set()) continue;
      const std::size_t count = ++counts[static_cast<unsigned char>(keyword.begin[0])];
      most = count > most ? count : most;
    }
  }
  return most;
}

// The rules indexed by the first character of their keywords, each list in
// the table's order, so that a line is compared only with the keywords that
// it could begin with, and most lines with none.
class RulesByFirstCharacter {
 public:
  struct Keyword {
    const Rule* rule;
    Piece text;
  };
  static constexpr std::size_t kMostPerCharacter = MostKeywordsWithOneFirstCharacter();

  RulesByFirstCharacter() {
    for (const Rule& rule : kRules) {
      for (const Piece& keyword : rule.begins_with) {
        if (!keyword.is_set()) continue;
        Entries& entries = by_character_[static_cast<unsigned char>(keyword.begin[0])];
        entries.keywords[entries.count++] = {&rule, keyword};
      }
    }
  }

  const Keyword* begin(char c) const { return by_character_[static_cast<unsigned char>(c)].keywords; }
  const Keyword* end(char c) const {
    const Entries& entries = by_character_[static_cast<unsigned char>(c)];
    return entries.keywords + entries.count;
  }

 private:
  struct Entries {
    Keyword keywords[kMostPerCharacter];
    std::size_t count = 0;
  };
  Entries by_character_[256];
};

// Made as the library is loaded, from the constant table of rules: a
// function-local static would take the run-time's lock on its first use, and
// making that lock allocates.
const RulesByFirstCharacter kRuleIndex;

const RulesByFirstCharacter& RuleIndex() { return kRuleIndex; }

// Names and labels are a few bytes long, too few to be worth a call of the
// C run-time's memcpy.
void CopyShort(char* destination, const char* source, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) destination[i] = source[i];
}

// Most keywords differ from a line in their first few bytes.
bool SameBytes(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Lines are short, and the words looked for in them shorter: each place
// where the word's first byte stands is compared.
bool Contains(Piece text, Piece word) {
  if (text.length < word.length) return false;
  const char* const last_start = text.end() - word.length + 1;
  const char first = word.begin[0];
  for (const char* p = text.begin; p != last_start; ++p) {
    if (*p == first && SameBytes(p + 1, word.begin + 1, word.length - 1)) return true;
  }
  return false;
}

bool HasWhatItNeeds(const Rule& rule, Piece line) {
  return (!rule.contains.is_set() || Contains(line, rule.contains)) &&
         (!rule.lacks.is_set() || !Contains(line, rule.lacks));
}

// Cuts fields from the start of `line`, the i-th ending at `delimiters[i]`,
// and sets `field` to the last; false when the line runs out first.
bool CutField(Piece line, const char* delimiters, Piece& field) {
  const char* rest = line.begin;
  const char* const end = line.end();
  for (const char* delimiter = delimiters; *delimiter != '\0'; ++delimiter) {
    while (rest < end && *rest == *delimiter) ++rest;
    if (rest == end) return false;
    const char* const start = rest;
    while (rest < end && *rest != *delimiter) ++rest;
    field = {start, static_cast<std::size_t>(rest - start)};
    if (rest < end) ++rest;  // the delimiter that ends the field is consumed
  }
  return true;
}

// Builds a label from pieces. Lines and names are short enough that no label
// reaches the buffer's end; the bound keeps it so whatever the pieces are.
class LabelWriter {
 public:
  explicit LabelWriter(char* label) : label_(label) { label_[0] = '\0'; }

  void Append(Piece piece) {
    const std::size_t room = kLabelBufferSize - 1 - used_;
    const std::size_t length = piece.length < room ? piece.length : room;
    CopyShort(label_ + used_, piece.begin, length);
    used_ += length;
    label_[used_] = '\0';
  }

 private:
  char* label_;
  std::size_t used_ = 0;
};

void WriteLabel(const Rule& rule, Piece name, const char* object_name, char* label) {
  if (rule.label_form == LF::kUnchanged) return;
  LabelWriter writer(label);
  switch (rule.label_form) {
    case LF::kUnchanged:
      break;
    case LF::kFixed:
      writer.Append(rule.label_text);
      break;
    case LF::kTextThenName:
      writer.Append(rule.label_text);
      writer.Append(name);
      break;
    case LF::kNameThenText:
      writer.Append(name);
      writer.Append(rule.label_text);
      break;
    case LF::kEventOfObject:
      writer.Append(name);
      writer.Append(rule.label_text);
      writer.Append(object_name);
      break;
  }
}

// Names are cut from the line in place; the line is searched and handed back
// whole.
void Apply(ScannerState& state, const Rule& rule, Piece line, char* label) {
  Piece name("", 0);
  if (rule.fields != nullptr && !CutField(line, rule.fields, name)) return;
  const bool sets_object_name = rule.object_name == ON::kSetToName ||
                                (rule.object_name == ON::kSetToNameUnlessVariables && !Contains(name, kw::kVariables));
  // A name cut from a line always fits: the line has at most 254 characters.
  if (sets_object_name) {
    CopyShort(state.current_object_name, name.begin, name.length);
    state.current_object_name[name.length] = '\0';
  }
  WriteLabel(rule, name, state.current_object_name, label);
}

// Applies the first rule that fits a readable unit, and says whether the
// unit is then searched.
Then ApplyFirstFittingRule(ScannerState& state, const Unit& unit, char* label) {
  if (unit.length == 0) return Then::kSearch;
  const RulesByFirstCharacter& index = RuleIndex();
  const char first = unit.begin[0];
  const Piece line(unit.begin, static_cast<std::size_t>(unit.length));
  for (const auto* keyword = index.begin(first); keyword != index.end(first); ++keyword) {
    const Piece& text = keyword->text;
    if (static_cast<std::size_t>(unit.length) < text.length || !SameBytes(unit.begin, text.begin, text.length)) {
      continue;
    }
    if (!HasWhatItNeeds(*keyword->rule, line)) continue;
    Apply(state, *keyword->rule, line, label);
    return keyword->rule->then;
  }
  return Then::kSearch;
}

void CopyLabel(Piece fixed_label, char* label) { CopyShort(label, fixed_label.begin, fixed_label.length + 1); }

struct Reading {
  Piece default_label;
  // No rule can change the label of a Gridform source, whose rules read it
  // word by word: every rule that names a label needs a space in what it
  // reads, and a word holds none. So a scan of its lines skips them.
  bool rules_apply;
};

constexpr Reading kSourceLines = {kLineReader.default_label, true};
constexpr Reading kGridformWords = {kWordReader.default_label, true};
constexpr Reading kGridformLines = {kWordReader.default_label, false};

// The reading loop of every scan: each unit in turn is labelled by the rules
// and handed to `sink`, which says whether to stop. Until the first unit
// that is searched, the default label is written before each unit unless
// `label_carries_over`.
template <typename Units, typename Sink>
void ReadUnits(ScannerState& state, Units& units, const Reading& reading, char* label, bool label_carries_over,
               Sink& sink) {
  Unit unit;
  while (units.Next(unit)) {
    bool searched = false;
    if (unit.readable) {
      if (!label_carries_over) CopyLabel(reading.default_label, label);
      const Then then = reading.rules_apply ? ApplyFirstFittingRule(state, unit, label) : Then::kSearch;
      searched = then == Then::kSearch;
      if (searched) label_carries_over = true;
    }
    if (sink.Take(unit, searched, label)) return;
  }
}

// The first match of the search text in each line, in a scan that visits
// lines in order. One search over the text finds the next occurrence, and
// the lines before it are known to hold none.
class LineMatcher {
 public:
  // Occurrences are looked for up to `search_end`; a line that runs on beyond
  // it is searched on its own.
  LineMatcher(const TextFinder& finder, const char* search_end, bool whole_word)
      : finder_(finder), search_end_(search_end), whole_word_(whole_word) {}

  const char* FirstIn(const char* begin, const char* end) {
    if (finder_.length() == 0) return begin;
    if (end > search_end_) return FirstWithin(finder_.FindIn(begin, end), begin, end, end);
    if (!looked_ || (next_ != nullptr && next_ < begin)) {
      next_ = finder_.FindIn(begin, search_end_);
      looked_ = true;
    }
    next_ = FirstWithin(next_, begin, end, search_end_);
    return next_ != nullptr && next_ + finder_.length() <= end ? next_ : nullptr;
  }

 private:
  // From `occurrence` on, the first occurrence that is not inside a longer
  // name (with whole_word_) or that lies beyond the line.
  const char* FirstWithin(const char* occurrence, const char* begin, const char* end, const char* limit) const {
    const std::size_t length = finder_.length();
    while (whole_word_ && occurrence != nullptr && occurrence + length <= end && !StandsAlone(occurrence, begin, end)) {
      occurrence = finder_.FindIn(occurrence + 1, limit);
    }
    return occurrence;
  }

  bool StandsAlone(const char* at, const char* begin, const char* end) const {
    const char* after = at + finder_.length();
    return (at == begin || !srclang::IsIdentifierCharacter(at[-1])) &&
           (after == end || !srclang::IsIdentifierCharacter(*after));
  }

  const TextFinder& finder_;
  const char* search_end_;
  bool whole_word_;
  bool looked_ = false;
  const char* next_ = nullptr;  // the first occurrence at or after the lines visited, or none
};

// GetSourceContext's end of the loop: stops at the first searched unit that
// holds the search text, and leaves the last searched unit in the caller's
// line buffer.
class FirstMatchingUnit {
 public:
  FirstMatchingUnit(LineMatcher& matcher, const char* text, char* line_buffer)
      : matcher_(matcher), text_(text), line_buffer_(line_buffer) {}

  bool Take(const Unit& unit, bool searched, const char*) {
    if (!searched) return false;
    last_searched_ = unit;
    searched_any_ = true;
    if (matcher_.FirstIn(unit.begin, unit.begin + unit.length) == nullptr) return false;
    next_ = static_cast<std::int32_t>(unit.next - text_);
    return true;
  }

  // The position where the next call goes on, or kNotFound.
  std::int32_t Finish() {
    if (searched_any_) {
      std::memcpy(line_buffer_, last_searched_.begin, static_cast<std::size_t>(last_searched_.length));
      line_buffer_[last_searched_.length] = '\0';
    }
    return next_;
  }

 private:
  LineMatcher& matcher_;
  const char* text_;
  char* line_buffer_;
  Unit last_searched_{};
  bool searched_any_ = false;
  std::int32_t next_ = kNotFound;
};

// ScanLines' end of the loop: reports each line that holds the search text,
// or every line.
class ReportedLines {
 public:
  ReportedLines(const LineScan& scan, LineMatcher& matcher) : scan_(scan), matcher_(matcher) {}

  bool Take(const Unit& unit, bool, const char* label) {
    std::int32_t match_start = kNotFound;
    if (!scan_.options.every_line) {
      const char* match = matcher_.FirstIn(unit.begin, unit.begin + unit.length);
      if (match == nullptr) return false;
      match_start = Offset(match);
    }
    ++reported_;
    const ReportedLine line{Offset(unit.begin), unit.length, unit.number, match_start, label};
    return scan_.report(line, scan_.context);
  }

  std::int32_t reported() const { return reported_; }

 private:
  std::int32_t Offset(const char* p) const { return static_cast<std::int32_t>(p - scan_.text); }

  const LineScan& scan_;
  LineMatcher& matcher_;
  std::int32_t reported_ = 0;
};

}  // namespace

std::int32_t FindInContext(const StringPrimitives& str, ScannerState& state, const ContextSearch& search) {
  if (search.case_flag == 0) str.to_lower(search.text);
  if (search.start < 0) return kNotFound;
  const UnitReader& reader = search.reading_mode == kReadWords ? kWordReader : kLineReader;
  const Reading& reading = search.reading_mode == kReadWords ? kGridformWords : kSourceLines;
  // A text length before the start reads nothing, as one at the start does.
  const std::int32_t text_length = search.text_length > search.start ? search.text_length : search.start;
  SeparatedUnits units(reader, search.text, search.start, text_length);
  const TextFinder finder(search.search_text, static_cast<std::size_t>(str.length(search.search_text)), false);
  LineMatcher matcher(finder, search.text + text_length, false);
  FirstMatchingUnit sink(matcher, search.text, search.line);
  ReadUnits(state, units, reading, search.label, search.continue_flag == kLabelCarriesOver, sink);
  return sink.Finish();
}

std::int32_t ScanLines(const LineScan& scan) {
  const bool needs_search_text = !scan.options.every_line;
  if (scan.text == nullptr || scan.report == nullptr || scan.text_length < 0) return kNotFound;
  if (needs_search_text && (scan.search_text == nullptr || scan.search_text[0] == '\0')) return kNotFound;
  const Reading& reading = scan.options.gridform ? kGridformLines : kSourceLines;
  ScannerState state;
  char label[kLabelBufferSize];
  CopyLabel(reading.default_label, label);
  AllLines units(scan.text, scan.text_length);
  const char* search_text = needs_search_text ? scan.search_text : "";
  const TextFinder finder(search_text, std::strlen(search_text), scan.options.ignore_case);
  LineMatcher matcher(finder, scan.text + scan.text_length, scan.options.whole_word);
  ReportedLines sink(scan, matcher);
  ReadUnits(state, units, reading, label, false, sink);
  return sink.reported();
}

}  // namespace seekutil
