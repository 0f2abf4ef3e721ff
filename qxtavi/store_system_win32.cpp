/*
 * Answers the store's questions about paths, database names and the time with direct Windows
 * calls. The object keeps no state, so the methods can be called in any order, and a file's
 * attributes are looked up afresh at each call. Paths arrive in the ANSI code page and go to the
 * ANSI functions as they are; DatabaseName converts one to UTF-8 for SQLite.
 */
#include "qxtavi/store_system_win32.h"

#include <windows.h>

#include <string>

namespace qxtavi {
namespace {

// 100-nanosecond intervals from 1601 to 1970.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// The folder part of a path, as the system resolves a relative one.
std::string FolderOf(const std::string& path) {
  char full[MAX_PATH];
  char* file_part = nullptr;
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, &file_part);
  // A length of MAX_PATH or more means that the buffer was too small and holds no usable path.
  // file_part is null when the path ends in a backslash and so names no file.
  if (length == 0 || length >= MAX_PATH || file_part == nullptr) return ".";
  // file_part points into full at the file name, so the folder keeps its trailing backslash:
  // "libs\a.db" under C:\work gives "C:\work\libs\".
  return std::string(full, static_cast<std::size_t>(file_part - full));
}

}  // namespace

StoreSystem::PathKind Win32StoreSystem::Kind(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}

bool Win32StoreSystem::IsEmptyFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  // The size comes in two halves; a file of exactly 4 GB has a low half of 0, so both are tested.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
}

// SQLite opens files without FILE_SHARE_DELETE, so a file that another
// writer has open is not deleted.
bool Win32StoreSystem::RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool Win32StoreSystem::IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool Win32StoreSystem::IsInReadOnlyFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(FolderOf(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// SQLite takes UTF-8 names; the API's texts are in the ANSI code page.
std::string Win32StoreSystem::DatabaseName(const std::string& path) {
  // The conversion call rejects a length of 0, so an empty name returns early.
  if (path.empty()) return path;
  // Each conversion runs twice, first to measure and then to fill. Lengths are passed explicitly,
  // so no terminating NUL is counted or written into the strings.
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (wide_length <= 0) return path;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], wide_length);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return path;
  std::string name(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, &name[0], length, nullptr, nullptr);
  return name;
}

std::int64_t Win32StoreSystem::SecondsSince1970() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Whole seconds, rounded down: 25000000 ticks past the epoch give 2.
  return static_cast<std::int64_t>((ticks - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond);
}

bool Win32StoreSystem::IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

}  // namespace qxtavi
