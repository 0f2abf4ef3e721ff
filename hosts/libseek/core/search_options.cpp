#include "core/search_options.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "core/entry_types.h"
#include "core/search_command_line.h"
#include "core/text.h"

namespace libseek {
namespace {

// Short flags that take a value, and those that take none, by command.
constexpr std::string_view kSearchFlags = "inwElcqr";
constexpr std::string_view kReplaceFlags = "iwr";
constexpr std::string_view kSearchValueFlags = "ABCmej";

std::optional<std::int64_t> ParseCount(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

class Parser {
 public:
  Parser(bool replace, const std::vector<std::string>& arguments, std::size_t first, SearchOptions* options,
         CommonSearchFlags* flags, std::string* error)
      : replace_(replace),
        command_(replace ? "replace" : "search"),
        arguments_(arguments),
        i_(first),
        options_(*options),
        flags_(*flags),
        error_(*error) {}

  bool Parse() {
    std::vector<std::string> operands;
    bool options_ended = false;
    for (; i_ < arguments_.size(); ++i_) {
      const std::string_view argument = arguments_[i_];
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        operands.emplace_back(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument == "-h") {
        flags_.help = true;
        return true;
      } else if (argument.substr(0, 2) == "--") {
        if (!LongOption(argument)) return false;
        if (flags_.help || flags_.version) return true;
      } else if (!ShortOptions(argument)) {
        return false;
      }
    }
    return Operands(std::move(operands));
  }

 private:
  bool Fail(std::string text) {
    error_ = std::move(text);
    return false;
  }
  bool NotAnOption(std::string_view name) {
    return Fail("'" + std::string(name) + "' is not an option of " + command_);
  }

  // The value of an option given as --name=value, or as the next argument.
  bool Value(std::string_view name, std::optional<std::string_view> attached, std::string* value) {
    if (attached) {
      *value = std::string(*attached);
      return true;
    }
    if (i_ + 1 >= arguments_.size()) return Fail("'" + std::string(name) + "' needs a value");
    *value = arguments_[++i_];
    return true;
  }

  bool LongOption(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos) attached = argument.substr(equals + 1);
    auto no_value = [&](bool* flag) {
      if (attached) return Fail("'" + std::string(name) + "' takes no value");
      *flag = true;
      return true;
    };
    if (name == "--help") return no_value(&flags_.help);
    if (name == "--version") return no_value(&flags_.version);
    if (name == "--show-boxes") return no_value(&flags_.show_boxes);
    if (name == "--strip") return no_value(&flags_.strip_comments);
    if (name == "--dry-run" && replace_) return no_value(&options_.dry_run);
    if (name == "--json" && !replace_) return no_value(&flags_.json);
    if (name == "--stats" && !replace_) return no_value(&options_.stats);
    if (name == "--color" && !replace_) {
      // As in grep, --color alone means auto.
      const std::string_view when = attached.value_or("auto");
      if (when == "auto") {
        options_.color = ColorChoice::kAuto;
      } else if (when == "always") {
        options_.color = ColorChoice::kAlways;
      } else if (when == "never") {
        options_.color = ColorChoice::kNever;
      } else {
        return Fail("--color takes auto, always or never, not '" + std::string(when) + "'");
      }
      return true;
    }
    std::string value;
    if (name == "--entry") return Value(name, attached, &options_.entry_glob);
    if (name == "--threads" && !replace_) return Value(name, attached, &value) && ValueFlag('j', value);
    if (name == "--type") {
      if (!Value(name, attached, &value)) return false;
      options_.entry_type = ParseEntryType(value);
      return options_.entry_type ? true : Fail("'" + value + "' is not an entry type");
    }
    if (name == "--encoding") {
      if (!Value(name, attached, &value)) return false;
      options_.code_page = ParseCodePage(value);
      return options_.code_page ? true : Fail("'" + value + "' is not a code page (try 1252, cp1250 or utf-8)");
    }
    if (name == "--libraries-from") {
      if (!Value(name, attached, &value)) return false;
      options_.libraries_from.push_back(value);
      return true;
    }
    return NotAnOption(name);
  }

  bool ShortOptions(std::string_view argument) {
    const std::string_view flags = replace_ ? kReplaceFlags : kSearchFlags;
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const char flag = argument[at];
      if (!replace_ && kSearchValueFlags.find(flag) != std::string_view::npos) {
        // The value is the rest of this argument (-A2, -efoo) or the next one.
        std::optional<std::string_view> attached;
        if (at + 1 < argument.size()) attached = argument.substr(at + 1);
        std::string value;
        if (!Value("-" + std::string(1, flag), attached, &value)) return false;
        return ValueFlag(flag, value);
      }
      if (flags.find(flag) == std::string_view::npos) return NotAnOption("-" + std::string(1, flag));
      switch (flag) {
        case 'i':
          options_.ignore_case = true;
          break;
        case 'n':
          flags_.line_numbers = true;
          break;
        case 'w':
          options_.whole_word = true;
          break;
        case 'E':
          options_.regex = true;
          break;
        case 'l':
          options_.files_with_matches = true;
          break;
        case 'c':
          options_.count = true;
          break;
        case 'q':
          options_.quiet = true;
          break;
        case 'r':
          options_.recursive = true;
          break;
        default:
          break;
      }
    }
    return true;
  }

  bool ValueFlag(char flag, const std::string& value) {
    if (flag == 'e') {
      options_.patterns.push_back(value);
      return true;
    }
    const std::optional<std::int64_t> count = ParseCount(value);
    if (!count) return Fail("-" + std::string(1, flag) + " needs a number, not '" + value + "'");
    const auto lines = static_cast<std::int32_t>(*count);
    switch (flag) {
      case 'A':
        options_.context_after = lines;
        break;
      case 'B':
        options_.context_before = lines;
        break;
      case 'C':
        options_.context_before = options_.context_after = lines;
        break;
      case 'm':
        options_.max_count = static_cast<std::size_t>(*count);
        break;
      case 'j':
        if (*count == 0) return Fail("-j needs a number of threads of 1 or more, not '" + value + "'");
        options_.threads = static_cast<std::size_t>(*count);
        break;
      default:
        break;
    }
    return true;
  }

  bool Operands(std::vector<std::string> operands) {
    options_.operands = operands;
    std::size_t next = 0;
    if (replace_) {
      if (operands.size() < 2) return Fail("replace needs OLD, NEW and a library");
      options_.patterns = {operands[0]};
      options_.replacement = operands[1];
      next = 2;
      if (options_.patterns[0].empty()) return Fail("the text to replace is empty");
    } else if (options_.patterns.empty()) {
      if (operands.empty()) return Fail("search needs a TEXT and a library");
      options_.patterns.push_back(operands[0]);
      next = 1;
    }
    for (const std::string& pattern : options_.patterns) {
      if (pattern.empty()) return Fail("an empty search text matches everything; give a text");
    }
    options_.libraries.assign(operands.begin() + static_cast<std::ptrdiff_t>(next), operands.end());
    if (options_.libraries.empty() && options_.libraries_from.empty()) {
      return Fail(command_ + " needs a library, a folder or --libraries-from FILE");
    }
    return true;
  }

  const bool replace_;
  const std::string command_;
  const std::vector<std::string>& arguments_;
  std::size_t i_;
  SearchOptions& options_;
  CommonSearchFlags& flags_;
  std::string& error_;
};

}  // namespace

std::optional<std::uint32_t> ParseCodePage(std::string_view name) {
  const std::string lowered = LowerAscii(name);
  std::string_view digits = lowered;
  if (lowered == "utf-8" || lowered == "utf8") return 65001;
  if (lowered == "latin1" || lowered == "latin-1" || lowered == "iso-8859-1") return 28591;
  for (std::string_view prefix : {"windows-", "cp"}) {
    if (digits.substr(0, prefix.size()) == prefix) {
      digits.remove_prefix(prefix.size());
      break;
    }
  }
  const std::optional<std::int64_t> number = ParseCount(digits);
  if (!number || *number == 0 || *number > 65535 || digits.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

bool ParseSearchArguments(bool replace, const std::vector<std::string>& arguments, std::size_t first,
                          SearchOptions* options, CommonSearchFlags* flags, std::string* error) {
  return Parser(replace, arguments, first, options, flags, error).Parse();
}

ParsedCommandLine ParseSearchCommandLine(Command command, const std::vector<std::string>& arguments, std::size_t first,
                                         ParsedCommandLine parsed) {
  CommonSearchFlags flags;
  Options& options = parsed.options;
  parsed.error.clear();
  parsed.command = command;
  if (!ParseSearchArguments(command == Command::kReplace, arguments, first, &options.search, &flags, &parsed.error)) {
    parsed.outcome = ParsedCommandLine::Outcome::kUsageError;
    return parsed;
  }
  options.ignore_case = options.search.ignore_case;
  options.line_numbers = flags.line_numbers;
  options.json = flags.json;
  options.strip_comments = flags.strip_comments;
  options.show_boxes = options.show_boxes || flags.show_boxes;
  options.operands = options.search.operands;
  parsed.outcome = flags.version ? ParsedCommandLine::Outcome::kVersion
                   : flags.help  ? ParsedCommandLine::Outcome::kHelp
                                 : ParsedCommandLine::Outcome::kRun;
  return parsed;
}

}  // namespace libseek
