#include "hosts/libseek/library_jobs.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/libseek/commands.h"
#include "hosts/libseek/core/failure_report.h"
#include "hosts/libseek/core/library_folder.h"
#include "hosts/libseek/folder_files_win32.h"
#include "hosts/seekhost/core/entry_types.h"
#include "hosts/seekhost/core/text.h"
#include "hosts/seekhost/store_extensions.h"
#include "hosts/seekhost/whole_entry.h"
#include "qxtavi.h"

namespace libseek {

using seekhost::EntryTypeName;
using seekhost::WithCrLfLineEnds;
using textkit::LowerAscii;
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
                    std::vector<LibraryEntry>* entries) {
  seekhost::StoreExtensions store;
  std::vector<seekhost::StoreEntry> stored;
  const seekhost::StoreResult directory = store.Directory(library, comments, &stored);
  if (directory.status != 0) {
    diagnostics.Line(FailureLine(library, directory.error_text, directory.status, ""));
    return false;
  }
  for (seekhost::StoreEntry& entry : stored) {
    entries->push_back({nullptr, std::move(entry.name), entry.type, entry.size, std::move(entry.comments)});
  }
  return true;
}

void PrintOut(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

namespace {

// What export --all writes, entry by entry as the library is read: each
// source that its file does not hold already to a temporary file of its own
// in the folder, none renamed yet. The files are compared and written on a
// few threads while the library is read (under Wine each open, write and
// close waits on the Wine server, and those waits overlap); what is handed
// to them and not yet written stays under kHandedOnBytes.
class FolderExport {
 public:
  FolderExport(LibraryFolderFiles& files, const Options& options, const std::string& library, Diagnostics& diagnostics)
      : files_(files), options_(options), library_(library), diagnostics_(diagnostics) {
    const std::size_t threads = std::min<std::size_t>(kWriters, std::max(std::thread::hardware_concurrency(), 1u));
    for (std::size_t t = 0; t < threads; ++t) writers_.emplace_back([this] { WriteHanded(); });
  }
  ~FolderExport() { Settle(); }
  FolderExport(const FolderExport&) = delete;
  FolderExport& operator=(const FolderExport&) = delete;

  // False once the export cannot go on (a file that cannot be written);
  // other failures are told and the export goes on reading, writing nothing.
  bool Add(const std::string& name, std::int16_t type, const std::string& comments, std::string_view source) {
    FolderEntry listed{EntryFileName(name, type), type, false, name, comments};
    const auto [clash, added] = entry_of_file_.emplace(LowerAscii(listed.file_name), name);
    if (!added) {
      Refuse(library_ + ": entries " + clash->second + " and " + name + " would share the file " + listed.file_name);
      return true;
    }
    if (const std::optional<std::string> refusal = seekhost::NulByteRefusal(library_ + ":" + name, source)) {
      Refuse(*refusal);
      return true;
    }
    if (failed_ || refused_) {
      RefusedLink(listed.file_name);
      return true;
    }
    std::optional<std::string> with_lf;
    if (options_.lf_line_ends && (with_lf = WithLfLineEnds(source))) listed.lf_line_ends = true;
    written_.push_back({"", listed.file_name, {}, {}});
    Hand(&written_.back(), with_lf ? std::move(*with_lf) : std::string(source));
    manifest_.entries.push_back(std::move(listed));
    return !write_failed_;
  }

  // Nothing is written through a link: a file that leads out of the folder
  // is refused.
  bool RefusedLink(const std::string& file_name) {
    const std::optional<std::string> elsewhere = files_.LeadsElsewhere(file_name);
    if (elsewhere) Refuse(files_.PathOf(file_name) + ": refused: " + *elsewhere);
    return elsewhere.has_value();
  }
  void Fail() { failed_ = true; }
  FolderManifest& manifest() { return manifest_; }

  // Waits for the files handed on, and tells what they met in the order of
  // the entries; false when the export failed.
  bool Settle() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    for (std::thread& writer : writers_) writer.join();
    writers_.clear();
    for (const Written& file : written_) {
      if (!file.failure.empty()) Refuse(file.failure);
    }
    for (Written& file : written_) file.failure.clear();
    return !failed_;
  }

  // Takes the temporary files away again, and the folder if the export made it.
  void Discard() {
    Settle();
    written_.clear();
    files_.RemoveStaging();
    if (files_.made()) files_.RemoveFolder();
  }

  // Renames every file over the old one, the manifest last, then removes the
  // files of entries that the library no longer holds.
  bool Finish() {
    std::set<std::string> stale = FilesListedBefore();
    written_.push_back({"", kManifestFileName, {}, {}});
    Write(written_.back(), ManifestText(manifest_));
    if (!Settle()) {
      Discard();
      return false;
    }
    std::string error;
    for (const Written& file : written_) {
      stale.erase(LowerAscii(file.file_name));
      if (file.temporary.empty()) continue;  // held its bytes already
      if (!files_.Replace(file.temporary, file.file_name, &error)) {
        diagnostics_.Error(error);
        files_.RemoveStaging();
        return false;
      }
    }
    files_.RemoveStaging();
    // Once the new manifest no longer lists them; other files are left alone.
    for (const std::string& file_name : FilesIn(files_.folder())) {
      if (stale.count(LowerAscii(file_name)) != 0 && !files_.LeadsElsewhere(file_name)) files_.Remove(file_name);
    }
    return true;
  }

 private:
  static constexpr std::size_t kWriters = 3;
  static constexpr std::size_t kHandedOnBytes = 4 << 20;

  struct Written {
    std::string temporary, file_name;
    std::string failure;  // why it was refused or could not be written
    bool write_failed = false;
  };
  struct Handed {
    Written* file;
    std::string bytes;
  };

  void Refuse(const std::string& why) {
    diagnostics_.Error(why);
    failed_ = true;
  }

  // The files of entries that the manifest there lists, lower-cased.
  std::set<std::string> FilesListedBefore() const {
    std::set<std::string> listed;
    std::string error;
    if (const std::optional<std::string> old_text = files_.Read(kManifestFileName, &error)) {
      if (const std::optional<FolderManifest> old = ReadManifest(*old_text, &error)) {
        for (const FolderEntry& entry : old->entries) listed.insert(LowerAscii(entry.file_name));
      }
    }
    return listed;
  }

  void Hand(Written* file, std::string bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return handed_.empty() || handed_bytes_ + bytes.size() <= kHandedOnBytes; });
    handed_bytes_ += bytes.size();
    handed_.push_back({file, std::move(bytes)});
    changed_.notify_all();
  }

  void WriteHanded() {
    for (;;) {
      Handed handed;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !handed_.empty(); });
        if (handed_.empty()) return;
        handed = std::move(handed_.front());
        handed_.pop_front();
        handed_bytes_ -= handed.bytes.size();
      }
      changed_.notify_all();
      Write(*handed.file, handed.bytes);
    }
  }

  // A file that holds its bytes already is left as it is (an export over
  // the folder that the last one wrote renames only what changed); any other
  // is written to a temporary file, renamed over it at Finish.
  void Write(Written& file, std::string_view bytes) {
    std::optional<std::string> refusal;
    if (files_.Holds(file.file_name, bytes, &refusal)) return;
    if (refusal) {
      file.failure = files_.PathOf(file.file_name) + ": refused: " + *refusal;
      refused_ = true;
      return;
    }
    std::string error;
    if (const std::optional<std::string> temporary = files_.WriteTemporary(bytes, &error)) {
      file.temporary = *temporary;
      return;
    }
    file.failure = error;
    write_failed_ = true;
  }

  LibraryFolderFiles& files_;
  const Options& options_;
  const std::string& library_;
  Diagnostics& diagnostics_;
  FolderManifest manifest_;
  std::map<std::string, std::string> entry_of_file_;  // by the file name lower-cased
  // In the order of the entries; a deque, so that the writers' places stay
  // where they are as entries are added.
  std::deque<Written> written_;
  bool failed_ = false;
  std::atomic<bool> refused_{false}, write_failed_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Handed> handed_;
  std::size_t handed_bytes_ = 0;
  bool closed_ = false;
  std::vector<std::thread> writers_;
};

// Every entry of the library handed to the export as it is read: in one
// read (one state of the library, one source at a time) where the store has
// it, else its directory and then each source.
void ReadLibraryInto(FolderExport& writing, const std::string& library, LibraryAccess& access,
                     Diagnostics& diagnostics) {
  seekhost::StoreExtensions store;
  seekhost::EntrySelection every_entry;
  const std::optional<seekhost::ReadOutcome> read = store.ReadEntries(
      library, every_entry,
      [&](const seekhost::EntryRecord& entry) {
        const std::string_view source(entry.source != nullptr ? entry.source : "",
                                      entry.source != nullptr ? static_cast<std::size_t>(entry.source_size) : 0);
        return !writing.Add(std::string(entry.name), entry.type, std::string(entry.comments), source);
      },
      &writing.manifest().library_comments);
  if (read) {
    if (read->status != 0) {
      diagnostics.Line(FailureLine(library, read->error_text, read->status, ""));
      writing.Fail();
    }
    return;
  }
  std::vector<LibraryEntry> entries;
  if (!StoreDirectory(library, diagnostics, &writing.manifest().library_comments, &entries)) writing.Fail();
  for (const LibraryEntry& entry : entries) {
    const std::optional<std::string> source = access.WholeSource(library, entry);
    if (!source) {
      writing.Fail();
    } else if (!writing.Add(entry.name, entry.type, entry.comments, *source)) {
      return;
    }
  }
}

}  // namespace

int ExportFolder(const Options& options, LibraryAccess& access, Diagnostics& diagnostics) {
  const std::string& library = options.operands[0];
  const std::string& folder = options.operands[1];
  if (IsDeviceFileName(folder)) {
    diagnostics.Error(folder + ": " + kDeviceNameReason);
    return kExitError;
  }
  if (!access.SetLibraryList({library})) return kExitError;
  LibraryFolderFiles files;
  std::string error;
  if (!files.Open(folder, true, &error)) {
    diagnostics.Error(error);
    return kExitError;
  }
  files.RemoveLeftovers();
  FolderExport writing(files, options, library, diagnostics);
  writing.RefusedLink(kManifestFileName);
  ReadLibraryInto(writing, library, access, diagnostics);
  if (!writing.Settle()) {
    writing.Discard();
    return kExitError;
  }
  return writing.Finish() ? kExitFound : kExitError;
}

namespace {

// What import --all reads and stores from hand to hand: held at once is the
// manifest and a few files read ahead.
constexpr std::size_t kImportReadAhead = 4 << 20;

// The manifest of a folder that export --all wrote, read from the folder itself.
std::optional<FolderManifest> FolderManifestOf(const LibraryFolderFiles& files, const std::string& folder,
                                               Diagnostics& diagnostics) {
  std::string error;
  const std::optional<std::string> text = files.Read(kManifestFileName, &error);
  if (!text) {
    diagnostics.Error(error + " (is " + folder + " a folder written by libseek export --all?)");
    return std::nullopt;
  }
  std::optional<FolderManifest> manifest = ReadManifest(*text, &error);
  if (!manifest) diagnostics.Error(InFolder(folder, error));
  return manifest;
}

// Whether every file that the manifest lists is there and none leads out of
// the folder, before anything is made or stored; the files it does not list
// are noted.
bool ListedFilesReadable(const LibraryFolderFiles& files, const FolderManifest& manifest, Diagnostics& diagnostics) {
  const std::string& folder = files.folder();
  const std::vector<std::string> present = FilesIn(folder);
  std::set<std::string> files_present, listed_files;
  for (const std::string& file_name : present) files_present.insert(LowerAscii(file_name));
  std::vector<std::string> to_check;
  bool readable = true;
  for (const FolderEntry& entry : manifest.entries) {
    listed_files.insert(LowerAscii(entry.file_name));
    if (files_present.count(LowerAscii(entry.file_name)) != 0) {
      to_check.push_back(entry.file_name);
      continue;
    }
    diagnostics.Error(InFolder(folder, entry.file_name) + ": cannot read the file, which " + kManifestFileName +
                      " lists");
    readable = false;
  }
  const std::vector<std::optional<std::string>> outside = files.EachLeadingOutside(to_check);
  for (std::size_t i = 0; i < to_check.size(); ++i) {
    if (!outside[i]) continue;
    diagnostics.Error(InFolder(folder, to_check[i]) + ": refused: " + *outside[i]);
    readable = false;
  }
  for (const std::string& file_name : present) {
    if (file_name != kManifestFileName && listed_files.count(LowerAscii(file_name)) == 0 &&
        !IsExportTemporaryName(file_name)) {
      diagnostics.Line("libseek: " + InFolder(folder, file_name) + ": not imported: " + kManifestFileName +
                       " does not list it");
    }
  }
  return readable;
}

// The source that a listed file holds, as the store takes it; nothing, with
// why in `unreadable`, when the file could not be read or holds no source.
std::optional<std::string> ListedSource(const FolderEntry& entry, std::optional<std::string> bytes,
                                        const std::string& read_error, const std::string& path,
                                        std::string* unreadable) {
  if (!bytes) {
    *unreadable = read_error.find(": refused: ") != std::string::npos
                      ? read_error
                      : path + ": cannot read the file, which " + kManifestFileName + " lists";
    return std::nullopt;
  }
  if (entry.lf_line_ends) bytes = WithCrLfLineEnds(*bytes);
  if (bytes->find('\0') != std::string::npos) {
    *unreadable = path + ": holds a NUL byte, which no source text can hold";
    return std::nullopt;
  }
  return bytes;
}

// Stores every listed entry in the library in the job that was entered; the
// entries stored, or nothing when a file turned out unreadable and the job
// was taken back.
std::optional<std::size_t> ImportListed(const LibraryFolderFiles& files, const FolderManifest& manifest,
                                        const std::string& library, seekhost::LibraryJobs& job, LibraryAccess& access,
                                        Diagnostics& diagnostics) {
  std::vector<std::string> file_names;
  for (const FolderEntry& entry : manifest.entries) file_names.push_back(entry.file_name);
  // Read from the folder itself, ahead of the store: a link that leads out
  // of it is refused, on the handle that it is read from.
  FolderReadAhead reading(files, std::move(file_names), kImportReadAhead);
  std::size_t imported = 0;
  for (const FolderEntry& entry : manifest.entries) {
    std::string read_error, unreadable;
    std::optional<std::string> bytes = reading.Next(&read_error);
    const std::optional<std::string> source =
        ListedSource(entry, std::move(bytes), read_error, InFolder(files.folder(), entry.file_name), &unreadable);
    if (!source) {
      diagnostics.Error(unreadable);
      job.End(false);
      return std::nullopt;
    }
    if (access.ImportSource(source->c_str(), library, entry.name, entry.type, entry.comments)) ++imported;
  }
  for (const auto& [where, failure] : job.End(true)) {
    diagnostics.Line(FailureLine(where + ": nothing imported", failure.error_text, failure.status, ""));
    imported = 0;
  }
  return imported;
}

}  // namespace

int ImportFolder(const Options& options, LibraryAccess& access, seekhost::Dlls& dlls, Diagnostics& diagnostics) {
  const std::string& folder = options.operands[0];
  const std::string& library = options.operands[1];
  LibraryFolderFiles files;
  std::string error;
  if (!files.Open(folder, false, &error)) {
    diagnostics.Error(InFolder(folder, kManifestFileName) + ": cannot read the file (is " + folder +
                      " a folder written by libseek export --all?)");
    return kExitError;
  }
  const std::optional<FolderManifest> manifest = FolderManifestOf(files, folder, diagnostics);
  if (!manifest || !ListedFilesReadable(files, *manifest, diagnostics)) return kExitError;

  const std::int32_t created = dlls.CreateLibrary(library, manifest->library_comments);
  if (created != 0 && created != QXTAVI_STATUS_LIBRARY_EXISTS) {
    dlls.QXTAVIDisplayError(static_cast<std::int16_t>(created));
    diagnostics.Failure("cannot create " + library, created);
    return kExitError;
  }
  if (!access.SetLibraryList({library})) return kExitError;
  seekhost::LibraryJobs job("import --all " + folder);
  seekhost::StoreResult refused;
  if (!job.Enter(library, &refused)) {
    diagnostics.Line(FailureLine(library + ": nothing imported", refused.error_text, refused.status, ""));
    return kExitError;
  }
  const std::optional<std::size_t> imported = ImportListed(files, *manifest, library, job, access, diagnostics);
  if (!imported) {
    diagnostics.Error(library + ": nothing imported from " + folder +
                      (created == 0 ? " (the new library is left empty)" : ""));
    return kExitError;
  }
  PrintOut(library + ": " + std::to_string(*imported) + " of " + std::to_string(manifest->entries.size()) +
           " entries imported from " + folder + (created == 0 ? " (a new library)" : ""));
  std::fflush(stdout);
  return *imported == manifest->entries.size() ? kExitFound : kExitError;
}

namespace {

// Runs one of the store's own entry operations; `verb` names it in messages.
int StoreEntryOperation(const std::string& library, const std::string& entry, const std::string& verb,
                        std::optional<seekhost::StoreResult> (*operation)(seekhost::StoreExtensions&, const Options&),
                        const Options& options, LibraryAccess& access, Diagnostics& diagnostics) {
  LibraryEntry found;
  if (!access.SetLibraryList({library}) || !access.FindEntry(library, entry, &found)) return kExitError;
  seekhost::StoreExtensions store;
  const std::optional<seekhost::StoreResult> result = operation(store, options);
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
      [](seekhost::StoreExtensions& store, const Options& o) {
        return store.DeleteEntry(o.operands[0], o.operands[1]);
      },
      options, access, diagnostics);
}

int RenameEntry(const Options& options, LibraryAccess& access, Diagnostics& diagnostics) {
  return StoreEntryOperation(
      options.operands[0], options.operands[1], "rename",
      [](seekhost::StoreExtensions& store, const Options& o) {
        return store.RenameEntry(o.operands[0], o.operands[1], o.operands[2]);
      },
      options, access, diagnostics);
}

int LibraryInfo(const Options& options, Diagnostics& diagnostics) {
  bool failed = false;
  bool first = true;
  for (const std::string& library : options.operands) {
    std::vector<LibraryEntry> entries;
    std::string comments;
    if (!StoreDirectory(library, diagnostics, &comments, &entries)) {
      failed = true;
      continue;
    }
    std::map<std::int16_t, std::size_t> per_type;
    std::int64_t bytes = 0;
    for (const LibraryEntry& entry : entries) {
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
