/*
 * Text conversion, key building and file saving for the window's code, as free functions that
 * share no state. Failures come back as return values: false from a write, an empty optional from
 * the save dialog.
 */
#include "hosts/libseek-gui/window_helpers.h"

#include <commdlg.h>

#include <fstream>

namespace libseek_gui {

// The newlines keep the parts apart: without them "ab" + "c" and "a" + "bc" would give the same
// key.
std::string EntryKey(const SearchHit& hit) {
  return hit.library + '\n' + hit.entry + '\n' + std::to_string(hit.entry_type);
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return static_cast<bool>(file);
}

std::string AnsiToUtf8(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, so empty text returns early.
  if (text.empty()) return {};
  // Each conversion runs twice, first to measure, then to fill; explicit lengths mean no
  // terminator is counted.
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], wide_length);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, &utf8[0], length, nullptr, nullptr);
  return utf8;
}

std::optional<std::string> AskFileToSave(HWND owner, const char* title, const char* filter, const char* extension,
                                         const std::string& suggested, DWORD* filter_index) {
  char name[MAX_PATH] = "";
  // The dialog reads its suggestion from this buffer and writes the chosen path back; longer
  // suggestions are cut to MAX_PATH - 1 characters.
  lstrcpynA(name, suggested.c_str(), MAX_PATH);
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrTitle = title;
  dialog.lpstrDefExt = extension;
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameA(&dialog)) return std::nullopt;
  // Filter indexes count from 1, and the caller's value stays untouched without a chosen file.
  if (filter_index != nullptr) *filter_index = dialog.nFilterIndex;
  return std::string(name);
}

}  // namespace libseek_gui
