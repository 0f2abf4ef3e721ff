/*
 * Turns typed C++ calls into calls of DLL exports that take every argument as a 32-bit value, and
 * turns their results back. Callbacks travel as a function address plus a user-data pointer,
 * through which a static __stdcall function finds the C++ object again. The constructor loads and
 * binds both DLLs and then joins the store's session, if there is one. The tavimgr methods call
 * their exports without a test, while the seekutil ones throw when an export is absent.
 * CandidateEntries only returns false when the session or its export is absent, as the caller can
 * still search every entry.
 */
#include "hosts/seekhost/dll_bindings.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "hosts/seekhost/store_extensions.h"
#include "tavimgr.h"

namespace seekhost {
namespace {

using U32 = Dlls::U32;
using hostkit::Arg;
using hostkit::PointerFrom;

// A 16-bit argument travels in 32 bits, widened with its sign.
U32 Arg16(std::int16_t value) { return static_cast<U32>(static_cast<std::int32_t>(value)); }
U32 Arg32(std::int32_t value) { return static_cast<U32>(value); }

template <typename Proc>
U32 ProcArg(Proc proc) {
  // The address passes through uintptr_t and is then cut to 32 bits, so it stays whole only in a
  // 32-bit process; a 64-bit one would lose the upper half.
  return static_cast<U32>(reinterpret_cast<std::uintptr_t>(proc));
}

std::int32_t __stdcall OnScannedLine(const SEEKUTIL_LINE_MATCH* line, void* user_data) {
  // The pointer is the address of the std::function given to Dlls::ScanSourceLines. It is
  // borrowed, not copied, so it is valid only until that call returns.
  const auto& on_line = *static_cast<const std::function<bool(const SEEKUTIL_LINE_MATCH&)>*>(user_data);
  // No exception may unwind through seekutil's frames.
  try {
    // The two sides count the other way round: true from the visitor means go on, which seekutil
    // is told as 0, and false becomes 1, which ends the scan.
    return on_line(*line) ? 0 : 1;
  } catch (...) {
    // A visitor that throws ends the scan as one that returns false does; the exception itself
    // goes no further.
    return 1;
  }
}

std::int16_t __stdcall OnCandidate(const char* entry_name, void* user_data) {
  try {
    // The name is copied into a string of its own here, so the list does not depend on the DLL's
    // buffer after the callback returns.
    static_cast<std::vector<std::string>*>(user_data)->emplace_back(entry_name);
    return 0;
  } catch (...) {
    return 1;
  }
}

// The hosts' session, or null when the store keeps none: then every entry is
// searched.
std::shared_ptr<StoreSession> SessionIfAny() {
  try {
    return StoreSession::Shared();
  } catch (const std::runtime_error&) {
    // Only a runtime_error counts as "no session"; another exception, such as bad_alloc, leaves
    // the Dlls constructor.
    return nullptr;
  }
}

}  // namespace

// Members are initialized in the order the class declares them, whatever the order here: both
// modules load, their exports are bound, and the session is joined last, when tavimgr has already
// brought qxtavi.dll in. Moving the members in the header would break this.
Dlls::Dlls()
    : tavimgr_exports_(exports::Tavimgr::Bind(tavimgr_)),
      seekutil_exports_(exports::Seekutil::BindPresent(seekutil_)),
      store_(SessionIfAny()) {}

// Members are destroyed in reverse order, so this object's share of the session is given up before
// the two module objects go.
Dlls::~Dlls() = default;

std::int16_t Dlls::QXTAVIDisplayError(std::int16_t status) {
  return tavimgr_exports_.QXTAVIDisplayError(Arg16(status));
}

std::int16_t Dlls::QXInitAppl(const std::vector<std::string>& libraries, const char* second_application_text,
                              const char* first_application_text) {
  // The list holds pointers into the caller's strings, which must stay unchanged during the call.
  std::vector<const char*> library_list;
  for (const std::string& library : libraries) library_list.push_back(library.c_str());
  // The count must fit in 16 bits: 40000 libraries would arrive as -25536. SetLibraryList refuses
  // such a list before it gets here.
  const auto count = static_cast<std::int16_t>(library_list.size());
  return tavimgr_exports_.QXInitAppl(Arg(library_list.data()), Arg16(count), Arg(second_application_text),
                                     Arg(first_application_text));
}

char* Dlls::QXLoadObject(const std::string& library, const std::string& entry, std::int16_t entry_type) {
  // The export returns the block's address as a 32-bit number. A block that is not null goes back
  // through QXUnloadObject, not through free or delete.
  return PointerFrom(tavimgr_exports_.QXLoadObject(Arg(library.c_str()), Arg(entry.c_str()), Arg16(entry_type)));
}

void Dlls::QXUnloadObject(char* block) { tavimgr_exports_.QXUnloadObject(Arg(block)); }

std::int16_t Dlls::QXImportObject(const char* source_text, const std::string& library, const std::string& entry,
                                  std::int16_t entry_type, const std::string& comments, char* const* messages) {
  return tavimgr_exports_.QXImportObject(Arg(source_text), Arg(library.c_str()), Arg(entry.c_str()), Arg16(entry_type),
                                         Arg(comments.c_str()), Arg(messages));
}

std::int16_t Dlls::ListLibraryObjects(const std::string& library) {
  return tavimgr_exports_.ListLibraryObjects(Arg(library.c_str()));
}

std::int16_t Dlls::ClearLibraryCache() {
  return tavimgr_exports_.ClearLibrary(Arg(""), static_cast<U32>(TAVIMGR_CLEAR_WHOLE_CACHE));
}

std::int16_t Dlls::EnumLibraryObjects(const std::string& library) {
  return tavimgr_exports_.EnumLibraryObjects(Arg(library.c_str()));
}

std::int16_t Dlls::GetObjectInfoFromIndex(const std::string& library, std::int16_t position, char* name,
                                          std::int16_t* entry_type, char* comments, std::int32_t* entry_size) {
  return tavimgr_exports_.GetObjectInfoFromIndex(Arg(library.c_str()), Arg16(position), Arg(name), Arg(entry_type),
                                                 Arg(comments), Arg(entry_size));
}

std::int16_t Dlls::GetObjectInfoFromName(const std::string& library, const std::string& entry, std::int16_t* position,
                                         std::int16_t* entry_type, char* comments, std::int32_t* entry_size) {
  return tavimgr_exports_.GetObjectInfoFromName(Arg(library.c_str()), Arg(entry.c_str()), Arg(position),
                                                Arg(entry_type), Arg(comments), Arg(entry_size));
}

std::int16_t Dlls::GetObjectHierarchy(const std::string& library, const std::string& entry, std::int16_t entry_type,
                                      char* const* names) {
  constexpr U32 kNoUserData = 0;
  return tavimgr_exports_.GetObjectHierarchy(Arg(library.c_str()), Arg(entry.c_str()), Arg16(entry_type), kNoUserData,
                                             Arg(names));
}

std::int32_t Dlls::CreateLibrary(const std::string& library, const std::string& comments) {
  return tavimgr_exports_.CreateLibrary(Arg(library.c_str()), Arg(comments.c_str()));
}

std::int32_t Dlls::ScanSourceLines(const char* text, std::int32_t text_length, const char* search_text,
                                   std::int32_t scan_options,
                                   const std::function<bool(const SEEKUTIL_LINE_MATCH&)>& on_line) {
  const SEEKUTIL_LINE_PROC proc = &OnScannedLine;
  // BindPresent leaves a null pointer for an export that the loaded DLL lacks, so this test has to
  // come before the call.
  if (seekutil_exports_.ScanSourceLines == nullptr) {
    throw std::runtime_error("seekutil.dll has no ScanSourceLines (ordinal 9); it is older than libseek");
  }
  return seekutil_exports_.ScanSourceLines(Arg(text), Arg32(text_length), Arg(search_text), Arg32(scan_options),
                                           ProcArg(proc), Arg(&on_line));
}

std::int32_t Dlls::BlankComments(const char* text, std::int32_t text_length, char* output) {
  if (seekutil_exports_.BlankComments == nullptr) {
    throw std::runtime_error("seekutil.dll has no BlankComments (ordinal 10); it is older than libseek");
  }
  return seekutil_exports_.BlankComments(Arg(text), Arg32(text_length), Arg(output));
}

bool Dlls::CandidateEntries(const std::string& library, const std::string& text, std::vector<std::string>* names) {
  if (store_ == nullptr || store_->exports().QXTAVI_FindCandidateEntries == nullptr) return false;
  const QXTAVI_CANDIDATE_PROC proc = &OnCandidate;
  // OnCandidate only appends, so names left from an earlier library would mix with this one's.
  // After a false return the list may be untouched or partly filled, and must not be used.
  names->clear();
  const std::int16_t status = store_->exports().QXTAVI_FindCandidateEntries(
      store_->handle(), Arg(library.c_str()), Arg(text.c_str()), ProcArg(proc), Arg(names));
  // On any failure (the text too short, a library the index does not know),
  // the whole library is searched: the index may narrow a search, never change it.
  return status == 0;
}

}  // namespace seekhost
