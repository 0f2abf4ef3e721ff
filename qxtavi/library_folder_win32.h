// A library folder on disk, through the Windows file API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/entry_file.h"

namespace qxtavi {

struct EntryOnDisk {
  EntryKey key;
  std::string file_path;
  std::int32_t time_stamp;  // seconds since 1970, UTC
};

bool FolderExists(const std::string& folder);
bool CreateFolder(const std::string& folder);
std::string PathIn(const std::string& folder, const std::string& file_name);
std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& contents);
// The folder's entry files, in order of name.
std::vector<EntryOnDisk> ListEntries(const std::string& folder);

}  // namespace qxtavi
