// What both hosts do with a library through tavimgr: put the libraries on
// its list, list a library's entries through the name and type filters of a
// search, find one entry, read its source whole and its hierarchy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/seekhost/core/library_entry.h"
#include "hosts/seekhost/core/nul_bytes.h"
#include "hosts/seekhost/core/search_errors.h"
#include "hosts/seekhost/dll_bindings.h"

namespace seekhost {

// Puts the libraries on tavimgr's library list, as the libraries' host does
// before it reads them; false, with an error in `errors`, when it refuses.
bool SetLibraryList(seekhost::Dlls& dlls, const std::vector<std::string>& libraries, ErrorList& errors);

// Reads the library's directory into tavimgr's cache; false, with an error in
// `errors`, when it cannot be read (tavimgr's box shown for a missing one).
bool ReadDirectory(seekhost::Dlls& dlls, const std::string& library, ErrorList& errors);

// Appends the library's entries whose name matches `glob` (empty: any) and,
// when `type` is not negative, of that type, in the directory's order; false,
// with an error added to `errors`, when the library or one of its entries
// could not be read.
bool ListEntries(seekhost::Dlls& dlls, const std::string& library, const std::string& glob, std::int32_t type,
                 std::vector<LibraryEntry>* entries, ErrorList& errors);

// The entry of that name as tavimgr's cache holds the library's directory
// (read it first): false, and nothing said, when the directory has none.
bool FindEntry(seekhost::Dlls& dlls, const std::string& library, const std::string& name, LibraryEntry* entry);

// The source of an entry, exported; null (with an error in `errors`) when the
// store gave none. The caller unloads the block.
char* LoadSource(seekhost::Dlls& dlls, const LibraryEntry& entry, ErrorList& errors);

// The entry's whole source, read with its size in one read of the store
// where it can (the size is the source's then), else through the DLLs by the
// size the directory gives. A source that holds a NUL byte is a failure,
// never a shorter text.
std::optional<std::string> ReadWholeSource(seekhost::Dlls& dlls, const LibraryEntry& entry, ErrorList& errors);

// The entry's ancestors as the store walks them, nearest first; false, with
// an error in `errors`, when it gives none. With `box_for_reason`, the
// store's box is shown first, for a host that reads the reason from it.
bool ReadHierarchy(seekhost::Dlls& dlls, const LibraryEntry& entry, bool box_for_reason,
                   std::vector<std::string>* names, ErrorList& errors);

}  // namespace seekhost
