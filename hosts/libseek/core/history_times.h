// The times that a library's history shows and that prune takes: seconds
// since 1970, UTC, written and read as "YYYY-MM-DD HH:MM:SS".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace libseek {

std::string UtcTimeText(std::int64_t seconds_since_1970);
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (a "T" in place
// of the space too), UTC; nothing for anything else, or a date before 1970.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

}  // namespace libseek
