// The keywords that open and close the sections and scripts of an exported
// source, and the phrases in which header lines begin. They are written
// lower-case, one space between words, as sources are exported; each reader
// says by a CaseRule (srclang/case_rule.h) whether it compares them exactly.
#pragma once

#include <string_view>

namespace srclang {

namespace keyword {
inline constexpr std::string_view kEnd = "end";
inline constexpr std::string_view kForward = "forward";
inline constexpr std::string_view kGlobal = "global";
inline constexpr std::string_view kShared = "shared";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kFrom = "from";
inline constexpr std::string_view kVariables = "variables";
inline constexpr std::string_view kPrototypes = "prototypes";
inline constexpr std::string_view kOn = "on";
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kFunction = "function";
inline constexpr std::string_view kSubroutine = "subroutine";
inline constexpr std::string_view kPublic = "public";
inline constexpr std::string_view kPrivate = "private";
inline constexpr std::string_view kProtected = "protected";
}  // namespace keyword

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

// How header lines begin, as a reader that compares a line's start (not its
// words) looks for them. A phrase that ends in a space is followed by a name.
namespace phrase {
inline constexpr std::string_view kEndForward = "end forward";
inline constexpr std::string_view kEndType = "end type";
inline constexpr std::string_view kTypeVariables = "type variables";
inline constexpr std::string_view kSharedVariables = "shared variables";
inline constexpr std::string_view kForwardPrototypes = "forward prototypes";
inline constexpr std::string_view kEventType = "event type";
inline constexpr std::string_view kGlobalType = "global type";
inline constexpr std::string_view kGlobalTypeThenName = "global type ";
inline constexpr std::string_view kFromThenName = " from ";
inline constexpr std::string_view kTypeThenName = "type ";
inline constexpr std::string_view kEventThenName = "event ";
inline constexpr std::string_view kOnThenName = "on ";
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
