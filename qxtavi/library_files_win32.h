// Library files through the Windows file API: whole-file reads that never
// block writers, writes that replace a file in one rename, and a lock file
// that writers in several processes take turns on.
#pragma once

#include "core/library_store.h"

namespace qxtavi {

class Win32LibraryFiles : public LibraryFiles {
 public:
  ReadResult Read(const std::string& path) override;
  std::string Version(const std::string& path) override;
  WriteResult Create(const std::string& path, std::string_view bytes) override;
  WriteResult Replace(const std::string& path, std::string_view bytes) override;
  std::unique_ptr<WriterLock> LockForWriting(const std::string& path, std::string* failure) override;
  std::int64_t SecondsSince1970() override;
};

// Whether the byte starts a two-byte character in the ANSI code page.
bool IsAnsiLeadByte(unsigned char byte);

}  // namespace qxtavi
