// Sources that hold a NUL byte: the DLLs pass a source on as a text that
// ends at its first NUL, so such a source would come through cut short.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace seekhost {

// A source that holds a NUL byte comes through the DLLs cut short at it: the
// text that says so, when only `length` of its `size` bytes came (`outcome`
// says what was done about it); nothing when they all came.
std::optional<std::string> CutAtNulByte(const std::string& where, std::size_t length, std::size_t size,
                                        std::string_view outcome);
constexpr std::string_view kRefusedWhenCut = "refused rather than cut short";
constexpr std::string_view kSearchedUpToCut = "searched up to it";

}  // namespace seekhost
