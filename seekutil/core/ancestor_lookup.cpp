/*
 * Pulls an ancestor's name out of exported source by plain text searches, all made through the
 * caller's StringPrimitives. The fixed phrases are joined around the class name into one pattern,
 * and the text after its chosen occurrence is copied up to the line end. A last search, for the
 * end of the definition, decides what is returned.
 */
#include "seekutil/core/ancestor_lookup.h"

#include "srclang/keywords.h"

namespace seekutil {
namespace {

constexpr const char* kDeclarationStart = srclang::phrase::kGlobalTypeThenName.data();
constexpr const char* kDeclarationFrom = srclang::phrase::kFromThenName.data();
constexpr const char* kDefinitionEnd = srclang::phrase::kEndType.data();
constexpr std::size_t kAncestorStretchSize = 256;
constexpr std::int32_t kAncestorStretchLength = kAncestorStretchSize - 1;

}  // namespace

std::int32_t FindAncestorClass(const StringPrimitives& str, const char* text, const char* class_name, char* ancestor) {
  const std::int32_t start_length = str.length(kDeclarationStart);
  const std::int32_t name_length = str.length(class_name);
  const std::int32_t from_length = str.length(kDeclarationFrom);
  // The test is >= because the terminator needs a byte too: 255 characters fit the 256-byte
  // pattern, 256 do not.
  if (start_length + name_length + from_length >= static_cast<std::int32_t>(kDeclarationPatternSize)) return 0;

  char pattern[kDeclarationPatternSize];
  str.copy(pattern, kDeclarationStart);
  str.copy(pattern + start_length, class_name);
  str.copy(pattern + start_length + name_length, kDeclarationFrom);
  const std::int32_t pattern_length = start_length + name_length + from_length;

  // The forward declaration comes first; the definition with its attributes
  // is the second occurrence.
  std::int32_t declaration = str.find(text, pattern);
  if (declaration == kNotFound) return 0;
  const std::int32_t second = str.find(text + declaration + 1, pattern);
  // The second search started one past the first hit, so its result is relative to that place:
  // hits at 10 and then 40 give 51.
  if (second != kNotFound) declaration += 1 + second;

  char stretch[kAncestorStretchSize];
  str.bounded_copy(stretch, text + declaration + pattern_length, kAncestorStretchLength);
  // The name ends before the carriage return that precedes the line feed.
  const std::int32_t line_end = str.find(stretch, "\n");
  str.bounded_copy(ancestor, stretch, line_end - 1);

  const std::int32_t definition_end = str.find(text + declaration + 1, kDefinitionEnd);
  if (definition_end != kNotFound) return declaration + 1 + definition_end;
  return line_end;
}

}  // namespace seekutil
