// The command line of search and replace, which read their own, grep-like,
// options after the command's name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/command_line.h"

namespace libseek {

// `parsed` holds what came before the command (--show-boxes); `first` is the
// index of the argument after the command's name.
ParsedCommandLine ParseSearchCommandLine(Command command, const std::vector<std::string>& arguments, std::size_t first,
                                         ParsedCommandLine parsed);

}  // namespace libseek
