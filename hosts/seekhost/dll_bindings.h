// The hosts' one binding to the DLLs: tavimgr's and seekutil's exports as
// the hosts call them (by ordinal, __stdcall, every argument passed as 32
// bits, 16-bit ones widened with their sign), and the store's own operations
// in the hosts' one session (StoreSession).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/host_module.h"
#include "seekutil.h"
#include "seekutil_exports.h"
#include "tavimgr_exports.h"

namespace seekhost {

class StoreSession;

class Dlls {
 public:
  using U32 = std::uint32_t;

  // Loads tavimgr.dll and seekutil.dll (and through them hugestr.dll and
  // qxtavi.dll) from the program's folder, and joins the hosts' session in
  // the store; throws when one cannot be loaded or tavimgr lacks an export.
  Dlls();

  // tavimgr
  std::int16_t QXTAVIDisplayError(std::int16_t status);
  std::int16_t QXInitAppl(const std::vector<std::string>& libraries, const char* second_application_text,
                          const char* first_application_text);
  char* QXLoadObject(const std::string& library, const std::string& entry, std::int16_t entry_type);
  void QXUnloadObject(char* block);
  std::int16_t QXImportObject(const char* source_text, const std::string& library, const std::string& entry,
                              std::int16_t entry_type, const std::string& comments, char* const* messages);
  std::int16_t ListLibraryObjects(const std::string& library);
  // Empties tavimgr's library cache. A listing keeps the size an entry had
  // when it was first listed, so a host that lives on while entries are
  // written clears the cache before it reads the libraries again.
  std::int16_t ClearLibraryCache();
  std::int16_t EnumLibraryObjects(const std::string& library);
  std::int16_t GetObjectInfoFromIndex(const std::string& library, std::int16_t position, char* name,
                                      std::int16_t* entry_type, char* comments, std::int32_t* entry_size);
  std::int16_t GetObjectInfoFromName(const std::string& library, const std::string& entry, std::int16_t* position,
                                     std::int16_t* entry_type, char* comments, std::int32_t* entry_size);
  std::int16_t GetObjectHierarchy(const std::string& library, const std::string& entry, std::int16_t entry_type,
                                  char* const* names);
  std::int32_t CreateLibrary(const std::string& library, const std::string& comments);

  // seekutil
  // Calls `on_line` for every line holding `search_text` (or every line, with
  // SEEKUTIL_SCAN_EVERY_LINE) until it returns false; the lines reported, or -1.
  std::int32_t ScanSourceLines(const char* text, std::int32_t text_length, const char* search_text,
                               std::int32_t scan_options,
                               const std::function<bool(const SEEKUTIL_LINE_MATCH&)>& on_line);
  // `output` gets text_length + 1 bytes: the text with its comments blanked.
  std::int32_t BlankComments(const char* text, std::int32_t text_length, char* output);

  // qxtavi.dll, reached in the module that tavimgr loaded, in the hosts'
  // session. Names of the entries whose source may hold `text` (a
  // superset); false when the store keeps no such index or cannot use it for
  // this text, and every entry must be searched.
  bool CandidateEntries(const std::string& library, const std::string& text, std::vector<std::string>* names);

 private:
  hostkit::HostModule tavimgr_{"tavimgr.dll"};
  hostkit::HostModule seekutil_{"seekutil.dll"};
  const exports::Tavimgr tavimgr_exports_;
  const exports::Seekutil seekutil_exports_;  // null where an older seekutil.dll has none
  std::shared_ptr<StoreSession> store_;       // null when the store keeps no sessions

 public:
  ~Dlls();
  Dlls(const Dlls&) = delete;
  Dlls& operator=(const Dlls&) = delete;
};

}  // namespace seekhost
