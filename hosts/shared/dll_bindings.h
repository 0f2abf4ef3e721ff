// The exports of tavimgr and seekutil as libseek calls them: reached by
// ordinal, __stdcall, every argument passed as 32 bits (16-bit ones widened
// with their sign). After every call a hook runs, so that the message boxes a
// call showed are reported right after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_module.h"

namespace libseek {

// A line that seekutil's line scan reports, laid out as seekutil.dll passes it.
struct ScannedLine {
  std::int32_t line_start;   // offset in the text of the line's first byte
  std::int32_t line_length;  // without its line end
  std::int32_t line_number;  // 1-based
  std::int32_t match_start;  // -1 when every line is reported
  const char* label;         // valid during the callback only
};

// The line scan's options.
constexpr std::int32_t kScanIgnoreCase = 0x1;
constexpr std::int32_t kScanWholeWord = 0x2;
constexpr std::int32_t kScanGridform = 0x4;
constexpr std::int32_t kScanEveryLine = 0x8;

class Dlls {
 public:
  using U32 = std::uint32_t;

  // Loads tavimgr.dll and seekutil.dll (and through them hugestr.dll and
  // qxtavi.dll) from the program's folder; throws when one cannot be loaded or
  // lacks an export.
  explicit Dlls(std::function<void()> after_each_call);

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
  std::int32_t GetSourceContext(char* text, bool continuing, std::int32_t start, const char* search_text, char* line,
                                char* label, std::int32_t text_length, bool ignore_case, bool read_words);
  std::int32_t GetSourceSize(const char* text);
  char* ReplaceName(char* block, std::int32_t position, std::int16_t length, const char* replacement);
  char* StripComments(char* block);
  std::int32_t FindGeneric(char* text, std::int32_t start, const char* pattern, bool ignore_case);
  // Calls `on_line` for every line holding `search_text` (or every line, with
  // kScanEveryLine) until it returns false; the lines reported, or -1.
  std::int32_t ScanSourceLines(const char* text, std::int32_t text_length, const char* search_text,
                               std::int32_t scan_options, const std::function<bool(const ScannedLine&)>& on_line);
  // `output` gets text_length + 1 bytes: the text with its comments blanked.
  std::int32_t BlankComments(const char* text, std::int32_t text_length, char* output);

  // qxtavi.dll, reached in the module that tavimgr loaded, with a session of
  // libseek's own. Names of the entries whose source may hold `text` (a
  // superset); false when the store keeps no such index or cannot use it for
  // this text, and every entry must be searched.
  bool CandidateEntries(const std::string& library, const std::string& text, std::vector<std::string>* names);

 private:
  template <typename R>
  R Reported(R result) {
    after_each_call_();
    return result;
  }

  host::HostModule tavimgr_{"tavimgr.dll"};
  host::HostModule seekutil_{"seekutil.dll"};
  host::HostModule qxtavi_{"qxtavi.dll"};
  std::function<void()> after_each_call_;

  std::int16_t(__stdcall* const display_error_)(U32);
  std::int16_t(__stdcall* const init_appl_)(U32, U32, U32, U32);
  U32(__stdcall* const load_object_)(U32, U32, U32);
  U32(__stdcall* const unload_object_)(U32);
  std::int16_t(__stdcall* const import_object_)(U32, U32, U32, U32, U32, U32);
  std::int16_t(__stdcall* const list_library_objects_)(U32);
  std::int16_t(__stdcall* const clear_library_)(U32, U32);
  std::int16_t(__stdcall* const enum_library_objects_)(U32);
  std::int16_t(__stdcall* const get_object_info_from_index_)(U32, U32, U32, U32, U32, U32);
  std::int16_t(__stdcall* const get_object_info_from_name_)(U32, U32, U32, U32, U32, U32);
  std::int16_t(__stdcall* const get_object_hierarchy_)(U32, U32, U32, U32, U32);
  std::int32_t(__stdcall* const create_library_)(U32, U32);

  std::int32_t(__stdcall* const get_source_context_)(U32, U32, U32, U32, U32, U32, U32, U32, U32);
  std::int32_t(__stdcall* const get_source_size_)(U32);
  U32(__stdcall* const replace_name_)(U32, U32, U32, U32);
  U32(__stdcall* const strip_comments_)(U32);
  std::int32_t(__stdcall* const find_generic_)(U32, U32, U32, U32, U32);
  std::int32_t(__stdcall* const scan_source_lines_)(U32, U32, U32, U32, U32, U32);
  std::int32_t(__stdcall* const blank_comments_)(U32, U32, U32);

  // Null when the store has none.
  U32(__stdcall* const open_session_)();
  std::int16_t(__stdcall* const close_session_)(U32);
  std::int16_t(__stdcall* const find_candidate_entries_)(U32, U32, U32, U32, U32);
  U32 session_ = 0;

 public:
  ~Dlls();
  Dlls(const Dlls&) = delete;
  Dlls& operator=(const Dlls&) = delete;
};

}  // namespace libseek
