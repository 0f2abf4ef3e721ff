// State that every export of tavimgr shares, one copy per process, unlocked:
// the host calls one export at a time on its own thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/library_cache.h"
#include "tavi_api.h"

namespace tavimgr {

// Every message shown to the user is composed here, and the library-access
// API's error text is fetched into it.
constexpr std::size_t kMessageBufferSize = 512;

QXTAVI_SESSION& Session();
char* MessageBuffer();
LibraryCache& Cache();

// Composes `before`, `text` and `after` into the message buffer, shortening
// `text` so that the whole fits.
void ComposeInMessageBuffer(const char* before, const char* text, const char* after);

// The message-box routine: modal, no owner, OK only; text first, caption second.
std::int16_t ShowMessage(const char* text, const char* caption);

// The API's text for the latest failure and the code, in a box.
std::int16_t DisplayError(std::int16_t code);

// Called from the process attach.
void OpenSessionAtAttach(void* module);

}  // namespace tavimgr
