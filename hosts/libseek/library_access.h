// What every libseek command does with a library through tavimgr: set the
// library list, read a directory, find an entry, export and import a source,
// each failure reported as one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console_win32.h"
#include "dll_bindings.h"
#include "text_buffers.h"

namespace libseek {

using seekhost::kStoreTextSize;
using seekhost::TextBuffers;

struct EntryInfo {
  std::string name;
  std::int16_t type = 0;
  std::int32_t size = 0;  // bytes of the stored source
  std::string comments;
};

class LibraryAccess {
 public:
  LibraryAccess(Dlls& dlls, Diagnostics& diagnostics) : dlls_(dlls), diagnostics_(diagnostics) {}

  bool SetLibraryList(const std::vector<std::string>& libraries);
  // Reads the library's directory into tavimgr's cache.
  bool ReadDirectory(const std::string& library);
  // Every entry, in the directory's order; false when the library could not
  // be read or an entry was missing from it.
  bool ListedEntries(const std::string& library, std::vector<EntryInfo>* entries);
  // The entry's type, size and comments, as the library's directory gives them.
  bool FindEntry(const std::string& library, const std::string& entry_name, EntryInfo* entry);

  // The entry's source block, owned by the caller (QXUnloadObject).
  char* LoadSource(const std::string& library, const EntryInfo& entry);
  // The entry's whole source. A source that holds a NUL byte comes through
  // the DLLs cut short at it; that is a failure, never a shorter text.
  std::optional<std::string> WholeSource(const std::string& library, const EntryInfo& entry);
  // Whether a block holds the whole stored source of the entry.
  bool IsWhole(const char* block, const std::string& library, const EntryInfo& entry);

  // Stores the text as the entry and compiles it; on failure prints the
  // compiler's messages, or the store's reason when it gave none.
  bool ImportSource(const char* source, const std::string& library, const std::string& entry_name,
                    std::int16_t entry_type, const std::string& comments);

 private:
  Dlls& dlls_;
  Diagnostics& diagnostics_;
};

}  // namespace libseek
