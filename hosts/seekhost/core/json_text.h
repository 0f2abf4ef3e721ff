// JSON as the hosts write it: strings escaped, objects on one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace seekhost {

// "\"a\\\"b\"": a JSON string, with control characters as \u00XX.
std::string JsonString(std::string_view utf8);

// One JSON object on one line, its members in the order they are added.
class JsonObject {
 public:
  JsonObject& Text(std::string_view name, std::string_view utf8);
  JsonObject& Number(std::string_view name, std::int64_t value);
  std::string str() const { return "{" + members_ + "}"; }

 private:
  void AddName(std::string_view name);
  std::string members_;
};

}  // namespace seekhost
