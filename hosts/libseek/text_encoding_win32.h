// Text from one code page to another, through UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace libseek {

// Characters the target lacks become its default character ('?').
std::string CodePageToCodePage(std::uint32_t from, std::uint32_t to, std::string_view text);
std::string WideToCodePage(std::uint32_t code_page, const wchar_t* wide);
std::wstring CodePageToWide(std::uint32_t code_page, std::string_view text);

// Whether the code page holds every character of the text as it is: no
// best-fit letter, no default character.
bool HoldsExactly(std::uint32_t code_page, std::wstring_view text);

// An argument of the process's own UTF-16 command line that the ANSI code
// page cannot hold exactly: the program was given it changed (best-fit
// letters, '?'), as `ansi`.
struct ArgumentOutsideAnsi {
  int position = 0;  // from 1, after the program
  std::string utf8;
  std::string ansi;
};
std::vector<ArgumentOutsideAnsi> ArgumentsOutsideAnsi();
// The line that refuses it: what it names and why.
std::string ArgumentOutsideAnsiReason(const ArgumentOutsideAnsi& argument);

}  // namespace libseek
