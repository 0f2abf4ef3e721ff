/*
 * Handles a folder that keeps library entries as separate files. ListEntries joins the pieces:
 * PathIn builds the search pattern and the path of a match, ParseEntryFileName turns a file name
 * into a key or rejects it, and UnixSeconds converts the write time. The functions share no state
 * and report failure through what they return: false, nullopt or an empty list.
 */
#include "library_folder_win32.h"

#include <windows.h>

#include <algorithm>

namespace qxtavi {
namespace {

// 100-nanosecond intervals from 1601 to 1970.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

std::int32_t UnixSeconds(const FILETIME& time) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // Without this, the unsigned subtraction would wrap for a time before 1970 and end as INT32_MAX.
  if (ticks < kUnixEpochAsFileTime) return 0;
  const std::uint64_t seconds = (ticks - kUnixEpochAsFileTime) / 10000000ULL;
  // Capped before the cast: 3000000000 seconds would otherwise turn negative in 32 bits.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(seconds, INT32_MAX));
}

}  // namespace

bool FolderExists(const std::string& folder) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateFolder(const std::string& folder) { return CreateDirectoryA(folder.c_str(), nullptr) != 0; }

std::string PathIn(const std::string& folder, const std::string& file_name) {
  // An empty folder gives the bare name, relative to the current directory; a backslash added
  // there would mean the drive's root.
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + file_name;
  return folder + "\\" + file_name;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // nullopt means that the open failed; an empty file gives an empty string.
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string contents;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) contents.append(chunk, read);
  CloseHandle(file);
  return contents;
}

bool WriteWholeFile(const std::string& path, const std::string& contents) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
                  written == contents.size();
  CloseHandle(file);
  return ok;
}

std::vector<EntryOnDisk> ListEntries(const std::string& folder) {
  std::vector<EntryOnDisk> entries;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(PathIn(folder, std::string("*") + kEntryFileSuffix).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The search pattern checks just the suffix, so names that do not parse as a key are dropped
    // here.
    if (auto key = ParseEntryFileName(found.cFileName)) {
      entries.push_back({*key, PathIn(folder, found.cFileName), UnixSeconds(found.ftLastWriteTime)});
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // The search promises no order of its own, so the entries are sorted by name, ignoring case.
  std::sort(entries.begin(), entries.end(), [](const EntryOnDisk& a, const EntryOnDisk& b) {
    return lstrcmpiA(a.key.name.c_str(), b.key.name.c_str()) < 0;
  });
  return entries;
}

}  // namespace qxtavi
