/* Control of the scripted library-access API (the qxtavi.dll that tests load
   in place of the real one). Tests link to it, so it stays loaded for the
   whole test process; call QxDouble_Reset before loading the DLL under test.

   Every operation returns the next status scripted for it, or succeeds when
   none is scripted. Libraries and their entries are what the test adds; a
   directory call for a library that was never added fails with -11 unless a
   status is scripted. Every call is recorded with its arguments as received,
   texts copied at the time of the call. */
#ifndef QXDOUBLE_CONTROL_H
#define QXDOUBLE_CONTROL_H

#include <stdint.h>

#ifdef QXDOUBLE_BUILDING_DLL
#define QXDOUBLE_API
#else
#define QXDOUBLE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Callback count of a scripted outcome: every entry, message or name. */
#define QXDOUBLE_ALL_CALLBACKS (-1)

typedef struct QXDOUBLE_CALL {
  const char* operation;    /* "QXTAVI_SetLibraries", ... */
  uint32_t session;         /* 0 for QXTAVI_OpenSession, which takes none */
  const char* library_name; /* null where the operation takes none, or was given null */
  const char* entry_name;
  int32_t entry_type;
  /* QXTAVI_SetApplication: the first and second application texts;
     QXTAVI_NewLibrary and QXTAVI_ImportAndCompile: comments, and the source text. */
  const char* first_text;
  const char* second_text;
  int32_t size;        /* buffer size, library count or source length */
  const void* address; /* buffer, library list or record, as received */
  const void* callback;
  const void* user_data;
  int32_t library_count; /* QXTAVI_SetLibraries: the names copied from the list */
  const char* const* library_names;
  /* What each callback made during the call returned, in order. */
  int32_t callback_count;
  const int16_t* callback_results;
} QXDOUBLE_CALL;

/* Forgets libraries, scripts, recorded calls, compile messages, hierarchy
   names and the error text. Session handles keep counting, so that handles
   stay distinct for the whole process. */
QXDOUBLE_API void __cdecl QxDouble_Reset(void);

QXDOUBLE_API void __cdecl QxDouble_AddLibrary(const char* library_name, const char* comments);
/* Adds an entry to a library added before; the entry size is as given, the
   source size reported by entry information is the source's length. */
QXDOUBLE_API void __cdecl QxDouble_AddEntry(const char* library_name, const char* entry_name, int32_t entry_type,
                                            const char* comments, int32_t time_stamp, int32_t entry_size,
                                            const char* source_text);

/* The next call of `operation` returns `status`. Scripted failures produce no
   output and no callback; QxDouble_ScriptOutcome says exactly what a call
   does: how many callbacks it makes before returning and whether it writes
   the caller's buffer or record. */
QXDOUBLE_API void __cdecl QxDouble_ScriptStatus(const char* operation, int32_t status);
QXDOUBLE_API void __cdecl QxDouble_ScriptOutcome(const char* operation, int32_t status, int32_t callbacks,
                                                 int32_t writes_output);

/* What QXTAVI_GetErrorText gives. */
QXDOUBLE_API void __cdecl QxDouble_SetErrorText(const char* text);
/* Messages of each QXTAVI_ImportAndCompile and names of each
   QXTAVI_QueryHierarchy, in order of delivery. */
QXDOUBLE_API void __cdecl QxDouble_AddCompileMessage(const char* text);
QXDOUBLE_API void __cdecl QxDouble_AddHierarchyName(const char* text);

QXDOUBLE_API int32_t __cdecl QxDouble_CallCount(void);
/* Fills `call` with the call at `index` (from 0); 0 when there is none.
   Its texts live until the next reset. */
QXDOUBLE_API int32_t __cdecl QxDouble_GetCall(int32_t index, QXDOUBLE_CALL* call);

QXDOUBLE_API int32_t __cdecl QxDouble_SessionsOpened(void);
QXDOUBLE_API uint32_t __cdecl QxDouble_LatestSession(void);

#ifdef __cplusplus
}
#endif

#endif /* QXDOUBLE_CONTROL_H */
