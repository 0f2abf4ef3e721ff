/*
 * Gives the commands one object through which to reach a library: most calls go on to the seekhost
 * functions with the shared DLL bindings and one error list, which passes each error to
 * Diagnostics as it arrives. FindEntry and ImportSource also report failures of their own, so a
 * caller that gets false or nothing need not print the reason again.
 */
#include "hosts/libseek/library_access.h"

#include <utility>

#include "hosts/libseek/core/failure_report.h"
#include "hosts/libseek/core/output_format.h"
#include "qxtavi.h"
#include "tavimgr.h"

namespace libseek {
namespace {

// The store reports at most so many compile messages; tavimgr hands each on
// cut to TAVIMGR_CALLBACK_TEXT_LENGTH characters, with a terminator.
constexpr std::size_t kMaxCompileMessages = QXTAVI_MAX_COMPILE_MESSAGES;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// The error list holds a pointer to errors_ and a callback that captures this, so both are tied to
// this very object; a copied list would still report through the first one.
LibraryAccess::LibraryAccess(seekhost::Dlls& dlls, Diagnostics& diagnostics)
    : dlls_(dlls),
      diagnostics_(diagnostics),
      error_list_(&errors_,
                  [this](const std::string& what, std::optional<int> status) { diagnostics_.Failure(what, status); }) {}

bool LibraryAccess::SetLibraryList(const std::vector<std::string>& libraries) {
  return seekhost::SetLibraryList(dlls_, libraries, error_list_);
}

bool LibraryAccess::ReadDirectory(const std::string& library) {
  return seekhost::ReadDirectory(dlls_, library, error_list_);
}

bool LibraryAccess::ListedEntries(const std::string& library, std::vector<LibraryEntry>* entries) {
  return seekhost::ListEntries(dlls_, library, "", -1, entries, error_list_);
}

// Reads the directory anew on each call and then searches it. A failed read has been reported by
// then, so only a missing name is reported here.
bool LibraryAccess::FindEntry(const std::string& library, const std::string& entry_name, LibraryEntry* entry) {
  if (!ReadDirectory(library)) return false;
  if (seekhost::FindEntry(dlls_, library, entry_name, entry)) return true;
  diagnostics_.Failure(library + ": no entry " + Quoted(entry_name), std::nullopt, "libseek list " + library);
  return false;
}

std::optional<std::string> LibraryAccess::WholeSource(const std::string& library, const LibraryEntry& entry) {
  // The caller's entry is const and its library pointer may be null, so a copy is pointed at the
  // library string; that pointer is needed only during this call.
  LibraryEntry in_library = entry;
  in_library.library = &library;
  return seekhost::ReadWholeSource(dlls_, in_library, error_list_);
}

bool LibraryAccess::Hierarchy(const std::string& library, const LibraryEntry& entry, std::vector<std::string>* names) {
  // Copied for the same reason as in WholeSource.
  LibraryEntry in_library = entry;
  in_library.library = &library;
  return seekhost::ReadHierarchy(dlls_, in_library, true, names, error_list_);
}

bool LibraryAccess::ImportSource(const char* source, const std::string& library, const std::string& entry_name,
                                 std::int16_t entry_type, const std::string& comments) {
  // Room for the most messages the store can report, filled in by the import call.
  TextBuffers messages(kMaxCompileMessages, kStoreTextSize);
  const std::int16_t status = dlls_.QXImportObject(source, library, entry_name, entry_type, comments, messages.array());
  // On success any messages are dropped unread.
  if (status == 0) return true;
  const std::vector<std::string> filled = messages.Filled();
  for (const std::string& message : filled) diagnostics_.Line(CompileMessageReport(library, entry_name, message));
  // Any message at all means that the compiler rejected the source, so the status is not reported
  // as well; without messages the status is the only reason there is.
  if (!filled.empty()) {
    diagnostics_.Error(library + ":" + entry_name + ": not stored: the compile failed");
    return false;
  }
  dlls_.QXTAVIDisplayError(status);
  // Only a missing library has a remedy to suggest; any other status goes out with empty advice.
  const std::string advice =
      status == QXTAVI_STATUS_LIBRARY_MISSING ? "make the library with: libseek create " + library : "";
  diagnostics_.Failure(library + ":" + entry_name + ": not stored", status, advice);
  return false;
}

}  // namespace libseek
