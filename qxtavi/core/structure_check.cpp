#include "core/structure_check.h"

#include <cstddef>
#include <optional>

#include "core/text_rules.h"
#include "qxtavi.h"

namespace qxtavi {
namespace {

enum class Block { kForward, kType, kVariables, kPrototypes, kOnScript, kEventScript, kFunction, kSubroutine };

struct BlockWords {
  const char* with_article;  // "an event script"
  const char* noun;          // "event script"
  const char* closer;        // "end event"
};

BlockWords WordsFor(Block block) {
  switch (block) {
    case Block::kForward:
      return {"a forward section", "forward section", "end forward"};
    case Block::kType:
      return {"a type definition", "type definition", "end type"};
    case Block::kVariables:
      return {"a variable section", "variable section", "end variables"};
    case Block::kPrototypes:
      return {"a prototype section", "prototype section", "end prototypes"};
    case Block::kOnScript:
      return {"an on script", "on script", "end on"};
    case Block::kEventScript:
      return {"an event script", "event script", "end event"};
    case Block::kFunction:
      return {"a function script", "function script", "end function"};
    case Block::kSubroutine:
      return {"a subroutine script", "subroutine script", "end subroutine"};
  }
  return {"a block", "block", "end"};
}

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

std::vector<std::string_view> FirstWords(std::string_view line, std::size_t count) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() < count) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    words.push_back(line.substr(start, at - start));
  }
  while (words.size() < count) words.push_back({});
  return words;
}

std::optional<Block> ClosedBy(std::string_view word) {
  static const struct {
    const char* word;
    Block block;
  } kClosers[] = {{"forward", Block::kForward},     {"type", Block::kType},
                  {"variables", Block::kVariables}, {"prototypes", Block::kPrototypes},
                  {"on", Block::kOnScript},         {"event", Block::kEventScript},
                  {"function", Block::kFunction},   {"subroutine", Block::kSubroutine}};
  for (const auto& closer : kClosers) {
    if (EqualIgnoringAsciiCase(word, closer.word)) return closer.block;
  }
  return std::nullopt;
}

LineKind Classify(std::string_view line) {
  LineKind kind;
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return kind;
  const std::vector<std::string_view> w = FirstWords(line, 4);
  const auto is = [&](std::size_t i, const char* word) { return EqualIgnoringAsciiCase(w[i], word); };
  const auto opener = [&](Block block) {
    kind.what = LineKind::kOpener;
    kind.block = block;
    return kind;
  };
  if (is(0, "end")) {
    if (const auto closed = ClosedBy(w[1])) {
      kind.what = LineKind::kCloser;
      kind.block = *closed;
    }
    return kind;
  }
  if (is(0, "forward")) {
    if (w[1].empty()) return opener(Block::kForward);
    if (is(1, "prototypes")) return opener(Block::kPrototypes);
    return kind;
  }
  if ((is(0, "type") || is(0, "shared") || is(0, "global")) && is(1, "variables")) return opener(Block::kVariables);
  if (is(0, "global") && is(1, "type") && is(3, "from")) return opener(Block::kType);
  if (is(0, "type") && is(2, "from")) return opener(Block::kType);
  if (is(0, "on")) return opener(Block::kOnScript);
  if (is(0, "event")) {
    if (is(1, "type")) return kind;  // a declaration wherever it stands
    kind.what = LineKind::kEvent;
    kind.has_semicolon = line.find(';') != std::string_view::npos;
    return kind;
  }
  if ((is(0, "public") || is(0, "private") || is(0, "protected") || is(0, "global")) &&
      (is(1, "function") || is(1, "subroutine"))) {
    kind.what = LineKind::kRoutine;
    kind.block = is(1, "function") ? Block::kFunction : Block::kSubroutine;
  }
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
    std::size_t line_number = 0;
    for (std::size_t start = 0; start <= source.size() && !stopped_;) {
      std::size_t end = source.find('\n', start);
      const bool last = end == std::string_view::npos;
      if (last) end = source.size();
      std::string_view line = source.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_number;
      if (!(last && line.empty())) Check(line_number, Classify(line));
      if (last) break;
      start = end + 1;
    }
    for (std::size_t i = 0; i < open_.size() && !stopped_; ++i) {
      const BlockWords words = WordsFor(open_[i].block);
      Report(open_[i].line,
             std::string("the ") + words.noun + " begun here is not closed (" + words.closer + " missing)");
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
      const BlockWords outer = WordsFor(open_.back().block);
      Report(line, std::string(WordsFor(block).with_article) + " begins inside the " + outer.noun + " begun at line " +
                       std::to_string(open_.back().line) + " (" + outer.closer + " missing)");
      while (!open_.empty() && !CanHold(open_.back(), block)) open_.pop_back();
    }
    open_.push_back({block, line});
  }

  void Close(std::size_t line, Block block) {
    const std::string closer = WordsFor(block).closer;
    if (open_.empty()) {
      Report(line, closer + " closes nothing");
      return;
    }
    if (open_.back().block == block) {
      open_.pop_back();
      return;
    }
    const BlockWords inner = WordsFor(open_.back().block);
    Report(line, closer + " cannot close the " + inner.noun + " begun at line " + std::to_string(open_.back().line) +
                     " (it needs " + inner.closer + ")");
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
