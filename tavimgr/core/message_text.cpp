/*
 * Fits texts into a buffer of fixed size by working out the room of each part first. Both
 * functions build the result in a separate string and copy it last, because an input may lie
 * inside the buffer being written.
 */
#include "tavimgr/core/message_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tavimgr {

void ComposeMessage(char* buffer, std::size_t size, std::string_view before, std::string_view text,
                    std::string_view after, textkit::LeadByteTest is_lead_byte) {
  if (size == 0) return;
  const std::size_t room = size - 1;
  // What surrounds the text is reserved first. With size 10, `before` of 3 and `after` of 2 bytes,
  // the text gets 9 - 5 = 4.
  const std::size_t fixed = std::min(before.size() + after.size(), room);
  std::string message;
  message.reserve(room);
  message.append(before.substr(0, std::min(before.size(), room)));
  message.append(text.substr(0, textkit::FittingLength(text, room - fixed, is_lead_byte)));
  message.append(after.substr(0, room - message.size()));
  std::memcpy(buffer, message.c_str(), message.size() + 1);
}

void PlaceTextPair(char* buffer, std::size_t size, std::string_view first, std::string_view second,
                   textkit::LeadByteTest is_lead_byte) {
  constexpr std::size_t kTerminators = 2;
  if (size < kTerminators) return;
  const std::size_t room = size - kTerminators;
  const std::size_t half = room / 2;
  std::size_t first_room = room;
  // With room 10: lengths 3 and 20 get 3 and 7, lengths 20 and 4 get 6 and 4, lengths 20 and 20
  // get 5 each.
  if (first.size() + second.size() > room) {
    if (first.size() <= half) {
      first_room = first.size();
    } else if (second.size() <= half) {
      first_room = room - second.size();
    } else {
      first_room = half;
    }
  }
  const std::size_t first_length = textkit::FittingLength(first, first_room, is_lead_byte);
  // Counts from the length really used, so a byte that the first text gave up goes to the second.
  const std::size_t second_length = textkit::FittingLength(second, room - first_length, is_lead_byte);
  // Either text may lie inside `buffer`, so both are copied before either is placed.
  const std::string pair =
      std::string(first.substr(0, first_length)) + '\0' + std::string(second.substr(0, second_length)) + '\0';
  std::memcpy(buffer, pair.data(), pair.size());
}

}  // namespace tavimgr
