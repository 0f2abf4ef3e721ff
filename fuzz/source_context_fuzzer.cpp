// The context scanner driven as a host drives it, call after call until -1,
// in both reading modes and with both case flags, with buffers of exactly
// the sizes that hosts provide; each call's results are those of the
// scanner as it was first written, one line copy and search at a time.
#include <memory>

#include "fuzz/fuzz_input.h"
#include "seekutil/core/context_scanner.h"
#include "seekutil/core/native_primitives.h"
#include "seekutil/tests/reference_context_scanner.h"

namespace {

constexpr std::size_t kLongestSearchText = 12;

// ASCII letters only: bytes from 0x80 up are never taken for upper case.
bool HasUpperCaseLetter(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::int16_t first_continue_flag = (flags & 1) ? seekutil::kLabelCarriesOver : 0;
  const std::int16_t case_flag = (flags & 2) ? 1 : 0;
  const std::int16_t reading_mode = (flags & 4) ? seekutil::kReadWords : 0;
  const bool shortened = (flags & 8) != 0;
  const std::uint8_t length_fraction = input.Byte();
  const std::string search_text = input.Text(input.Byte() % (kLongestSearchText + 1));
  const std::string source = input.Rest();
  // The fraction is of 255: 100 bytes with 51 give a length of 20, and 255 gives the full length.
  // Multiplying first keeps the division from rounding the fraction down to 0. The buffer still
  // holds the whole source, so the scanner is told of less text than there is.
  const auto text_length = static_cast<std::int32_t>(shortened ? source.size() * length_fraction / 255 : source.size());

  fuzz::ExactText text(source);
  // Each scanner gets its own copy, because a search with case flag 0 lower-cases the text in
  // place and would otherwise change the other's input.
  fuzz::ExactText reference_text(source);
  fuzz::ExactText search(search_text);
  const auto line = std::make_unique<char[]>(seekutil::kLineBufferSize);
  const auto label = std::make_unique<char[]>(seekutil::kLabelBufferSize);
  // Both pairs of buffers start as empty strings, so the comparisons after the first call are
  // valid and equal even where a scanner writes nothing.
  line[0] = label[0] = '\0';
  char reference_line[seekutil::kLineBufferSize] = "";
  char reference_label[seekutil::kLabelBufferSize] = "";
  seekutil::ScannerState state;
  // The state outlives a call, so each scanner needs its own, kept for the whole loop.
  seekutil::ScannerState reference_state;
  const char separator = reading_mode == seekutil::kReadWords ? ' ' : '\n';

  std::int32_t start = 0;
  std::int16_t continue_flag = first_continue_flag;
  // One host session: each round resumes where the last match left off. It ends at kNotFound, and
  // is sure to get there because each position must be greater than the one before and no greater
  // than the source's size.
  for (;;) {
    const seekutil::ContextSearch call{text.bytes,  continue_flag, start,     search.bytes, line.get(),
                                       label.get(), text_length,   case_flag, reading_mode};
    const std::int32_t next = seekutil::FindInContext(seekutil::NativeStringPrimitives(), state, call);
    const seekutil::ContextSearch reference_call{reference_text.bytes, continue_flag,  start,
                                                 search.bytes,         reference_line, reference_label,
                                                 text_length,          case_flag,      reading_mode};
    fuzz::Check(
        next == seekutil::reference::FindInContext(seekutil::NativeStringPrimitives(), reference_state, reference_call),
        "the same position as the first scanner");
    fuzz::Check(std::strcmp(line.get(), reference_line) == 0, "the same line as the first scanner");
    fuzz::Check(std::strcmp(label.get(), reference_label) == 0, "the same label as the first scanner");
    fuzz::Check(std::strcmp(state.current_object_name, reference_state.current_object_name) == 0,
                "the same current object as the first scanner");
    fuzz::Check(std::strcmp(text.bytes, reference_text.bytes) == 0, "the text changed as by the first scanner");
    fuzz::Check(std::strlen(line.get()) < seekutil::kLineBufferSize, "the line fits its buffer");
    fuzz::Check(std::strlen(label.get()) < seekutil::kLabelBufferSize, "the label fits its buffer");
    fuzz::Check(std::strlen(state.current_object_name) < seekutil::kObjectNameSize, "the object name fits");
    fuzz::Check(case_flag != 0 || !HasUpperCaseLetter(text.bytes), "case flag 0 lower-cases the text");
    // The checks below are about a match, and kNotFound is no position to index with.
    if (next == seekutil::kNotFound) break;
    fuzz::Check(next > start && next <= static_cast<std::int32_t>(source.size()), "the scan moves on");
    // `next` is greater than `start`, which is never negative, so the index is at least 0.
    fuzz::Check(text.bytes[next - 1] == separator, "the next call starts after a separator");
    fuzz::Check(std::strstr(line.get(), search.bytes) != nullptr, "the matching line holds the search text");
    start = next;
    // The input chooses the flag for the first call alone; later calls carry the label over.
    continue_flag = seekutil::kLabelCarriesOver;
  }
  return 0;
}
