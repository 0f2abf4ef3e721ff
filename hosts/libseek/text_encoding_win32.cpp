/*
 * Converts text between Windows code pages with UTF-16 as the middle form, and finds the
 * command-line arguments that the ANSI code page would alter. Two helpers do the conversions, each
 * calling the Windows API once to measure and once to fill. The exactness check converts out and
 * back through them, and the argument scan asks that check about each argument.
 */
#include "hosts/libseek/text_encoding_win32.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

namespace libseek {
namespace {

std::wstring Widen(UINT code_page, std::string_view text) {
  // A length of 0 is an error to the API, so empty text has to leave before the call.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

std::string Narrow(UINT code_page, std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], size, nullptr, nullptr);
  return narrow;
}

// CP_ACP is the number 0, a placeholder for the system's own page. Where GetACP() gives 1252, both
// 0 and 1252 come out as 1252 and compare equal.
UINT Resolved(std::uint32_t code_page) { return code_page == CP_ACP ? GetACP() : code_page; }

}  // namespace

std::string CodePageToCodePage(std::uint32_t from, std::uint32_t to, std::string_view text) {
  if (Resolved(from) == Resolved(to)) return std::string(text);
  // Plain ASCII reads the same in every code page that libraries use.
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(text);
  return Narrow(to, Widen(from, text));
}

std::string WideToCodePage(std::uint32_t code_page, const wchar_t* wide) { return Narrow(code_page, wide); }

std::wstring CodePageToWide(std::uint32_t code_page, std::string_view text) { return Widen(code_page, text); }

bool HoldsExactly(std::uint32_t code_page, std::wstring_view text) {
  // The placeholder is resolved first because the ANSI code page may itself be UTF-8, for which
  // Windows refuses the used-default pointer passed below.
  const UINT resolved = Resolved(code_page);
  if (text.empty() || resolved == CP_UTF8) return true;
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(resolved, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, &used_default);
  if (size <= 0 || used_default) return false;
  // Some code pages give no default character for a lone surrogate, say: the
  // text must come back as it was.
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(resolved, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), &narrow[0], size,
                      nullptr, nullptr);
  return Widen(resolved, narrow) == text;
}

std::vector<ArgumentOutsideAnsi> ArgumentsOutsideAnsi() {
  std::vector<ArgumentOutsideAnsi> outside;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return outside;
  // Index 0 is the program, so the positions count from 1.
  for (int i = 1; i < count; ++i) {
    if (!HoldsExactly(CP_ACP, wide[i])) outside.push_back({i, Narrow(CP_UTF8, wide[i]), Narrow(CP_ACP, wide[i])});
  }
  // The array and its strings are one block, freed together; the results hold copies.
  LocalFree(wide);
  return outside;
}

std::string ArgumentOutsideAnsiReason(const ArgumentOutsideAnsi& argument) {
  return "argument " + std::to_string(argument.position) + " (" + argument.utf8 +
         ") holds characters that the ANSI code page (" + std::to_string(GetACP()) +
         ") cannot hold; libraries, entries and files are named in that code page, and the name would reach them "
         "changed (as " +
         argument.ansi + "): give a name that it holds";
}

}  // namespace libseek
