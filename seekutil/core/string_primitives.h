// The string work of the core goes through this table, so that the DLL can
// run it on hugestr's exports and native builds on hugestr's own core.
#pragma once

#include <cstdint>

namespace seekutil {

constexpr std::int32_t kNotFound = -1;

struct StringPrimitives {
  std::int32_t (*length)(const char* text);
  // Copies the source with its terminator.
  char* (*copy)(char* destination, const char* source);
  // Copies at most `count` characters (none when negative) and terminates.
  char* (*bounded_copy)(char* destination, const char* source, std::int32_t count);
  // Lower-cases the 26 ASCII letters in place.
  char* (*to_lower)(char* text);
  // Zero-based position of the first occurrence of `pattern`, or kNotFound.
  std::int32_t (*find)(const char* text, const char* pattern);
};

}  // namespace seekutil
