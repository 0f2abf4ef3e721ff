// Entry-name patterns as users type them for --entry.
#pragma once

#include <string_view>

namespace seekhost {

// '*' stands for any run of characters, '?' for one; every other character
// stands for itself, ASCII letters in either case (entry names are not
// case-sensitive in the libraries). An empty glob matches every name.
bool MatchesGlob(std::string_view glob, std::string_view name);

}  // namespace seekhost
