// hugestr's searches over texts of about 150000 characters, the size of the
// scratch buffer of old, against std::string.
#include "fuzz/fuzz_input.h"
#include "hugestr/core/huge_string.h"

namespace {

// Builds a text of 149976 to 150024 characters from a repeated filler, lays a short pattern over
// it near its end, and runs the three searches on exact heap copies. Each result must equal the
// std::string one, with npos turned into kNotFound.
constexpr std::size_t kBoundary = 150000;
constexpr std::size_t kReach = 24;  // how far either side of the boundary texts end and patterns lie

std::int32_t PositionOf(std::size_t found) {
  return found == std::string::npos ? hugestr::kNotFound : static_cast<std::int32_t>(found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::size_t length = kBoundary - kReach + input.Byte() % (2 * kReach + 1);
  const std::size_t pattern_at = kBoundary - kReach + input.Byte() % (2 * kReach + 1);
  std::string filler = input.Text(1 + input.Byte() % 16);
  // An empty filler would never grow in the doubling loop below.
  if (filler.empty()) filler = "a";
  const std::string pattern = input.Text(input.Byte() % 12);

  std::string text = filler;
  while (text.size() < length) text += text;
  text.resize(length);
  // Near the end the whole pattern still goes in, so the text can grow past length: 5 characters
  // at length - 2 replace 2 and add 3.
  if (pattern_at < length) text.replace(pattern_at, std::min(pattern.size(), length - pattern_at), pattern);
  fuzz::ExactText exact(text);
  fuzz::ExactText exact_pattern(pattern);

  fuzz::Check(hugestr::FindSubstring(exact.bytes, exact_pattern.bytes) == PositionOf(text.find(pattern)),
              "substring search");
  // An empty pattern is found at 0 by the substring search, but as a set it matches nothing.
  fuzz::Check(hugestr::FindFirstOf(exact.bytes, exact_pattern.bytes) == PositionOf(text.find_first_of(pattern)),
              "first of a set");
  const unsigned char last = pattern.empty() ? 0 : static_cast<unsigned char>(pattern[0]);
  // Searching for NUL gives the terminator's position. That is length here, since last is 0 only
  // for an empty pattern, which adds nothing to the text.
  const std::int32_t expected_last =
      last == 0 ? static_cast<std::int32_t>(length) : PositionOf(text.rfind(static_cast<char>(last)));
  fuzz::Check(hugestr::FindLast(exact.bytes, last) == expected_last, "last occurrence");
  fuzz::Check(text == exact.bytes, "the text is unchanged");
  return 0;
}
