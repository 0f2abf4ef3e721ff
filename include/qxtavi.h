/* qxtavi.dll: the library-access API, and our library store that provides it.
   tavimgr binds to it by ordinal (qxtavi/qxtavi.def); hosts include this
   header to tell its statuses apart and to size the arrays that tavimgr fills
   from its callbacks. docs/library-format.md describes the store's library
   files and these values.

   Every operation is __stdcall with 32-bit arguments; statuses are 16-bit, 0
   for success, except the status of QXTAVI_NewLibrary, which callers pass on
   with all 32 bits. Entry types and counts travel as 16-bit values widened
   with their sign. The statuses, limits and entry types below are plain
   values, for portable code too; the operations and records exist only in
   32-bit Windows code, where the records' offsets hold. */
#ifndef QXTAVI_H
#define QXTAVI_H

#include <stddef.h>
#include <stdint.h>

/* Statuses: 16-bit, 0 for success. */
#define QXTAVI_STATUS_OK 0
#define QXTAVI_STATUS_REPLACE_SESSION (-2) /* SetLibraries: the handle is not an open session */
#define QXTAVI_STATUS_NO_SUCH_ENTRY (-3)
#define QXTAVI_STATUS_BAD_ENTRY_NAME (-4)
#define QXTAVI_STATUS_LIBRARY_EXISTS (-5)
#define QXTAVI_STATUS_CANNOT_WRITE (-6)
#define QXTAVI_STATUS_COMPILE_FAILED (-7)
#define QXTAVI_STATUS_BAD_ARGUMENT (-8)
#define QXTAVI_STATUS_NOT_A_SESSION (-9)
/* The library file is missing. LibraryDirectory and QueryHierarchy also give
   it for every library they cannot read ("no directory"), since tavimgr
   reports only this status from them. */
#define QXTAVI_STATUS_LIBRARY_MISSING (-11)
#define QXTAVI_STATUS_LIBRARY_DAMAGED (-12)
#define QXTAVI_STATUS_NOT_A_LIBRARY (-13)
/* The library file, or the folder that holds it, may not be written. */
#define QXTAVI_STATUS_READ_ONLY (-14)
/* The disk (or the writer's quota) has no room for the change. */
#define QXTAVI_STATUS_DISK_FULL (-15)
/* An entry of that name exists with another entry type: names are keys. */
#define QXTAVI_STATUS_TYPE_CONFLICT (-16)
/* The library holds QXTAVI_MAX_ENTRIES entries already. */
#define QXTAVI_STATUS_LIBRARY_FULL (-17)
/* RenameEntry: an entry of the new name exists. */
#define QXTAVI_STATUS_ENTRY_EXISTS (-18)
/* Another writer held the library for longer than a writer waits. */
#define QXTAVI_STATUS_BUSY (-19)
/* The store ran out of memory; nothing was changed. */
#define QXTAVI_STATUS_OUT_OF_MEMORY (-20)

/* At most this many compile messages per import; when there would be more,
   the last one says that checking stopped. Hosts size their message arrays by
   it. */
#define QXTAVI_MAX_COMPILE_MESSAGES 100
/* At most this many class names per hierarchy query; hosts size their name
   arrays by it. */
#define QXTAVI_MAX_HIERARCHY_NAMES 64
/* Entry names have 1 to this many bytes. */
#define QXTAVI_MAX_ENTRY_NAME_LENGTH 255
/* Texts in records (comments, compile messages): at most 255 bytes and a NUL. */
#define QXTAVI_RECORD_TEXT_SIZE 256
/* The buffer that tavimgr gives QXTAVI_GetErrorText. */
#define QXTAVI_ERROR_TEXT_SIZE 512
/* The comments buffer that tavimgr gives QXTAVI_LibraryDirectory. */
#define QXTAVI_LIBRARY_COMMENTS_SIZE 254
/* Entries per library: hosts count entries in 16 signed bits. */
#define QXTAVI_MAX_ENTRIES 32767

/* Entry types. The store keeps any 16-bit value; these are the names of 0..10. */
#define QXTAVI_TYPE_APPLICATION 0
#define QXTAVI_TYPE_GRIDFORM 1
#define QXTAVI_TYPE_WINDOW 2
#define QXTAVI_TYPE_MENU 3
#define QXTAVI_TYPE_FUNCTION 4
#define QXTAVI_TYPE_STRUCTURE 5
#define QXTAVI_TYPE_USEROBJECT 6
#define QXTAVI_TYPE_QUERY 7
#define QXTAVI_TYPE_REPORT 8
#define QXTAVI_TYPE_PROJECT 9
#define QXTAVI_TYPE_OTHER 10

/* Extensions: QXTAVI_FindCandidateEntries is given a text shorter than the
   index can use, and names no entries. */
#define QXTAVI_STATUS_TEXT_TOO_SHORT (-21)
/* The shortest text that QXTAVI_FindCandidateEntries narrows by: the index
   keeps every three bytes of the sources. */
#define QXTAVI_MIN_CANDIDATE_TEXT_LENGTH 3
/* QXTAVI_ImportIfUnchanged: the library's entry is no longer what the caller
   read; nothing was stored. */
#define QXTAVI_STATUS_CHANGED_MEANWHILE (-22)
/* The expected length that QXTAVI_ImportIfUnchanged takes for "no entry of
   that name". */
#define QXTAVI_EXPECT_NO_ENTRY (-1)

/* What QXTAVI_ReadEntries reads (read_flags), or-ed together. */
#define QXTAVI_READ_NO_SOURCES 0x1       /* the entries' information only */
#define QXTAVI_READ_NAME_PATTERN 0x2     /* entry_name is a pattern: '*' any run of bytes, '?' one */
#define QXTAVI_READ_ONE_TYPE 0x4         /* only the entries of entry_type */
#define QXTAVI_READ_CLASSES 0x8          /* each entry's class and ancestor (class_name, ancestor_name) */
#define QXTAVI_READ_CANDIDATES_ONLY 0x10 /* with a candidate text: the entries passed over are not handed on */
/* What QXTAVI_ReadEntries tells of an entry (entry_flags). */
#define QXTAVI_ENTRY_PASSED_OVER 0x1 /* the index shows its source cannot hold the candidate text: no source */
/* Extensions: history. Every write keeps the entry's previous version and the
   job that made the change. */
/* QXTAVI_BeginJob: a job is open on the library already; QXTAVI_UndoLastJob and
   QXTAVI_PruneHistory: not while a job is open on it. */
#define QXTAVI_STATUS_JOB_OPEN (-28)
/* QXTAVI_EndJob: the session has no job open on the library; or a write of the
   job failed in a way that rolled the whole job back (then every later write of
   the job gives this status too, and nothing of the job is stored). */
#define QXTAVI_STATUS_NO_JOB (-29)
/* QXTAVI_UndoLastJob: every job is undone already, or the library has none. */
#define QXTAVI_STATUS_NOTHING_TO_UNDO (-30)
/* No earlier version of that number (of that entry). */
#define QXTAVI_STATUS_NO_SUCH_VERSION (-31)
/* QXTAVI_UndoLastJob: the last job cannot be taken back whole: some of its
   earlier versions were pruned, or its entries are not as it left them. */
#define QXTAVI_STATUS_CANNOT_UNDO (-32)

#if defined(_WIN32) && !defined(_WIN64)

#ifdef QXTAVI_BUILDING_DLL
#define QXTAVI_API
#else
#define QXTAVI_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t QXTAVI_SESSION;

/* Entry-information record: filled by QXTAVI_LibraryEntryInformation. */
typedef struct QXTAVI_ENTRY_INFORMATION {
  char comments[QXTAVI_RECORD_TEXT_SIZE]; /* 0: NUL-terminated */
  uint8_t unused[8];                      /* 256 */
  int32_t source_size;                    /* 264: bytes of the entry's exported source */
} QXTAVI_ENTRY_INFORMATION;

/* Directory-entry record: one per entry, handed to the directory callback. */
typedef struct QXTAVI_DIRECTORY_ENTRY {
  char comments[QXTAVI_RECORD_TEXT_SIZE]; /* 0 */
  int32_t time_stamp;                     /* 256: seconds since 1970 (UTC) of the import */
  int32_t entry_size;                     /* 260 */
  const char* entry_name;                 /* 264 */
  int32_t entry_type;                     /* 268 */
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

/* Extensions. */

typedef int16_t(__stdcall* QXTAVI_CANDIDATE_PROC)(const char* entry_name, void* user_data); /* nonzero stops */
/* @44: calls candidate_proc with the name of every entry of the library whose exported source may contain
   `text` with ASCII letters in either case; an entry left out surely does not contain it (comments included).
   Returns 0, QXTAVI_STATUS_TEXT_TOO_SHORT, or the store's status for a missing/foreign/damaged library. */
QXTAVI_API int16_t __stdcall QXTAVI_FindCandidateEntries(QXTAVI_SESSION session, const char* library_name,
                                                         const char* text, QXTAVI_CANDIDATE_PROC candidate_proc,
                                                         void* user_data);
/* @45: removes one entry, in one transaction. Missing entry: its own status. */
QXTAVI_API int16_t __stdcall QXTAVI_DeleteEntry(QXTAVI_SESSION session, const char* library_name,
                                                const char* entry_name);
/* @46: renames one entry in one transaction; refused when new_name exists. */
QXTAVI_API int16_t __stdcall QXTAVI_RenameEntry(QXTAVI_SESSION session, const char* library_name, const char* old_name,
                                                const char* new_name);
/* @47: QXTAVI_ImportAndCompile as a compare-and-store: stores the entry only while the library's entry of that
   name is still of entry_type with the source expected_source (expected_length bytes), or, with expected_length
   QXTAVI_EXPECT_NO_ENTRY, while there is none; checked in the writing transaction. Comments null: the entry keeps
   the comments it holds (a new one gets none). QXTAVI_STATUS_CHANGED_MEANWHILE when the entry is not as expected
   (compile messages may have come; nothing is stored). */
QXTAVI_API int16_t __stdcall QXTAVI_ImportIfUnchanged(QXTAVI_SESSION session, const char* library_name,
                                                      const char* entry_name, int32_t entry_type, const char* comments,
                                                      const char* source_text, int32_t source_length,
                                                      const char* expected_source, int32_t expected_length,
                                                      QXTAVI_COMPILE_MESSAGE_PROC message_proc, void* user_data);
typedef int16_t(__stdcall* QXTAVI_PROBLEM_PROC)(const char* problem, void* user_data); /* nonzero stops */
/* @48: checks the library file: SQLite's integrity check and the store's own checks (its header's page count and
   free-page list, the library row, the entry count, every entry's source and size, the entry names), on a
   connection of its own, read-only, so that a file too damaged to open is checked too. problem_proc gets each
   problem as one line. Returns 0 when there is none, QXTAVI_STATUS_LIBRARY_DAMAGED when there are, or the status
   of a library that is missing or not a library. */
QXTAVI_API int16_t __stdcall QXTAVI_CheckLibrary(QXTAVI_SESSION session, const char* library_name,
                                                 QXTAVI_PROBLEM_PROC problem_proc, void* user_data);

/* What QXTAVI_ReadEntries reads. request_size is the size of the record the caller fills: fields may be
   added after these, and a store reads only those the caller's size holds. */
typedef struct QXTAVI_READ_REQUEST {
  int32_t request_size;         /* 0: sizeof(QXTAVI_READ_REQUEST) */
  int32_t read_flags;           /* 4: QXTAVI_READ_* */
  const char* entry_name;       /* 8: null or empty for every entry; else one name, ASCII letters in either case */
  int32_t entry_type;           /* 12: with QXTAVI_READ_ONE_TYPE */
  const char* candidate_text;   /* 16: null, or a text: the entries the index shows cannot hold it (ASCII letters in
                                   either case) come with QXTAVI_ENTRY_PASSED_OVER and no source; a text shorter than
                                   QXTAVI_MIN_CANDIDATE_TEXT_LENGTH passes none over */
  char* comments_buffer;        /* 20: null, or it receives the library's comments, NUL-terminated, cut to fit */
  int32_t comments_buffer_size; /* 24 */
  int32_t* library_entries;     /* 28: null, or it receives how many entries the library holds, in the state read */
} QXTAVI_READ_REQUEST;

/* One entry, as QXTAVI_ReadEntries hands it on: its texts are valid until the callback returns. */
typedef struct QXTAVI_ENTRY_RECORD {
  int32_t record_size;     /* 0: sizeof(QXTAVI_ENTRY_RECORD); fields may be added after these */
  const char* entry_name;  /* 4: NUL-terminated */
  int32_t entry_type;      /* 8 */
  int32_t time_stamp;      /* 12: seconds since 1970 (UTC) of the import */
  const char* comments;    /* 16: the whole comments, NUL-terminated */
  int32_t comments_length; /* 20 */
  int32_t source_size;     /* 24: bytes of the exported source */
  const char* source;  /* 28: source_size bytes, NUL bytes among them ordinary, not terminated; null when left out */
  int32_t entry_flags; /* 32: QXTAVI_ENTRY_* */
  /* With QXTAVI_READ_CLASSES, for every entry (with its source or not): X and Y of the first line of its source
     that reads "global type X from Y"; empty texts when none does. Null without the flag. */
  const char* class_name;    /* 36 */
  const char* ancestor_name; /* 40 */
  int32_t library_entries;   /* 44: how many entries the library holds, in the state read */
} QXTAVI_ENTRY_RECORD;

typedef int16_t(__stdcall* QXTAVI_ENTRY_PROC)(const QXTAVI_ENTRY_RECORD* entry, void* user_data); /* nonzero stops */

/* @50: calls entry_proc for each entry that the request selects, in name order, information and source
   together, all read in one read transaction: one state of the library, whatever writers do meanwhile. The
   callback may not call the library-access API. Returns 0 (also when the callback stopped the read),
   QXTAVI_STATUS_NO_SUCH_ENTRY when an exact name selected no entry, QXTAVI_STATUS_BAD_ARGUMENT for a bad request,
   or the store's status for a missing, foreign, busy or damaged library. */
QXTAVI_API int16_t __stdcall QXTAVI_ReadEntries(QXTAVI_SESSION session, const char* library_name,
                                                const QXTAVI_READ_REQUEST* request, QXTAVI_ENTRY_PROC entry_proc,
                                                void* user_data);
/* History. A job is begun by a session on one library. Until it ends, every
   write of that library through this qxtavi.dll belongs to it, whichever session
   makes it (tavimgr's too), and the job is held in one transaction: stored whole
   when it ends with commit nonzero, or not at all (commit 0, a session closed
   with the job open, a process that dies). Other writers of the library wait
   for it as for any writer. A write outside a job is a job of its own. */

/* Job record: one per job, oldest first, handed to the job callback. */
typedef struct QXTAVI_JOB_RECORD {
  int32_t job;             /* 0: its number */
  int32_t time_stamp;      /* 4: seconds since 1970 (UTC) of its start */
  int32_t versions;        /* 8: its writes, each of which kept the version it replaced, if any */
  int32_t undoes;          /* 12: the job it took back, 0 unless it is an undo */
  int32_t undone_by;       /* 16: the undo that took it back, or 0 */
  int32_t pruned;          /* 20: nonzero when some of its earlier versions were pruned */
  const char* description; /* 24: NUL-terminated */
} QXTAVI_JOB_RECORD;

/* Version record: one per version of an entry, earlier ones first (by number),
   then the entry as it is now (version 0). */
typedef struct QXTAVI_VERSION_RECORD {
  int32_t version;        /* 0: its number, 0 for the entry as it is */
  int32_t written_by;     /* 4: the job that wrote it, 0 when that was before the library kept history */
  int32_t replaced_by;    /* 8: the job that replaced, renamed or deleted it; 0 for the entry as it is */
  int32_t time_stamp;     /* 12: seconds since 1970 (UTC) of its import */
  int32_t source_size;    /* 16 */
  int32_t entry_type;     /* 20 */
  const char* entry_name; /* 24: its name in this version */
  const char* comments;   /* 28: whole, NUL-terminated */
  const char* next_name;  /* 32: the name replaced_by left it under; null when it deleted the entry */
} QXTAVI_VERSION_RECORD;

typedef int16_t(__stdcall* QXTAVI_JOB_PROC)(const QXTAVI_JOB_RECORD* job, void* user_data);
typedef int16_t(__stdcall* QXTAVI_VERSION_PROC)(const QXTAVI_VERSION_RECORD* version, void* user_data);

/* @55: opens a job on the library, described by `description` (may be null). */
QXTAVI_API int16_t __stdcall QXTAVI_BeginJob(QXTAVI_SESSION session, const char* library_name, const char* description);
/* @56: ends the session's job on the library: commit nonzero stores it, 0 takes it back. A job that
   wrote nothing leaves no trace. */
QXTAVI_API int16_t __stdcall QXTAVI_EndJob(QXTAVI_SESSION session, const char* library_name, int32_t commit);
/* @57: calls job_proc once per job, oldest first, in one read. */
QXTAVI_API int16_t __stdcall QXTAVI_ListJobs(QXTAVI_SESSION session, const char* library_name, QXTAVI_JOB_PROC job_proc,
                                             void* user_data);
/* @58: calls version_proc once per version of the entry of that name (the versions that had the name
   before a write or after it), earlier ones first, then the entry as it is; -3 when there is none. */
QXTAVI_API int16_t __stdcall QXTAVI_ListVersions(QXTAVI_SESSION session, const char* library_name,
                                                 const char* entry_name, QXTAVI_VERSION_PROC version_proc,
                                                 void* user_data);
/* @59: copies the source of earlier version `version` as QXTAVI_LibraryEntryExport copies an entry's. */
QXTAVI_API int16_t __stdcall QXTAVI_VersionExport(QXTAVI_SESSION session, const char* library_name, int32_t version,
                                                  char* buffer, int32_t buffer_size);
/* @60: stores earlier version `version` of the entry (0: its latest earlier one) back as the entry, with
   that version's type and comments, compiled as QXTAVI_ImportAndCompile compiles: a new version. */
QXTAVI_API int16_t __stdcall QXTAVI_RestoreVersion(QXTAVI_SESSION session, const char* library_name,
                                                   const char* entry_name, int32_t version,
                                                   QXTAVI_COMPILE_MESSAGE_PROC message_proc, void* user_data);
/* @61: takes back the last job that is neither undone nor an undo, whole, in one transaction: every
   entry it wrote as it was before (time stamp included). The undo is a job of its own. undone_job
   (may be null) gets the number of the job taken back. */
QXTAVI_API int16_t __stdcall QXTAVI_UndoLastJob(QXTAVI_SESSION session, const char* library_name, int32_t* undone_job);
/* @62: removes earlier versions: those beyond the `keep` latest of each entry name (keep < 0: no such
   bound), and those kept by jobs begun before `before` (seconds since 1970; 0: no such bound). A job
   that loses versions can no longer be undone; jobs begun before `before` go. removed (may be null)
   gets how many versions went. */
QXTAVI_API int16_t __stdcall QXTAVI_PruneHistory(QXTAVI_SESSION session, const char* library_name, int32_t keep,
                                                 int32_t before, int32_t* removed);

/* One class, as QXTAVI_ReadClasses hands it on: texts valid until the callback returns. */
typedef struct QXTAVI_CLASS_RECORD {
  int32_t record_size;       /* 0: sizeof(QXTAVI_CLASS_RECORD); fields may be added after these */
  const char* entry_name;    /* 4 */
  const char* class_name;    /* 8: X of the first line of the entry's source that reads "global type X from Y" */
  const char* ancestor_name; /* 12: Y */
} QXTAVI_CLASS_RECORD;

typedef int16_t(__stdcall* QXTAVI_CLASS_PROC)(const QXTAVI_CLASS_RECORD* entry_class,
                                              void* user_data); /* nonzero stops */

/* @65: calls class_proc for each entry of the library whose source declares a class, in no set order, all read in
   one read transaction, without reading the sources where the library keeps their classes. The callback may not call
   the library-access API. Returns 0 (also when the callback stopped the read), or the store's status for a missing,
   foreign, busy or damaged library. */
QXTAVI_API int16_t __stdcall QXTAVI_ReadClasses(QXTAVI_SESSION session, const char* library_name,
                                                QXTAVI_CLASS_PROC class_proc, void* user_data);

#ifdef __cplusplus
}
#define QXTAVI_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define QXTAVI_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_ENTRY_INFORMATION, comments) == 0, "entry information: comments");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_ENTRY_INFORMATION, source_size) == 264, "entry information: source size");
QXTAVI_STATIC_ASSERT(sizeof(QXTAVI_ENTRY_INFORMATION) >= 268, "entry information: size");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_DIRECTORY_ENTRY, comments) == 0, "directory entry: comments");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_DIRECTORY_ENTRY, time_stamp) == 256, "directory entry: time stamp");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_DIRECTORY_ENTRY, entry_size) == 260, "directory entry: entry size");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_DIRECTORY_ENTRY, entry_name) == 264, "directory entry: entry name");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_DIRECTORY_ENTRY, entry_type) == 268, "directory entry: entry type");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_COMPILE_MESSAGE, text) == 8, "compile message: text");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_HIERARCHY_NAME, class_name) == 0, "hierarchy record: class name");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_READ_REQUEST, candidate_text) == 16, "read request: candidate text");
QXTAVI_STATIC_ASSERT(sizeof(QXTAVI_READ_REQUEST) == 32, "read request: size");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_ENTRY_RECORD, source) == 28, "entry record: source");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_ENTRY_RECORD, class_name) == 36, "entry record: class name");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_ENTRY_RECORD, ancestor_name) == 40, "entry record: ancestor name");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_ENTRY_RECORD, library_entries) == 44, "entry record: library entries");
QXTAVI_STATIC_ASSERT(sizeof(QXTAVI_ENTRY_RECORD) == 48, "entry record: size");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_CLASS_RECORD, ancestor_name) == 12, "class record: ancestor name");
QXTAVI_STATIC_ASSERT(sizeof(QXTAVI_CLASS_RECORD) == 16, "class record: size");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_JOB_RECORD, description) == 24, "job record: description");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_VERSION_RECORD, entry_name) == 24, "version record: entry name");
QXTAVI_STATIC_ASSERT(offsetof(QXTAVI_VERSION_RECORD, next_name) == 32, "version record: next name");

#endif /* 32-bit Windows */

#endif /* QXTAVI_H */
