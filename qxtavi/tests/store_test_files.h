// What the store's native tests stand on: the system over POSIX files, and
// a library file's bytes read, written and changed by SQL as another program
// would.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "qxtavi/core/store_system.h"

namespace qxtavi_test {

class PosixSystem : public qxtavi::StoreSystem {
 public:
  std::int64_t now = 1700000000;

  PathKind Kind(const std::string& path) override {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return PathKind::kMissing;
    return S_ISDIR(status.st_mode) ? PathKind::kFolder : PathKind::kFile;
  }
  bool IsEmptyFile(const std::string& path) override {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
  }
  bool RemoveFile(const std::string& path) override { return unlink(path.c_str()) == 0; }
  // By the mode bits, as Wine reads them, so that the test means the same as root.
  bool IsReadOnlyFile(const std::string& path) override {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
  }
  bool IsInReadOnlyFolder(const std::string& path) override {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    struct stat status;
    return stat(folder.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
  }
  std::string DatabaseName(const std::string& path) override { return path; }
  std::int64_t SecondsSince1970() override { return now; }
  bool IsLeadByte(unsigned char) override { return false; }
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on a file directly, as another program would.
inline void Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  char* message = nullptr;
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(SQLITE_OK, result) << (message ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

}  // namespace qxtavi_test
