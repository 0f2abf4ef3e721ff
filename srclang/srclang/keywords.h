// The keywords that open and close the sections and scripts of an exported
// source, and the phrases in which header lines begin. They are written
// lower-case, one space between words, as sources are exported; each reader
// says by a CaseRule whether it compares them exactly.
#pragma once

#include <optional>
#include <string_view>

#include "srclang/case_rule.h"

namespace srclang {

namespace keyword {
inline constexpr char kEnd[] = "end";
inline constexpr char kForward[] = "forward";
inline constexpr char kGlobal[] = "global";
inline constexpr char kShared[] = "shared";
inline constexpr char kType[] = "type";
inline constexpr char kFrom[] = "from";
inline constexpr char kVariables[] = "variables";
inline constexpr char kPrototypes[] = "prototypes";
inline constexpr char kOn[] = "on";
inline constexpr char kEvent[] = "event";
inline constexpr char kFunction[] = "function";
inline constexpr char kSubroutine[] = "subroutine";
inline constexpr char kPublic[] = "public";
inline constexpr char kPrivate[] = "private";
inline constexpr char kProtected[] = "protected";
}  // namespace keyword

// The words that may give a function or subroutine its access.
inline constexpr std::string_view kAccessWords[] = {keyword::kPublic, keyword::kPrivate, keyword::kProtected};

// The blocks of a source. Each is closed by "end" and its keyword.
enum class Section { kForward, kType, kVariables, kPrototypes, kOnScript, kEventScript, kFunction, kSubroutine };

struct SectionKeyword {
  Section section;
  std::string_view keyword;  // "end <keyword>" closes the section
};

inline constexpr SectionKeyword kSectionKeywords[] = {
    {Section::kForward, keyword::kForward},     {Section::kType, keyword::kType},
    {Section::kVariables, keyword::kVariables}, {Section::kPrototypes, keyword::kPrototypes},
    {Section::kOnScript, keyword::kOn},         {Section::kEventScript, keyword::kEvent},
    {Section::kFunction, keyword::kFunction},   {Section::kSubroutine, keyword::kSubroutine},
};

// The keyword that closes `section` after "end".
std::string_view ClosingKeyword(Section section);
// The section that "end <word>" closes, or none.
std::optional<Section> SectionClosedBy(std::string_view word, CaseRule rule);

// How header lines begin, as a reader that compares a line's start (not its
// words) looks for them. A phrase that ends in a space is followed by a name.
namespace phrase {
inline constexpr char kEndForward[] = "end forward";
inline constexpr char kEndType[] = "end type";
inline constexpr char kTypeVariables[] = "type variables";
inline constexpr char kSharedVariables[] = "shared variables";
inline constexpr char kForwardPrototypes[] = "forward prototypes";
inline constexpr char kEventType[] = "event type";
inline constexpr char kGlobalType[] = "global type";
inline constexpr char kGlobalTypeThenName[] = "global type ";
inline constexpr char kFromThenName[] = " from ";
inline constexpr char kTypeThenName[] = "type ";
inline constexpr char kEventThenName[] = "event ";
inline constexpr char kOnThenName[] = "on ";
}  // namespace phrase

// True when `phrase` is `words` joined by single spaces, an empty word
// standing for a space at the start or the end.
constexpr bool IsPhraseOf(std::string_view phrase, std::string_view first, std::string_view second,
                          std::string_view third = {}) {
  std::string_view rest = phrase;
  const std::string_view words[] = {first, second, third};
  const std::size_t count = third.data() == nullptr ? 2 : 3;
  for (std::size_t i = 0; i < count; ++i) {
    if (rest.substr(0, words[i].size()) != words[i]) return false;
    rest.remove_prefix(words[i].size());
    if (i + 1 == count) return rest.empty();
    if (rest.empty() || rest[0] != ' ') return false;
    rest.remove_prefix(1);
  }
  return false;
}

namespace phrase {
static_assert(IsPhraseOf(kEndForward, keyword::kEnd, keyword::kForward));
static_assert(IsPhraseOf(kEndType, keyword::kEnd, keyword::kType));
static_assert(IsPhraseOf(kTypeVariables, keyword::kType, keyword::kVariables));
static_assert(IsPhraseOf(kSharedVariables, keyword::kShared, keyword::kVariables));
static_assert(IsPhraseOf(kForwardPrototypes, keyword::kForward, keyword::kPrototypes));
static_assert(IsPhraseOf(kEventType, keyword::kEvent, keyword::kType));
static_assert(IsPhraseOf(kGlobalType, keyword::kGlobal, keyword::kType));
static_assert(IsPhraseOf(kGlobalTypeThenName, keyword::kGlobal, keyword::kType, ""));
static_assert(IsPhraseOf(kFromThenName, "", keyword::kFrom, ""));
static_assert(IsPhraseOf(kTypeThenName, keyword::kType, ""));
static_assert(IsPhraseOf(kEventThenName, keyword::kEvent, ""));
static_assert(IsPhraseOf(kOnThenName, keyword::kOn, ""));
}  // namespace phrase

}  // namespace srclang
