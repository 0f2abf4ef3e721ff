#include "commands.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/entry_types.h"
#include "core/output_format.h"
#include "core/text.h"
#include "qxtavi.h"
#include "search_command.h"

namespace libseek {
namespace {

// Buffers that the DLLs fill without being told their size.
constexpr std::size_t kNameBufferSize = 256;      // entry names: at most 255 bytes
constexpr std::size_t kCommentsBufferSize = 256;  // the directory record's comments field
// The store reports at most so many compile messages and hierarchy names;
// tavimgr hands each on cut to 256 characters, with a terminator.
constexpr std::size_t kMaxCompileMessages = QXTAVI_MAX_COMPILE_MESSAGES;
constexpr std::size_t kMaxHierarchyNames = QXTAVI_MAX_HIERARCHY_NAMES;
constexpr std::size_t kStoreTextSize = 257;

constexpr std::int16_t kNoDirectory = -11;
constexpr char kFirstApplicationText[] = "libseek";
constexpr char kSecondApplicationText[] = "";

// The host's string array for QXImportObject and GetObjectHierarchy: zeroed
// buffers, read up to the first one that stayed empty, since the DLL says
// nothing about how many it filled.
class TextBuffers {
 public:
  TextBuffers(std::size_t count, std::size_t size) : storage_(count * size, '\0') {
    for (std::size_t i = 0; i < count; ++i) pointers_.push_back(&storage_[i * size]);
  }
  char* const* array() const { return pointers_.data(); }
  std::vector<std::string> Filled() const {
    std::vector<std::string> texts;
    for (const char* text : pointers_) {
      if (*text == '\0') break;
      texts.emplace_back(text);
    }
    return texts;
  }

 private:
  std::string storage_;
  std::vector<char*> pointers_;
};

struct EntryInfo {
  std::string name;
  std::int16_t type = 0;
  std::int32_t size = 0;
  std::string comments;
};

void PrintOut(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class Commands {
 public:
  Commands(const Options& options, Dlls& dlls, Diagnostics& diagnostics)
      : options_(options), operands_(options.operands), dlls_(dlls), diagnostics_(diagnostics) {}

  int Run() {
    switch (options_.command) {
      case Command::kSearch:
        return SearchCommand(options_, dlls_, diagnostics_);
      case Command::kList:
        return List();
      case Command::kExport:
        return Export();
      case Command::kImport:
        return Import();
      case Command::kCreate:
        return Create();
      case Command::kReplace:
        return ReplaceCommand(options_, dlls_, diagnostics_);
      case Command::kHierarchy:
        return Hierarchy();
    }
    return kExitError;
  }

 private:
  bool SetLibraryList(const std::vector<std::string>& libraries) {
    const std::int16_t status = dlls_.QXInitAppl(libraries, kSecondApplicationText, kFirstApplicationText);
    if (status != 0) diagnostics_.Error("cannot set the library list (status " + std::to_string(status) + ")");
    return status == 0;
  }

  // Reads the library's directory into tavimgr's cache. tavimgr's own box
  // says only that the directory could not be read; the store's error text
  // says why (missing, damaged, not a library file).
  bool ReadDirectory(const std::string& library) {
    const std::int16_t status = dlls_.ListLibraryObjects(library);
    if (status == kNoDirectory) dlls_.QXTAVIDisplayError(status);
    if (status != 0) diagnostics_.Error(library + ": cannot read the library (status " + std::to_string(status) + ")");
    return status == 0;
  }

  bool ListedEntries(const std::string& library, std::vector<EntryInfo>* entries) {
    if (!ReadDirectory(library)) return false;
    const std::int16_t count = dlls_.EnumLibraryObjects(library);
    if (count < 0) {
      diagnostics_.Error(library + ": not in the library cache");
      return false;
    }
    bool complete = true;
    for (std::int16_t position = 1; position <= count && position > 0; ++position) {
      char name[kNameBufferSize] = "";
      char comments[kCommentsBufferSize] = "";
      EntryInfo entry;
      if (dlls_.GetObjectInfoFromIndex(library, position, name, &entry.type, comments, &entry.size) != 0) {
        diagnostics_.Error(library + ": no entry at position " + std::to_string(position));
        complete = false;
        continue;
      }
      entry.name = name;
      entry.comments = comments;
      entries->push_back(std::move(entry));
    }
    return complete;
  }

  // The entry's type and comments, as the library's directory gives them.
  bool FindEntry(const std::string& library, const std::string& entry_name, EntryInfo* entry) {
    if (!ReadDirectory(library)) return false;
    char comments[kCommentsBufferSize] = "";
    std::int16_t position = 0;
    if (dlls_.GetObjectInfoFromName(library, entry_name, &position, &entry->type, comments, &entry->size) != 0) {
      diagnostics_.Error(library + ": no entry " + Quoted(entry_name));
      return false;
    }
    entry->name = entry_name;
    entry->comments = comments;
    return true;
  }

  char* LoadSource(const std::string& library, const EntryInfo& entry) {
    char* block = dlls_.QXLoadObject(library, entry.name, entry.type);
    if (block == nullptr) diagnostics_.Error(library + ":" + entry.name + ": cannot export the entry's source");
    return block;
  }

  // Stores the text as the entry and compiles it; on failure prints the
  // compiler's messages, or the store's error text when it gave none.
  bool ImportSource(const char* source, const std::string& library, const std::string& entry_name,
                    std::int16_t entry_type, const std::string& comments) {
    TextBuffers messages(kMaxCompileMessages, kStoreTextSize);
    const std::int16_t status =
        dlls_.QXImportObject(source, library, entry_name, entry_type, comments, messages.array());
    if (status == 0) return true;
    const std::vector<std::string> filled = messages.Filled();
    for (const std::string& message : filled) diagnostics_.Line(CompileMessageReport(library, entry_name, message));
    if (filled.empty()) dlls_.QXTAVIDisplayError(status);
    diagnostics_.Error(library + ":" + entry_name + ": the import failed (status " + std::to_string(status) + ")");
    return false;
  }

  int List() {
    if (!SetLibraryList(operands_)) return kExitError;
    bool failed = false;
    for (const std::string& library : operands_) {
      std::vector<EntryInfo> entries;
      if (!ListedEntries(library, &entries)) failed = true;
      for (const EntryInfo& entry : entries) {
        EntryListing listing{library, entry.name, entry.type, entry.size, entry.comments};
        if (options_.json) {
          for (std::string* text : {&listing.library, &listing.entry, &listing.comments}) *text = AnsiToUtf8(*text);
          PrintOut(EntryAsJson(listing));
        } else {
          PrintOut(EntryAsText(listing));
        }
      }
    }
    std::fflush(stdout);
    return failed ? kExitError : kExitFound;
  }

  int Export() {
    const std::string& library = operands_[0];
    EntryInfo entry;
    if (!SetLibraryList({library}) || !FindEntry(library, operands_[1], &entry)) return kExitError;
    char* block = LoadSource(library, entry);
    if (block == nullptr) return kExitError;
    const std::string source(block);
    dlls_.QXUnloadObject(block);

    if (operands_.size() < 3) {
      std::fwrite(source.data(), 1, source.size(), stdout);
      return std::fflush(stdout) == 0 ? kExitFound : kExitError;
    }
    std::ofstream file(operands_[2], std::ios::binary | std::ios::trunc);
    file.write(source.data(), static_cast<std::streamsize>(source.size()));
    file.close();
    if (!file) {
      diagnostics_.Error(operands_[2] + ": cannot write the file");
      return kExitError;
    }
    return kExitFound;
  }

  int Import() {
    const std::string& library = operands_[0];
    const std::string& entry_name = operands_[1];
    const std::string& file_name = operands_[2];
    std::ifstream file(file_name, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    if (!file) {
      diagnostics_.Error(file_name + ": cannot read the file");
      return kExitError;
    }
    const std::string source = WithCrLfLineEnds(contents.str());
    if (source.find('\0') != std::string::npos) {
      diagnostics_.Error(file_name + ": holds a NUL byte, which no source text can hold");
      return kExitError;
    }
    const std::int16_t entry_type = options_.entry_type.value_or(EntryTypeOfFile(file_name));
    if (!SetLibraryList({library})) return kExitError;
    return ImportSource(source.c_str(), library, entry_name, entry_type, options_.comments) ? kExitFound : kExitError;
  }

  int Create() {
    const std::string& library = operands_[0];
    const std::string comments = operands_.size() > 1 ? operands_[1] : "";
    const std::int32_t status = dlls_.CreateLibrary(library, comments);
    if (status == 0) return kExitFound;
    dlls_.QXTAVIDisplayError(static_cast<std::int16_t>(status));
    diagnostics_.Error(library + ": cannot create the library (status " + std::to_string(status) + ")");
    return kExitError;
  }

  int Hierarchy() {
    const std::string& library = operands_[0];
    std::vector<std::string> libraries = {library};
    libraries.insert(libraries.end(), operands_.begin() + 2, operands_.end());
    EntryInfo entry;
    if (!SetLibraryList(libraries) || !FindEntry(library, operands_[1], &entry)) return kExitError;
    TextBuffers names(kMaxHierarchyNames, kStoreTextSize);
    const std::int16_t status = dlls_.GetObjectHierarchy(library, entry.name, entry.type, names.array());
    if (status != 0) {
      if (status == kNoDirectory) dlls_.QXTAVIDisplayError(status);
      diagnostics_.Error(library + ": cannot read the hierarchy (status " + std::to_string(status) + ")");
      return kExitError;
    }
    // tavimgr passes on no status but -11, so an entry the store could not
    // walk shows only as no names at all; the store's text says why.
    const std::vector<std::string> filled = names.Filled();
    if (filled.empty()) {
      dlls_.QXTAVIDisplayError(status);
      diagnostics_.Error(library + ":" + entry.name + ": no hierarchy");
      return kExitError;
    }
    for (const std::string& name : filled) PrintOut(name);
    std::fflush(stdout);
    return kExitFound;
  }

  const Options& options_;
  const std::vector<std::string>& operands_;
  Dlls& dlls_;
  Diagnostics& diagnostics_;
};

}  // namespace

int RunCommand(const Options& options, Dlls& dlls, Diagnostics& diagnostics) {
  return Commands(options, dlls, diagnostics).Run();
}

}  // namespace libseek
