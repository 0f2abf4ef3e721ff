// Every option of every libseek command in one table: how it is written,
// which commands take it and what it sets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/libseek/core/command_line.h"

namespace libseek {

// Why an option's value or a command's operands were refused; empty when
// they were fine.
using Refusal = std::optional<std::string>;

enum class OptionValue { kNone, kRequired, kOptional };

struct OptionSyntax {
  char letter;            // its short form (-i), or 0
  std::string_view name;  // its long form (--ignore-case)
  OptionValue value;
  std::uint32_t commands;  // CommandBit()s, and kBeforeTheCommand
  // What it sets; `place` is where its value stood on the command line.
  Refusal (*apply)(Options& options, std::string_view value, ArgumentPlace place);
  // kHelp or kVersion for the options that ask for those instead of setting
  // anything.
  ParsedCommandLine::Outcome asks_for = ParsedCommandLine::Outcome::kRun;
};

constexpr std::uint32_t CommandBit(Command command) { return 1u << static_cast<unsigned>(command); }
// The options that may stand before the command's name too.
constexpr std::uint32_t kBeforeTheCommand = 1u << 31;

// The option that `command` (none: no command read yet) takes by that long
// name, or by a synonym of it (--colour); none when it takes none.
const OptionSyntax* FindLongOption(std::string_view name, std::optional<Command> command);
const OptionSyntax* FindShortOption(char letter, std::optional<Command> command);

// The long options that `command` takes, for suggestions.
std::vector<std::string_view> LongOptionNames(Command command);

// A version number or a count of versions: up to nine decimal digits.
std::optional<std::int32_t> ParseVersionCount(std::string_view text);

}  // namespace libseek
