#include "hosts/libseek/folder_files_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <utility>
#include <vector>

#include "hosts/libseek/text_encoding_win32.h"
#include "hosts/seekhost/core/text.h"

namespace libseek {

using textkit::LowerAscii;
namespace {

constexpr char kTemporaryPrefix[] = ".libseek-export-";  // then the writer's process id
constexpr char kTemporarySuffix[] = ".tmp";
// Temporary files per folder of the staging folder.
constexpr unsigned kFilesPerBucket = 64;
// Written and read in pieces of this size.
constexpr DWORD kPieceSize = 1 << 20;
// Threads that ask where a folder's files lead, at most.
constexpr std::size_t kCheckThreads = 4;

std::string Joined(const std::string& folder, const std::string& file_name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + file_name;
  return folder + "/" + file_name;
}

std::string ErrorCause(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "the disk is full";
    case ERROR_ACCESS_DENIED:
      return "access is denied";
    case ERROR_SHARING_VIOLATION:
      return "another program has it open";
    default:
      return "error " + std::to_string(error);
  }
}

// The path the system resolves an open handle to, links followed.
std::wstring FinalPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

HANDLE OpenForQuery(const std::string& path) {
  return CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The folder and the ones it lies in, as mkdir -p makes them.
bool MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find_first_of("/\\", 1); end != std::string::npos;
       end = folder.find_first_of("/\\", end + 1)) {
    const std::string parent = folder.substr(0, end);
    if (parent.back() != ':') CreateDirectoryA(parent.c_str(), nullptr);
  }
  return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The process whose export wrote the temporary file: its name holds the id.
DWORD WriterOf(std::string_view file_name) {
  DWORD id = 0;
  for (std::size_t i = std::string_view(kTemporaryPrefix).size(); i < file_name.size() && file_name[i] != '-'; ++i) {
    if (file_name[i] < '0' || file_name[i] > '9') return 0;
    id = id * 10 + static_cast<DWORD>(file_name[i] - '0');
  }
  return id;
}

// Whether another export may still be writing: its process runs.
bool IsRunning(DWORD process_id) {
  if (process_id == 0 || process_id == GetCurrentProcessId()) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// A staging folder and what it holds: files, and folders of files.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "/*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// The folder as Wine's \\?\unix\ path, when the program runs under Wine and
// the name is plain ASCII; empty otherwise.
std::wstring UnixFolder(const std::string& folder) {
  using UnixFileName = char*(__cdecl*)(const wchar_t*);
  const auto unix_file_name = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_file_name == nullptr) return {};
  char* unix_path = unix_file_name(CodePageToWide(CP_ACP, folder).c_str());
  if (unix_path == nullptr) return {};
  std::wstring path = L"\\\\?\\unix";
  bool ascii = true;
  for (const char* c = unix_path; *c != '\0'; ++c) {
    ascii = ascii && static_cast<unsigned char>(*c) < 0x80;
    path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  }
  HeapFree(GetProcessHeap(), 0, unix_path);
  if (!ascii) return {};
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

bool IsExportTemporaryName(std::string_view file_name) {
  const std::string_view prefix = kTemporaryPrefix;
  return file_name.size() > prefix.size() && file_name.substr(0, prefix.size()) == prefix;
}

bool LibraryFolderFiles::Open(const std::string& folder, bool make, std::string* error) {
  folder_ = folder;
  made_ = make && GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
  if (make && !MakeFolders(folder)) {
    *error = folder + ": cannot make the folder (" + ErrorCause(GetLastError()) + ")";
    return false;
  }
  HANDLE handle = OpenForQuery(folder);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = folder + ": cannot open the folder (" + ErrorCause(GetLastError()) + ")";
    return false;
  }
  final_folder_ = FinalPath(handle);
  CloseHandle(handle);
  if (final_folder_.empty()) {
    *error = folder + ": cannot tell where the folder is";
    return false;
  }
  present_.clear();
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(PathOf("*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      present_.insert(LowerAscii(found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  unix_folder_ = UnixFolder(folder);
  return true;
}

bool LibraryFolderFiles::Present(const std::string& file_name) const {
  return present_.count(LowerAscii(file_name)) != 0;
}

std::string LibraryFolderFiles::PathOf(const std::string& file_name) const { return Joined(folder_, file_name); }

bool LibraryFolderFiles::Exists(const std::string& file_name) const {
  return GetFileAttributesA(PathOf(file_name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> LibraryFolderFiles::LeadsElsewhere(const std::string& file_name) const {
  // A name that the folder did not hold is no link; one made since is
  // replaced, not written through.
  if (!Present(file_name)) return std::nullopt;
  const std::string path = PathOf(file_name);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "it is a symbolic link or reparse point";
  HANDLE handle = OpenForQuery(path);
  // A dangling link cannot be opened, but is there.
  if (handle == INVALID_HANDLE_VALUE) return "it cannot be opened (a link that leads nowhere?)";
  std::optional<std::string> elsewhere = Elsewhere(handle, file_name);
  CloseHandle(handle);
  return elsewhere;
}

std::optional<std::string> LibraryFolderFiles::Elsewhere(void* handle, const std::string& file_name) const {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "it is a symbolic link or reparse point";
  }
  const std::wstring final_path = FinalPath(handle);
  if (SameIgnoringCase(final_path, final_folder_ + L"\\" + CodePageToWide(CP_ACP, file_name))) return std::nullopt;
  return "it is a symbolic link to " + WideToCodePage(CP_ACP, final_path.c_str());
}

bool LibraryFolderFiles::Holds(const std::string& file_name, std::string_view bytes,
                               std::optional<std::string>* refusal) const {
  *refusal = std::nullopt;
  if (!Present(file_name)) return false;
  const std::string path = PathOf(file_name);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    *refusal = "it is a symbolic link or reparse point";
    return false;
  }
  // The link itself where the system opens links so (it is refused by its
  // attributes); under Wine, which follows it, by where it leads.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Not readable (another program has it open?): written anew, unless
    // it leads elsewhere.
    *refusal = LeadsElsewhere(file_name);
    return false;
  }
  *refusal = Elsewhere(file, file_name);
  LARGE_INTEGER size;
  bool same = !*refusal && GetFileSizeEx(file, &size) && static_cast<std::uint64_t>(size.QuadPart) == bytes.size();
  // Compared piece by piece: what is held at once stays small.
  std::string piece;
  for (std::size_t done = 0; same;) {
    piece.resize(std::min<std::size_t>(kPieceSize, bytes.size() - done) + 1);
    DWORD read = 0;
    same = ReadFile(file, &piece[0], static_cast<DWORD>(piece.size()), &read, nullptr) && done + read <= bytes.size() &&
           bytes.compare(done, read, piece.data(), read) == 0;
    if (read == 0) {
      same = done == bytes.size();
      break;
    }
    done += read;
  }
  CloseHandle(file);
  return same;
}

std::optional<std::string> LibraryFolderFiles::Outside(void* handle) const {
  // What was opened must lie within the folder: a link may lead into it, not out.
  const std::wstring final_path = FinalPath(handle);
  const std::wstring within = final_folder_ + L"\\";
  if (final_path.size() > within.size() && SameIgnoringCase(final_path.substr(0, within.size()), within)) {
    return std::nullopt;
  }
  return "it is a symbolic link that leads out of the folder, to " + WideToCodePage(CP_ACP, final_path.c_str());
}

std::optional<std::string> LibraryFolderFiles::LeadsOutside(const std::string& file_name) const {
  HANDLE handle = OpenForQuery(PathOf(file_name));
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;  // not there: the read tells
  std::optional<std::string> outside = Outside(handle);
  CloseHandle(handle);
  return outside;
}

std::optional<std::string> LibraryFolderFiles::Read(const std::string& file_name, std::string* error) const {
  const std::string path = PathOf(file_name);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = path + ": cannot read the file (" + ErrorCause(GetLastError()) + ")";
    return std::nullopt;
  }
  if (const std::optional<std::string> outside = Outside(file)) {
    CloseHandle(file);
    *error = path + ": refused: " + *outside;
    return std::nullopt;
  }
  // In one read of its size where it can: an import opens thousands. The
  // byte past the size is room for the read that finds the end: growing by
  // a piece there would clear a megabyte for every file.
  std::string contents;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < 0x7FFFFFFE) {
    contents.resize(static_cast<std::size_t>(size.QuadPart) + 1);
  }
  std::size_t filled = 0;
  for (;;) {
    // Only a file that grew since its size was asked needs more room.
    if (filled == contents.size()) contents.resize(filled + kPieceSize);
    DWORD read = 0;
    if (!ReadFile(file, &contents[filled], static_cast<DWORD>(contents.size() - filled), &read, nullptr)) {
      *error = path + ": cannot read the file (" + ErrorCause(GetLastError()) + ")";
      CloseHandle(file);
      return std::nullopt;
    }
    if (read == 0) break;
    filled += read;
  }
  CloseHandle(file);
  contents.resize(filled);
  return contents;
}

std::vector<std::optional<std::string>> LibraryFolderFiles::EachLeadingOutside(
    const std::vector<std::string>& file_names) const {
  std::vector<std::optional<std::string>> outside(file_names.size());
  const std::size_t threads = std::min<std::size_t>(
      {kCheckThreads, std::max(std::thread::hardware_concurrency(), 1u), (file_names.size() + 63) / 64});
  auto check_every = [&](std::size_t first) {
    for (std::size_t i = first; i < file_names.size(); i += std::max<std::size_t>(threads, 1)) {
      outside[i] = LeadsOutside(file_names[i]);
    }
  };
  std::vector<std::thread> checkers;
  for (std::size_t t = 1; t < threads; ++t) checkers.emplace_back(check_every, t);
  check_every(0);
  for (std::thread& checker : checkers) checker.join();
  return outside;
}

FolderReadAhead::FolderReadAhead(const LibraryFolderFiles& files, std::vector<std::string> file_names,
                                 std::size_t max_bytes)
    : files_(files), file_names_(std::move(file_names)), max_bytes_(max_bytes), reader_([this] { ReadAll(); }) {}

FolderReadAhead::~FolderReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

void FolderReadAhead::ReadAll() {
  for (const std::string& file_name : file_names_) {
    File file;
    file.bytes = files_.Read(file_name, &file.error);
    const std::size_t size = file.bytes ? file.bytes->size() : 0;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || read_.empty() || bytes_held_ + size <= max_bytes_; });
    if (stop_) return;
    bytes_held_ += size;
    read_.push_back(std::move(file));
    changed_.notify_all();
  }
}

std::optional<std::string> FolderReadAhead::Next(std::string* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !read_.empty(); });
  File file = std::move(read_.front());
  read_.pop_front();
  bytes_held_ -= file.bytes ? file.bytes->size() : 0;
  changed_.notify_all();
  *error = std::move(file.error);
  return std::move(file.bytes);
}

std::optional<std::string> LibraryFolderFiles::BucketOf(unsigned number, std::string* error) {
  // Threads may write at once: the folders are made under the lock, each
  // before any file goes in it.
  const std::lock_guard<std::mutex> lock(staging_mutex_);
  if (staging_.empty()) {
    staging_ = kTemporaryPrefix + std::to_string(GetCurrentProcessId());
    if (!CreateDirectoryA(PathOf(staging_).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = PathOf(staging_) + ": cannot make the folder (" + ErrorCause(GetLastError()) + ")";
      staging_.clear();
      return std::nullopt;
    }
  }
  for (; buckets_made_ <= number / kFilesPerBucket; ++buckets_made_) {
    const std::string bucket = staging_ + "/" + std::to_string(buckets_made_);
    if (!CreateDirectoryA(PathOf(bucket).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = PathOf(bucket) + ": cannot make the folder (" + ErrorCause(GetLastError()) + ")";
      return std::nullopt;
    }
  }
  return staging_ + "/" + std::to_string(number / kFilesPerBucket);
}

namespace {

// Writes every byte and closes the file; the cause when either fails.
bool WriteWhole(HANDLE file, std::string_view bytes, DWORD* cause) {
  bool written = true;
  for (std::size_t done = 0; written && done < bytes.size();) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(kPieceSize, bytes.size() - done));
    DWORD wrote = 0;
    written = WriteFile(file, bytes.data() + done, piece, &wrote, nullptr) && wrote == piece;
    if (!written) *cause = GetLastError();
    done += wrote;
  }
  if (!CloseHandle(file) && written) {
    written = false;
    *cause = GetLastError();
  }
  return written;
}

}  // namespace

std::optional<std::string> LibraryFolderFiles::WriteTemporary(std::string_view bytes, std::string* error) {
  // Under Wine every new name costs a look through its folder for the name
  // in another case: the temporary files go in small folders of their own,
  // so that each look is short, whatever the folder holds.
  const unsigned number = next_temporary_++;
  const std::optional<std::string> bucket = BucketOf(number, error);
  if (!bucket) return std::nullopt;
  const std::string name = *bucket + "/" + std::to_string(number) + kTemporarySuffix;
  // A new file, never one that is there (nor a link of that name).
  HANDLE file =
      CreateFileA(PathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = PathOf(name) + ": cannot write the file (" + ErrorCause(GetLastError()) + ")";
    return std::nullopt;
  }
  DWORD cause = 0;
  if (!WriteWhole(file, bytes, &cause)) {
    DeleteFileA(PathOf(name).c_str());
    *error = PathOf(name) + ": cannot write the file (" + ErrorCause(cause) + ")";
    return std::nullopt;
  }
  return name;
}

bool LibraryFolderFiles::Replace(const std::string& temporary, const std::string& file_name, std::string* error) {
  // A name that the folder holds in no case is made by its Unix path: Wine
  // then looks for it as it is, not through the folder in every case. File
  // names of entries are ASCII.
  const bool renamed =
      !Present(file_name) && !unix_folder_.empty()
          ? MoveFileExW(CodePageToWide(CP_ACP, PathOf(temporary)).c_str(),
                        (unix_folder_ + L"\\" + CodePageToWide(CP_ACP, file_name)).c_str(), MOVEFILE_REPLACE_EXISTING)
          : MoveFileExA(PathOf(temporary).c_str(), PathOf(file_name).c_str(), MOVEFILE_REPLACE_EXISTING);
  if (renamed) {
    present_.insert(LowerAscii(file_name));
    return true;
  }
  *error = PathOf(file_name) + ": cannot write the file (" + ErrorCause(GetLastError()) + ")";
  DeleteFileA(PathOf(temporary).c_str());
  return false;
}

void LibraryFolderFiles::Remove(const std::string& file_name) { DeleteFileA(PathOf(file_name).c_str()); }

void LibraryFolderFiles::RemoveFolder() { RemoveDirectoryA(folder_.c_str()); }

void LibraryFolderFiles::RemoveStaging() {
  const std::lock_guard<std::mutex> lock(staging_mutex_);
  if (staging_.empty()) return;
  RemoveTree(PathOf(staging_));
  staging_.clear();
  buckets_made_ = 0;
}

void LibraryFolderFiles::RemoveLeftovers() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(PathOf(std::string(kTemporaryPrefix) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Another export's, while its process runs.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && IsExportTemporaryName(found.cFileName) &&
        !IsRunning(WriterOf(found.cFileName))) {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(PathOf(found.cFileName));
      } else {
        DeleteFileA(PathOf(found.cFileName).c_str());
      }
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace libseek
