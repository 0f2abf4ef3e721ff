// Splicing against std::string::replace, for any position and length.
#include <memory>

#include "fuzz/fuzz_input.h"
#include "seekutil/core/native_primitives.h"
#include "seekutil/core/source_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  // Mostly small positions, so that most stretches lie within the source.
  const std::uint8_t wide = input.Byte();
  // With bit 0 of `wide` clear, the position is one byte, 0 to 255; with it set, it is any 32-bit
  // value, negative ones among them. Bit 1 does the same for the length.
  const std::int32_t position = (wide & 1) ? input.Integer<std::int32_t>() : input.Byte();
  const std::int16_t length = (wide & 2) ? input.Integer<std::int16_t>() : input.Byte();
  const std::string replacement = input.Text(input.Byte());
  const std::string source = input.Rest();
  fuzz::ExactText source_text(source);
  fuzz::ExactText replacement_text(replacement);

  const seekutil::StringPrimitives& str = seekutil::NativeStringPrimitives();
  const seekutil::Stretch stretch{position, length};
  const auto spliced_size = seekutil::SplicedSize(str, source_text.bytes, stretch, replacement_text.bytes);
  // The signs are tested before the casts, which would turn a negative value into a huge one. With
  // a source of 10 bytes, position 8 and length 2 end at 10 and are within; length 3 is not.
  const bool within = position >= 0 && length >= 0 && std::size_t(position) + std::size_t(length) <= source.size();
  fuzz::Check(spliced_size.has_value() == within, "only a stretch within the source is spliced");
  // Past this point `spliced_size` holds a value, and the position is one that
  // std::string::replace takes without throwing.
  if (!within) return 0;

  std::string expected = source;
  expected.replace(std::size_t(position), std::size_t(length), replacement);
  // The extra byte is the terminator: 10 bytes with 2 replaced by 5 make 13 characters and a block
  // of 14.
  fuzz::Check(*spliced_size == expected.size() + 1, "the block is one byte longer than the text");
  const auto spliced = std::make_unique<char[]>(*spliced_size);
  seekutil::SpliceInto(str, spliced.get(), source_text.bytes, stretch, replacement_text.bytes);
  fuzz::Check(expected == spliced.get(), "the splice is std::string::replace's");
  return 0;
}
