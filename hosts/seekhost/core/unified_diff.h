// The difference between two versions of a source, as `diff -u` prints it.
#pragma once

#include <string>
#include <string_view>

namespace seekhost {

// "--- NAME\n+++ NAME\n" and hunks of changed lines with `context` unchanged
// lines around them; lines are printed without their line ends, each ended
// by "\n". Lines that the change did not touch are matched up by their common
// first and last lines, and, where both versions have as many lines in
// between, line by line (a text replaced on each line keeps the line count).
// Empty when the texts are equal.
std::string UnifiedDiff(std::string_view old_text, std::string_view new_text, std::string_view name, int context = 3);

}  // namespace seekhost
