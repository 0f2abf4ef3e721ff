/* Statuses, limits and entry types of our own library-access API (qxtavi.dll,
   the library store). Hosts include this header to tell the statuses apart and
   to size the arrays that tavimgr fills from the store's callbacks.
   docs/library-format.md describes the library file and these values. */
#ifndef QXTAVI_STATUS_H
#define QXTAVI_STATUS_H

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
   it for a damaged file and a file that is not a library ("no directory"). */
#define QXTAVI_STATUS_LIBRARY_MISSING (-11)
#define QXTAVI_STATUS_LIBRARY_DAMAGED (-12)
#define QXTAVI_STATUS_NOT_A_LIBRARY (-13)

/* At most this many compile messages per import; when there would be more,
   the last one says that checking stopped. */
#define QXTAVI_MAX_COMPILE_MESSAGES 100
/* At most this many class names per hierarchy query. */
#define QXTAVI_MAX_HIERARCHY_NAMES 64
/* Entry names have 1 to this many bytes. */
#define QXTAVI_MAX_ENTRY_NAME_LENGTH 255
/* Texts in records (comments, compile messages): at most 255 bytes and a NUL. */
#define QXTAVI_RECORD_TEXT_SIZE 256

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

#endif /* QXTAVI_STATUS_H */
