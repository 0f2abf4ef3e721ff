#include "search_command.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "block_output.h"
#include "commands.h"
#include "core/library_paths.h"
#include "core/output_format.h"
#include "core/text.h"
#include "replace_engine.h"
#include "search_engine.h"
#include "text_encoding_win32.h"

namespace libseek {
namespace {

constexpr std::size_t kLongestComments = 255;
// grep's colours: bold red matches.
constexpr char kMatchColor[] = "\x1b[01;31m";
constexpr char kColorEnd[] = "\x1b[m";

bool IsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

HANDLE ConsoleOf(FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// A terminal reads UTF-8 when its console says so, or, run from a Linux
// shell, when the locale does.
bool TerminalIsUtf8() {
  if (GetConsoleOutputCP() == CP_UTF8) return true;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string lowered = LowerAscii(value);
    return lowered.find("utf-8") != std::string::npos || lowered.find("utf8") != std::string::npos;
  }
  return false;
}

// The arguments again, in UTF-8 from the process's own UTF-16 command line:
// the texts searched for may hold characters that the ANSI code page lacks.
std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(WideToCodePage(CP_UTF8, wide[i]));
  LocalFree(wide);
  return arguments;
}

// Standard output that notices when its reader has gone: every write is
// checked, and once one fails nothing more is written.
class Output {
 public:
  // On a console every text goes out as UTF-16, whatever `utf8` says.
  Output(Diagnostics& diagnostics, std::uint32_t code_page, bool utf8)
      : diagnostics_(diagnostics), code_page_(code_page), console_(ConsoleOf(stdout)), utf8_(utf8 || console_) {}

  // Text in the libraries' code page, as the output needs it.
  std::string Text(std::string_view text) const {
    return utf8_ && code_page_ != CP_UTF8 ? CodePageToCodePage(code_page_, CP_UTF8, text) : std::string(text);
  }
  // Appends Text(text) to `to`, without a copy where there is nothing to convert.
  void AppendText(std::string* to, std::string_view text) const {
    if (utf8_ && code_page_ != CP_UTF8) {
      *to += CodePageToCodePage(code_page_, CP_UTF8, text);
    } else {
      to->append(text.data(), text.size());
    }
  }
  // A library's path, in the ANSI code page.
  std::string Path(std::string_view path) const {
    return utf8_ ? CodePageToCodePage(CP_ACP, CP_UTF8, path) : std::string(path);
  }

  bool Line(const std::string& line) { return block_.Append(line) && block_.Append("\n"); }
  bool Flush() { return block_.Flush(); }
  // Lets lines that have waited in the block out while the search goes on.
  void Refresh() { block_.FlushIfStale(); }
  bool closed() const { return block_.closed(); }

 private:
  Diagnostics& diagnostics_;
  std::uint32_t code_page_;
  HANDLE console_;
  bool utf8_;
  BlockOutput block_{console_, [this] { diagnostics_.EndProgress(); }};
};

std::uint32_t CodePageOf(const SearchOptions& search) { return search.code_page.value_or(GetACP()); }

// The texts to search for, in the libraries' code page: taken from the UTF-16
// command line where it can be read, so that no character is lost on the way
// through the ANSI code page.
void ConvertPatterns(std::uint32_t code_page, SearchOptions* search, bool replace) {
  const std::vector<std::string> utf8 = Utf8Arguments();
  SearchOptions from_utf8;
  CommonSearchFlags flags;
  std::string error;
  std::size_t first = 0;
  while (first < utf8.size() && utf8[first] != (replace ? "replace" : "search")) ++first;
  if (!utf8.empty() && first < utf8.size() &&
      ParseSearchArguments(replace, utf8, first + 1, &from_utf8, &flags, &error) &&
      from_utf8.patterns.size() == search->patterns.size()) {
    for (std::size_t i = 0; i < search->patterns.size(); ++i) {
      search->patterns[i] = CodePageToCodePage(CP_UTF8, code_page, from_utf8.patterns[i]);
    }
    search->replacement = CodePageToCodePage(CP_UTF8, code_page, from_utf8.replacement);
    return;
  }
  for (std::string& pattern : search->patterns) pattern = CodePageToCodePage(CP_ACP, code_page, pattern);
  search->replacement = CodePageToCodePage(CP_ACP, code_page, search->replacement);
}

bool PrepareRequest(const Options& options, Diagnostics& diagnostics, bool replace, seekhost::SearchRequest* request,
                    SearchOptions* search) {
  *search = options.search;
  ConvertPatterns(CodePageOf(*search), search, replace);
  const LibraryPaths paths = ExpandLibraryPaths(search->libraries, search->recursive, search->libraries_from);
  for (const std::string& error : paths.errors) diagnostics.Error(error);
  if (!paths.errors.empty()) return false;
  if (paths.libraries.empty()) {
    diagnostics.Error("no library to search: the folders hold no *.qxl file");
    return false;
  }
  request->patterns = search->patterns;
  request->ignore_case = search->ignore_case;
  request->whole_word = search->whole_word;
  request->regex = search->regex;
  request->skip_comments = options.strip_comments;
  request->entry_glob = search->entry_glob;
  request->entry_type = search->entry_type;
  request->libraries = paths.libraries;
  request->context_before = search->context_before;
  request->context_after = search->context_after;
  request->threads = search->threads;
  request->max_hits_per_entry = search->files_with_matches || search->quiet ? 1 : search->max_count;
  if (search->count || search->files_with_matches || search->quiet || options.json) {
    request->context_before = request->context_after = 0;
  }
  return true;
}

class SearchPrinter {
 public:
  SearchPrinter(const Options& options, const SearchOptions& search, Output& output)
      : options_(options), search_(search), output_(output) {
    switch (search.color) {
      case ColorChoice::kAlways:
        color_ = true;
        break;
      case ColorChoice::kNever:
        color_ = false;
        break;
      case ColorChoice::kAuto:
        color_ = IsTerminal(stdout);
        break;
    }
  }

  bool Hit(const seekhost::SearchHit& hit) {
    ++lines_;
    const bool new_entry = hit.library != entry_library_ || hit.entry != entry_name_;
    if (new_entry) {
      if (!FinishEntry()) return false;
      entry_library_ = hit.library;
      entry_name_ = hit.entry;
      entry_type_ = hit.entry_type;
    }
    ++entry_count_;
    if (search_.quiet) return false;
    if (search_.files_with_matches) return true;  // printed when the entry is done
    if (search_.count) return true;
    if (options_.json) return output_.Line(Json(hit));
    if (printed_any_ && (hit.follows_gap || (new_entry && (!hit.context_before.empty() || with_context())))) {
      if (!output_.Line("--")) return false;
    }
    for (const seekhost::ContextLine& line : hit.context_before) {
      if (!output_.Line(Context(hit, line))) return false;
    }
    if (!output_.Line(MatchLine(hit))) return false;
    for (const seekhost::ContextLine& line : hit.context_after) {
      if (!output_.Line(Context(hit, line))) return false;
    }
    printed_any_ = true;
    return true;
  }

  // The entry's -l or -c line, once all its hits are in.
  bool FinishEntry() {
    if (entry_count_ == 0) return true;
    std::string line;
    const std::string where = output_.Path(entry_library_) + ":" + output_.Text(entry_name_);
    if (search_.files_with_matches) {
      line = options_.json ? JsonObject()
                                 .Text("library", output_.Path(entry_library_))
                                 .Text("entry", output_.Text(entry_name_))
                                 .str()
                           : where;
    } else if (search_.count) {
      line = options_.json ? JsonObject()
                                 .Text("library", output_.Path(entry_library_))
                                 .Text("entry", output_.Text(entry_name_))
                                 .Number("count", static_cast<std::int64_t>(entry_count_))
                                 .str()
                           : where + ":" + std::to_string(entry_count_);
    }
    entry_count_ = 0;
    return line.empty() || output_.Line(line);
  }

  std::size_t lines() const { return lines_; }

 private:
  bool with_context() const { return search_.context_before > 0 || search_.context_after > 0; }

  std::string Prefix(const seekhost::SearchHit& hit, std::int32_t line_number, const std::string& label,
                     char separator) const {
    std::string prefix;
    AppendPrefix(&prefix, hit, line_number, label, separator);
    return prefix;
  }
  // The library and entry are converted once an entry: a search prints many
  // lines of each.
  void AppendPrefix(std::string* to, const seekhost::SearchHit& hit, std::int32_t line_number, const std::string& label,
                    char separator) const {
    if (hit.library != where_library_ || hit.entry != where_entry_) {
      where_library_ = hit.library;
      where_entry_ = hit.entry;
      where_ = output_.Path(hit.library) + ":" + output_.Text(hit.entry);
    }
    *to += where_;
    *to += separator;
    if (options_.line_numbers) {
      // Not through the C library's formatting, which takes its locale's lock.
      char digits[12];
      char* at = digits + sizeof digits;
      auto value = static_cast<std::uint32_t>(line_number < 0 ? 0 : line_number);
      do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value != 0);
      to->append(at, static_cast<std::size_t>(digits + sizeof digits - at));
      *to += separator;
    }
    output_.AppendText(to, label);
    *to += separator;
  }

  const std::string& MatchLine(const seekhost::SearchHit& hit) const {
    std::string& text = line_;
    text.clear();
    AppendPrefix(&text, hit, hit.line_number, hit.label, ':');
    if (!color_ || hit.spans.empty()) {
      output_.AppendText(&text, hit.line);
      return text;
    }
    std::size_t at = 0;
    for (const auto& [start, length] : hit.spans) {
      const auto from = static_cast<std::size_t>(start);
      text += output_.Text(std::string_view(hit.line).substr(at, from - at));
      text += kMatchColor + output_.Text(std::string_view(hit.line).substr(from, static_cast<std::size_t>(length))) +
              kColorEnd;
      at = from + static_cast<std::size_t>(length);
    }
    text += output_.Text(std::string_view(hit.line).substr(at));
    return text;
  }

  std::string Context(const seekhost::SearchHit& hit, const seekhost::ContextLine& line) const {
    return Prefix(hit, line.line_number, line.label, '-') + output_.Text(line.line);
  }

  std::string Json(const seekhost::SearchHit& hit) const {
    // JSON is UTF-8 whatever the output.
    Match match;
    match.library = CodePageToCodePage(CP_ACP, CP_UTF8, hit.library);
    const std::uint32_t code_page = CodePageOf(search_);
    match.entry = CodePageToCodePage(code_page, CP_UTF8, hit.entry);
    match.type = hit.entry_type;
    match.line_number = hit.line_number;
    match.label = CodePageToCodePage(code_page, CP_UTF8, hit.label);
    match.line = CodePageToCodePage(code_page, CP_UTF8, hit.line);
    return MatchAsJson(match);
  }

  const Options& options_;
  const SearchOptions& search_;
  Output& output_;
  bool color_ = false;
  bool printed_any_ = false;
  std::string entry_library_, entry_name_;
  std::int16_t entry_type_ = 0;
  std::size_t entry_count_ = 0;
  std::size_t lines_ = 0;
  // The printed prefix of the entry last printed, and a line's room.
  mutable std::string where_library_, where_entry_, where_, line_;
};

}  // namespace

int SearchCommand(const Options& options, Dlls& dlls, Diagnostics& diagnostics) {
  seekhost::SearchRequest request;
  SearchOptions search;
  if (!PrepareRequest(options, diagnostics, false, &request, &search)) return kExitError;

  Output output(diagnostics, CodePageOf(search), options.json || (IsTerminal(stdout) && TerminalIsUtf8()));
  SearchPrinter printer(options, search, output);
  seekhost::SearchEngine engine(dlls);
  const seekhost::SearchSummary summary = engine.Run(
      request, [&printer](const seekhost::SearchHit& hit) { return printer.Hit(hit); },
      [&diagnostics, &output](const seekhost::SearchProgress& progress) {
        const auto total = static_cast<std::int32_t>(progress.entries_total);
        if (!diagnostics.ProgressDue(total)) {
          output.Refresh();
          return true;
        }
        // The lines found so far go out before the progress line is drawn
        // under them.
        output.Flush();
        diagnostics.ShowProgress(static_cast<std::int32_t>(progress.entries_done), total);
        return true;
      },
      [&diagnostics, &output](const std::string& what, std::optional<int> status) {
        output.Flush();
        diagnostics.Failure(what, status);
      });
  if (!summary.cancelled) printer.FinishEntry();
  output.Flush();
  diagnostics.EndProgress();
  if (search.stats) {
    diagnostics.Error("searched " + std::to_string(summary.entries_searched) + " of " +
                      std::to_string(summary.entries_total) + " entries (" +
                      std::to_string(summary.entries_passed_over) + " passed over by the index), " +
                      std::to_string(summary.entries_matched) + " matching, " + std::to_string(printer.lines()) +
                      " matching lines" + (output.closed() ? "; the output was closed" : ""));
  }
  if (summary.hits > 0 && (search.quiet || output.closed())) return kExitFound;
  if (!summary.errors.empty()) return kExitError;
  return summary.hits > 0 ? kExitFound : kExitNothingFound;
}

int ReplaceCommand(const Options& options, Dlls& dlls, Diagnostics& diagnostics) {
  seekhost::SearchRequest request;
  SearchOptions search;
  if (!PrepareRequest(options, diagnostics, true, &request, &search)) return kExitError;
  Output output(diagnostics, CodePageOf(search), IsTerminal(stdout) && TerminalIsUtf8());

  const seekhost::ReplacementPlan plan = seekhost::PlanReplacementReporting(
      dlls, request, search.replacement,
      [&diagnostics](const std::string& what, std::optional<int> status) { diagnostics.Failure(what, status); });
  int replacements = 0, stored = 0, refused = 0;
  for (const seekhost::PlannedChange& change : plan.changes) {
    replacements += change.replacements;
    const std::string where = output.Path(change.library) + ":" + output.Text(change.entry);
    const std::string count = where + ": " + std::to_string(change.replacements) +
                              (change.replacements == 1 ? " replacement" : " replacements");
    if (search.dry_run) {
      std::string diff = seekhost::UnifiedDiff(change);
      if (!diff.empty() && diff.back() == '\n') diff.pop_back();
      if (!output.Line(output.Text(diff))) return kExitError;
      continue;
    }
    if (change.comments.size() >= kLongestComments) {
      // The store hands out no more of an entry's comments than this.
      diagnostics.Error(where + ": its comments are stored again as the first " + std::to_string(kLongestComments) +
                        " bytes that the library gives out");
    }
    const seekhost::AppliedChange applied = seekhost::ApplyChange(dlls, change);
    if (applied.stored) {
      ++stored;
      output.Line(count);
      continue;
    }
    ++refused;
    output.Flush();
    for (const std::string& message : applied.compile_messages) {
      diagnostics.Line(CompileMessageReport(change.library, change.entry, message));
    }
    diagnostics.Error(applied.error);
  }
  const auto entries = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); };
  std::string summary = std::to_string(replacements) + (replacements == 1 ? " replacement in " : " replacements in ") +
                        entries(plan.changes.size());
  if (search.dry_run) {
    summary += " (dry run: nothing stored)";
  } else if (refused > 0) {
    summary += "; " + std::to_string(stored) + " stored, " + std::to_string(refused) + " not stored";
  }
  // Refused before anything was found: the errors say it all.
  if (!plan.changes.empty() || plan.errors.empty()) output.Line(summary);
  output.Flush();
  if (!plan.errors.empty() || refused > 0) return kExitError;
  return plan.changes.empty() ? kExitNothingFound : kExitFound;
}

}  // namespace libseek
