// Ancestor lookup against a plain reimplementation with std::string.
#include <memory>

#include "fuzz/fuzz_input.h"
#include "seekutil/core/ancestor_lookup.h"
#include "seekutil/core/native_primitives.h"

namespace {

// Takes a class name and a source text from the input, runs FindAncestorClass on exact heap copies
// of both, and compares its result and the buffer it fills with Reference's. A change in the
// lookup's rules must be made in Reference too.
constexpr std::size_t kLongestClassName = 237;
// Filled in before the call, so a lookup that finds no declaration must also leave the buffer
// alone.
constexpr const char* kUntouched = "untouched";

struct Expected {
  std::int32_t result;
  std::string ancestor;
};

Expected Reference(const std::string& text, const std::string& class_name) {
  const std::string pattern = "global type " + class_name + " from ";
  if (class_name.size() > kLongestClassName) return {0, kUntouched};
  std::size_t declaration = text.find(pattern);
  if (declaration == std::string::npos) return {0, kUntouched};
  // A second declaration wins over the first; later ones are not looked at.
  const std::size_t second = text.find(pattern, declaration + 1);
  if (second != std::string::npos) declaration = second;
  const std::string stretch = text.substr(declaration + pattern.size(), 255);
  const std::size_t line_feed = stretch.find('\n');
  const std::int32_t line_end = line_feed == std::string::npos ? -1 : static_cast<std::int32_t>(line_feed);
  // Drops the character before the line feed, the CR of a CR LF: in "window\r\n" the line feed is
  // at 7, which leaves 6 characters. A line feed at 0 or 1, or none in the stretch, gives an empty
  // ancestor.
  const std::string ancestor = line_end >= 1 ? stretch.substr(0, line_end - 1) : "";
  const std::size_t end_type = text.find("end type", declaration + 1);
  // Without an "end type" the result is the line feed's offset within the stretch, or -1, not a
  // position in the text.
  return {end_type == std::string::npos ? line_end : static_cast<std::int32_t>(end_type), ancestor};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::size_t class_name_length = input.Byte();
  const std::string class_name = input.Text(class_name_length);
  const std::string source = input.Rest();
  fuzz::ExactText text(source);
  fuzz::ExactText name(class_name);
  const auto ancestor = std::make_unique<char[]>(seekutil::kAncestorBufferSize);
  std::strcpy(ancestor.get(), kUntouched);

  const std::int32_t result =
      seekutil::FindAncestorClass(seekutil::NativeStringPrimitives(), text.bytes, name.bytes, ancestor.get());
  const Expected expected = Reference(source, class_name);
  fuzz::Check(result == expected.result, "the result is the reference's");
  fuzz::Check(expected.ancestor == ancestor.get(), "the ancestor is the reference's");
  return 0;
}
