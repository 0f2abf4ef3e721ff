#include "library_access.h"

#include <cstring>
#include <utility>

#include "core/failure_report.h"
#include "core/output_format.h"
#include "qxtavi.h"
#include "tavimgr.h"
#include "whole_entry.h"

namespace libseek {
namespace {

// Buffers that the DLLs fill without being told their size.
constexpr std::size_t kNameBufferSize = QXTAVI_MAX_ENTRY_NAME_LENGTH + 1;
constexpr std::size_t kCommentsBufferSize = TAVIMGR_COMMENTS_SIZE;
// The store reports at most so many compile messages; tavimgr hands each on
// cut to TAVIMGR_CALLBACK_TEXT_LENGTH characters, with a terminator.
constexpr std::size_t kMaxCompileMessages = QXTAVI_MAX_COMPILE_MESSAGES;

constexpr char kFirstApplicationText[] = "libseek";
constexpr char kSecondApplicationText[] = "";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

bool LibraryAccess::SetLibraryList(const std::vector<std::string>& libraries) {
  const std::int16_t status = dlls_.QXInitAppl(libraries, kSecondApplicationText, kFirstApplicationText);
  if (status != 0) diagnostics_.Failure("cannot set the library list", status);
  return status == 0;
}

bool LibraryAccess::ReadDirectory(const std::string& library) {
  const std::int16_t status = dlls_.ListLibraryObjects(library);
  if (status == 0) return true;
  // tavimgr's own box says only that the directory could not be read; the
  // store's text says why (missing, damaged, not a library file).
  if (status == QXTAVI_STATUS_LIBRARY_MISSING) dlls_.QXTAVIDisplayError(status);
  diagnostics_.Failure(library, status);
  return false;
}

bool LibraryAccess::ListedEntries(const std::string& library, std::vector<EntryInfo>* entries) {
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

bool LibraryAccess::FindEntry(const std::string& library, const std::string& entry_name, EntryInfo* entry) {
  if (!ReadDirectory(library)) return false;
  char comments[kCommentsBufferSize] = "";
  std::int16_t position = 0;
  if (dlls_.GetObjectInfoFromName(library, entry_name, &position, &entry->type, comments, &entry->size) != 0) {
    diagnostics_.Failure(library + ": no entry " + Quoted(entry_name), std::nullopt, "libseek list " + library);
    return false;
  }
  entry->name = entry_name;
  entry->comments = comments;
  return true;
}

char* LibraryAccess::LoadSource(const std::string& library, const EntryInfo& entry) {
  char* block = dlls_.QXLoadObject(library, entry.name, entry.type);
  if (block == nullptr) diagnostics_.Failure(library + ":" + entry.name + ": cannot export the entry's source");
  return block;
}

bool LibraryAccess::IsWhole(const char* block, const std::string& library, const EntryInfo& entry) {
  const std::size_t length = std::strlen(block);
  if (length >= static_cast<std::size_t>(entry.size)) return true;
  diagnostics_.Error(library + ":" + entry.name + ": the stored source holds a NUL byte after " +
                     std::to_string(length) + " of its " + std::to_string(entry.size) +
                     " bytes, which the DLLs cut it at; refused rather than cut short");
  return false;
}

std::optional<std::string> LibraryAccess::WholeSource(const std::string& library, const EntryInfo& entry) {
  // The store's own read gives the source whole and with its size, in one
  // read; through the DLLs they come from two, and a writer may come between.
  seekhost::WholeEntry whole;
  const seekhost::WholeReadResult read = seekhost::ReadWholeEntry(library, entry.name, entry.type, &whole);
  switch (read.outcome) {
    case seekhost::WholeRead::kRead:
      if (const std::optional<std::string> refusal =
              seekhost::NulByteRefusal(library + ":" + entry.name, whole.source)) {
        diagnostics_.Error(*refusal);
        return std::nullopt;
      }
      return std::move(whole.source);
    case seekhost::WholeRead::kMissing:
      diagnostics_.Failure(library + ": no entry " + Quoted(entry.name) + " of type " + std::to_string(entry.type) +
                               " (another writer removed it?)",
                           std::nullopt);
      return std::nullopt;
    case seekhost::WholeRead::kFailed:
      diagnostics_.Line(FailureLine(library + ":" + entry.name + ": cannot export the entry's source", read.error_text,
                                    read.status, ""));
      return std::nullopt;
    case seekhost::WholeRead::kUnsupported:
      break;
  }
  char* block = LoadSource(library, entry);
  if (block == nullptr) return std::nullopt;
  std::optional<std::string> source;
  if (IsWhole(block, library, entry)) source = std::string(block);
  dlls_.QXUnloadObject(block);
  return source;
}

bool LibraryAccess::ImportSource(const char* source, const std::string& library, const std::string& entry_name,
                                 std::int16_t entry_type, const std::string& comments) {
  TextBuffers messages(kMaxCompileMessages, kStoreTextSize);
  const std::int16_t status = dlls_.QXImportObject(source, library, entry_name, entry_type, comments, messages.array());
  if (status == 0) return true;
  const std::vector<std::string> filled = messages.Filled();
  for (const std::string& message : filled) diagnostics_.Line(CompileMessageReport(library, entry_name, message));
  if (!filled.empty()) {
    diagnostics_.Error(library + ":" + entry_name + ": not stored: the compile failed");
    return false;
  }
  dlls_.QXTAVIDisplayError(status);
  const std::string advice =
      status == QXTAVI_STATUS_LIBRARY_MISSING ? "make the library with: libseek create " + library : "";
  diagnostics_.Failure(library + ":" + entry_name + ": not stored", status, advice);
  return false;
}

}  // namespace libseek
