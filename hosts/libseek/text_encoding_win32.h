// Text from one code page to another, through UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace libseek {

// Characters the target lacks become its default character ('?').
std::string CodePageToCodePage(std::uint32_t from, std::uint32_t to, std::string_view text);
std::string WideToCodePage(std::uint32_t code_page, const wchar_t* wide);
std::wstring CodePageToWide(std::uint32_t code_page, std::string_view text);

}  // namespace libseek
