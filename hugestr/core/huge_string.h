// String primitives for NUL-terminated 8-bit texts of any length.
// Portable: no Windows headers, no allocation, no shared state.
#pragma once

#include <cstdint>

namespace hugestr {

// Search results.
constexpr std::int32_t kNotFound = -1;
constexpr std::int32_t kBadSearchKind = -100;

enum class SearchKind : std::int32_t {
  kSubstring = 0,  // first occurrence of the whole pattern (strstr)
  kAnyOf = 1,      // first character of the text that is in the set (strpbrk)
  kLastChar = 2,   // last occurrence of the pattern's first character (strrchr)
};

// Changes only the 26 ASCII letters, as the C locale does, whatever locale
// the host process has set. Returns the text; null stays null.
char* ToUpper(char* text);
char* ToLower(char* text);

std::int32_t Length(const char* text);

// Copies the source with its terminator; the areas may overlap.
char* Copy(char* destination, const char* source);

// Copies at most `count` characters (negative counts as 0) and always
// terminates; never pads.
char* BoundedCopy(char* destination, const char* source, std::int32_t count);

// Writes the low byte of `value` `count` times; a count of 0 or less does nothing.
void Fill(void* buffer, std::int32_t value, std::int32_t count);

// The search of `kind` over the whole text: a zero-based position, kNotFound,
// or kBadSearchKind (texts not read) for a kind other than 0, 1 and 2.
std::int32_t Search(const char* text, const char* pattern, std::int32_t kind);

// strstr as a position. Worst-case linear time (two-way string matching).
std::int32_t FindSubstring(const char* text, const char* pattern);
// strpbrk as a position.
std::int32_t FindFirstOf(const char* text, const char* set);
// strrchr as a position; the character 0 finds the terminator.
std::int32_t FindLast(const char* text, unsigned char character);

}  // namespace hugestr
