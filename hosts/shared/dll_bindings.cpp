/*
 * Calls into three DLLs, tavimgr, seekutil and qxtavi, whose exports are looked up by ordinal
 * once, in the constructor, and kept as function pointers. Each method turns its arguments into
 * 32-bit words, calls one pointer and, with few exceptions, passes the result through Reported.
 * Exports fetched with Export are taken as present, while those fetched with Optional may be null
 * and are tested before use. Results that come piecemeal arrive through two static callbacks,
 * which get the caller's object back as a plain pointer. The qxtavi session opens on first need
 * and lasts until the destructor.
 */
#include "dll_bindings.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "qxtavi_ordinals.h"
#include "seekutil_ordinals.h"
#include "tavimgr.h"
#include "tavimgr_ordinals.h"

namespace libseek {
namespace {

using U32 = Dlls::U32;

// tavimgr's ordinals
constexpr unsigned kQXTAVIDisplayError = TAVIMGR_ORDINAL_QXTAVIDisplayError;
constexpr unsigned kQXInitAppl = TAVIMGR_ORDINAL_QXInitAppl;
constexpr unsigned kQXLoadObject = TAVIMGR_ORDINAL_QXLoadObject;
constexpr unsigned kQXUnloadObject = TAVIMGR_ORDINAL_QXUnloadObject;
constexpr unsigned kQXImportObject = TAVIMGR_ORDINAL_QXImportObject;
constexpr unsigned kListLibraryObjects = TAVIMGR_ORDINAL_ListLibraryObjects;
constexpr unsigned kClearLibrary = TAVIMGR_ORDINAL_ClearLibrary;
constexpr unsigned kEnumLibraryObjects = TAVIMGR_ORDINAL_EnumLibraryObjects;
constexpr unsigned kGetObjectInfoFromIndex = TAVIMGR_ORDINAL_GetObjectInfoFromIndex;
constexpr unsigned kGetObjectInfoFromName = TAVIMGR_ORDINAL_GetObjectInfoFromName;
constexpr unsigned kGetObjectHierarchy = TAVIMGR_ORDINAL_GetObjectHierarchy;
constexpr unsigned kCreateLibrary = TAVIMGR_ORDINAL_CreateLibrary;
// seekutil's ordinals
constexpr unsigned kGetSourceContext = SEEKUTIL_ORDINAL_GetSourceContext;
constexpr unsigned kGetSourceSize = SEEKUTIL_ORDINAL_GetSourceSize;
constexpr unsigned kReplaceName = SEEKUTIL_ORDINAL_ReplaceName;
constexpr unsigned kStripComments = SEEKUTIL_ORDINAL_StripComments;
constexpr unsigned kFindGeneric = SEEKUTIL_ORDINAL_FindGeneric;
constexpr unsigned kScanSourceLines = SEEKUTIL_ORDINAL_ScanSourceLines;
constexpr unsigned kBlankComments = SEEKUTIL_ORDINAL_BlankComments;
// qxtavi's ordinals
constexpr unsigned kCloseSession = QXTAVI_ORDINAL_QXTAVI_CloseSession;
constexpr unsigned kOpenSession = QXTAVI_ORDINAL_QXTAVI_OpenSession;
constexpr unsigned kFindCandidateEntries = QXTAVI_ORDINAL_QXTAVI_FindCandidateEntries;

// The DLLs' flag is the reverse of the `ignore_case` that the methods take: ignore_case true is
// sent as 0, false as 1.
constexpr U32 kCaseSensitive = 1, kCaseInsensitive = 0;
constexpr U32 kNewScan = 0, kContinueScan = 1;
constexpr U32 kReadLines = 0, kReadWords = 1;

using host::Arg;
using host::PointerFrom;

// A 16-bit argument travels in 32 bits, widened with its sign.
U32 Arg16(std::int16_t value) { return static_cast<U32>(static_cast<std::int32_t>(value)); }
// The bits stay as they are: -1 travels as 0xFFFFFFFF and reads as -1 again on the other side.
U32 Arg32(std::int32_t value) { return static_cast<U32>(value); }

// Passes a callback's address as an argument word. The cast to U32 keeps the whole address only
// where pointers are 32 bits wide, so this code belongs in a 32-bit process.
template <typename Proc>
U32 ProcArg(Proc proc) {
  return static_cast<U32>(reinterpret_cast<std::uintptr_t>(proc));
}

// An export that may be missing, as a pointer of the given type or null.
template <typename Pointer>
Pointer Optional(const host::HostModule& module, unsigned ordinal) {
  // The cast checks nothing: the type given must match the export in argument count and calling
  // convention. Under __stdcall on x86 the callee pops its arguments, so a wrong count would leave
  // the stack unbalanced.
  return reinterpret_cast<Pointer>(module.Address(ordinal));
}

// `user_data` is the address of the std::function that ScanSourceLines was given. The sense turns
// round on the way: on_line's true is returned as 0, its false as 1.
std::int32_t __stdcall OnScannedLine(const ScannedLine* line, void* user_data) {
  const auto& on_line = *static_cast<const std::function<bool(const ScannedLine&)>*>(user_data);
  // No exception may unwind through seekutil's frames.
  try {
    return on_line(*line) ? 0 : 1;
  } catch (...) {
    // An exception gives the same 1 as an on_line that returned false, and goes no further; a
    // caller that must tell the two apart has to note the failure inside its own on_line.
    return 1;
  }
}

// `user_data` is the vector that CandidateEntries was given. The name is copied into a string of
// its own, so the DLL's buffer need not outlive the call.
std::int16_t __stdcall OnCandidate(const char* entry_name, void* user_data) {
  try {
    static_cast<std::vector<std::string>*>(user_data)->emplace_back(entry_name);
    return 0;
  } catch (...) {
    // Growing the vector can throw for lack of memory; as in OnScannedLine, that must end here and
    // not in the DLL's frames.
    return 1;
  }
}

}  // namespace

// Members are initialized in the order of their declaration, not of this list, so the three
// modules must be declared ahead of the pointers taken from them.
Dlls::Dlls(std::function<void()> after_each_call)
    : after_each_call_(std::move(after_each_call)),
      display_error_(tavimgr_.Export<std::int16_t(U32)>(kQXTAVIDisplayError)),
      init_appl_(tavimgr_.Export<std::int16_t(U32, U32, U32, U32)>(kQXInitAppl)),
      load_object_(tavimgr_.Export<U32(U32, U32, U32)>(kQXLoadObject)),
      unload_object_(tavimgr_.Export<U32(U32)>(kQXUnloadObject)),
      import_object_(tavimgr_.Export<std::int16_t(U32, U32, U32, U32, U32, U32)>(kQXImportObject)),
      list_library_objects_(tavimgr_.Export<std::int16_t(U32)>(kListLibraryObjects)),
      clear_library_(tavimgr_.Export<std::int16_t(U32, U32)>(kClearLibrary)),
      enum_library_objects_(tavimgr_.Export<std::int16_t(U32)>(kEnumLibraryObjects)),
      get_object_info_from_index_(tavimgr_.Export<std::int16_t(U32, U32, U32, U32, U32, U32)>(kGetObjectInfoFromIndex)),
      get_object_info_from_name_(tavimgr_.Export<std::int16_t(U32, U32, U32, U32, U32, U32)>(kGetObjectInfoFromName)),
      get_object_hierarchy_(tavimgr_.Export<std::int16_t(U32, U32, U32, U32, U32)>(kGetObjectHierarchy)),
      create_library_(tavimgr_.Export<std::int32_t(U32, U32)>(kCreateLibrary)),
      get_source_context_(
          seekutil_.Export<std::int32_t(U32, U32, U32, U32, U32, U32, U32, U32, U32)>(kGetSourceContext)),
      get_source_size_(seekutil_.Export<std::int32_t(U32)>(kGetSourceSize)),
      replace_name_(seekutil_.Export<U32(U32, U32, U32, U32)>(kReplaceName)),
      strip_comments_(seekutil_.Export<U32(U32)>(kStripComments)),
      find_generic_(seekutil_.Export<std::int32_t(U32, U32, U32, U32, U32)>(kFindGeneric)),
      scan_source_lines_(Optional<std::int32_t(__stdcall*)(U32, U32, U32, U32, U32, U32)>(seekutil_, kScanSourceLines)),
      blank_comments_(Optional<std::int32_t(__stdcall*)(U32, U32, U32)>(seekutil_, kBlankComments)),
      open_session_(Optional<U32(__stdcall*)()>(qxtavi_, kOpenSession)),
      close_session_(Optional<std::int16_t(__stdcall*)(U32)>(qxtavi_, kCloseSession)),
      find_candidate_entries_(
          Optional<std::int16_t(__stdcall*)(U32, U32, U32, U32, U32)>(qxtavi_, kFindCandidateEntries)) {}

Dlls::~Dlls() {
  // A session can be open although the close export is missing, since each is looked up on its
  // own; hence both tests. The body runs before the members are destroyed, so qxtavi_ still exists
  // for this call.
  if (session_ != 0 && close_session_ != nullptr) close_session_(session_);
}

std::int16_t Dlls::QXTAVIDisplayError(std::int16_t status) { return Reported(display_error_(Arg16(status))); }

std::int16_t Dlls::QXInitAppl(const std::vector<std::string>& libraries, const char* second_application_text,
                              const char* first_application_text) {
  // Holds pointers into the strings of `libraries`, without copies; both have to stay unchanged
  // until the call is over.
  std::vector<const char*> library_list;
  for (const std::string& library : libraries) library_list.push_back(library.c_str());
  // The count travels as a signed 16-bit number, so the list may hold at most 32767 libraries.
  const auto count = static_cast<std::int16_t>(library_list.size());
  return Reported(
      init_appl_(Arg(library_list.data()), Arg16(count), Arg(second_application_text), Arg(first_application_text)));
}

char* Dlls::QXLoadObject(const std::string& library, const std::string& entry, std::int16_t entry_type) {
  return Reported(PointerFrom(load_object_(Arg(library.c_str()), Arg(entry.c_str()), Arg16(entry_type))));
}

void Dlls::QXUnloadObject(char* block) {
  unload_object_(Arg(block));
  // The method returns nothing, so there is no result to pass through Reported and the callback is
  // run by hand.
  after_each_call_();
}

std::int16_t Dlls::QXImportObject(const char* source_text, const std::string& library, const std::string& entry,
                                  std::int16_t entry_type, const std::string& comments, char* const* messages) {
  return Reported(import_object_(Arg(source_text), Arg(library.c_str()), Arg(entry.c_str()), Arg16(entry_type),
                                 Arg(comments.c_str()), Arg(messages)));
}

std::int16_t Dlls::ListLibraryObjects(const std::string& library) {
  return Reported(list_library_objects_(Arg(library.c_str())));
}

std::int16_t Dlls::ClearLibraryCache() {
  return Reported(clear_library_(Arg(""), static_cast<U32>(TAVIMGR_CLEAR_WHOLE_CACHE)));
}

std::int16_t Dlls::EnumLibraryObjects(const std::string& library) {
  return Reported(enum_library_objects_(Arg(library.c_str())));
}

// `name`, `entry_type`, `comments` and `entry_size` are addresses for the DLL to fill. No buffer
// size goes with them, so the caller must provide enough room for the two texts.
std::int16_t Dlls::GetObjectInfoFromIndex(const std::string& library, std::int16_t position, char* name,
                                          std::int16_t* entry_type, char* comments, std::int32_t* entry_size) {
  return Reported(get_object_info_from_index_(Arg(library.c_str()), Arg16(position), Arg(name), Arg(entry_type),
                                              Arg(comments), Arg(entry_size)));
}

std::int16_t Dlls::GetObjectInfoFromName(const std::string& library, const std::string& entry, std::int16_t* position,
                                         std::int16_t* entry_type, char* comments, std::int32_t* entry_size) {
  return Reported(get_object_info_from_name_(Arg(library.c_str()), Arg(entry.c_str()), Arg(position), Arg(entry_type),
                                             Arg(comments), Arg(entry_size)));
}

// `names` is an array of pointers to buffers, passed without a count or sizes: the caller has to
// provide as many, and as large, as the export fills.
std::int16_t Dlls::GetObjectHierarchy(const std::string& library, const std::string& entry, std::int16_t entry_type,
                                      char* const* names) {
  constexpr U32 kNoUserData = 0;
  return Reported(
      get_object_hierarchy_(Arg(library.c_str()), Arg(entry.c_str()), Arg16(entry_type), kNoUserData, Arg(names)));
}

std::int32_t Dlls::CreateLibrary(const std::string& library, const std::string& comments) {
  return Reported(create_library_(Arg(library.c_str()), Arg(comments.c_str())));
}

// Each bool selects one of two numbers: a new scan by lines that ignores case sends 0 for all
// three, and a continued, case-sensitive scan by words sends 1 for all three.
std::int32_t Dlls::GetSourceContext(char* text, bool continuing, std::int32_t start, const char* search_text,
                                    char* line, char* label, std::int32_t text_length, bool ignore_case,
                                    bool read_words) {
  return Reported(get_source_context_(
      Arg(text), continuing ? kContinueScan : kNewScan, Arg32(start), Arg(search_text), Arg(line), Arg(label),
      Arg32(text_length), ignore_case ? kCaseInsensitive : kCaseSensitive, read_words ? kReadWords : kReadLines));
}

std::int32_t Dlls::GetSourceSize(const char* text) { return Reported(get_source_size_(Arg(text))); }

// Nothing here ties the returned pointer to `block`, so the caller should take up the result and
// not assume that the old pointer still holds. `length` is 16 bits wide, at most 32767.
char* Dlls::ReplaceName(char* block, std::int32_t position, std::int16_t length, const char* replacement) {
  return Reported(PointerFrom(replace_name_(Arg(block), Arg32(position), Arg16(length), Arg(replacement))));
}

char* Dlls::StripComments(char* block) { return Reported(PointerFrom(strip_comments_(Arg(block)))); }

std::int32_t Dlls::FindGeneric(char* text, std::int32_t start, const char* pattern, bool ignore_case) {
  constexpr U32 kIgnored = 0;
  return Reported(
      find_generic_(Arg(text), Arg32(start), Arg(pattern), kIgnored, ignore_case ? kCaseInsensitive : kCaseSensitive));
}

std::int32_t Dlls::ScanSourceLines(const char* text, std::int32_t text_length, const char* search_text,
                                   std::int32_t scan_options, const std::function<bool(const ScannedLine&)>& on_line) {
  using Proc = std::int32_t(__stdcall*)(const ScannedLine*, void*);
  // Assigning to the exact pointer type lets the compiler check the callback's signature and
  // calling convention, which ProcArg then erases.
  const Proc proc = &OnScannedLine;
  // Tested at the call and not in the constructor, so that a seekutil without this export still
  // serves the other methods.
  if (scan_source_lines_ == nullptr) {
    throw std::runtime_error("seekutil.dll has no ScanSourceLines (ordinal 9); it is older than libseek");
  }
  return Reported(scan_source_lines_(Arg(text), Arg32(text_length), Arg(search_text), Arg32(scan_options),
                                     ProcArg(proc), Arg(&on_line)));
}

// Only the length of `text` is passed, none for `output`, so the caller must size that buffer for
// all that the export writes.
std::int32_t Dlls::BlankComments(const char* text, std::int32_t text_length, char* output) {
  if (blank_comments_ == nullptr) {
    throw std::runtime_error("seekutil.dll has no BlankComments (ordinal 10); it is older than libseek");
  }
  return Reported(blank_comments_(Arg(text), Arg32(text_length), Arg(output)));
}

// Returns true only when the index answered, and then `names` is its answer, possibly empty. After
// false `names` means nothing: it may be untouched, if no session was had, or hold the part
// collected before a failure.
bool Dlls::CandidateEntries(const std::string& library, const std::string& text, std::vector<std::string>* names) {
  if (find_candidate_entries_ == nullptr || open_session_ == nullptr) return false;
  // Opened once and kept for later calls. A failed opening leaves 0 here, so the next call tries
  // again.
  if (session_ == 0) session_ = open_session_();
  if (session_ == 0) return false;
  using Proc = std::int16_t(__stdcall*)(const char*, void*);
  const Proc proc = &OnCandidate;
  names->clear();
  const std::int16_t status =
      find_candidate_entries_(session_, Arg(library.c_str()), Arg(text.c_str()), ProcArg(proc), Arg(names));
  // The status is not passed through Reported, since a failure here only means a wider search; the
  // callback is therefore run directly.
  after_each_call_();
  // On any failure (the text too short, a library the index does not know),
  // the whole library is searched: the index may narrow a search, never change it.
  return status == 0;
}

}  // namespace libseek
