// The ABI of hugestr.dll: __stdcall exports with 32-bit arguments over the
// portable core. Ordinals are set in hugestr.def.
#define HUGESTR_BUILDING_DLL
#include <windows.h>

#include "hugestr.h"
#include "hugestr/core/huge_string.h"
#include "hugestr/scratch_buffer_win32.h"

// The results and search kinds that include/hugestr.h gives hosts are the
// core's.
static_assert(hugestr::kNotFound == HUGESTR_NOT_FOUND);
static_assert(hugestr::kBadSearchKind == HUGESTR_BAD_SEARCH_KIND);
// The exports pass the HUGESTR_SEARCH_ macros to Search, which switches on the core's enumerators.
// If the two drifted apart, a call would run the wrong search without any error.
static_assert(static_cast<std::int32_t>(hugestr::SearchKind::kSubstring) == HUGESTR_SEARCH_SUBSTRING);
static_assert(static_cast<std::int32_t>(hugestr::SearchKind::kAnyOf) == HUGESTR_SEARCH_ANY_OF);
static_assert(static_cast<std::int32_t>(hugestr::SearchKind::kLastChar) == HUGESTR_SEARCH_LAST_CHAR);

namespace {
// The character arguments count by their low byte only.
const char* OneCharacterText(int32_t character, char (&storage)[2]) {
  // The mask turns 0x162 into 'b' and 0x100 into an empty text. The result points into the
  // caller's storage and must not outlive it.
  storage[0] = static_cast<char>(character & 0xFF);
  storage[1] = '\0';
  return storage;
}

// Turns a position into a pointer into the host's own text. Position 0 is a match at the start, so
// only negative positions become null.
char* PointerAt(const char* text, int32_t position) {
  return position >= 0 ? const_cast<char*>(text) + position : nullptr;
}
}  // namespace

extern "C" {

// Windows heeds the result only for a process attach, where FALSE makes the load fail. The other
// notices need no work.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return hugestr::AcquireScratchBuffer() ? TRUE : FALSE;
  return TRUE;
}

int16_t __stdcall LoadHUGESTR(int32_t) { return 0; }

char* __stdcall Hstrupr(char* text) { return hugestr::ToUpper(text); }
char* __stdcall Hstrlwr(char* text) { return hugestr::ToLower(text); }
int32_t __stdcall Hstrlen(const char* text) { return hugestr::Length(text); }
char* __stdcall Hstrcpy(char* destination, const char* source) { return hugestr::Copy(destination, source); }

char* __stdcall Hstrncpy(char* destination, const char* source, int32_t count) {
  return hugestr::BoundedCopy(destination, source, count);
}

void __stdcall Hmemset(void* buffer, int32_t value, int32_t count) { hugestr::Fill(buffer, value, count); }

int32_t __stdcall Hstrfunc(const char* text, const char* pattern, int32_t kind) {
  return hugestr::Search(text, pattern, kind);
}

int32_t __stdcall Hstrstrn(const char* text, const char* pattern) {
  return Hstrfunc(text, pattern, HUGESTR_SEARCH_SUBSTRING);
}

char* __stdcall Hstrstr(const char* text, const char* pattern) { return PointerAt(text, Hstrstrn(text, pattern)); }

// Searches for the character as a one-byte pattern. A low byte of 0 makes the pattern empty, which
// matches at position 0, so the result is the text's start and not its terminator as with strchr.
char* __stdcall Hstrchr(const char* text, int32_t character) {
  char pattern[2];
  return Hstrstr(text, OneCharacterText(character, pattern));
}

// Goes through the last-character search, where a low byte of 0 finds the terminator: for "abcabc"
// the result is 6. This differs from Hstrchr, which gives the start for 0.
int32_t __stdcall Hstrrchrn(const char* text, int32_t character) {
  char pattern[2];
  return Hstrfunc(text, OneCharacterText(character, pattern), HUGESTR_SEARCH_LAST_CHAR);
}

char* __stdcall Hstrrchr(const char* text, int32_t character) { return PointerAt(text, Hstrrchrn(text, character)); }

int32_t __stdcall Hstrpbrkn(const char* text, const char* set) { return Hstrfunc(text, set, HUGESTR_SEARCH_ANY_OF); }

char* __stdcall Hstrpbrk(const char* text, const char* set) { return PointerAt(text, Hstrpbrkn(text, set)); }

}  // extern "C"
