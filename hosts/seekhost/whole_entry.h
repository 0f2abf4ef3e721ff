// One entry's whole source from one read of the library store, with its
// size: a source the DLLs export ends at its first NUL byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seekhost {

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

// The source of the entry of that name (any ASCII case) and type: every
// byte stored, NULs too.
WholeReadResult ReadWholeEntry(const std::string& library, const std::string& name, std::int16_t type,
                               std::string* source);

// For a source read whole, NULs too: the text that refuses it when the DLLs
// would cut it; nothing when it holds no NUL byte.
std::optional<std::string> NulByteRefusal(const std::string& where, std::string_view source);

}  // namespace seekhost
