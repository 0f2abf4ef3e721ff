/*
 * Carries out one parsed command line and turns its result into an exit status. RunCommand builds
 * a Commands object for the one call, and Run passes the command either to a method here or to a
 * function of the other command files, with the same options, DLLs and diagnostics. The methods
 * here read their operands by position, so they rely on the parser having checked the count. Those
 * that use the library access set its library list before they look up or store an entry. Results
 * go to stdout, failures through the diagnostics to stderr.
 */
#include "hosts/libseek/commands.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/libseek/core/failure_report.h"
#include "hosts/libseek/core/library_folder.h"
#include "hosts/libseek/core/output_format.h"
#include "hosts/libseek/history_commands.h"
#include "hosts/libseek/library_access.h"
#include "hosts/libseek/library_jobs.h"
#include "hosts/libseek/search_command.h"
#include "hosts/seekhost/class_relations.h"
#include "hosts/seekhost/core/class_family.h"
#include "hosts/seekhost/core/context_filter.h"
#include "hosts/seekhost/core/entry_types.h"
#include "hosts/seekhost/core/text.h"
#include "hosts/seekhost/store_extensions.h"

namespace libseek {

using seekhost::EntryTypeOfFile;
using seekhost::WithCrLfLineEnds;

namespace {

// Writes by length, so a NUL byte inside the line does not cut it short. It does not flush: the
// commands do that once, after their last line.
void PrintOut(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

class Commands {
 public:
  Commands(const Options& options, seekhost::Dlls& dlls, Diagnostics& diagnostics)
      : options_(options),
        operands_(options.operands),
        dlls_(dlls),
        diagnostics_(diagnostics),
        access_(dlls, diagnostics) {}

  int Run() {
    switch (options_.command) {
      case Command::kSearch:
        return SearchCommand(options_, dlls_, diagnostics_);
      case Command::kList:
        return List();
      case Command::kCreate:
        return Create();
      case Command::kReplace:
        return ReplaceCommand(options_, dlls_, diagnostics_);
      case Command::kHierarchy:
        return Hierarchy();
      case Command::kExport:
        // The parser refuses --version together with --all, so testing the version first never
        // hides a folder export.
        if (options_.version) return ExportVersionCommand(options_, diagnostics_);
        return options_.whole_library ? ExportFolder(options_, access_, diagnostics_) : Export();
      case Command::kImport:
        return options_.whole_library ? ImportFolder(options_, access_, dlls_, diagnostics_) : Import();
      case Command::kDelete:
        return DeleteEntry(options_, access_, diagnostics_);
      case Command::kRename:
        return RenameEntry(options_, access_, diagnostics_);
      case Command::kInfo:
        return LibraryInfo(options_, diagnostics_);
      case Command::kCheck:
        return Check();
      case Command::kHistory:
        return HistoryCommand(options_, diagnostics_);
      case Command::kRestore:
        return RestoreCommand(options_, diagnostics_);
      case Command::kUndo:
        return UndoCommand(options_, diagnostics_);
      case Command::kPrune:
        return PruneCommand(options_, diagnostics_);
    }
    // Each case above returns, so this is reached only by a value that matches none of them.
    return kExitError;
  }

 private:
  int List() {
    if (!access_.SetLibraryList(operands_)) return kExitError;
    bool failed = false;
    for (const std::string& library : operands_) {
      std::vector<LibraryEntry> entries;
      // A library that cannot be listed makes the exit status an error but does not end the loop:
      // whatever entries were filled in are printed, and the libraries after it are still listed.
      if (!access_.ListedEntries(library, &entries)) failed = true;
      for (const LibraryEntry& entry : entries) {
        EntryListing listing{library, entry.name, entry.type, entry.size, entry.comments};
        if (options_.json) {
          // JSON is UTF-8, so the three texts are converted in place, in the listing's own copies.
          // The plain text form keeps the ANSI bytes.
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
    LibraryEntry entry;
    if (!access_.SetLibraryList({library}) || !access_.FindEntry(library, operands_[1], &entry)) return kExitError;
    // The source is read whole before the output file is opened. The open truncates, so an entry
    // that cannot be read must fail first to leave an existing file as it was.
    const std::optional<std::string> whole_source = access_.WholeSource(library, entry);
    if (!whole_source) return kExitError;
    const std::string& source = *whole_source;

    if (operands_.size() < 3) {
      std::fwrite(source.data(), 1, source.size(), stdout);
      // A buffered write may fail only when it is flushed, so the flush decides the exit status.
      return std::fflush(stdout) == 0 ? kExitFound : kExitError;
    }
    if (RefusedAsDevice(operands_[2])) return kExitError;
    std::ofstream file(operands_[2], std::ios::binary | std::ios::trunc);
    file.write(source.data(), static_cast<std::streamsize>(source.size()));
    // Closing writes out what is still buffered, so the stream is tested only afterwards. The one
    // test also catches a failed open, which leaves the fail bit set.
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
    if (RefusedAsDevice(file_name)) return kExitError;
    std::ifstream file(file_name, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    // A failed open shows on the file stream. An empty file sets the fail bit of contents instead,
    // so it passes this test and gives an empty source.
    if (!file) {
      diagnostics_.Error(file_name + ": cannot read the file");
      return kExitError;
    }
    const std::string source = WithCrLfLineEnds(contents.str());
    // The source is handed on as a C string, which ends at its first NUL: the five bytes of "ab",
    // NUL, "cd" would arrive as "ab".
    if (source.find('\0') != std::string::npos) {
      diagnostics_.Error(file_name + ": holds a NUL byte, which no source text can hold");
      return kExitError;
    }
    // A type given with --type wins; the file name's extension counts only without one.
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
    // Failure takes its reason from the message boxes seen since the last report, so the DLL's
    // error display has to come before it. In the other order, a box shown here would be missing
    // from the line.
    dlls_.QXTAVIDisplayError(static_cast<std::int16_t>(status));
    diagnostics_.Failure("cannot create " + library, status);
    return kExitError;
  }

  // CLASS, then each class that inherits from it, under its ancestor and two
  // spaces deeper, with the library that holds it.
  int Descendants() {
    const std::string& class_name = operands_[0];
    const std::vector<std::string> libraries(operands_.begin() + 1, operands_.end());
    std::vector<std::string> errors;
    // Read failures reach stderr through this callback, which is why the return below adds no
    // message.
    seekhost::ErrorList error_list(
        &errors, [this](const std::string& what, std::optional<int> status) { diagnostics_.Failure(what, status); });
    std::vector<seekhost::ClassRelation> relations;
    std::vector<char> texts;
    if (!seekhost::ReadClassRelations(libraries, &relations, &texts, error_list)) return kExitError;
    const seekhost::ClassFamily family(libraries, std::move(relations), std::move(texts));
    const seekhost::FamilySelection tree =
        seekhost::SelectFamily(family, seekhost::FamilyScope::kDescendants, class_name);
    if (tree.error) {
      diagnostics_.Error(*tree.error);
      return kExitError;
    }
    // One write for the whole tree: a line at a time is slow on a pipe under Wine.
    std::string text;
    // A member at depth 2 is indented by four spaces. Members are printed in the order given, so
    // the indentation reads as a tree only while each one follows its ancestor.
    for (const seekhost::FamilyEntry& member : tree.entries) {
      text += std::string(2 * static_cast<std::size_t>(member.depth), ' ') + member.class_name + " (" + member.library +
              ")\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    for (const std::string& note : tree.notes) diagnostics_.Line("libseek: note: " + note);
    return kExitFound;
  }

  int Hierarchy() {
    // With --descendants the first operand is a class, not a library, so this branch comes before
    // any operand is read.
    if (options_.descendants) return Descendants();
    const std::string& library = operands_[0];
    std::vector<std::string> libraries = {library};
    // The second operand is the entry and is left out: operands A, ENTRY, B, C give the list A, B,
    // C. At least two operands must be there, or the range would start past the end.
    libraries.insert(libraries.end(), operands_.begin() + 2, operands_.end());
    LibraryEntry entry;
    if (!access_.SetLibraryList(libraries) || !access_.FindEntry(library, operands_[1], &entry)) return kExitError;
    std::vector<std::string> filled;
    // The names are printed only after the whole chain was read, so a failure leaves no partial
    // list on stdout.
    if (!access_.Hierarchy(library, entry, &filled)) return kExitError;
    for (const std::string& name : filled) PrintOut(name);
    std::fflush(stdout);
    return kExitFound;
  }

  int Check() {
    bool failed = false;
    seekhost::StoreExtensions store;
    for (const std::string& library : operands_) {
      std::vector<std::string> problems;
      const std::optional<seekhost::StoreResult> result = store.CheckLibrary(library, &problems);
      // No result means that the store lacks the operation, which no other library would change,
      // so the command ends here instead of going on.
      if (!result) {
        diagnostics_.Error(library +
                           ": this library store cannot check libraries (its qxtavi.dll lacks the operation)");
        return kExitError;
      }
      if (result->status == 0) {
        PrintOut(library + ": whole");
        continue;
      }
      failed = true;
      for (const std::string& problem : problems) PrintOut(library + ": " + problem);
      // A failure that lists no problem is reported on stderr with its status, so no library fails
      // without a line of its own.
      if (problems.empty()) diagnostics_.Line(FailureLine(library, result->error_text, result->status, ""));
    }
    std::fflush(stdout);
    return failed ? kExitError : kExitFound;
  }

  // A device name would read the device, or write into it, as a file.
  bool RefusedAsDevice(const std::string& path) {
    if (!IsDeviceFileName(path)) return false;
    diagnostics_.Error(path + ": " + kDeviceNameReason);
    return true;
  }

  // These are references, so the options, the DLLs and the diagnostics must outlive the object;
  // operands_ is another name for the operands inside options_.
  const Options& options_;
  const std::vector<std::string>& operands_;
  seekhost::Dlls& dlls_;
  Diagnostics& diagnostics_;
  LibraryAccess access_;
};

}  // namespace

int RunCommand(const Options& options, seekhost::Dlls& dlls, Diagnostics& diagnostics) {
  return Commands(options, dlls, diagnostics).Run();
}

}  // namespace libseek
