// The library store's own operations that tavimgr does not pass on (deleting
// and renaming an entry, reading a library's entries and sources in one
// read), reached by ordinal in the qxtavi.dll that tavimgr loaded, in a
// session of their own; and the store's directory of a library. A store
// without them is told apart, so that a host can say what the store cannot do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/entry_reader.h"
#include "host/host_module.h"

namespace libseek {

struct StoreEntry {
  std::string name;
  std::int16_t type = 0;
  std::int32_t size = 0;
  std::string comments;  // as the directory record holds them: at most 255 bytes
};

struct StoreResult {
  std::int16_t status = 0;
  std::string error_text;  // the store's text for a failure
};

class StoreExtensions {
 public:
  using U32 = std::uint32_t;

  // Loads qxtavi.dll from the program's folder (tavimgr's copy); throws when
  // it cannot be loaded or opens no session.
  StoreExtensions();
  ~StoreExtensions();
  StoreExtensions(const StoreExtensions&) = delete;
  StoreExtensions& operator=(const StoreExtensions&) = delete;

  // The library's whole comments and every entry, read by the store itself:
  // tavimgr's cache shows one entry of a name only, when entries of several
  // types share it.
  StoreResult Directory(const std::string& library, std::string* comments, std::vector<StoreEntry>* entries);

  // The entries of the library in one read of one state of it (see
  // EntryReader); nothing when the store has no such read.
  std::optional<seekhost::ReadOutcome> ReadEntries(const std::string& library,
                                                   const seekhost::EntrySelection& selection,
                                                   const seekhost::EntryReader::Visit& visit,
                                                   std::string* comments = nullptr,
                                                   std::int32_t* library_entries = nullptr);
  bool has_bulk_read() const { return read_entries_ != nullptr; }

  // Nothing when the store has no such operation.
  std::optional<StoreResult> DeleteEntry(const std::string& library, const std::string& entry);
  std::optional<StoreResult> RenameEntry(const std::string& library, const std::string& entry,
                                         const std::string& new_name);

 private:
  StoreResult Result(std::int16_t status);

  host::HostModule store_{"qxtavi.dll"};
  std::int16_t(__stdcall* const close_session_)(U32);
  std::int16_t(__stdcall* const get_error_text_)(U32, U32, U32);
  std::int16_t(__stdcall* const library_directory_)(U32, U32, U32, U32, U32, U32);
  std::int16_t(__stdcall* const delete_entry_)(U32, U32, U32);
  std::int16_t(__stdcall* const rename_entry_)(U32, U32, U32, U32);
  std::int16_t(__stdcall* const read_entries_)(U32, U32, U32, U32, U32);
  U32 session_;
};

}  // namespace libseek
