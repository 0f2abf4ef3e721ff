// Small pieces the files of MainWindow share: how an entry is told apart,
// counted words, and files written and asked for.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/libseek-gui/backend.h"

namespace libseek_gui {

// One entry of one library: the key of the source pane's entry.
std::string EntryKey(const SearchHit& hit);
// "1 entry", "3 entries".
std::string Plural(std::size_t count, const char* one, const char* many);
bool WriteWholeFile(const std::string& path, const std::string& contents);
// A text of the ANSI code page in UTF-8.
std::string AnsiToUtf8(std::string_view text);
// The save dialog's file name, or nothing when the user cancelled.
std::optional<std::string> AskFileToSave(HWND owner, const char* title, const char* filter, const char* extension,
                                         const std::string& suggested, DWORD* filter_index);

}  // namespace libseek_gui
