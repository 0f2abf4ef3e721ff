// The kinds of library entries, by number and by name, and the kind a source
// file holds by its extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seekhost {

constexpr std::int16_t kGridformType = 1;
constexpr std::int16_t kOtherType = 10;

// "window" for 2; "" for numbers that have no name.
std::string_view EntryTypeName(std::int32_t type);

// "application, gridform, ..., other": every type's name, for messages.
std::string EntryTypeNames();

// A type given by the user: a name of the table (any letter case) or a
// number within 16 bits.
std::optional<std::int16_t> ParseEntryType(std::string_view text);

// The type a file's extension stands for (.win is a window); "other" for
// every extension that the table does not know and for none.
std::int16_t EntryTypeOfFile(std::string_view file_name);

// The extension a file of that type gets (".win" for a window): ".txt" for
// other, and ".t<number>" for types that have no name, so that each type has
// its own and EntryTypeOfFile reads the named ones back.
std::string EntryTypeExtension(std::int16_t type);

}  // namespace seekhost
