#include "library_files_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace qxtavi {
namespace {

// 100-nanosecond intervals from 1601 to 1970.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000ULL;
// A writer holds the lock for one read, compose and write of a library, so a
// few seconds cover any honest wait; beyond them the writer has hung.
constexpr DWORD kLockWaitMilliseconds = 5000;
constexpr DWORD kLockRetryMilliseconds = 20;
// Attempts at a temporary name that no other writer is using.
constexpr int kTemporaryNameAttempts = 100;
// Reads and writes go in pieces a DWORD count can always carry.
constexpr DWORD kIoChunk = 1 << 20;

std::string Failure(const std::string& step, DWORD error) {
  return step + " failed (error " + std::to_string(error) + ")";
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes now, so that the file can be renamed; false when the close fails.
  bool Close() {
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

class LockFile : public LibraryFiles::WriterLock {
 public:
  explicit LockFile(HANDLE handle) : handle_(handle) {}
  ~LockFile() override { CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

// "<path>.<process>-<count>.tmp" beside the library, so that the rename stays
// within one volume.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static LONG counter = 0;
  const LONG count = InterlockedIncrement(&counter);
  return path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count) + "-" +
         std::to_string(attempt) + ".tmp";
}

// Writes the bytes to a new temporary file and flushes them to the disk; the
// file's name on success, a failure otherwise (and no file left behind).
bool WriteTemporary(const std::string& path, std::string_view bytes, std::string* temporary, std::string* failure) {
  for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    *temporary = TemporaryName(path, attempt);
    Handle file(CreateFileA(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      *failure = Failure("creating the temporary file", error);
      return false;
    }
    std::size_t done = 0;
    bool ok = true;
    const char* step = "";
    while (ok && done < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kIoChunk));
      DWORD written = 0;
      ok = WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) && written == chunk;
      step = "writing the temporary file";
      done += written;
    }
    if (ok) {
      ok = FlushFileBuffers(file.get()) != 0;
      step = "flushing the temporary file";
    }
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!file.Close() && ok) {
      ok = false;
      step = "closing the temporary file";
    }
    if (ok) return true;
    *failure = Failure(step, error == ERROR_SUCCESS ? GetLastError() : error);
    DeleteFileA(temporary->c_str());
    return false;
  }
  *failure = "no free temporary file name";
  return false;
}

// The file's identity on its volume, its size and its last write: a rename
// over the path gives another identity, a rewrite in place another size or
// time.
std::string VersionOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return "";
  std::string version;
  for (const DWORD part : {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow,
                           information.nFileSizeHigh, information.nFileSizeLow,
                           information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime}) {
    version += std::to_string(part) + ".";
  }
  return version;
}

LibraryFiles::WriteResult Install(const std::string& path, std::string_view bytes, DWORD move_flags) {
  LibraryFiles::WriteResult result;
  std::string temporary;
  if (!WriteTemporary(path, bytes, &temporary, &result.failure)) return result;
  if (MoveFileExA(temporary.c_str(), path.c_str(), move_flags | MOVEFILE_WRITE_THROUGH)) {
    result.outcome = LibraryFiles::WriteOutcome::kWritten;
    return result;
  }
  const DWORD error = GetLastError();
  DeleteFileA(temporary.c_str());
  if ((move_flags & MOVEFILE_REPLACE_EXISTING) == 0 && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
    result.outcome = LibraryFiles::WriteOutcome::kExists;
    return result;
  }
  result.failure = Failure("renaming the temporary file over the library", error);
  return result;
}

}  // namespace

LibraryFiles::ReadResult Win32LibraryFiles::Read(const std::string& path) {
  ReadResult result;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
      result.outcome = ReadOutcome::kMissing;
    } else {
      result.failure = Failure("looking up the file", error);
    }
    return result;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    result.outcome = ReadOutcome::kNotAFile;
    return result;
  }
  // Writers replace the file by renaming over it, which these share modes let
  // them do while it is open here.
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    result.outcome = error == ERROR_FILE_NOT_FOUND ? ReadOutcome::kMissing : ReadOutcome::kFailed;
    result.failure = Failure("opening the file", error);
    return result;
  }
  // Taken before the bytes, so that a change while they are read shows.
  result.version = VersionOf(file.get());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    result.failure = Failure("reading the file size", GetLastError());
    return result;
  }
  if (static_cast<std::uint64_t>(size.QuadPart) > result.bytes.max_size()) {
    result.failure = "the file is too large";
    return result;
  }
  try {
    result.bytes.resize(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    result.bytes.clear();
    result.failure = "not enough memory for the file";
    return result;
  }
  std::size_t done = 0;
  while (done < result.bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(result.bytes.size() - done, kIoChunk));
    DWORD read = 0;
    if (!ReadFile(file.get(), &result.bytes[done], chunk, &read, nullptr)) {
      result.failure = Failure("reading the file", GetLastError());
      return result;
    }
    if (read == 0) break;
    done += read;
  }
  // A file that shrank while it was read is judged by what was there.
  result.bytes.resize(done);
  result.outcome = ReadOutcome::kRead;
  return result;
}

std::string Win32LibraryFiles::Version(const std::string& path) {
  Handle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? VersionOf(file.get()) : "";
}

LibraryFiles::WriteResult Win32LibraryFiles::Create(const std::string& path, std::string_view bytes) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return {WriteOutcome::kExists, ""};
  return Install(path, bytes, 0);
}

namespace {

// Deletes the temporary files that writers of this library left when they
// were killed or crashed: those whose process no longer runs. Called under
// the writer lock, by which no other writer of the library is at work.
void DeleteLeftoverTemporaries(const std::string& path) {
  const std::size_t folder_end = path.find_last_of("\\/:");
  const std::string folder = folder_end == std::string::npos ? "" : path.substr(0, folder_end + 1);
  const std::string prefix = path.substr(folder.size()) + ".";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + ".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || rest[digits] != '-') continue;
    const DWORD process_id = std::strtoul(rest.c_str(), nullptr, 10);
    if (process_id == GetCurrentProcessId()) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
    if (process != nullptr) {
      CloseHandle(process);
      continue;
    }
    // Any other failure (access denied, say) may mean a live process.
    if (GetLastError() == ERROR_INVALID_PARAMETER) DeleteFileA((folder + name).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

LibraryFiles::WriteResult Win32LibraryFiles::Replace(const std::string& path, std::string_view bytes) {
  DeleteLeftoverTemporaries(path);
  return Install(path, bytes, MOVEFILE_REPLACE_EXISTING);
}

std::unique_ptr<LibraryFiles::WriterLock> Win32LibraryFiles::LockForWriting(const std::string& path,
                                                                            std::string* failure) {
  const std::string lock_path = path + ".lock";
  const DWORD started = GetTickCount();
  for (;;) {
    // Opened with no sharing, so one writer holds it at a time; the system
    // deletes it when the holder closes it or dies.
    HANDLE lock = CreateFileA(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) return std::make_unique<LockFile>(lock);
    const DWORD error = GetLastError();
    const bool held_by_another = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    if (!held_by_another) {
      *failure = Failure("creating the lock file " + lock_path, error);
      return nullptr;
    }
    if (GetTickCount() - started >= kLockWaitMilliseconds) {
      *failure = "another writer holds " + lock_path;
      return nullptr;
    }
    Sleep(kLockRetryMilliseconds);
  }
}

std::int64_t Win32LibraryFiles::SecondsSince1970() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  if (ticks < kUnixEpochAsFileTime) return 0;
  return static_cast<std::int64_t>((ticks - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond);
}

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

}  // namespace qxtavi
