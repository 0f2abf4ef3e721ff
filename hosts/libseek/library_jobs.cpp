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
#include "folder_files_win32.h"
#include "qxtavi.h"
#include "store_extensions.h"

namespace libseek {
namespace {

std::string InFolder(const std::string& folder, const std::string& file_name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + file_name;
  return folder + "/" + file_name;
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
  if (IsDeviceFileName(folder)) {
    diagnostics.Error(folder + ": " + kDeviceNameReason);
    return kExitError;
  }
  FolderManifest manifest;
  std::vector<EntryInfo> entries;
  if (!access.SetLibraryList({library}) ||
      !StoreDirectory(library, diagnostics, &manifest.library_comments, &entries)) {
    return kExitError;
  }
  std::map<std::string, std::string> entry_of_file;  // by the file name lower-cased
  bool failed = false;
  for (const EntryInfo& entry : entries) {
    const std::string file_name = EntryFileName(entry.name, entry.type);
    const auto [clash, added] = entry_of_file.emplace(LowerAscii(file_name), entry.name);
    if (!added) {
      diagnostics.Error(library + ": entries " + clash->second + " and " + entry.name + " would share the file " +
                        file_name);
      failed = true;
    }
  }
  if (failed) return kExitError;

  LibraryFolderFiles files;
  std::string error;
  if (!files.Open(folder, true, &error)) {
    diagnostics.Error(error);
    return kExitError;
  }
  files.RemoveLeftovers();
  // Nothing is written through a link: a file that leads out of the folder
  // is refused, before anything is written.
  const auto refused_link = [&](const std::string& file_name) {
    const std::optional<std::string> elsewhere = files.LeadsElsewhere(file_name);
    if (elsewhere) diagnostics.Error(files.PathOf(file_name) + ": refused: " + *elsewhere);
    return elsewhere.has_value();
  };
  failed = refused_link(kManifestFileName);
  for (const EntryInfo& entry : entries) failed = refused_link(EntryFileName(entry.name, entry.type)) || failed;
  if (failed) return kExitError;

  // Each source is read and written to a temporary file of its own, one at
  // a time; only once every one is written are they renamed over the old
  // files, then the manifest: a failure before leaves the folder as it was,
  // a kill at any point leaves each file old or new, and whole.
  struct Written {
    std::string temporary, file_name;
  };
  std::vector<Written> written;
  const auto discard = [&] {
    for (const Written& file : written) files.Remove(file.temporary);
    if (files.made()) files.RemoveFolder();
  };
  for (const EntryInfo& entry : entries) {
    FolderEntry listed{EntryFileName(entry.name, entry.type), entry.type, false, entry.name, entry.comments};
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
    if (failed) continue;  // nothing more is written, but every failure is told
    const std::optional<std::string> temporary = files.WriteTemporary(*source, &error);
    if (!temporary) {
      diagnostics.Error(error);
      discard();
      return kExitError;
    }
    written.push_back({*temporary, listed.file_name});
    manifest.entries.push_back(std::move(listed));
  }
  if (failed) {
    discard();
    return kExitError;
  }
  // Files of entries that the library no longer holds go, once the new
  // manifest no longer lists them, so that the folder shows the library and
  // nothing else; other files are left alone.
  std::set<std::string> stale;
  std::string manifest_error;
  if (const std::optional<std::string> old_text = files.Read(kManifestFileName, &manifest_error)) {
    if (const std::optional<FolderManifest> old = ReadManifest(*old_text, &manifest_error)) {
      for (const FolderEntry& entry : old->entries) stale.insert(LowerAscii(entry.file_name));
    }
  }
  const std::optional<std::string> manifest_temporary = files.WriteTemporary(ManifestText(manifest), &error);
  if (!manifest_temporary) {
    diagnostics.Error(error);
    discard();
    return kExitError;
  }
  written.push_back({*manifest_temporary, kManifestFileName});
  for (std::size_t i = 0; i < written.size(); ++i) {
    stale.erase(LowerAscii(written[i].file_name));
    if (!files.Replace(written[i].temporary, written[i].file_name, &error)) {
      diagnostics.Error(error);
      for (std::size_t rest = i + 1; rest < written.size(); ++rest) files.Remove(written[rest].temporary);
      return kExitError;
    }
  }
  for (const std::string& file_name : FilesIn(folder)) {
    if (stale.count(LowerAscii(file_name)) != 0 && !files.LeadsElsewhere(file_name)) files.Remove(file_name);
  }
  return kExitFound;
}

int ImportFolder(const Options& options, LibraryAccess& access, Dlls& dlls, Diagnostics& diagnostics) {
  const std::string& folder = options.operands[0];
  const std::string& library = options.operands[1];
  LibraryFolderFiles files;
  std::string read_error;
  if (!files.Open(folder, false, &read_error)) {
    diagnostics.Error(InFolder(folder, kManifestFileName) + ": cannot read the file (is " + folder +
                      " a folder written by libseek export --all?)");
    return kExitError;
  }
  const std::optional<std::string> manifest_text = files.Read(kManifestFileName, &read_error);
  if (!manifest_text) {
    diagnostics.Error(read_error + " (is " + folder + " a folder written by libseek export --all?)");
    return kExitError;
  }
  std::string error;
  const std::optional<FolderManifest> manifest = ReadManifest(*manifest_text, &error);
  if (!manifest) {
    diagnostics.Error(InFolder(folder, error));
    return kExitError;
  }

  // Every file is read before anything is stored.
  std::vector<std::string> sources;
  std::set<std::string> listed_files;
  bool failed = false;
  for (const FolderEntry& entry : manifest->entries) {
    listed_files.insert(LowerAscii(entry.file_name));
    const std::string path = InFolder(folder, entry.file_name);
    std::optional<std::string> source = files.Read(entry.file_name, &read_error);
    if (!source) {
      diagnostics.Error(read_error + (read_error.find(": refused: ") == std::string::npos
                                          ? std::string(", which ") + kManifestFileName + " lists"
                                          : ""));
      failed = true;
      continue;
    }
    if (entry.lf_line_ends) source = WithCrLfLineEnds(*source);
    if (source->find('\0') != std::string::npos) {
      diagnostics.Error(path + ": holds a NUL byte, which no source text can hold");
      failed = true;
      continue;
    }
    sources.push_back(std::move(*source));
  }
  for (const std::string& file_name : FilesIn(folder)) {
    if (file_name != kManifestFileName && listed_files.count(LowerAscii(file_name)) == 0 &&
        !IsExportTemporaryName(file_name)) {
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
  std::size_t imported = 0;
  for (std::size_t i = 0; i < manifest->entries.size(); ++i) {
    const FolderEntry& entry = manifest->entries[i];
    if (access.ImportSource(sources[i].c_str(), library, entry.name, entry.type, entry.comments)) ++imported;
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
