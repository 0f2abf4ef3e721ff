// One entry's information and its whole source from one read of the
// library, so that the two always belong together (a writer storing the
// entry meanwhile changes neither half alone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seekhost {

struct WholeEntry {
  std::int16_t type = 0;
  std::string comments;  // whole
  std::string source;    // every byte stored, NULs too
};

enum class WholeRead {
  kRead,
  kMissing,      // no entry of that name and type
  kFailed,       // the store's status and text say why
  kUnsupported,  // the store has no read of an entry with its source
};

struct WholeReadResult {
  WholeRead outcome = WholeRead::kUnsupported;
  std::int16_t status = 0;
  std::string error_text;
};

// The entry of that name (any ASCII case) and type.
WholeReadResult ReadWholeEntry(const std::string& library, const std::string& name, std::int16_t type,
                               WholeEntry* entry);

// The text that refuses a source holding a NUL byte, which the DLLs cut at:
// nothing when it holds none.
std::optional<std::string> NulByteRefusal(const std::string& where, std::string_view source);

}  // namespace seekhost
