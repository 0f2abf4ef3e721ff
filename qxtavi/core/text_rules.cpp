#include "core/text_rules.h"

#include <cstring>

#include "qxtavi.h"

namespace qxtavi {
namespace {

unsigned char LowerAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

bool IsValidEntryName(std::string_view name) {
  if (name.empty() || name.size() > QXTAVI_MAX_ENTRY_NAME_LENGTH) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F) return false;
  }
  return true;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) { return CompareIgnoringAsciiCase(a, b) == 0; }

int CompareIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = LowerAscii(a[i]);
    const unsigned char y = LowerAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string FlattenLineBreaks(std::string_view comments) {
  std::string flat;
  flat.reserve(comments.size());
  for (std::size_t i = 0; i < comments.size(); ++i) {
    const char c = comments[i];
    if (c == '\r' && i + 1 < comments.size() && comments[i + 1] == '\n') ++i;
    flat += (c == '\r' || c == '\n') ? ' ' : c;
  }
  return flat;
}

std::size_t FittingLength(std::string_view text, std::size_t max_bytes, const LeadBytePredicate& is_lead_byte) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t length = 0;
  while (length < max_bytes) {
    const std::size_t character = is_lead_byte(static_cast<unsigned char>(text[length])) ? 2 : 1;
    if (length + character > max_bytes) break;
    length += character;
  }
  return length;
}

void CopyTerminated(std::string_view text, char* buffer, std::size_t size, const LeadBytePredicate& is_lead_byte) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t length = FittingLength(text, size - 1, is_lead_byte);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace qxtavi
