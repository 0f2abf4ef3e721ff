/* The library-access API (qxtavi.dll), as tavimgr uses it. tavimgr binds to
   it by ordinal (qxtavi.def). Every operation is __stdcall with 32-bit
   arguments; statuses are 16-bit, 0 for success, except the status of
   QXTAVI_NewLibrary, which callers pass on with all 32 bits. Entry types and
   counts travel as 16-bit values widened with their sign. */
#ifndef TAVI_API_H
#define TAVI_API_H

#include <stddef.h>
#include <stdint.h>

#if !defined(_WIN32) || defined(_WIN64)
#error "The library-access API is a 32-bit Windows interface"
#endif

#ifdef QXTAVI_BUILDING_DLL
#define QXTAVI_API
#else
#define QXTAVI_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t QXTAVI_SESSION;

/* Statuses that callers act on. */
#define QXTAVI_OK 0
#define QXTAVI_REPLACE_SESSION (-2) /* from QXTAVI_SetLibraries */
#define QXTAVI_NO_DIRECTORY (-11)

/* Entry-information record: filled by QXTAVI_LibraryEntryInformation. */
typedef struct QXTAVI_ENTRY_INFORMATION {
  char comments[256];  /* 0: NUL-terminated */
  uint8_t unused[8];   /* 256 */
  int32_t source_size; /* 264: bytes of the entry's exported source */
} QXTAVI_ENTRY_INFORMATION;

/* Directory-entry record: one per entry, handed to the directory callback. */
typedef struct QXTAVI_DIRECTORY_ENTRY {
  char comments[256];     /* 0 */
  int32_t time_stamp;     /* 256 */
  int32_t entry_size;     /* 260 */
  const char* entry_name; /* 264 */
  int32_t entry_type;     /* 268 */
} QXTAVI_DIRECTORY_ENTRY;

/* Compile-message record: one per compiler message. */
typedef struct QXTAVI_COMPILE_MESSAGE {
  uint8_t unused[8]; /* 0 */
  const char* text;  /* 8 */
} QXTAVI_COMPILE_MESSAGE;

/* Hierarchy record: one per class name. */
typedef struct QXTAVI_HIERARCHY_NAME {
  const char* class_name; /* 0 */
} QXTAVI_HIERARCHY_NAME;

/* Callbacks: called on the caller's thread, only during the operation that was
   given them. Texts in a record are valid until the callback returns. */
typedef int16_t(__stdcall* QXTAVI_DIRECTORY_PROC)(const QXTAVI_DIRECTORY_ENTRY* entry, void* user_data);
typedef int16_t(__stdcall* QXTAVI_COMPILE_MESSAGE_PROC)(const QXTAVI_COMPILE_MESSAGE* message, void* user_data);
typedef int16_t(__stdcall* QXTAVI_HIERARCHY_PROC)(const QXTAVI_HIERARCHY_NAME* name, void* user_data);

QXTAVI_API QXTAVI_SESSION __stdcall QXTAVI_OpenSession(void);
QXTAVI_API int16_t __stdcall QXTAVI_CloseSession(QXTAVI_SESSION session);
QXTAVI_API int16_t __stdcall QXTAVI_GetErrorText(QXTAVI_SESSION session, char* buffer, int32_t buffer_size);
QXTAVI_API int16_t __stdcall QXTAVI_SetLibraries(QXTAVI_SESSION session, const char* const* library_names,
                                                 int32_t count);
QXTAVI_API int16_t __stdcall QXTAVI_SetApplication(QXTAVI_SESSION session, const char* first_application_text,
                                                   const char* second_application_text);
QXTAVI_API int32_t __stdcall QXTAVI_NewLibrary(QXTAVI_SESSION session, const char* library_name, const char* comments);
QXTAVI_API int16_t __stdcall QXTAVI_LibraryDirectory(QXTAVI_SESSION session, const char* library_name,
                                                     char* comments_buffer, int32_t comments_buffer_size,
                                                     QXTAVI_DIRECTORY_PROC directory_proc, void* user_data);
QXTAVI_API int16_t __stdcall QXTAVI_LibraryEntryExport(QXTAVI_SESSION session, const char* library_name,
                                                       const char* entry_name, int32_t entry_type, char* buffer,
                                                       int32_t buffer_size);
QXTAVI_API int16_t __stdcall QXTAVI_LibraryEntryInformation(QXTAVI_SESSION session, const char* library_name,
                                                            const char* entry_name, int32_t entry_type,
                                                            QXTAVI_ENTRY_INFORMATION* information);
QXTAVI_API int16_t __stdcall QXTAVI_ImportAndCompile(QXTAVI_SESSION session, const char* library_name,
                                                     const char* entry_name, int32_t entry_type, const char* comments,
                                                     const char* source_text, int32_t source_length,
                                                     QXTAVI_COMPILE_MESSAGE_PROC message_proc, void* user_data);
QXTAVI_API int16_t __stdcall QXTAVI_QueryHierarchy(QXTAVI_SESSION session, const char* library_name,
                                                   const char* entry_name, int32_t entry_type,
                                                   QXTAVI_HIERARCHY_PROC hierarchy_proc, void* user_data);

#ifdef __cplusplus
}

static_assert(offsetof(QXTAVI_ENTRY_INFORMATION, comments) == 0, "entry information: comments");
static_assert(offsetof(QXTAVI_ENTRY_INFORMATION, source_size) == 264, "entry information: source size");
static_assert(sizeof(QXTAVI_ENTRY_INFORMATION) >= 268, "entry information: size");
static_assert(offsetof(QXTAVI_DIRECTORY_ENTRY, time_stamp) == 256, "directory entry: time stamp");
static_assert(offsetof(QXTAVI_DIRECTORY_ENTRY, entry_size) == 260, "directory entry: entry size");
static_assert(offsetof(QXTAVI_DIRECTORY_ENTRY, entry_name) == 264, "directory entry: entry name");
static_assert(offsetof(QXTAVI_DIRECTORY_ENTRY, entry_type) == 268, "directory entry: entry type");
static_assert(offsetof(QXTAVI_COMPILE_MESSAGE, text) == 8, "compile message: text");
static_assert(offsetof(QXTAVI_HIERARCHY_NAME, class_name) == 0, "hierarchy record: class name");
#endif

#endif /* TAVI_API_H */
