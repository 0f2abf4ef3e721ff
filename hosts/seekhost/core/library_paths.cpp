/*
 * Turns operands and list files into one flat list of library paths. Operands come first, then the
 * lines of each list file, and both go through AddOperand, which expands a folder and passes any
 * other name on unchecked. Folders and list files that cannot be read add a line to the errors,
 * and the rest is still expanded. Duplicates are kept.
 */
#include "hosts/seekhost/core/library_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "hosts/seekhost/core/text.h"

namespace seekhost {
namespace {

namespace fs = std::filesystem;

// The error code is local, so an entry whose status cannot be read is passed over without ending
// the caller's walk.
bool IsLibraryFile(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error) && textkit::EqualIgnoringAsciiCase(entry.path().extension().string(), ".qxl");
}

// The folder as the user wrote it, then the library's path within it, with
// the separator the user wrote (a Linux shell's '/', unless only '\\' is used).
std::string Joined(const std::string& folder, const fs::path& library) {
  // A backslash is used only when the folder holds one and no '/': "c:\lib" gives "c:\lib\a.qxl",
  // while "lib" gives "lib/a.qxl".
  const char separator = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\' : '/';
  std::string relative = library.lexically_relative(folder).generic_string();
  if (separator != '/') std::replace(relative.begin(), relative.end(), '/', separator);
  const bool ends_with_separator = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
  return folder + (ends_with_separator ? "" : std::string(1, separator)) + relative;
}

void AddFolder(const std::string& folder, bool recursive, LibraryOrder order, LibraryPaths* paths) {
  std::vector<std::string> found;
  std::error_code error;
  if (recursive) {
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (IsLibraryFile(*it)) found.push_back(Joined(folder, it->path()));
    }
  } else {
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (IsLibraryFile(*it)) found.push_back(Joined(folder, it->path()));
    }
  }
  // The libraries found before the walk failed are still sorted and added.
  if (error) paths->errors.push_back(folder + ": cannot read the folder (" + error.message() + ")");
  if (order == LibraryOrder::kIgnoringCase) {
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return textkit::CompareIgnoringAsciiCase(a, b) < 0; });
  } else {
    std::sort(found.begin(), found.end());
  }
  // Sorting covers this folder's finds alone, so the order of the operands is kept.
  paths->libraries.insert(paths->libraries.end(), found.begin(), found.end());
}

void AddOperand(const std::string& operand, bool recursive, LibraryOrder order, LibraryPaths* paths) {
  std::error_code error;
  if (fs::is_directory(operand, error)) {
    AddFolder(operand, recursive, order, paths);
  } else {
    // A missing library is reported by the store, in its own words.
    paths->libraries.push_back(operand);
  }
}

}  // namespace

LibraryPaths ExpandLibraryPaths(const std::vector<std::string>& operands, bool recursive,
                                const std::vector<std::string>& list_files, LibraryOrder order) {
  LibraryPaths paths;
  for (const std::string& operand : operands) AddOperand(operand, recursive, order, &paths);
  for (const std::string& list_file : list_files) {
    std::ifstream file(list_file, std::ios::binary);
    if (!file) {
      paths.errors.push_back(list_file + ": cannot read the list of libraries");
      continue;
    }
    for (std::string line; std::getline(file, line);) {
      // Binary mode leaves the CR of a CR LF line end in place, and it would become part of the
      // name.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) AddOperand(line, recursive, order, &paths);
    }
  }
  return paths;
}

}  // namespace seekhost
