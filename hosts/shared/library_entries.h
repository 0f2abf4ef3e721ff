// The entries of a library as tavimgr's cache lists them, through the name and
// type filters of a search.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/library_entry.h"
#include "core/search_errors.h"
#include "dll_bindings.h"

namespace seekhost {

// Appends the library's entries whose name matches `glob` (empty: any) and,
// when `type` is not negative, of that type; false, with an error added to
// `errors`, when the library or one of its entries could not be read.
bool ListEntries(libseek::Dlls& dlls, const std::string& library, const std::string& glob, std::int32_t type,
                 std::vector<LibraryEntry>* entries, ErrorList& errors);

// Puts the libraries on tavimgr's library list, as the libraries' host does
// before it reads them; false, with an error in `errors`, when it refuses.
bool SetLibraryList(libseek::Dlls& dlls, const std::vector<std::string>& libraries, ErrorList& errors);

// The source of an entry, exported; null (with an error in `errors`) when the
// store gave none. The caller unloads the block.
char* LoadSource(libseek::Dlls& dlls, const LibraryEntry& entry, ErrorList& errors);

}  // namespace seekhost
