// Line-by-line search of an exported source that names, for each matching
// line, the section or script in which it stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seekutil/core/string_primitives.h"

namespace seekutil {

constexpr std::size_t kLineBufferSize = 256;
constexpr std::size_t kLabelBufferSize = 512;
constexpr std::size_t kObjectNameSize = 256;

// What the scanner keeps from one call to the next: the name of the object
// whose type definition it passed last, used in the labels of event scripts.
struct ScannerState {
  char current_object_name[kObjectNameSize] = "";
};

constexpr std::int16_t kReadWords = 1;  // reading mode of Gridform sources
constexpr std::int16_t kLabelCarriesOver = 1;

struct ContextSearch {
  char* text;                  // lower-cased in place when case_flag is 0
  std::int16_t continue_flag;  // kLabelCarriesOver: `label` holds the label in force at `start`
  std::int32_t start;
  const char* search_text;   // taken as it is
  char* line;                // kLineBufferSize bytes: each line searched, last the matching one
  char* label;               // kLabelBufferSize bytes
  std::int32_t text_length;  // no line starting here or later is read
  std::int16_t case_flag;
  std::int16_t reading_mode;
};

// Reads from `start` until a line contains the search text, and returns the
// position after that line's line feed (the next call's start), or kNotFound.
std::int32_t FindInContext(const StringPrimitives& str, ScannerState& state, const ContextSearch& search);

struct LineScanOptions {
  bool ignore_case = false;  // ASCII letters match in either case; the text is not changed
  bool whole_word = false;   // a match may not touch an identifier character on either side
  bool gridform = false;     // labels as for a Gridform source
  bool every_line = false;   // every line is reported; the search text is not used
};

struct ReportedLine {
  std::int32_t line_start;   // offset of the line's first byte
  std::int32_t line_length;  // without its line end
  std::int32_t line_number;  // 1-based
  std::int32_t match_start;  // offset of the line's first match; kNotFound with every_line
  const char* label;         // valid during the report only
};

// Returns true to stop the scan.
using LineReport = bool (*)(const ReportedLine& line, void* context);

struct LineScan {
  const char* text;  // not changed; NUL bytes are ordinary
  std::int32_t text_length;
  const char* search_text;  // unused with every_line
  LineScanOptions options;
  LineReport report;
  void* context;
};

// Reports, in order, every line of the whole text that contains the search
// text, whatever its length and line end (CR LF, LF or CR), each once, under
// the label that the context scanner's rules give it; the lines that the
// context scanner passes over are labelled with the label that they set.
// Each scan starts with no current object name. Returns the number of lines
// reported, or kNotFound for a null or empty argument or a negative length.
std::int32_t ScanLines(const LineScan& scan);

}  // namespace seekutil
