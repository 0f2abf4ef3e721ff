// State that every export of tavimgr shares, one copy per process, unlocked:
// the host calls one export at a time on its own thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxtavi.h"
#include "tavimgr/core/collectors.h"
#include "tavimgr/core/library_cache.h"

namespace tavimgr {

// Every message shown to the user is composed here, and the library-access
// API's error text is fetched into it.
constexpr std::size_t kMessageBufferSize = 512;

QXTAVI_SESSION& Session();
char* MessageBuffer();
LibraryCache& Cache();
// Filled anew by each export of an entry's source.
QXTAVI_ENTRY_INFORMATION& EntryInformation();
// The collectors of the import or hierarchy query under way, null otherwise,
// and the buffer that their callbacks share.
CompileMessages*& CompileMessageCollector();
HierarchyNames*& HierarchyCollector();
CallbackTextBuffer& CallbackText();

// True for the first byte of a two-byte character in the code page in force.
bool IsLeadByte(unsigned char byte);

// Composes `before`, `text` and `after` into the message buffer, shortening
// `text` so that the whole fits.
void ComposeInMessageBuffer(const char* before, const char* text, const char* after);

// The message-box routine: modal, no owner, OK only; text first, caption second.
std::int16_t ShowMessage(const char* text, const char* caption);

// The API's text for the latest failure and the code, in a box.
std::int16_t DisplayError(std::int16_t code);

// Called from the process attach.
void OpenSessionAtAttach();

}  // namespace tavimgr
