// Line-by-line search of an exported source that names, for each matching
// line, the section or script in which it stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/string_primitives.h"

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

}  // namespace seekutil
