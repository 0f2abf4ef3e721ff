#include "text_encoding_win32.h"

#include <windows.h>

namespace libseek {
namespace {

std::wstring Widen(UINT code_page, std::string_view text) {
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

}  // namespace libseek
