/*
 * Checks entry names byte by byte, and flattens or cuts texts through textkit so that they suit
 * one line or a fixed buffer.
 */
#include "qxtavi/core/text_rules.h"

#include <cstring>

#include "qxtavi.h"

namespace qxtavi {

bool IsValidEntryName(std::string_view name) {
  if (name.empty() || name.size() > QXTAVI_MAX_ENTRY_NAME_LENGTH) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // As a signed char, a byte from 0x80 up would be negative and fail the first test.
    if (byte <= ' ' || byte == 0x7F) return false;
  }
  return true;
}

std::string FlattenLineBreaks(std::string_view comments) { return textkit::OnOneLine(comments, " "); }

void CopyTerminated(std::string_view text, char* buffer, std::size_t size, const LeadBytePredicate& is_lead_byte) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t length = textkit::FittingLength(text, size - 1, is_lead_byte);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace qxtavi
