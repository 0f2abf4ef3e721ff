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

 private:
  template <typename R>
  R Reported(R result) {
    after_each_call_();
    return result;
  }

  host::HostModule tavimgr_{"tavimgr.dll"};
  host::HostModule seekutil_{"seekutil.dll"};
  std::function<void()> after_each_call_;

  std::int16_t(__stdcall* const display_error_)(U32);
  std::int16_t(__stdcall* const init_appl_)(U32, U32, U32, U32);
  U32(__stdcall* const load_object_)(U32, U32, U32);
  U32(__stdcall* const unload_object_)(U32);
  std::int16_t(__stdcall* const import_object_)(U32, U32, U32, U32, U32, U32);
  std::int16_t(__stdcall* const list_library_objects_)(U32);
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
};

}  // namespace libseek
