// What the store asks of the system beside its SQLite database files: what
// a path names, whether a writer may change it, the name SQLite opens it by,
// the clock and the code page. The Win32 layer implements it; native tests
// implement it over POSIX.
#pragma once

#include <cstdint>
#include <string>

namespace qxtavi {

class StoreSystem {
 public:
  virtual ~StoreSystem() = default;

  enum class PathKind { kMissing, kFile, kFolder };
  virtual PathKind Kind(const std::string& path) = 0;
  virtual bool IsEmptyFile(const std::string& path) = 0;
  // Removes the file unless another process has it open (then it stays and
  // the result is false).
  virtual bool RemoveFile(const std::string& path) = 0;
  // The file is marked read-only. The store refuses to write such a file even
  // where the system would let its user write it (root, say).
  virtual bool IsReadOnlyFile(const std::string& path) = 0;
  // The folder that holds `path` is marked read-only, so that no journal can
  // be made beside the library.
  virtual bool IsInReadOnlyFolder(const std::string& path) = 0;
  // `path`, in the code page of the API's texts, as SQLite's open takes it.
  virtual std::string DatabaseName(const std::string& path) = 0;
  virtual std::int64_t SecondsSince1970() = 0;
  // Whether the byte starts a two-byte character in the code page in use.
  virtual bool IsLeadByte(unsigned char byte) = 0;
};

}  // namespace qxtavi
