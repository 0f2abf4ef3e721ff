// Finding the class an object inherits from, in its exported source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seekutil/core/string_primitives.h"

namespace seekutil {

constexpr std::size_t kDeclarationPatternSize = 256;
constexpr std::size_t kAncestorBufferSize = 254;

// Looks for "global type <class_name> from <ancestor>" (exactly, case
// included), using the second such declaration when there are two. Returns 0
// when there is none, or the class name does not fit the pattern buffer, and
// leaves `ancestor` untouched. Otherwise writes the ancestor's name into
// `ancestor` (kAncestorBufferSize bytes) and returns the position of the
// "end type" that follows; without one, the offset of the line feed that ends
// the ancestor's name from the name's start, or -1 when none lies near.
std::int32_t FindAncestorClass(const StringPrimitives& str, const char* text, const char* class_name, char* ancestor);

}  // namespace seekutil
