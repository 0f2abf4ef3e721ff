// The libraries that a host is given: files as given, every library (*.qxl)
// in a folder (with `recursive`, in its subfolders too), and the names listed
// in files, one a line, so that a long list needs no long command line.
#pragma once

#include <string>
#include <vector>

namespace seekhost {

struct LibraryPaths {
  std::vector<std::string> libraries;
  std::vector<std::string> errors;  // one line each
};

// How a folder's libraries are ordered: by their names' bytes, or ignoring
// the case of ASCII letters, as a file dialog lists them.
enum class LibraryOrder { kBytes, kIgnoringCase };

// Folders' libraries come in name order, so that every run gives the same.
LibraryPaths ExpandLibraryPaths(const std::vector<std::string>& operands, bool recursive,
                                const std::vector<std::string>& list_files, LibraryOrder order = LibraryOrder::kBytes);

}  // namespace seekhost
