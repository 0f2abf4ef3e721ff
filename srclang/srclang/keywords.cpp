/*
 * One table, kSectionKeywords, answers both questions by linear search: which keyword closes a
 * section, and which section a word closes.
 */
#include "srclang/keywords.h"

namespace srclang {

std::string_view ClosingKeyword(Section section) {
  for (const SectionKeyword& entry : kSectionKeywords) {
    if (entry.section == section) return entry.keyword;
  }
  return {};
}

std::optional<Section> SectionClosedBy(std::string_view word, CaseRule rule) {
  for (const SectionKeyword& entry : kSectionKeywords) {
    if (SameWord(word, entry.keyword, rule)) return entry.section;
  }
  return std::nullopt;
}

}  // namespace srclang
