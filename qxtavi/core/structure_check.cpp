#include "qxtavi/core/structure_check.h"

#include <cstddef>
#include <optional>

#include "qxtavi.h"
#include "srclang/case_rule.h"
#include "srclang/keywords.h"
#include "srclang/lines.h"
#include "srclang/words.h"

namespace qxtavi {
namespace {

using Block = srclang::Section;
namespace kw = srclang::keyword;
using srclang::kAnyWord;
using srclang::kNoWord;

constexpr srclang::CaseRule kCase = srclang::CaseRule::kIgnoreAsciiCase;

struct BlockWords {
  Block block;
  const char* with_article;  // "an event script"
  const char* noun;          // "event script"
};

constexpr BlockWords kBlockWords[] = {
    {Block::kForward, "a forward section", "forward section"},
    {Block::kType, "a type definition", "type definition"},
    {Block::kVariables, "a variable section", "variable section"},
    {Block::kPrototypes, "a prototype section", "prototype section"},
    {Block::kOnScript, "an on script", "on script"},
    {Block::kEventScript, "an event script", "event script"},
    {Block::kFunction, "a function script", "function script"},
    {Block::kSubroutine, "a subroutine script", "subroutine script"},
};

const BlockWords& WordsFor(Block block) {
  for (const BlockWords& words : kBlockWords) {
    if (words.block == block) return words;
  }
  return kBlockWords[0];
}

// "end event"
std::string CloserOf(Block block) { return std::string(kw::kEnd) + " " + std::string(srclang::ClosingKeyword(block)); }

bool IsScript(Block block) {
  return block == Block::kOnScript || block == Block::kEventScript || block == Block::kFunction ||
         block == Block::kSubroutine;
}

// What a line is, from its first words. Words are separated by spaces and
// tabs; a line that starts with one of them is free text.
struct LineKind {
  enum What { kText, kOpener, kCloser, kEvent, kRoutine } what = kText;
  Block block = Block::kForward;  // of an opener or a closer; kFunction or kSubroutine for a routine line
  bool has_semicolon = false;     // of an event line
};

struct LinePattern {
  std::string_view words[4];  // the line's first words; the rest of the line is not read
  LineKind::What what;
  Block block;
};

using K = LineKind;
using B = Block;

// The first pattern that a line's words fit says what the line is; a line
// that fits none is text.
// clang-format off
constexpr LinePattern kLinePatterns[] = {
  {{kw::kEnd, kw::kForward},                   K::kCloser, B::kForward},
  {{kw::kEnd, kw::kType},                      K::kCloser, B::kType},
  {{kw::kEnd, kw::kVariables},                 K::kCloser, B::kVariables},
  {{kw::kEnd, kw::kPrototypes},                K::kCloser, B::kPrototypes},
  {{kw::kEnd, kw::kOn},                        K::kCloser, B::kOnScript},
  {{kw::kEnd, kw::kEvent},                     K::kCloser, B::kEventScript},
  {{kw::kEnd, kw::kFunction},                  K::kCloser, B::kFunction},
  {{kw::kEnd, kw::kSubroutine},                K::kCloser, B::kSubroutine},
  {{kw::kEnd},                                 K::kText,   B::kForward},
  {{kw::kForward, kNoWord},                    K::kOpener, B::kForward},
  {{kw::kForward, kw::kPrototypes},            K::kOpener, B::kPrototypes},
  {{kw::kForward},                             K::kText,   B::kForward},
  {{kw::kType, kw::kVariables},                K::kOpener, B::kVariables},
  {{kw::kShared, kw::kVariables},              K::kOpener, B::kVariables},
  {{kw::kGlobal, kw::kVariables},              K::kOpener, B::kVariables},
  {{kw::kGlobal, kw::kType, kAnyWord, kw::kFrom}, K::kOpener, B::kType},
  {{kw::kType, kAnyWord, kw::kFrom},           K::kOpener, B::kType},
  {{kw::kOn},                                  K::kOpener, B::kOnScript},
  {{kw::kEvent, kw::kType},                    K::kText,   B::kForward},  // a declaration wherever it stands
  {{kw::kEvent},                               K::kEvent,  B::kEventScript},
  {{kw::kPublic, kw::kFunction},               K::kRoutine, B::kFunction},
  {{kw::kPrivate, kw::kFunction},              K::kRoutine, B::kFunction},
  {{kw::kProtected, kw::kFunction},            K::kRoutine, B::kFunction},
  {{kw::kGlobal, kw::kFunction},               K::kRoutine, B::kFunction},
  {{kw::kPublic, kw::kSubroutine},             K::kRoutine, B::kSubroutine},
  {{kw::kPrivate, kw::kSubroutine},            K::kRoutine, B::kSubroutine},
  {{kw::kProtected, kw::kSubroutine},          K::kRoutine, B::kSubroutine},
  {{kw::kGlobal, kw::kSubroutine},             K::kRoutine, B::kSubroutine},
};
// clang-format on

LineKind Classify(std::string_view line) {
  LineKind kind;
  if (!srclang::StartsAtFirstColumn(line)) return kind;
  const srclang::LeadingWords words(line, 4);
  for (const LinePattern& pattern : kLinePatterns) {
    if (!words.BeginWith(pattern.words, kCase)) continue;
    kind.what = pattern.what;
    kind.block = pattern.block;
    break;
  }
  kind.has_semicolon = kind.what == K::kEvent && line.find(';') != std::string_view::npos;
  return kind;
}

struct OpenBlock {
  Block block;
  std::size_t line;
};

class Checker {
 public:
  std::vector<std::string> Run(std::string_view source) {
    if (source.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      Report(1, "the source text is empty");
      return messages_;
    }
    srclang::Lines<srclang::LineEnds::kLineFeed> lines(source);
    for (srclang::Line line; !stopped_ && lines.Next(line);) Check(line.number, Classify(line.text));
    for (std::size_t i = 0; i < open_.size() && !stopped_; ++i) {
      const Block block = open_[i].block;
      Report(open_[i].line, std::string("the ") + WordsFor(block).noun + " begun here is not closed (" +
                                CloserOf(block) + " missing)");
    }
    return messages_;
  }

 private:
  void Check(std::size_t line, const LineKind& kind) {
    if (kind.what == LineKind::kText) return;
    if (kind.what == LineKind::kCloser) return Close(line, kind.block);
    const std::optional<Block> top = open_.empty() ? std::nullopt : std::optional<Block>(open_.back().block);
    Block block = kind.block;
    if (kind.what == LineKind::kRoutine) {
      // Prototypes are one line each, and a variable may be declared with an
      // access word of its own.
      if (top == Block::kPrototypes || top == Block::kVariables) return;
    } else if (kind.what == LineKind::kEvent) {
      // Inside a type definition an event is declared on one line; a script
      // is written "event name;" with its body after the semicolon.
      if (top == Block::kType && !kind.has_semicolon) return;
      block = Block::kEventScript;
    }
    Open(line, block);
  }

  bool CanHold(const OpenBlock& outer, Block inner) const {
    return outer.block == Block::kForward && inner == Block::kType;
  }

  void Open(std::size_t line, Block block) {
    // A type definition outside the forward section may run straight into
    // the scripts of its object; the first of them ends it.
    if (IsScript(block) && open_.size() == 1 && open_.back().block == Block::kType) open_.pop_back();
    if (!open_.empty() && !CanHold(open_.back(), block)) {
      const Block outer = open_.back().block;
      Report(line, std::string(WordsFor(block).with_article) + " begins inside the " + WordsFor(outer).noun +
                       " begun at line " + std::to_string(open_.back().line) + " (" + CloserOf(outer) + " missing)");
      while (!open_.empty() && !CanHold(open_.back(), block)) open_.pop_back();
    }
    open_.push_back({block, line});
  }

  void Close(std::size_t line, Block block) {
    const std::string closer = CloserOf(block);
    if (open_.empty()) {
      Report(line, closer + " closes nothing");
      return;
    }
    if (open_.back().block == block) {
      open_.pop_back();
      return;
    }
    const Block inner = open_.back().block;
    Report(line, closer + " cannot close the " + WordsFor(inner).noun + " begun at line " +
                     std::to_string(open_.back().line) + " (it needs " + CloserOf(inner) + ")");
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i].block == block) {
        open_.resize(i);
        return;
      }
    }
  }

  void Report(std::size_t line, const std::string& problem) {
    if (stopped_) return;
    if (messages_.size() + 1 == QXTAVI_MAX_COMPILE_MESSAGES) {
      // Room for one more: it is this problem when nothing else follows, so
      // the stop is only announced once another problem turns up.
      pending_line_ = line;
    }
    if (messages_.size() == QXTAVI_MAX_COMPILE_MESSAGES) {
      messages_.back() = "line " + std::to_string(pending_line_) + ": too many problems, checking stopped";
      stopped_ = true;
      return;
    }
    messages_.push_back("line " + std::to_string(line) + ": " + problem);
  }

  std::vector<OpenBlock> open_;
  std::vector<std::string> messages_;
  std::size_t pending_line_ = 0;
  bool stopped_ = false;
};

}  // namespace

std::vector<std::string> CheckStructure(std::string_view source) { return Checker().Run(source); }

}  // namespace qxtavi
