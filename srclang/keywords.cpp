/*
 * Looks up a section's closing keyword by a linear search of kSectionKeywords.
 */
#include "srclang/keywords.h"

namespace srclang {

std::string_view ClosingKeyword(Section section) {
  for (const SectionKeyword& entry : kSectionKeywords) {
    if (entry.section == section) return entry.keyword;
  }
  return {};
}

}  // namespace srclang
