/* tavimgr.dll: the session with the library-access API, the library cache
   and its queries. Every export is __stdcall and takes 32-bit arguments; of an
   argument documented as 16-bit only the low 16 bits count, taken as signed.
   Statuses are 16-bit: 0 for success, -1 for a library, entry or position
   that the cache does not hold, TAVIMGR_NO_MEMORY, otherwise the
   library-access API's own. */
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
/* QXImportObject and GetObjectHierarchy could not get the memory to collect
   the API's texts and did nothing else: no API call, no box, no output. The
   value lies at the far end of the 16-bit range, away from the API's own
   codes. */
#define TAVIMGR_NO_MEMORY (-32768)

/* Sizes of tavimgr's texts, terminator included, and its limits. */
/* The buffer in which every box's text is composed and the API's error text
   is fetched; QXImportObject hands it to the API as its user data. */
#define TAVIMGR_MESSAGE_BUFFER_SIZE 512
/* Characters of a compiler message or class name as delivered, without its
   terminator: longer ones are shortened, never inside a two-byte character. */
#define TAVIMGR_CALLBACK_TEXT_LENGTH 256
/* Comments of an entry or a library: the size of the API's comments field. */
#define TAVIMGR_COMMENTS_SIZE 256
/* Counts and positions reach the host as 16-bit signed values: no more texts
   are delivered than this, and larger positions are reported as this. */
#define TAVIMGR_LARGEST_COUNT 32767

/* Records of the library-access API, as laid out in qxtavi.h. */
struct QXTAVI_DIRECTORY_ENTRY;
struct QXTAVI_COMPILE_MESSAGE;

TAVIMGR_API int16_t __stdcall LoadTAVIMGR(int32_t ignored);
/* Shows the API's text for the latest failure and `code` (16-bit). */
TAVIMGR_API int16_t __stdcall QXTAVIDisplayError(int32_t code);
/* Sets the session's library list (`count` is 16-bit) and its application. */
TAVIMGR_API int16_t __stdcall QXInitAppl(const char* const* library_list, int32_t count,
                                         const char* second_application_text, const char* first_application_text);

/* Exports an entry's source (`entry_type` is 16-bit) into a new source block:
   a moveable, zero-initialised global-memory block of the entry's comments
   length + source size + 1 bytes, locked. The caller owns it and frees it with
   QXUnloadObject. Null on failure, after the boxes that explain it. */
TAVIMGR_API char* __stdcall QXLoadObject(const char* library_name, const char* entry_name, int32_t entry_type);
/* Frees a source block of any kind: null when it was freed (and for a null
   block, which is left alone), otherwise the block's handle. */
TAVIMGR_API void* __stdcall QXUnloadObject(void* block);
/* Creates a library; the API's status, all 32 bits. */
TAVIMGR_API int32_t __stdcall CreateLibrary(const char* library_name, const char* comments);

/* Stores `source_text` as an entry (`entry_type` is 16-bit) and compiles it;
   the API's status. On failure message i goes into the buffer that
   message_array[i] points to, at most TAVIMGR_LARGEST_COUNT messages of at
   most TAVIMGR_CALLBACK_TEXT_LENGTH characters each (longer ones are
   shortened); the array is not touched on success. During the call
   the API's user data is tavimgr's message buffer holding the library name, a zero byte, the entry name and a
   zero byte; when the two do not both fit, both are shortened so that they
   do (a name that fits in half of the room stays whole), and the import
   still runs with the names as given. TAVIMGR_NO_MEMORY: nothing was done. */
TAVIMGR_API int16_t __stdcall QXImportObject(const char* source_text, const char* library_name, const char* entry_name,
                                             int32_t entry_type, const char* comments, char* const* message_array);
/* The compile-message callback: the number of messages of the import under
   way, or 0 (and nothing done) when no import is under way. */
TAVIMGR_API int16_t __stdcall QXCompErrorProc(const struct QXTAVI_COMPILE_MESSAGE* message, void* user_data);

/* The class names of an entry's hierarchy into the buffers of `name_array`, as
   the messages of QXImportObject. Entry types (16-bit) other than 0 to 10 are
   queried as 0. 0, -11 when the library has no directory, or
   TAVIMGR_NO_MEMORY. */
TAVIMGR_API int16_t __stdcall GetObjectHierarchy(const char* library_name, const char* entry_name, int32_t entry_type,
                                                 void* user_data, char* const* name_array);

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
