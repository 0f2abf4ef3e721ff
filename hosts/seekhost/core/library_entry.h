// An entry of a library as its directory lists it, for a job that reads
// its entries one by one.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/seekhost/core/class_family.h"

namespace seekhost {

struct LibraryEntry {
  const std::string* library = nullptr;
  std::string name;
  std::int16_t type = 0;
  std::int32_t size = 0;  // bytes of its source, as the directory says
  std::string comments;   // as the directory gives them: 255 bytes at most
  // Under a class family filter: the class it defines, and how many steps
  // from the class asked about (-1 without the filter).
  const ClassRelation* family_class = nullptr;
  int family_depth = -1;
};

}  // namespace seekhost
