// The host's string array for QXImportObject and GetObjectHierarchy: zeroed
// buffers, read up to the first one that stayed empty, since the DLL says
// nothing about how many it filled.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tavimgr.h"

namespace seekhost {

// A store text as tavimgr hands it on: cut to its callback text length, with
// a terminator.
constexpr std::size_t kStoreTextSize = TAVIMGR_CALLBACK_TEXT_LENGTH + 1;

class TextBuffers {
 public:
  TextBuffers(std::size_t count, std::size_t size) : storage_(count * size, '\0') {
    for (std::size_t i = 0; i < count; ++i) pointers_.push_back(&storage_[i * size]);
  }
  char* const* array() const { return pointers_.data(); }
  std::vector<std::string> Filled() const {
    std::vector<std::string> texts;
    for (const char* text : pointers_) {
      if (*text == '\0') break;
      texts.emplace_back(text);
    }
    return texts;
  }

 private:
  std::string storage_;
  std::vector<char*> pointers_;
};

}  // namespace seekhost
