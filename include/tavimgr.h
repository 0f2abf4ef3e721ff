/* tavimgr.dll: the session with the library-access API, the library cache
   and its queries. Every export is __stdcall and takes 32-bit arguments; of an
   argument documented as 16-bit only the low 16 bits count, taken as signed.
   Statuses are 16-bit: 0 for success, -1 for a library, entry or position
   that the cache does not hold, otherwise the library-access API's own. */
#ifndef TAVIMGR_H
#define TAVIMGR_H

#include <stdint.h>

#ifdef TAVIMGR_BUILDING_DLL
#define TAVIMGR_API
#else
#define TAVIMGR_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define TAVIMGR_OK 0
#define TAVIMGR_NOT_CACHED (-1)
#define TAVIMGR_NO_DIRECTORY (-11)
#define TAVIMGR_CLEAR_WHOLE_CACHE 1 /* clear mode of ClearLibrary */

/* A directory entry of the library-access API, as laid out in tavi_api.h. */
struct QXTAVI_DIRECTORY_ENTRY;

TAVIMGR_API int16_t __stdcall LoadTAVIMGR(int32_t ignored);
/* Shows the API's text for the latest failure and `code` (16-bit). */
TAVIMGR_API int16_t __stdcall QXTAVIDisplayError(int32_t code);
/* Sets the session's library list (`count` is 16-bit) and its application. */
TAVIMGR_API int16_t __stdcall QXInitAppl(const char* const* library_list, int32_t count,
                                         const char* second_application_text, const char* first_application_text);

/* Reads a library's directory into the cache. */
TAVIMGR_API int16_t __stdcall ListLibraryObjects(const char* library_name);
/* The directory callback; its user data is the library name. */
TAVIMGR_API int16_t __stdcall QXTAVIListProc(const struct QXTAVI_DIRECTORY_ENTRY* entry, void* library_name);
TAVIMGR_API int16_t __stdcall AddObject(const char* library_name, const struct QXTAVI_DIRECTORY_ENTRY* entry);

/* Queries of the cache. Positions (16-bit) count from 1. */
TAVIMGR_API int16_t __stdcall GetLibraryComments(const char* library_name, char* comments);
TAVIMGR_API int16_t __stdcall GetObjectIndex(const char* library_name, const char* entry_name);
TAVIMGR_API int16_t __stdcall GetObjectName(const char* library_name, int32_t position, char* name);
TAVIMGR_API int16_t __stdcall EnumLibraryObjects(const char* library_name);
TAVIMGR_API int16_t __stdcall GetObjectInfoFromIndex(const char* library_name, int32_t position, char* name,
                                                     int16_t* entry_type, char* comments_or_null, int32_t* entry_size);
TAVIMGR_API int16_t __stdcall GetObjectInfoFromName(const char* library_name, const char* entry_name, int16_t* position,
                                                    int16_t* entry_type, char* comments_or_null, int32_t* entry_size);
TAVIMGR_API int16_t __stdcall ClearLibrary(const char* library_name, int32_t clear_mode);

#ifdef __cplusplus
}
#endif

#endif /* TAVIMGR_H */
