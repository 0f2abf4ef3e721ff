// The ABI of seekutil.dll: __stdcall exports with 32-bit arguments over the
// portable core, which does its string work through hugestr's exports.
// Ordinals are set in seekutil.def.
#define SEEKUTIL_BUILDING_DLL
#include <windows.h>

#include "hostkit/source_block_win32.h"
#include "hugestr.h"
#include "seekutil.h"
#include "seekutil/core/ancestor_lookup.h"
#include "seekutil/core/comment_stripper.h"
#include "seekutil/core/context_scanner.h"
#include "seekutil/core/source_edit.h"
#include "seekutil/message_box_win32.h"
#include "textkit/text.h"

// The buffer sizes that include/seekutil.h gives hosts are the ones the core
// fills.
static_assert(seekutil::kLineBufferSize == SEEKUTIL_LINE_BUFFER_SIZE);
static_assert(seekutil::kLabelBufferSize == SEEKUTIL_LABEL_BUFFER_SIZE);
static_assert(seekutil::kAncestorBufferSize == SEEKUTIL_ANCESTOR_BUFFER_SIZE);
// The exports hand back the core's result and pass on the reading mode untranslated, so both
// values must agree with the header.
static_assert(seekutil::kNotFound == SEEKUTIL_NOT_FOUND);
static_assert(seekutil::kReadWords == SEEKUTIL_READ_WORDS);

namespace {

constexpr const char* kAllocationFailureCaption = "System Error";
constexpr const char* kAllocationFailureText = "GlobalAllocPtr Failed, Serious Error";
// Room for the stripped text, which is never longer than its input, and its
// terminator, with a byte to spare.
constexpr std::uint32_t kStrippedBlockSpare = 2;

// Plain functions of the table's exact pointer types, whose addresses are constants, so that
// kHugestr can be constexpr.
std::int32_t ImportedLength(const char* text) { return Hstrlen(text); }
char* ImportedCopy(char* destination, const char* source) { return Hstrcpy(destination, source); }
char* ImportedBoundedCopy(char* destination, const char* source, std::int32_t count) {
  return Hstrncpy(destination, source, count);
}
char* ImportedToLower(char* text) { return Hstrlwr(text); }
std::int32_t ImportedFind(const char* text, const char* pattern) { return Hstrstrn(text, pattern); }

constexpr seekutil::StringPrimitives kHugestr = {ImportedLength, ImportedCopy, ImportedBoundedCopy, ImportedToLower,
                                                 ImportedFind};

// The current object name lives as long as the DLL stays loaded.
seekutil::ScannerState g_scanner_state;

using textkit::Low16;

}  // namespace

extern "C" {

// There is nothing to set up here; returning FALSE at process attach would make the load of the
// DLL fail.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// The count leaves out the terminator, so a buffer for GetSource needs one byte more: 6 bytes for
// a text of 5.
int32_t __stdcall GetSourceSize(const char* text) { return Hstrlen(text); }

char* __stdcall GetSource(const char* source, char* destination) {
  Hstrcpy(destination, source);
  return destination;
}

int16_t __stdcall DisplayMessage(const char* caption, const char* text) {
  seekutil::ShowMessageBox(caption, text);
  return 1;
}

// The fourth argument is ignored. With a case flag of 0 the caller's own text is lower-cased, and
// stays so after the call.
int32_t __stdcall FindGeneric(char* text, int32_t start, const char* pattern, int32_t, int32_t case_flag) {
  return seekutil::FindFrom(kHugestr, text, start, pattern, Low16(case_flag));
}

char* __stdcall ReplaceName(char* source_block, int32_t position, int32_t length, const char* replacement) {
  const seekutil::Stretch stretch{position, Low16(length)};
  // A stretch outside the source is the caller's mistake, not the user's
  // concern: it gets no box, and the caller keeps its block.
  const auto size = seekutil::SplicedSize(kHugestr, source_block, stretch, replacement);
  if (!size) return nullptr;
  char* spliced = hostkit::NewSourceBlock(hostkit::BlockKind::kMoveable, *size);
  // The source block has not been freed yet, so the caller still owns it when this path returns
  // null.
  if (spliced == nullptr) {
    DisplayMessage(kAllocationFailureCaption, kAllocationFailureText);
    return nullptr;
  }
  seekutil::SpliceInto(kHugestr, spliced, source_block, stretch, replacement);
  // Freed only once the splice has read it. After a non-null return the caller holds the new block
  // and must drop the old pointer.
  hostkit::FreeSourceBlock(source_block);
  return spliced;
}

char* __stdcall StripComments(char* source_block) {
  const auto input_length = static_cast<std::uint32_t>(Hstrlen(source_block));
  // An input of 100 characters gets 102 bytes. If this fails, null is returned without a message
  // box and the input block stays with the caller.
  char* stripped = hostkit::NewSourceBlock(hostkit::BlockKind::kFixed, input_length + kStrippedBlockSpare);
  if (stripped == nullptr) return nullptr;
  seekutil::StripCommentsInto(source_block, input_length, stripped);
  hostkit::FreeSourceBlock(source_block);
  return stripped;
}

int32_t __stdcall QXGetClassName(const char* text, const char* class_name, char* ancestor, int32_t) {
  return seekutil::FindAncestorClass(kHugestr, text, class_name, ancestor);
}

// To go on through a source, the caller passes the returned position as the next start, with the
// continue flag set and the same label buffer. The object name is not among the arguments:
// g_scanner_state keeps it between calls, so an event label can name an object whose type
// definition an earlier call read.
int32_t __stdcall GetSourceContext(char* text, int32_t continue_flag, int32_t start, const char* search_text,
                                   char* line, char* label, int32_t text_length, int32_t case_flag,
                                   int32_t reading_mode) {
  const seekutil::ContextSearch search{
      text, Low16(continue_flag), start, search_text, line, label, text_length, Low16(case_flag), Low16(reading_mode)};
  return seekutil::FindInContext(kHugestr, g_scanner_state, search);
}

int32_t __stdcall ScanSourceLines(const char* text, int32_t text_length, const char* search_text, int32_t options,
                                  SEEKUTIL_LINE_PROC line_proc, void* user_data) {
  struct Host {
    SEEKUTIL_LINE_PROC line_proc;
    void* user_data;
  } host{line_proc, user_data};
  // Captures nothing, so that it converts to the core's plain function pointer; the host's
  // procedure and data travel through the context instead. That context is a local, which is
  // enough because ScanLines makes its reports before it returns.
  const auto report = [](const seekutil::ReportedLine& line, void* context) {
    const auto* to = static_cast<const Host*>(context);
    const SEEKUTIL_LINE_MATCH match{line.line_start, line.line_length, line.line_number, line.match_start, line.label};
    return to->line_proc(&match, to->user_data) != 0;
  };
  seekutil::LineScanOptions scan_options;
  scan_options.ignore_case = (options & SEEKUTIL_SCAN_IGNORE_CASE) != 0;
  scan_options.whole_word = (options & SEEKUTIL_SCAN_WHOLE_WORD) != 0;
  scan_options.gridform = (options & SEEKUTIL_SCAN_GRIDFORM) != 0;
  scan_options.every_line = (options & SEEKUTIL_SCAN_EVERY_LINE) != 0;
  // The unary plus turns the lambda into a function pointer, which the conditional needs beside
  // nullptr. A null line_proc thus becomes a null report, which ScanLines answers with kNotFound.
  const seekutil::LineScan scan{text, text_length, search_text, scan_options, line_proc ? +report : nullptr, &host};
  return seekutil::ScanLines(scan);
}

int32_t __stdcall BlankComments(const char* text, int32_t text_length, char* output) {
  // A negative length must be turned away before the cast to size_t, which would make it a huge
  // count. A length of 0 passes and returns 0.
  if (text == nullptr || output == nullptr || text_length < 0) return -1;
  seekutil::BlankCommentsInto(text, static_cast<std::size_t>(text_length), output);
  return text_length;
}

}  // extern "C"
