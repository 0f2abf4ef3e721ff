#include "core/message_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tavimgr {
namespace {

// The longest start of `text` of at most `room` bytes that ends on a
// character boundary.
std::size_t WholeCharacters(std::string_view text, std::size_t room, LeadByteTest is_lead_byte) {
  if (text.size() <= room) return text.size();
  if (is_lead_byte == nullptr) return room;
  std::size_t kept = 0;
  while (kept < room) {
    const std::size_t width = is_lead_byte(static_cast<unsigned char>(text[kept])) ? 2 : 1;
    if (kept + width > room) break;
    kept += width;
  }
  return kept;
}

}  // namespace

void ComposeMessage(char* buffer, std::size_t size, std::string_view before, std::string_view text,
                    std::string_view after, LeadByteTest is_lead_byte) {
  if (size == 0) return;
  const std::size_t room = size - 1;
  const std::size_t fixed = std::min(before.size() + after.size(), room);
  std::string message;
  message.reserve(room);
  message.append(before.substr(0, std::min(before.size(), room)));
  message.append(text.substr(0, WholeCharacters(text, room - fixed, is_lead_byte)));
  message.append(after.substr(0, room - message.size()));
  std::memcpy(buffer, message.c_str(), message.size() + 1);
}

}  // namespace tavimgr
