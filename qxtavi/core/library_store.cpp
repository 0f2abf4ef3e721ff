#include "core/library_store.h"

#include <optional>
#include <utility>

#include "core/class_hierarchy.h"
#include "core/structure_check.h"
#include "qxtavi.h"

namespace qxtavi {
namespace {

constexpr char kNotASessionText[] = "Not an open session";
// Libraries kept as read; a host that searches more at once reads some twice.
constexpr std::size_t kMaxReadLibraries = 16;

std::string Text(const char* text) { return text ? text : ""; }

std::string TypeText(std::int16_t type) { return std::to_string(type); }

// The entry named `class_name` (any type) that declares that class, else the
// first entry of that name.
const LibraryEntry* ClassEntry(const Library& library, const std::string& class_name) {
  const LibraryEntry* first = nullptr;
  for (const LibraryEntry& entry : library.entries) {
    if (!EqualIgnoringAsciiCase(entry.name, class_name)) continue;
    if (FindClassDeclaration(entry.source, class_name)) return &entry;
    if (first == nullptr) first = &entry;
  }
  return first;
}

}  // namespace

LibraryStore::SessionHandle LibraryStore::OpenSession() {
  const SessionHandle handle = next_session_++;
  sessions_[handle] = Session();
  return handle;
}

std::int16_t LibraryStore::CloseSession(SessionHandle session) {
  return sessions_.erase(session) ? QXTAVI_STATUS_OK : QXTAVI_STATUS_NOT_A_SESSION;
}

bool LibraryStore::ErrorText(SessionHandle session, std::string* text) const {
  const auto found = sessions_.find(session);
  if (found == sessions_.end()) {
    *text = kNotASessionText;
    return false;
  }
  *text = found->second.error_text;
  return true;
}

std::int16_t LibraryStore::Refuse(SessionHandle session, std::int16_t status, std::string text) {
  Session* open = Find(session);
  return open ? Fail(*open, status, std::move(text)) : QXTAVI_STATUS_NOT_A_SESSION;
}

LibraryStore::Session* LibraryStore::Find(SessionHandle session) {
  const auto found = sessions_.find(session);
  return found == sessions_.end() ? nullptr : &found->second;
}

std::int16_t LibraryStore::Fail(Session& session, std::int16_t status, std::string text) {
  session.error_text = std::move(text);
  return status;
}

std::int16_t LibraryStore::Load(Session& session, const char* library_name, Reporting reporting,
                                SharedLibrary* library) {
  if (library_name == nullptr || *library_name == '\0') {
    return Fail(session,
                reporting == Reporting::kNoDirectory ? QXTAVI_STATUS_LIBRARY_MISSING : QXTAVI_STATUS_BAD_ARGUMENT,
                "No library name");
  }
  const std::string path = library_name;
  const auto status = [&](std::int16_t distinct) {
    return reporting == Reporting::kNoDirectory ? static_cast<std::int16_t>(QXTAVI_STATUS_LIBRARY_MISSING) : distinct;
  };
  const std::string version = files_.Version(path);
  if (const auto known = read_libraries_.find(path);
      !version.empty() && known != read_libraries_.end() && known->second.version == version) {
    *library = known->second.library;
    return QXTAVI_STATUS_OK;
  }
  const LibraryFiles::ReadResult read = files_.Read(path);
  switch (read.outcome) {
    case LibraryFiles::ReadOutcome::kMissing:
      return Fail(session, QXTAVI_STATUS_LIBRARY_MISSING, "Library " + path + " does not exist");
    case LibraryFiles::ReadOutcome::kNotAFile:
      return Fail(session, status(QXTAVI_STATUS_NOT_A_LIBRARY), path + " is not a library file (it is a folder)");
    case LibraryFiles::ReadOutcome::kFailed:
      return Fail(session, QXTAVI_STATUS_LIBRARY_MISSING, "Library " + path + " cannot be read: " + read.failure);
    case LibraryFiles::ReadOutcome::kRead:
      break;
  }
  ParsedLibrary parsed = ParseLibrary(read.bytes);
  switch (parsed.outcome) {
    case ParseOutcome::kDamaged:
      return Fail(session, status(QXTAVI_STATUS_LIBRARY_DAMAGED), "Library " + path + " is damaged: " + parsed.problem);
    case ParseOutcome::kForeign:
      return Fail(session, status(QXTAVI_STATUS_NOT_A_LIBRARY),
                  path + " is not a library file" + (parsed.problem.empty() ? "" : " (" + parsed.problem + ")"));
    case ParseOutcome::kOk:
      break;
  }
  *library = std::make_shared<const Library>(std::move(parsed.library));
  if (read.version.empty()) return QXTAVI_STATUS_OK;
  if (read_libraries_.size() >= kMaxReadLibraries) read_libraries_.clear();
  read_libraries_[path] = {read.version, *library};
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::CheckEntryName(Session& session, const char* entry_name) {
  if (entry_name != nullptr && IsValidEntryName(entry_name)) return QXTAVI_STATUS_OK;
  return Fail(
      session, QXTAVI_STATUS_BAD_ENTRY_NAME,
      "\"" + Text(entry_name) + "\" is not a valid entry name (1 to 255 bytes, no spaces, no control characters)");
}

std::int16_t LibraryStore::Lookup(Session& session, const char* library_name, const char* entry_name,
                                  std::int16_t entry_type, Reporting reporting, SharedLibrary* library,
                                  const LibraryEntry** entry) {
  if (const std::int16_t status = CheckEntryName(session, entry_name)) return status;
  if (const std::int16_t status = Load(session, library_name, reporting, library)) return status;
  *entry = FindEntry(**library, entry_name, entry_type);
  if (*entry == nullptr) {
    return Fail(
        session, QXTAVI_STATUS_NO_SUCH_ENTRY,
        "Library " + std::string(library_name) + " has no entry " + entry_name + " of type " + TypeText(entry_type));
  }
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::SetLibraries(SessionHandle session, const char* const* library_names, std::int32_t count) {
  Session* open = Find(session);
  // The caller opens a new session on this status and sets its list there.
  if (open == nullptr) return QXTAVI_STATUS_REPLACE_SESSION;
  if (count < 0 || (count > 0 && library_names == nullptr)) {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "Bad library list: count " + std::to_string(count));
  }
  std::vector<std::string> libraries;
  for (std::int32_t i = 0; i < count; ++i) {
    if (library_names[i] == nullptr) {
      return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "Bad library list: name " + std::to_string(i + 1) + " is null");
    }
    libraries.emplace_back(library_names[i]);
  }
  open->libraries = std::move(libraries);
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::SetApplication(SessionHandle session, const char* first_text, const char* second_text) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  open->first_application_text = Text(first_text);
  open->second_application_text = Text(second_text);
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::NewLibrary(SessionHandle session, const char* library_name, const char* comments) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (library_name == nullptr || *library_name == '\0') {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "No library name");
  }
  Library library;
  library.comments = FlattenLineBreaks(Text(comments));
  const LibraryFiles::WriteResult written = files_.Create(library_name, ComposeLibrary(library));
  switch (written.outcome) {
    case LibraryFiles::WriteOutcome::kExists:
      return Fail(*open, QXTAVI_STATUS_LIBRARY_EXISTS, std::string(library_name) + " exists already");
    case LibraryFiles::WriteOutcome::kFailed:
      return Fail(*open, QXTAVI_STATUS_CANNOT_WRITE,
                  "Cannot create library " + std::string(library_name) + ": " + written.failure);
    case LibraryFiles::WriteOutcome::kWritten:
      break;
  }
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::Directory(SessionHandle session, const char* library_name, std::string* comments,
                                     const EntryVisitor& visit) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  SharedLibrary library;
  if (const std::int16_t status = Load(*open, library_name, Reporting::kNoDirectory, &library)) return status;
  *comments = library->comments;
  for (const LibraryEntry& entry : library->entries) visit(entry);
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::ReadEntry(SessionHandle session, const char* library_name, const char* entry_name,
                                     std::int16_t entry_type, LibraryEntry* entry) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  SharedLibrary library;
  const LibraryEntry* found = nullptr;
  if (const std::int16_t status =
          Lookup(*open, library_name, entry_name, entry_type, Reporting::kDistinct, &library, &found)) {
    return status;
  }
  *entry = *found;
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::ExportEntry(SessionHandle session, const char* library_name, const char* entry_name,
                                       std::int16_t entry_type, std::int32_t buffer_size, LibraryEntry* entry) {
  if (const std::int16_t status = ReadEntry(session, library_name, entry_name, entry_type, entry)) return status;
  if (buffer_size < 0 || entry->source.size() > static_cast<std::size_t>(buffer_size)) {
    return Refuse(session, QXTAVI_STATUS_BAD_ARGUMENT,
                  "A buffer of " + std::to_string(buffer_size) + " bytes cannot hold the " +
                      std::to_string(entry->source.size()) + " bytes of entry " + entry_name);
  }
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::ImportAndCompile(SessionHandle session, const char* library_name, const char* entry_name,
                                            std::int16_t entry_type, const char* comments, const char* source_text,
                                            std::int32_t source_length, const TextVisitor& message) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  if (const std::int16_t status = CheckEntryName(*open, entry_name)) return status;
  if (source_length < 0 || (source_length > 0 && source_text == nullptr)) {
    return Fail(*open, QXTAVI_STATUS_BAD_ARGUMENT, "Bad source text: length " + std::to_string(source_length));
  }
  // Refused before the compile, so that no messages come for a library that
  // cannot take the entry anyway.
  SharedLibrary library;
  if (const std::int16_t status = Load(*open, library_name, Reporting::kDistinct, &library)) return status;

  const std::string_view source(source_length > 0 ? source_text : "", static_cast<std::size_t>(source_length));
  const std::vector<std::string> problems = CheckStructure(source);
  if (!problems.empty()) {
    for (const std::string& problem : problems) message(problem);
    return Fail(*open, QXTAVI_STATUS_COMPILE_FAILED,
                "Compile of " + std::string(entry_name) + " failed: " + std::to_string(problems.size()) +
                    (problems.size() == 1 ? " problem" : " problems"));
  }

  const std::string path = library_name;
  std::string failure;
  const std::unique_ptr<LibraryFiles::WriterLock> lock = files_.LockForWriting(path, &failure);
  if (!lock) return Fail(*open, QXTAVI_STATUS_CANNOT_WRITE, "Cannot write library " + path + ": " + failure);
  // Another process may have written the library since it was read above.
  if (const std::int16_t status = Load(*open, library_name, Reporting::kDistinct, &library)) return status;
  Library changed = *library;
  LibraryEntry entry;
  entry.name = entry_name;
  entry.type = entry_type;
  entry.time_stamp = files_.SecondsSince1970();
  entry.comments = FlattenLineBreaks(Text(comments));
  entry.source = std::string(source);
  PutEntry(changed, std::move(entry));
  const LibraryFiles::WriteResult written = files_.Replace(path, ComposeLibrary(changed));
  if (written.outcome != LibraryFiles::WriteOutcome::kWritten) {
    return Fail(*open, QXTAVI_STATUS_CANNOT_WRITE, "Cannot write library " + path + ": " + written.failure);
  }
  return QXTAVI_STATUS_OK;
}

std::int16_t LibraryStore::QueryHierarchy(SessionHandle session, const char* library_name, const char* entry_name,
                                          std::int16_t entry_type, const TextVisitor& class_name) {
  Session* open = Find(session);
  if (open == nullptr) return QXTAVI_STATUS_NOT_A_SESSION;
  SharedLibrary named;
  const LibraryEntry* entry = nullptr;
  std::int16_t status = Lookup(*open, library_name, entry_name, entry_type, Reporting::kNoDirectory, &named, &entry);
  // tavimgr queries the types it does not know (above 10) as 0, so for type 0
  // an entry of any type with that name will do.
  if (status == QXTAVI_STATUS_NO_SUCH_ENTRY && entry_type == QXTAVI_TYPE_APPLICATION) {
    entry = ClassEntry(*named, entry_name);
    if (entry != nullptr) status = QXTAVI_STATUS_OK;
  }
  if (status != QXTAVI_STATUS_OK) return status;
  // The session's libraries are read when the walk first needs them; those
  // that cannot be read are passed over, as if they defined nothing.
  std::optional<std::vector<SharedLibrary>> others;
  const auto find = [&](const std::string& ancestor) -> std::optional<std::string> {
    if (const LibraryEntry* defining = ClassEntry(*named, ancestor)) return defining->source;
    if (!others) {
      others.emplace();
      for (const std::string& path : open->libraries) {
        Session scratch;
        SharedLibrary library;
        if (Load(scratch, path.c_str(), Reporting::kDistinct, &library) == QXTAVI_STATUS_OK) {
          others->push_back(std::move(library));
        }
      }
    }
    for (const SharedLibrary& library : *others) {
      if (const LibraryEntry* defining = ClassEntry(*library, ancestor)) return defining->source;
    }
    return std::nullopt;
  };
  for (const std::string& name : ClassHierarchy(entry->name, entry->source, find)) class_name(name);
  return QXTAVI_STATUS_OK;
}

}  // namespace qxtavi
