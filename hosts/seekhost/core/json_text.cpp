/*
 * Builds JSON text by appending: JsonObject gathers its members without the braces, which str()
 * adds, so an object can be read at any point and still grow.
 */
#include "hosts/seekhost/core/json_text.h"

namespace seekhost {

std::string JsonString(std::string_view utf8) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      quoted += "\\u00";
      quoted += kHexDigits[byte >> 4];
      quoted += kHexDigits[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

void JsonObject::AddName(std::string_view name) {
  // An empty members_ marks the first member, the only one without a comma before it.
  if (!members_.empty()) members_ += ',';
  members_ += JsonString(name);
  members_ += ':';
}

JsonObject& JsonObject::Text(std::string_view name, std::string_view utf8) {
  AddName(name);
  members_ += JsonString(utf8);
  return *this;
}

JsonObject& JsonObject::Number(std::string_view name, std::int64_t value) {
  AddName(name);
  members_ += std::to_string(value);
  return *this;
}

}  // namespace seekhost
