#include "commands.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/entry_types.h"
#include "core/output_format.h"
#include "core/text.h"
#include "library_access.h"
#include "library_jobs.h"
#include "qxtavi.h"

namespace libseek {
namespace {

// Buffers that the DLLs fill without being told their size.
constexpr std::size_t kLineBufferSize = 256;   // the context scanner's line
constexpr std::size_t kLabelBufferSize = 512;  // and its label
// The store reports at most so many hierarchy names; tavimgr hands each on
// cut to 256 characters, with a terminator.
constexpr std::size_t kMaxHierarchyNames = QXTAVI_MAX_HIERARCHY_NAMES;
constexpr std::size_t kStoreTextSize = 257;

void PrintOut(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

class Commands {
 public:
  Commands(const Options& options, Dlls& dlls, Diagnostics& diagnostics)
      : options_(options),
        operands_(options.operands),
        dlls_(dlls),
        diagnostics_(diagnostics),
        access_(dlls, diagnostics) {}

  int Run() {
    switch (options_.command) {
      case Command::kSearch:
        return Search();
      case Command::kList:
        return List();
      case Command::kCreate:
        return Create();
      case Command::kReplace:
        return Replace();
      case Command::kHierarchy:
        return Hierarchy();
      case Command::kExport:
        return options_.whole_library ? ExportFolder(options_, access_, diagnostics_) : Export();
      case Command::kImport:
        return options_.whole_library ? ImportFolder(options_, access_, dlls_, diagnostics_) : Import();
      case Command::kDelete:
        return DeleteEntry(options_, access_, diagnostics_);
      case Command::kRename:
        return RenameEntry(options_, access_, diagnostics_);
      case Command::kInfo:
        return LibraryInfo(options_, diagnostics_);
    }
    return kExitError;
  }

 private:
  int Search() {
    const std::string search_text = options_.ignore_case ? LowerAscii(operands_[0]) : operands_[0];
    const std::vector<std::string> libraries(operands_.begin() + 1, operands_.end());
    if (!access_.SetLibraryList(libraries)) return kExitError;

    bool failed = false;
    std::vector<std::pair<const std::string*, EntryInfo>> entries;
    for (const std::string& library : libraries) {
      std::vector<EntryInfo> listed;
      if (!access_.ListedEntries(library, &listed)) failed = true;
      for (EntryInfo& entry : listed) entries.emplace_back(&library, std::move(entry));
    }
    bool matched = false;
    const auto total = static_cast<std::int32_t>(entries.size());
    for (std::int32_t done = 0; done < total; ++done) {
      diagnostics_.ShowProgress(done, total);
      const auto& [library, entry] = entries[static_cast<std::size_t>(done)];
      switch (SearchEntry(*library, entry, search_text)) {
        case kExitFound:
          matched = true;
          break;
        case kExitError:
          failed = true;
          break;
      }
    }
    diagnostics_.EndProgress();
    std::fflush(stdout);
    return failed ? kExitError : matched ? kExitFound : kExitNothingFound;
  }

  int SearchEntry(const std::string& library, const EntryInfo& entry, const std::string& search_text) {
    char* block = access_.LoadSource(library, entry);
    if (block == nullptr) return kExitError;
    if (options_.strip_comments) {
      // Without memory for the stripped copy the block comes back untouched
      // and is searched with its comments.
      if (char* stripped = dlls_.StripComments(block)) block = stripped;
    }
    const std::int32_t length = dlls_.GetSourceSize(block);
    // With -i the scanner lower-cases the block in place; the lines printed
    // come from this copy, as the user wrote them.
    const std::string original(block, static_cast<std::size_t>(length));
    const bool words = entry.type == kGridformType;
    LineCounter line_counter(original);
    char line[kLineBufferSize] = "";
    char label[kLabelBufferSize] = "";
    bool matched = false;
    bool continuing = false;
    for (std::int32_t start = 0, next = 0;; start = next, continuing = true) {
      next = dlls_.GetSourceContext(block, continuing, start, search_text.c_str(), line, label, length,
                                    options_.ignore_case, words);
      if (next <= start) break;
      matched = true;
      const MatchStretch stretch = StretchEndingAt(original, next, words ? Unit::kWord : Unit::kLine);
      Match match;
      match.library = library;
      match.entry = entry.name;
      match.type = entry.type;
      match.line_number = line_counter.LineOf(stretch.start);
      match.label = label;
      match.line = original.substr(static_cast<std::size_t>(stretch.start),
                                   static_cast<std::size_t>(stretch.end - stretch.start));
      PrintMatch(std::move(match));
    }
    dlls_.QXUnloadObject(block);
    return matched ? kExitFound : kExitNothingFound;
  }

  void PrintMatch(Match match) {
    if (!options_.json) {
      PrintOut(MatchAsText(match, options_.line_numbers));
      return;
    }
    for (std::string* text : {&match.library, &match.entry, &match.label, &match.line}) *text = AnsiToUtf8(*text);
    PrintOut(MatchAsJson(match));
  }

  int List() {
    if (!access_.SetLibraryList(operands_)) return kExitError;
    bool failed = false;
    for (const std::string& library : operands_) {
      std::vector<EntryInfo> entries;
      if (!access_.ListedEntries(library, &entries)) failed = true;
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
    if (!access_.SetLibraryList({library}) || !access_.FindEntry(library, operands_[1], &entry)) return kExitError;
    const std::optional<std::string> whole_source = access_.WholeSource(library, entry);
    if (!whole_source) return kExitError;
    const std::string& source = *whole_source;

    if (operands_.size() < 3) {
      std::fwrite(source.data(), 1, source.size(), stdout);
      return std::fflush(stdout) == 0 ? kExitFound : kExitError;
    }
    std::ofstream file(operands_[2], std::ios::binary | std::ios::trunc);
    file.write(source.data(), static_cast<std::streamsize>(source.size()));
    file.close();
    if (!file) {
      diagnostics_.Error(operands_[2] + ": cannot write the file (is its folder there, and writable?)");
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
    if (!access_.SetLibraryList({library})) return kExitError;
    return access_.ImportSource(source.c_str(), library, entry_name, entry_type, options_.comments) ? kExitFound
                                                                                                    : kExitError;
  }

  int Create() {
    const std::string& library = operands_[0];
    const std::string comments = operands_.size() > 1 ? operands_[1] : "";
    const std::int32_t status = dlls_.CreateLibrary(library, comments);
    if (status == 0) return kExitFound;
    dlls_.QXTAVIDisplayError(static_cast<std::int16_t>(status));
    diagnostics_.Failure("cannot create " + library, status);
    return kExitError;
  }

  int Replace() {
    const std::string& library = operands_[0];
    const std::string& old_text = operands_[2];
    const std::string& new_text = operands_[3];
    if (old_text.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
      diagnostics_.Error("the text to replace is longer than " +
                         std::to_string(std::numeric_limits<std::int16_t>::max()) + " characters");
      return kExitError;
    }
    EntryInfo entry;
    if (!access_.SetLibraryList({library}) || !access_.FindEntry(library, operands_[1], &entry)) return kExitError;
    char* block = access_.LoadSource(library, entry);
    if (block == nullptr) return kExitError;
    // What is not exported would be lost by the import of the replaced text.
    if (!access_.IsWhole(block, library, entry)) {
      dlls_.QXUnloadObject(block);
      return kExitError;
    }

    const std::vector<std::int32_t> positions = Occurrences(block, old_text);
    const std::string count_line = library + ":" + entry.name + ": " + std::to_string(positions.size()) +
                                   (positions.size() == 1 ? " replacement" : " replacements");
    if (positions.empty()) {
      dlls_.QXUnloadObject(block);
      PrintOut(count_line);
      return kExitNothingFound;
    }
    // From the last occurrence to the first, so the positions still to come
    // lie before every change made.
    const auto old_length = static_cast<std::int16_t>(old_text.size());
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
      char* replaced = dlls_.ReplaceName(block, *at, old_length, new_text.c_str());
      if (replaced == nullptr) {
        dlls_.QXUnloadObject(block);
        diagnostics_.Error(library + ":" + entry.name + ": cannot make the replaced text; nothing was changed");
        return kExitError;
      }
      block = replaced;
    }
    const bool imported = access_.ImportSource(block, library, entry.name, entry.type, entry.comments);
    dlls_.QXUnloadObject(block);
    if (!imported) return kExitError;
    PrintOut(count_line);
    return kExitFound;
  }

  // Where the occurrences of `pattern` begin, none overlapping. A search that
  // ignores case lower-cases the text it is given, so it runs over a copy: the
  // text imported must keep its own case.
  std::vector<std::int32_t> Occurrences(char* block, const std::string& pattern) {
    std::string lowered;
    char* text = block;
    std::string search = pattern;
    if (options_.ignore_case) {
      lowered = block;
      text = lowered.data();
      search = LowerAscii(pattern);
    }
    std::vector<std::int32_t> positions;
    const auto pattern_length = static_cast<std::int32_t>(pattern.size());
    const std::int32_t text_length = dlls_.GetSourceSize(text);
    bool lower_case = options_.ignore_case;  // the copy needs it once only
    for (std::int32_t start = 0; start <= text_length - pattern_length; lower_case = false) {
      const std::int32_t found = dlls_.FindGeneric(text, start, search.c_str(), lower_case);
      if (found < start) break;
      positions.push_back(found);
      start = found + pattern_length;
    }
    return positions;
  }

  int Hierarchy() {
    const std::string& library = operands_[0];
    std::vector<std::string> libraries = {library};
    libraries.insert(libraries.end(), operands_.begin() + 2, operands_.end());
    EntryInfo entry;
    if (!access_.SetLibraryList(libraries) || !access_.FindEntry(library, operands_[1], &entry)) return kExitError;
    TextBuffers names(kMaxHierarchyNames, kStoreTextSize);
    const std::int16_t status = dlls_.GetObjectHierarchy(library, entry.name, entry.type, names.array());
    if (status != 0) {
      if (status == QXTAVI_STATUS_LIBRARY_MISSING) dlls_.QXTAVIDisplayError(status);
      diagnostics_.Failure(library + ": cannot read the hierarchy", status);
      return kExitError;
    }
    // tavimgr passes on no status but -11, so an entry the store could not
    // walk shows only as no names at all; the store's text says why.
    const std::vector<std::string> filled = names.Filled();
    if (filled.empty()) {
      dlls_.QXTAVIDisplayError(status);
      diagnostics_.Failure(library + ":" + entry.name + ": no hierarchy");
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
  LibraryAccess access_;
};

}  // namespace

int RunCommand(const Options& options, Dlls& dlls, Diagnostics& diagnostics) {
  return Commands(options, dlls, diagnostics).Run();
}

}  // namespace libseek
