#include "tavimgr/core/collectors.h"

#include <algorithm>
#include <cstring>

namespace tavimgr {

std::int16_t StringCollection::Append(std::string_view text) {
  if (texts_.size() < kLargestDeliveredCount) texts_.emplace_back(text);
  return count();
}

void StringCollection::DeliverTo(char* const* buffers) const {
  for (std::size_t i = 0; i < texts_.size(); ++i) std::memcpy(buffers[i], texts_[i].c_str(), texts_[i].size() + 1);
}

std::string_view CallbackTextBuffer::Take(const char* text, textkit::LeadByteTest is_lead_byte) {
  // Only as far as one byte past the room is read: enough to tell whether the
  // text is longer, and whether its last kept byte starts a two-byte character.
  std::size_t seen = 0;
  while (seen <= kCallbackTextSize && text[seen] != '\0') ++seen;
  const std::size_t length = textkit::FittingLength({text, seen}, kCallbackTextSize, is_lead_byte);
  std::memcpy(text_, text, length);
  text_[length] = '\0';
  return {text_, length};
}

std::int16_t CollectCallbackText(StringCollection* under_way, CallbackTextBuffer& buffer, const char* text,
                                 textkit::LeadByteTest is_lead_byte) {
  if (under_way == nullptr) return 0;
  const std::string_view taken = buffer.Take(text != nullptr ? text : "", is_lead_byte);
  try {
    return under_way->Append(taken);
  } catch (const std::bad_alloc&) {
    // The callback returns into the API's own code: nothing may be thrown there.
    return under_way->count();
  }
}

std::int32_t HierarchyEntryType(std::int32_t host_entry_type) {
  constexpr std::int16_t kLargestKnownType = 10;
  const std::int16_t type = textkit::Low16(host_entry_type);
  return type >= 0 && type <= kLargestKnownType ? type : 0;
}

}  // namespace tavimgr
