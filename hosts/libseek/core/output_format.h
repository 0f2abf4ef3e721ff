// The lines libseek prints: grep-like text, JSON lines, and its reports on
// stderr. Texts reach these functions in the encoding they are printed in;
// JSON ones must be UTF-8 already.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/seekhost/core/json_text.h"

namespace libseek {

using seekhost::JsonObject;
using seekhost::JsonString;

struct Match {
  std::string library;
  std::string entry;
  std::int32_t type = 0;
  std::int32_t line_number = 0;  // 1-based, in the text searched
  std::string label;
  std::string line;
  // Under a class family filter: the entry's class and its steps from the
  // class asked about; -1 leaves both out.
  std::string class_name;
  std::int32_t family_depth = -1;
};

std::string MatchAsJson(const Match& match);

struct EntryListing {
  std::string library;
  std::string entry;
  std::int32_t type = 0;
  std::int32_t size = 0;
  std::string comments;
};

// LIBRARY<TAB>ENTRY<TAB>TYPE<TAB>TYPENAME<TAB>SIZE<TAB>COMMENTS
std::string EntryAsText(const EntryListing& listing);
std::string EntryAsJson(const EntryListing& listing);

// "libseek: [CAPTION] TEXT", the text's line breaks shown as " / ".
std::string BoxReport(std::string_view caption, std::string_view text);

// "LIBRARY:ENTRY: MESSAGE", as compilers print their messages.
std::string CompileMessageReport(std::string_view library, std::string_view entry, std::string_view message);

}  // namespace libseek
