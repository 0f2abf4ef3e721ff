// The context scanner as it was first written: each line found and copied
// through the string primitives, every rule tested by a substring search.
// Tests and the fuzzer hold the block-scanning scanner to it.
#pragma once

#include <cstring>

#include "seekutil/core/context_scanner.h"

namespace seekutil {
namespace reference {

namespace {

// A line (or word) of more characters than this, its separator included,
// would not fit the line buffer and is passed over unread.
constexpr std::int32_t kLongestUnit = static_cast<std::int32_t>(kLineBufferSize);

struct UnitReader {
  const char* separator;
  // Characters at the unit's end that are not handed out: the line feed and
  // the carriage return before it, or the space after a word. A unit of just
  // these (an empty line, a second space) is passed over.
  std::int32_t dropped;
  const char* default_label;
};

constexpr UnitReader kLineReader = {"\n", 2, "Forward Declarations"};
constexpr UnitReader kWordReader = {" ", 1, "Gridform Attributes"};

// Copies the next unit at or after `position` into `destination` and returns
// the position after its separator. A last unit without a separator is never
// read.
std::int32_t ReadUnit(const StringPrimitives& str, const UnitReader& reader, const char* text, std::int32_t position,
                      std::int32_t text_length, char* destination) {
  while (position < text_length) {
    const std::int32_t separator = str.find(text + position, reader.separator);
    if (separator == kNotFound) return kNotFound;
    const std::int32_t length = separator + 1;
    const std::int32_t next = position + length;
    if (length <= kLongestUnit && length != reader.dropped) {
      // The unit is known to lie before its separator, so it is copied as it
      // is: a bounded copy would measure the whole rest of the text each time.
      const std::int32_t kept = length > reader.dropped ? length - reader.dropped : 0;
      std::memcpy(destination, text + position, static_cast<std::size_t>(kept));
      destination[kept] = '\0';
      return next;
    }
    position = next;
  }
  return kNotFound;
}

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
  const char* begins_with[3];  // any one of them
  const char* contains;        // when set, the line must contain it
  const char* lacks;           // when set, the line must not contain it
  // The delimiter of each field up to the name, which is the last; null when
  // the rule takes no name. A rule whose name is missing changes nothing.
  const char* fields;
  ObjectNameUpdate object_name;
  LabelForm label_form;
  const char* label_text;
  Then then;
};

using LF = LabelForm;
using ON = ObjectNameUpdate;
constexpr Then kPass = Then::kPassOver;
constexpr Then kSearch = Then::kSearch;

// The first rule that fits a line applies; a line that fits none is searched
// under the label in force. Every keyword is lower-case and compared exactly.
// clang-format off
constexpr Rule kRules[] = {
  // begins with                  contains     lacks         fields  object name                    label form          label text                then
  {{"end forward"},               nullptr,     nullptr,      nullptr, ON::kNone,                    LF::kFixed,         "Object Type Definition", kPass},
  {{"type variables"},            nullptr,     nullptr,      nullptr, ON::kNone,                    LF::kFixed,         "Instance Variables",     kPass},
  {{"shared variables"},          nullptr,     nullptr,      nullptr, ON::kNone,                    LF::kFixed,         "Shared Variables",       kPass},
  {{"forward prototypes"},        nullptr,     nullptr,      nullptr, ON::kNone,                    LF::kFixed,         "Function Prototypes",    kPass},
  {{"event type"},                nullptr,     nullptr,      nullptr, ON::kNone,                    LF::kUnchanged,     nullptr,                  kPass},
  {{"event "},                    "qxm_",      nullptr,      nullptr, ON::kNone,                    LF::kUnchanged,     nullptr,                  kPass},
  {{"event "},                    ";",         nullptr,      " ;",    ON::kNone,                    LF::kEventOfObject, " event for ",            kSearch},
  {{"event "},                    nullptr,     nullptr,      nullptr, ON::kNone,                    LF::kUnchanged,     nullptr,                  kSearch},
  {{"global type"},               nullptr,     nullptr,      "   ",   ON::kSetToName,               LF::kFixed,         "Object Type Definition", kPass},
  {{"type "},                     nullptr,     nullptr,      "  ",    ON::kSetToNameUnlessVariables, LF::kTextThenName,  "Type Definition for ",   kPass},
  {{"on "},                       ".create",   nullptr,      " .",    ON::kNone,                    LF::kTextThenName,  "Create for ",            kPass},
  {{"on "},                       ".destroy",  nullptr,      " .",    ON::kNone,                    LF::kTextThenName,  "Destroy for ",           kPass},
  {{"on "},                       nullptr,     nullptr,      " ;",    ON::kNone,                    LF::kEventOfObject, " event for ",            kSearch},
  {{"public", "private", "protected"},
                                  "subroutine", nullptr,     "  (",   ON::kNone,                    LF::kNameThenText,  " subroutine",            kSearch},
  {{"public", "private", "protected"},
                                  "function",  "subroutine", "   (",  ON::kNone,                    LF::kNameThenText,  " function",              kSearch},
};
// clang-format on

bool BeginsWith(const StringPrimitives& str, const char* line, const char* keyword) {
  // Most lines fail at their first character, without a search.
  return line[0] == keyword[0] && str.find(line, keyword) == 0;
}

bool Fits(const StringPrimitives& str, const Rule& rule, const char* line) {
  bool begins = false;
  for (const char* keyword : rule.begins_with) {
    if (keyword != nullptr && BeginsWith(str, line, keyword)) begins = true;
  }
  return begins && (rule.contains == nullptr || str.find(line, rule.contains) != kNotFound) &&
         (rule.lacks == nullptr || str.find(line, rule.lacks) == kNotFound);
}

const Rule* FirstFittingRule(const StringPrimitives& str, const char* line) {
  for (const Rule& rule : kRules) {
    if (Fits(str, rule, line)) return &rule;
  }
  return nullptr;
}

// Cuts fields from the start of `work`, the i-th ending at `delimiters[i]`,
// and returns the last, terminated in place; null when the line runs out first.
char* CutField(char* work, const char* delimiters) {
  char* rest = work;
  char* field = nullptr;
  for (const char* delimiter = delimiters; *delimiter != '\0'; ++delimiter) {
    while (*rest == *delimiter) ++rest;
    if (*rest == '\0') return nullptr;
    field = rest;
    while (*rest != '\0' && *rest != *delimiter) ++rest;
    if (*rest != '\0') *rest++ = '\0';
  }
  return field;
}

// Builds a label from pieces. Lines and names are short enough that no label
// reaches the buffer's end; the bound keeps it so whatever the pieces are.
class LabelWriter {
 public:
  LabelWriter(const StringPrimitives& str, char* label) : str_(str), label_(label) { label_[0] = '\0'; }

  void Append(const char* piece) {
    const std::int32_t room = static_cast<std::int32_t>(kLabelBufferSize) - 1 - used_;
    const std::int32_t length = str_.length(piece);
    str_.bounded_copy(label_ + used_, piece, room);
    used_ += length < room ? length : room;
  }

 private:
  const StringPrimitives& str_;
  char* label_;
  std::int32_t used_ = 0;
};

void WriteLabel(const StringPrimitives& str, const Rule& rule, const char* name, const char* object_name, char* label) {
  if (rule.label_form == LF::kUnchanged) return;
  LabelWriter writer(str, label);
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

void Apply(const StringPrimitives& str, ScannerState& state, const Rule& rule, const char* line, char* label) {
  const char* name = "";
  // Names are cut from a copy, so the line is searched and handed back whole.
  char work[kLineBufferSize];
  if (rule.fields != nullptr) {
    str.copy(work, line);
    name = CutField(work, rule.fields);
    if (name == nullptr) return;
  }
  const bool sets_object_name =
      rule.object_name == ON::kSetToName ||
      (rule.object_name == ON::kSetToNameUnlessVariables && str.find(name, "variables") == kNotFound);
  // A name cut from a line always fits: the line has at most 254 characters.
  if (sets_object_name) str.copy(state.current_object_name, name);
  WriteLabel(str, rule, name, state.current_object_name, label);
}

}  // namespace

inline std::int32_t FindInContext(const StringPrimitives& str, ScannerState& state, const ContextSearch& search) {
  if (search.case_flag == 0) str.to_lower(search.text);
  if (search.start < 0) return kNotFound;
  const UnitReader& reader = search.reading_mode == kReadWords ? kWordReader : kLineReader;
  bool label_carries_over = search.continue_flag == kLabelCarriesOver;
  char line[kLineBufferSize];
  std::int32_t position = search.start;
  for (;;) {
    position = ReadUnit(str, reader, search.text, position, search.text_length, line);
    if (position == kNotFound) return kNotFound;
    if (!label_carries_over) str.copy(search.label, reader.default_label);
    if (const Rule* rule = FirstFittingRule(str, line)) {
      Apply(str, state, *rule, line, search.label);
      if (rule->then == Then::kPassOver) continue;
    }
    str.copy(search.line, line);
    if (str.find(line, search.search_text) != kNotFound) return position;
    // From the first line searched on, the label in force carries over.
    label_carries_over = true;
  }
}

}  // namespace reference
}  // namespace seekutil
