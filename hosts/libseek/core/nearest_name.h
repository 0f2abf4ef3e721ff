// The name a user most likely meant by a word that names nothing: a typo
// of an option or a command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libseek {

// The name within a few edits of `word` (letters added, dropped, changed or
// swapped, in any case), the closest first; none when every name is far off.
std::optional<std::string_view> NearestName(std::string_view word, const std::vector<std::string_view>& names);

// " (did you mean NAME?)", or "" when no name is near.
std::string DidYouMean(std::string_view word, const std::vector<std::string_view>& names);

}  // namespace libseek
