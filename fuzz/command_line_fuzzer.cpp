// libseek's arguments, split at NUL bytes: every parse ends in one outcome
// with its reason, and a search or replace that is to run knows where each of
// its texts stood, exactly, as the search reads them again from there.
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "hosts/libseek/core/command_line.h"

namespace {

bool StandsAt(const std::vector<std::string>& arguments, const libseek::ArgumentPlace& place, const std::string& text) {
  return place.argument < arguments.size() && place.offset <= arguments[place.argument].size() &&
         arguments[place.argument].compare(place.offset, std::string::npos, text) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size && arguments.size() <= 32; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  using Outcome = libseek::ParsedCommandLine::Outcome;
  const libseek::ParsedCommandLine parsed = libseek::ParseCommandLine(arguments);
  fuzz::Check((parsed.outcome == Outcome::kUsageError) == !parsed.error.empty(),
              "a usage error, and only one, says why");
  // Every usage text can be made for what the parse gives.
  fuzz::Check(!libseek::ShortUsage(parsed.command).empty(), "a usage error shows a usage");
  if (parsed.outcome != Outcome::kRun) return 0;
  const libseek::Options& options = parsed.options;
  fuzz::Check(options.operands.size() == options.operand_places.size(), "every operand has its place");
  for (std::size_t i = 0; i < options.operands.size(); ++i) {
    fuzz::Check(StandsAt(arguments, options.operand_places[i], options.operands[i]), "an operand stands at its place");
  }
  if (options.command != libseek::Command::kSearch && options.command != libseek::Command::kReplace) return 0;
  const libseek::SearchOptions& search = options.search;
  fuzz::Check(!search.patterns.empty() && search.patterns.size() == search.pattern_places.size(),
              "a search has texts, each with its place");
  for (std::size_t i = 0; i < search.patterns.size(); ++i) {
    fuzz::Check(StandsAt(arguments, search.pattern_places[i], search.patterns[i]), "a text stands at its place");
  }
  const bool replace = options.command == libseek::Command::kReplace;
  fuzz::Check(search.replacement_place.has_value() == replace, "only replace has a replacement");
  if (replace) {
    fuzz::Check(StandsAt(arguments, *search.replacement_place, search.replacement), "NEW stands at its place");
  }
  return 0;
}
