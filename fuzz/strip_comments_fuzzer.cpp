// Comment stripping of any text, into a buffer of exactly the size that the
// DLL's block leaves for the text and its terminator.
#include <memory>

#include "fuzz/fuzz_input.h"
#include "seekutil/core/comment_stripper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::string source = input.Rest();
  fuzz::ExactText text(source);
  const auto output = std::make_unique<char[]>(source.size() + 1);
  const std::size_t written = seekutil::StripCommentsInto(text.bytes, output.get());
  fuzz::Check(written <= source.size(), "the output is no longer than the input");
  fuzz::Check(std::strlen(output.get()) == written, "the output is terminated where it ends");
  fuzz::Check(source == text.bytes, "the input is unchanged");
  return 0;
}
