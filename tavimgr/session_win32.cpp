/*
 * Keeps the state that the exports share in file-local globals and hands it out through accessors;
 * assigning through the references to the session or to a collector changes the state itself.
 * Errors take one path: the API's text is fetched into the message buffer, extended there with the
 * code, and shown in a modal box.
 */
#include "tavimgr/session_win32.h"

#include <mbctype.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "hugestr.h"
#include "tavimgr/core/message_text.h"
#include "tavimgr/name_rules_win32.h"

namespace tavimgr {
namespace {

QXTAVI_SESSION g_session = 0;
char g_message_buffer[kMessageBufferSize];
QXTAVI_ENTRY_INFORMATION g_entry_information;
CompileMessages* g_compile_message_collector = nullptr;
HierarchyNames* g_hierarchy_collector = nullptr;
CallbackTextBuffer g_callback_text;

// Made by static initialisation in this order, before the attach opens the
// session: the cache depends on the rules.
MultibyteNameRules g_name_rules;
LibraryCache g_library_cache(g_name_rules);
TavimgrApplication g_application;

}  // namespace

bool IsLeadByte(unsigned char byte) { return _ismbblead(byte) != 0; }

QXTAVI_SESSION& Session() { return g_session; }
char* MessageBuffer() { return g_message_buffer; }
LibraryCache& Cache() { return g_library_cache; }
QXTAVI_ENTRY_INFORMATION& EntryInformation() { return g_entry_information; }
CompileMessages*& CompileMessageCollector() { return g_compile_message_collector; }
HierarchyNames*& HierarchyCollector() { return g_hierarchy_collector; }
CallbackTextBuffer& CallbackText() { return g_callback_text; }

void OpenSessionAtAttach() { g_session = QXTAVI_OpenSession(); }

void ComposeInMessageBuffer(const char* before, const char* text, const char* after) {
  ComposeMessage(g_message_buffer, kMessageBufferSize, {before, static_cast<std::size_t>(Hstrlen(before))},
                 {text, static_cast<std::size_t>(Hstrlen(text))}, {after, static_cast<std::size_t>(Hstrlen(after))},
                 IsLeadByte);
}

std::int16_t ShowMessage(const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK);
  return 0;
}

// The fetched text is also the middle part of the message composed over it, so ComposeMessage must
// accept `text` lying in its own output.
std::int16_t DisplayError(std::int16_t code) {
  QXTAVI_GetErrorText(g_session, g_message_buffer, static_cast<std::int32_t>(kMessageBufferSize));
  g_message_buffer[kMessageBufferSize - 1] = '\0';  // whatever the API left there
  char code_line[32];
  // At most 20 bytes are needed: 13 characters up to the number, 6 for a code such as -32768, and
  // the NUL.
  std::snprintf(code_line, sizeof code_line, "\r\nError No : %d", code);
  ComposeInMessageBuffer("", g_message_buffer, code_line);
  return ShowMessage(g_message_buffer, "QXTAVI Error Message");
}

}  // namespace tavimgr
