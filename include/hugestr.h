/* hugestr.dll: string primitives for very large NUL-terminated 8-bit texts.
   Every export is __stdcall and takes 32-bit arguments. Positions are
   zero-based; -1 means not found. */
#ifndef HUGESTR_H
#define HUGESTR_H

#include <stdint.h>

#ifdef HUGESTR_BUILDING_DLL
#define HUGESTR_API
#else
#define HUGESTR_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define HUGESTR_NOT_FOUND (-1)

/* The process-wide scratch buffer that the library allocates and locks when
   it is attached, room for this many characters and a terminator: the load
   fails when it cannot be had. Searches are not bounded by it; they look at
   the whole text. */
#define HUGESTR_SCRATCH_LENGTH 150000
#define HUGESTR_BAD_SEARCH_KIND (-100)

/* Search kinds of Hstrfunc. */
#define HUGESTR_SEARCH_SUBSTRING 0 /* first occurrence of the pattern */
#define HUGESTR_SEARCH_ANY_OF 1    /* first character that is in the set */
#define HUGESTR_SEARCH_LAST_CHAR 2 /* last occurrence of the pattern's first character */

HUGESTR_API int16_t __stdcall LoadHUGESTR(int32_t ignored);
HUGESTR_API char* __stdcall Hstrupr(char* text);
HUGESTR_API char* __stdcall Hstrlwr(char* text);
HUGESTR_API int32_t __stdcall Hstrlen(const char* text);
HUGESTR_API char* __stdcall Hstrcpy(char* destination, const char* source);
HUGESTR_API char* __stdcall Hstrncpy(char* destination, const char* source, int32_t count);
HUGESTR_API void __stdcall Hmemset(void* buffer, int32_t value, int32_t count);
HUGESTR_API int32_t __stdcall Hstrfunc(const char* text, const char* pattern, int32_t kind);
HUGESTR_API int32_t __stdcall Hstrstrn(const char* text, const char* pattern);
HUGESTR_API char* __stdcall Hstrstr(const char* text, const char* pattern);
HUGESTR_API char* __stdcall Hstrchr(const char* text, int32_t character);
HUGESTR_API int32_t __stdcall Hstrrchrn(const char* text, int32_t character);
HUGESTR_API char* __stdcall Hstrrchr(const char* text, int32_t character);
HUGESTR_API int32_t __stdcall Hstrpbrkn(const char* text, const char* set);
HUGESTR_API char* __stdcall Hstrpbrk(const char* text, const char* set);

#ifdef __cplusplus
}
#endif

#endif /* HUGESTR_H */
