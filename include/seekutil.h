/* seekutil.dll: searching, scanning, comment stripping and editing of
   exported source text. Every export is __stdcall and takes 32-bit
   arguments; of those named *_flag, *_mode and length in ReplaceName only
   the low 16 bits count. Positions are zero-based; -1 means not found.

   Source blocks are locked global-memory blocks holding one NUL-terminated
   text. ReplaceName and StripComments take over the block they are given:
   on success they free it and return a new block that the caller owns (and
   frees by its handle: GlobalHandle, GlobalUnlock, GlobalFree); on failure
   they return null and the caller keeps its block. */
#ifndef SEEKUTIL_H
#define SEEKUTIL_H

#include <stdint.h>

#ifdef SEEKUTIL_BUILDING_DLL
#define SEEKUTIL_API
#else
#define SEEKUTIL_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SEEKUTIL_NOT_FOUND (-1)

/* Sizes of the buffers that the callers provide. */
#define SEEKUTIL_LINE_BUFFER_SIZE 256
#define SEEKUTIL_LABEL_BUFFER_SIZE 512
#define SEEKUTIL_ANCESTOR_BUFFER_SIZE 254

/* Case flag: 0 lower-cases the whole text in place before the search (the
   search text is never lower-cased); any other value searches it as it is. */
#define SEEKUTIL_CASE_INSENSITIVE 0
#define SEEKUTIL_CASE_SENSITIVE 1

/* GetSourceContext's continue flag and reading mode. */
#define SEEKUTIL_NEW_SCAN 0
#define SEEKUTIL_CONTINUE_SCAN 1
#define SEEKUTIL_READ_LINES 0
#define SEEKUTIL_READ_WORDS 1 /* Gridform sources */

/* Shows a modal box with an OK button and no owner; returns 1. */
SEEKUTIL_API int16_t __stdcall DisplayMessage(const char* caption, const char* text);

/* Searches `text` line by line from `start` for `search_text`. On a match,
   copies the line into `line` (256 bytes) and its context label into `label`
   (512 bytes) and returns the position after the line's line feed, where the
   next call, with SEEKUTIL_CONTINUE_SCAN, goes on; -1 when no line from
   `start` up to `text_length` matches. */
SEEKUTIL_API int32_t __stdcall GetSourceContext(char* text, int32_t continue_flag, int32_t start,
                                                const char* search_text, char* line, char* label, int32_t text_length,
                                                int32_t case_flag, int32_t reading_mode);

/* Copies the ancestor of `class_name`, declared in `text` as
   "global type <class_name> from <ancestor>", into `ancestor` (254 bytes) and
   returns the position of the "end type" that ends the definition; 0 when
   there is no such declaration. */
SEEKUTIL_API int32_t __stdcall QXGetClassName(const char* text, const char* class_name, char* ancestor,
                                              int32_t ignored);

SEEKUTIL_API int32_t __stdcall GetSourceSize(const char* text);

/* Replaces `length` characters at `position` of the source block by
   `replacement`; returns the new block, or null (with a box when no memory
   is left, silently when the stretch does not lie within the source). */
SEEKUTIL_API char* __stdcall ReplaceName(char* source_block, int32_t position, int32_t length, const char* replacement);

/* Returns a new block holding the source without its comments; null when
   no memory is left. */
SEEKUTIL_API char* __stdcall StripComments(char* source_block);

/* Position in `text` of the first `pattern` at or after `start`, or -1. */
SEEKUTIL_API int32_t __stdcall FindGeneric(char* text, int32_t start, const char* pattern, int32_t ignored,
                                           int32_t case_flag);

/* Copies `source` with its terminator into `destination`; returns it. */
SEEKUTIL_API char* __stdcall GetSource(const char* source, char* destination);

/* Extensions */

/* clang-format off */
/* Options of ScanSourceLines, or-ed together. */
#define SEEKUTIL_SCAN_IGNORE_CASE 0x1 /* ASCII letters match in either case; the text is not changed */
#define SEEKUTIL_SCAN_WHOLE_WORD 0x2  /* a match may not touch an identifier character on either side */
#define SEEKUTIL_SCAN_GRIDFORM 0x4    /* Gridform sources: labels by the Gridform rules, but lines are still whole lines */
#define SEEKUTIL_SCAN_EVERY_LINE 0x8  /* report every line with its label; search_text is ignored */
/* clang-format on */

typedef struct SEEKUTIL_LINE_MATCH {
  int32_t line_start;  /* offset in the text of the line's first byte */
  int32_t line_length; /* bytes of the line, without its line end */
  int32_t line_number; /* 1-based; CR LF, LF and a lone CR each end a line */
  int32_t match_start; /* offset in the text of the line's first match; -1 with SEEKUTIL_SCAN_EVERY_LINE */
  const char* label;   /* the line's context label, NUL-terminated, valid until the callback returns */
} SEEKUTIL_LINE_MATCH;

/* Returns 0 to go on; any other value stops the scan. */
typedef int32_t(__stdcall* SEEKUTIL_LINE_PROC)(const SEEKUTIL_LINE_MATCH* match, void* user_data);

/* Scans text[0, text_length) -- NUL bytes are ordinary bytes -- and calls line_proc once for every line
   that contains search_text (once per line however many matches it holds), in order. Every line is
   searched: section and type openers (labelled with the label they set), lines of any length, the
   last line without a line end. Returns the number of lines reported (stopping early counts the lines
   reported so far), or -1 when text, search_text (without EVERY_LINE) or line_proc is null, the search
   text is empty, or text_length is negative. */
SEEKUTIL_API int32_t __stdcall ScanSourceLines(const char* text, int32_t text_length, const char* search_text,
                                               int32_t options, SEEKUTIL_LINE_PROC line_proc, void* user_data);

/* Writes text[0, text_length) into output (text_length + 1 bytes, NUL-terminated) with every byte of
   every comment replaced by a space except CR and LF, which are kept, so that positions and line
   numbers in the output are those of the input. Returns text_length, or -1 on a null pointer or a
   negative length. */
SEEKUTIL_API int32_t __stdcall BlankComments(const char* text, int32_t text_length, char* output);

#ifdef __cplusplus
}
#endif

#endif /* SEEKUTIL_H */
