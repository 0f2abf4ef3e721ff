// The library file parser: any bytes are a library, damaged or foreign, and a
// library composes back to the very bytes it was read from. Libraries built
// from the input compose to files that read back to them.
#include "core/library_format.h"
#include "core/text_rules.h"
#include "fuzz_input.h"

namespace {

constexpr std::size_t kMaxEntries = 8;

void CheckRoundTrip(fuzz::FuzzInput& input) {
  qxtavi::Library library;
  library.comments = input.Text(input.Byte());
  const std::size_t entries = input.Byte() % (kMaxEntries + 1);
  for (std::size_t i = 0; i < entries; ++i) {
    qxtavi::LibraryEntry entry;
    entry.name = input.Text(input.Byte());
    if (!qxtavi::IsValidEntryName(entry.name)) entry.name = "e" + std::to_string(i);
    entry.type = input.Integer<std::int16_t>();
    entry.time_stamp = input.Integer<std::int32_t>();
    entry.comments = input.Text(input.Byte());
    entry.source = input.Text(input.Integer<std::uint16_t>());
    qxtavi::PutEntry(library, entry);
  }
  const std::string bytes = qxtavi::ComposeLibrary(library);
  const qxtavi::ParsedLibrary parsed = qxtavi::ParseLibrary(bytes);
  fuzz::Check(parsed.outcome == qxtavi::ParseOutcome::kOk, "a composed library parses");
  fuzz::Check(parsed.library.entries.size() == library.entries.size(), "every entry comes back");
  fuzz::Check(qxtavi::ComposeLibrary(parsed.library) == bytes, "it composes to the same bytes again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const qxtavi::ParsedLibrary parsed = qxtavi::ParseLibrary(bytes);
  fuzz::Check(parsed.outcome == qxtavi::ParseOutcome::kOk || parsed.outcome == qxtavi::ParseOutcome::kDamaged ||
                  parsed.outcome == qxtavi::ParseOutcome::kForeign,
              "every file is a library, damaged or foreign");
  if (parsed.outcome == qxtavi::ParseOutcome::kOk) {
    fuzz::Check(qxtavi::ComposeLibrary(parsed.library) == bytes, "a library composes back to its bytes");
  } else {
    fuzz::Check(parsed.outcome == qxtavi::ParseOutcome::kForeign || !parsed.problem.empty(), "damage is described");
  }
  fuzz::FuzzInput input(data, size);
  CheckRoundTrip(input);
  return 0;
}
