// What every libseek command does with a library through tavimgr: set the
// library list, read a directory, find an entry, read its whole source and
// its hierarchy, import a source; the shared host library does the work, and
// each failure is reported here as one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/libseek/console_win32.h"
#include "hosts/seekhost/core/search_errors.h"
#include "hosts/seekhost/dll_bindings.h"
#include "hosts/seekhost/library_entries.h"
#include "hosts/seekhost/text_buffers.h"

namespace libseek {

using seekhost::kStoreTextSize;
using seekhost::LibraryEntry;
using seekhost::TextBuffers;

class LibraryAccess {
 public:
  LibraryAccess(seekhost::Dlls& dlls, Diagnostics& diagnostics);
  LibraryAccess(const LibraryAccess&) = delete;
  LibraryAccess& operator=(const LibraryAccess&) = delete;

  bool SetLibraryList(const std::vector<std::string>& libraries);
  // Reads the library's directory into tavimgr's cache.
  bool ReadDirectory(const std::string& library);
  // Every entry, in the directory's order; false when the library could not
  // be read or an entry was missing from it.
  bool ListedEntries(const std::string& library, std::vector<LibraryEntry>* entries);
  // The entry's type, size and comments, as the library's directory gives them.
  bool FindEntry(const std::string& library, const std::string& entry_name, LibraryEntry* entry);

  // The entry's whole source. A source that holds a NUL byte comes through
  // the DLLs cut short at it; that is a failure, never a shorter text.
  std::optional<std::string> WholeSource(const std::string& library, const LibraryEntry& entry);
  // The entry's ancestors, nearest first, as the store walks them.
  bool Hierarchy(const std::string& library, const LibraryEntry& entry, std::vector<std::string>* names);

  // Stores the text as the entry and compiles it; on failure prints the
  // compiler's messages, or the store's reason when it gave none.
  bool ImportSource(const char* source, const std::string& library, const std::string& entry_name,
                    std::int16_t entry_type, const std::string& comments);

 private:
  seekhost::Dlls& dlls_;
  Diagnostics& diagnostics_;
  // Each error is printed as it comes, in the words the store gave for it.
  std::vector<std::string> errors_;
  seekhost::ErrorList error_list_;
};

}  // namespace libseek
