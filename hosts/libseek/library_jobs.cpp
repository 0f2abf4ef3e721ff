#include "library_jobs.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "core/entry_types.h"
#include "core/failure_report.h"
#include "core/library_folder.h"
#include "core/text.h"
#include "qxtavi.h"
#include "store_extensions.h"

namespace libseek {
namespace {

std::string InFolder(const std::string& folder, const std::string& file_name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + file_name;
  return folder + "/" + file_name;
}

// In one read of its size: a folder's import opens thousands, and under Wine
// the C++ streams' extra calls on each add up.
std::optional<std::string> ReadFile(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> contents;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && size.QuadPart < 0x7FFFFFFF) {
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (bytes.empty() ||
        (::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size())) {
      contents = std::move(bytes);
    }
  }
  CloseHandle(file);
  return contents;
}

bool WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  file.close();
  return static_cast<bool>(file);
}

// The files of the folder, not its subfolders.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(InFolder(folder, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// The folder and the ones it lies in, as mkdir -p makes them.
bool MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find_first_of("/\\", 1); end != std::string::npos;
       end = folder.find_first_of("/\\", end + 1)) {
    const std::string parent = folder.substr(0, end);
    if (parent.back() != ':') CreateDirectoryA(parent.c_str(), nullptr);
  }
  return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The library's whole comments and every entry, as the store lists them:
// tavimgr's cache holds one entry of a name, when entries of several types
// share it.
bool StoreDirectory(const std::string& library, Diagnostics& diagnostics, std::string* comments,
                    std::vector<EntryInfo>* entries) {
  StoreExtensions store;
  std::vector<StoreEntry> stored;
  const StoreResult directory = store.Directory(library, comments, &stored);
  if (directory.status != 0) {
    diagnostics.Line(FailureLine(library, directory.error_text, directory.status, ""));
    return false;
  }
  for (StoreEntry& entry : stored) {
    entries->push_back({std::move(entry.name), entry.type, entry.size, std::move(entry.comments)});
  }
  return true;
}

void PrintOut(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int ExportFolder(const Options& options, LibraryAccess& access, Diagnostics& diagnostics) {
  const std::string& library = options.operands[0];
  const std::string& folder = options.operands[1];
  FolderManifest manifest;
  std::vector<EntryInfo> entries;
  if (!access.SetLibraryList({library}) ||
      !StoreDirectory(library, diagnostics, &manifest.library_comments, &entries)) {
    return kExitError;
  }

  // Every source is read before anything is written, so that a failure
  // leaves the folder as it was.
  std::vector<std::string> contents;
  std::map<std::string, std::string> entry_of_file;  // by the file name lower-cased
  bool failed = false;
  for (const EntryInfo& entry : entries) {
    FolderEntry listed{EntryFileName(entry.name, entry.type), entry.type, false, entry.name, entry.comments};
    const auto [clash, added] = entry_of_file.emplace(LowerAscii(listed.file_name), entry.name);
    if (!added) {
      diagnostics.Error(library + ": entries " + clash->second + " and " + entry.name + " would share the file " +
                        listed.file_name);
      failed = true;
      continue;
    }
    std::optional<std::string> source = access.WholeSource(library, entry);
    if (!source) {
      failed = true;
      continue;
    }
    if (options.lf_line_ends) {
      if (std::optional<std::string> with_lf = WithLfLineEnds(*source)) {
        source = std::move(with_lf);
        listed.lf_line_ends = true;
      }
    }
    contents.push_back(std::move(*source));
    manifest.entries.push_back(std::move(listed));
  }
  if (failed) return kExitError;

  if (!MakeFolders(folder)) {
    diagnostics.Error(folder + ": cannot make the folder (error " + std::to_string(GetLastError()) + ")");
    return kExitError;
  }
  // Files of entries that the library no longer holds go, so that the folder
  // shows the library and nothing else; other files are left alone.
  std::set<std::string> stale;
  std::string manifest_error;
  if (const std::optional<std::string> old_text = ReadFile(InFolder(folder, kManifestFileName))) {
    if (const std::optional<FolderManifest> old = ReadManifest(*old_text, &manifest_error)) {
      for (const FolderEntry& entry : old->entries) stale.insert(LowerAscii(entry.file_name));
    }
  }
  for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
    const std::string& file_name = manifest.entries[i].file_name;
    stale.erase(LowerAscii(file_name));
    if (!WriteFile(InFolder(folder, file_name), contents[i])) {
      diagnostics.Error(InFolder(folder, file_name) + ": cannot write the file");
      return kExitError;
    }
  }
  for (const std::string& file_name : FilesIn(folder)) {
    if (stale.count(LowerAscii(file_name)) != 0) DeleteFileA(InFolder(folder, file_name).c_str());
  }
  if (!WriteFile(InFolder(folder, kManifestFileName), ManifestText(manifest))) {
    diagnostics.Error(InFolder(folder, kManifestFileName) + ": cannot write the file");
    return kExitError;
  }
  return kExitFound;
}

int ImportFolder(const Options& options, LibraryAccess& access, Dlls& dlls, Diagnostics& diagnostics) {
  const std::string& folder = options.operands[0];
  const std::string& library = options.operands[1];
  const std::string manifest_path = InFolder(folder, kManifestFileName);
  const std::optional<std::string> manifest_text = ReadFile(manifest_path);
  if (!manifest_text) {
    diagnostics.Error(manifest_path + ": cannot read the file (is " + folder +
                      " a folder written by libseek export --all?)");
    return kExitError;
  }
  std::string error;
  const std::optional<FolderManifest> manifest = ReadManifest(*manifest_text, &error);
  if (!manifest) {
    diagnostics.Error(InFolder(folder, error));
    return kExitError;
  }

  // Every listed file must be there before anything is made or stored; each
  // is then read as it is imported, all in one job, so that a file that
  // cannot be read after all takes the whole import back.
  std::set<std::string> files_present;
  for (const std::string& file_name : FilesIn(folder)) files_present.insert(LowerAscii(file_name));
  std::set<std::string> listed_files;
  bool failed = false;
  for (const FolderEntry& entry : manifest->entries) {
    listed_files.insert(LowerAscii(entry.file_name));
    if (files_present.count(LowerAscii(entry.file_name)) == 0) {
      diagnostics.Error(InFolder(folder, entry.file_name) + ": cannot read the file, which " + kManifestFileName +
                        " lists");
      failed = true;
    }
  }
  for (const std::string& file_name : FilesIn(folder)) {
    if (file_name != kManifestFileName && listed_files.count(LowerAscii(file_name)) == 0) {
      diagnostics.Line("libseek: " + InFolder(folder, file_name) + ": not imported: " + kManifestFileName +
                       " does not list it");
    }
  }
  if (failed) return kExitError;

  const std::int32_t created = dlls.CreateLibrary(library, manifest->library_comments);
  if (created != 0 && created != QXTAVI_STATUS_LIBRARY_EXISTS) {
    dlls.QXTAVIDisplayError(static_cast<std::int16_t>(created));
    diagnostics.Failure("cannot create " + library, created);
    return kExitError;
  }
  if (!access.SetLibraryList({library})) return kExitError;
  LibraryJobs job("import --all " + folder);
  StoreResult refused;
  if (!job.Enter(library, &refused)) {
    diagnostics.Line(FailureLine(library + ": nothing imported", refused.error_text, refused.status, ""));
    return kExitError;
  }
  std::size_t imported = 0;
  for (const FolderEntry& entry : manifest->entries) {
    const std::string path = InFolder(folder, entry.file_name);
    std::optional<std::string> source = ReadFile(path);
    std::string unreadable;
    if (!source) {
      unreadable = path + ": cannot read the file, which " + kManifestFileName + " lists";
    } else {
      if (entry.lf_line_ends) source = WithCrLfLineEnds(*source);
      if (source->find('\0') != std::string::npos)
        unreadable = path + ": holds a NUL byte, which no source text can hold";
    }
    if (!unreadable.empty()) {
      diagnostics.Error(unreadable);
      job.End(false);
      diagnostics.Error(library + ": nothing imported from " + folder +
                        (created == 0 ? " (the new library is left empty)" : ""));
      return kExitError;
    }
    if (access.ImportSource(source->c_str(), library, entry.name, entry.type, entry.comments)) ++imported;
  }
  for (const auto& [where, failure] : job.End(true)) {
    diagnostics.Line(FailureLine(where + ": nothing imported", failure.error_text, failure.status, ""));
    imported = 0;
  }
  PrintOut(library + ": " + std::to_string(imported) + " of " + std::to_string(manifest->entries.size()) +
           " entries imported from " + folder + (created == 0 ? " (a new library)" : ""));
  std::fflush(stdout);
  return imported == manifest->entries.size() ? kExitFound : kExitError;
}

namespace {

// Runs one of the store's own entry operations; `verb` names it in messages.
int StoreEntryOperation(const std::string& library, const std::string& entry, const std::string& verb,
                        std::optional<StoreResult> (*operation)(StoreExtensions&, const Options&),
                        const Options& options, LibraryAccess& access, Diagnostics& diagnostics) {
  EntryInfo found;
  if (!access.SetLibraryList({library}) || !access.FindEntry(library, entry, &found)) return kExitError;
  StoreExtensions store;
  const std::optional<StoreResult> result = operation(store, options);
  if (!result) {
    diagnostics.Error(library + ": this library store cannot " + verb +
                      " entries (its qxtavi.dll lacks the operation)");
    return kExitError;
  }
  if (result->status != 0) {
    diagnostics.Line(
        FailureLine(library + ":" + entry + ": not " + verb + "d", result->error_text, result->status, ""));
    return kExitError;
  }
  return kExitFound;
}

}  // namespace

int DeleteEntry(const Options& options, LibraryAccess& access, Diagnostics& diagnostics) {
  return StoreEntryOperation(
      options.operands[0], options.operands[1], "delete",
      [](StoreExtensions& store, const Options& o) { return store.DeleteEntry(o.operands[0], o.operands[1]); }, options,
      access, diagnostics);
}

int RenameEntry(const Options& options, LibraryAccess& access, Diagnostics& diagnostics) {
  return StoreEntryOperation(
      options.operands[0], options.operands[1], "rename",
      [](StoreExtensions& store, const Options& o) {
        return store.RenameEntry(o.operands[0], o.operands[1], o.operands[2]);
      },
      options, access, diagnostics);
}

int LibraryInfo(const Options& options, Diagnostics& diagnostics) {
  bool failed = false;
  bool first = true;
  for (const std::string& library : options.operands) {
    std::vector<EntryInfo> entries;
    std::string comments;
    if (!StoreDirectory(library, diagnostics, &comments, &entries)) {
      failed = true;
      continue;
    }
    std::map<std::int16_t, std::size_t> per_type;
    std::int64_t bytes = 0;
    for (const EntryInfo& entry : entries) {
      ++per_type[entry.type];
      bytes += entry.size;
    }
    if (!first) PrintOut("");
    first = false;
    PrintOut("library: " + library);
    PrintOut("comments: " + comments);
    PrintOut("entries: " + std::to_string(entries.size()));
    PrintOut("source bytes: " + std::to_string(bytes));
    for (const auto& [type, count] : per_type) {
      const std::string_view name = EntryTypeName(type);
      PrintOut((name.empty() ? "type " + std::to_string(type) : std::string(name)) + ": " + std::to_string(count));
    }
  }
  std::fflush(stdout);
  return failed ? kExitError : kExitFound;
}

}  // namespace libseek
