#include "hosts/libseek/search_command.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/libseek/block_output.h"
#include "hosts/libseek/commands.h"
#include "hosts/libseek/core/failure_report.h"
#include "hosts/libseek/core/hit_printer.h"
#include "hosts/libseek/core/output_format.h"
#include "hosts/libseek/core/search_options.h"
#include "hosts/libseek/text_encoding_win32.h"
#include "hosts/seekhost/class_relations.h"
#include "hosts/seekhost/core/library_paths.h"
#include "hosts/seekhost/core/text.h"
#include "hosts/seekhost/library_entries.h"
#include "hosts/seekhost/replace_engine.h"
#include "hosts/seekhost/search_engine.h"
#include "hosts/seekhost/store_extensions.h"

namespace libseek {

using seekhost::ExpandLibraryPaths;
using seekhost::LibraryPaths;
namespace {

constexpr std::size_t kLongestComments = 255;
// Eight bytes at a time: every line printed is looked at.
bool IsAscii(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  std::uint64_t high = 0;
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    high |= word;
  }
  for (; at < end; ++at) high |= static_cast<unsigned char>(*at);
  return (high & 0x8080808080808080u) == 0;
}

bool IsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

HANDLE ConsoleOf(FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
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
class Output : public OutputText {
 public:
  // On a console every text goes out as UTF-16, whatever `utf8` says.
  Output(Diagnostics& diagnostics, std::uint32_t code_page, bool utf8)
      : diagnostics_(diagnostics), code_page_(code_page), console_(ConsoleOf(stdout)), utf8_(utf8 || console_) {}

  // Text in the libraries' code page, as the output needs it. ASCII is the
  // same in every code page: most lines need no conversion.
  std::string Text(std::string_view text) const {
    return utf8_ && code_page_ != CP_UTF8 && !IsAscii(text) ? CodePageToCodePage(code_page_, CP_UTF8, text)
                                                            : std::string(text);
  }
  // A library's path, in the ANSI code page.
  std::string Path(std::string_view path) const {
    return utf8_ && !IsAscii(path) ? CodePageToCodePage(CP_ACP, CP_UTF8, path) : std::string(path);
  }
  // As the search's printers want them, on any thread.
  void AppendText(std::string* to, std::string_view text) const override {
    if (utf8_ && code_page_ != CP_UTF8 && !IsAscii(text)) {
      *to += CodePageToCodePage(code_page_, CP_UTF8, text);
    } else {
      to->append(text.data(), text.size());
    }
  }
  void AppendPath(std::string* to, std::string_view path) const override {
    if (utf8_ && !IsAscii(path)) {
      *to += CodePageToCodePage(CP_ACP, CP_UTF8, path);
    } else {
      to->append(path.data(), path.size());
    }
  }
  std::string Utf8Text(std::string_view text) const override { return CodePageToCodePage(code_page_, CP_UTF8, text); }
  std::string Utf8Path(std::string_view path) const override { return CodePageToCodePage(CP_ACP, CP_UTF8, path); }

  bool Line(const std::string& line) { return block_.Append(line) && block_.Append("\n"); }
  // Lines already ended, as a search's entries print them.
  bool Lines(std::string_view lines) { return block_.Append(lines); }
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

// A console shows colour sequences only once asked to read them; one that
// cannot would show them as text.
bool ConsoleReadsColors(HANDLE console) {
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool UseColor(ColorChoice choice) {
  switch (choice) {
    case ColorChoice::kAlways:
      return true;
    case ColorChoice::kNever:
      return false;
    case ColorChoice::kAuto:
      break;
  }
  if (!IsTerminal(stdout)) return false;
  const HANDLE console = ConsoleOf(stdout);
  return console == nullptr || ConsoleReadsColors(console);
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The texts to search for, in the libraries' code page: read again from the
// UTF-16 command line, where the one parse found them, so that no character
// is lost on the way through the ANSI code page.
void ConvertPatterns(std::uint32_t code_page, SearchOptions* search) {
  const std::vector<std::string> utf8 = Utf8Arguments();
  // The places count the C run-time's arguments, which must be the same.
  const bool same_arguments = __argc >= 1 && utf8.size() == static_cast<std::size_t>(__argc - 1);
  const auto converted = [&](const std::string& ansi, const std::optional<ArgumentPlace>& place) {
    if (same_arguments && place && place->argument < utf8.size() && place->offset <= utf8[place->argument].size()) {
      return CodePageToCodePage(CP_UTF8, code_page, std::string_view(utf8[place->argument]).substr(place->offset));
    }
    return CodePageToCodePage(CP_ACP, code_page, ansi);
  };
  for (std::size_t i = 0; i < search->patterns.size(); ++i) {
    const bool placed = i < search->pattern_places.size();
    search->patterns[i] =
        converted(search->patterns[i], placed ? std::optional(search->pattern_places[i]) : std::nullopt);
  }
  search->replacement = converted(search->replacement, search->replacement_place);
}

bool PrepareRequest(const Options& options, Diagnostics& diagnostics, bool replace, seekhost::SearchRequest* request,
                    SearchOptions* search) {
  *search = options.search;
  for (const ArgumentOutsideAnsi& argument : ArgumentsOutsideAnsi()) {
    for (const std::string& library : search->libraries) {
      if (library == argument.ansi) {
        // Already in UTF-8: not through the diagnostics, which take ANSI text.
        std::fprintf(stderr, "libseek: %s\n", ArgumentOutsideAnsiReason(argument).c_str());
        return false;
      }
    }
  }
  if (const std::optional<std::string> hint = MisplacedTextHint(replace, *search, PathExists)) {
    diagnostics.Error(*hint);
    return false;
  }
  ConvertPatterns(CodePageOf(*search), search);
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
  request->whole_line = search->whole_line;
  request->invert = search->invert;
  request->regex = search->regex;
  request->code_page = CodePageOf(*search);
  request->skip_comments = options.strip_comments;
  request->entry_glob = search->entry_glob;
  request->entry_type = search->entry_type;
  request->libraries = paths.libraries;
  request->labels = {search->label_globs, search->label_not_globs};
  if (!search->in_class.empty()) {
    request->family = seekhost::FamilyScope::kClassAndAncestors;
    request->family_class = search->in_class;
  } else if (!search->descendants_of.empty()) {
    request->family = seekhost::FamilyScope::kDescendants;
    request->family_class = search->descendants_of;
  }
  request->context_before = search->context_before;
  request->context_after = search->context_after;
  request->threads = search->threads;
  const bool first_hit_tells = search->files_with_matches || search->files_without_match || search->quiet;
  request->max_hits_per_entry = first_hit_tells ? 1 : search->max_count.value_or(0);
  if (search->count || first_hit_tells || options.json) {
    request->context_before = request->context_after = 0;
  }
  return true;
}

// What the user should know once, that is no failure: stderr, exit status
// unchanged.
void PrintNotes(const std::vector<std::string>& notes, Diagnostics& diagnostics) {
  for (const std::string& note : notes) diagnostics.Line("libseek: note: " + note);
}

PrintChoices PrintChoicesOf(const Options& options, const SearchOptions& search) {
  PrintChoices choices;
  choices.with_names = search.with_names.value_or(true);
  choices.line_numbers = options.line_numbers;
  choices.color = UseColor(search.color);
  choices.json = options.json;
  choices.only_matching = search.only_matching;
  choices.count = search.count;
  choices.files_with_matches = search.files_with_matches;
  choices.files_without_match = search.files_without_match;
  choices.quiet = search.quiet;
  choices.context_given = search.context_given;
  return choices;
}

// -L: every entry searched that had no match, in the libraries' order.
// The entries are those the search took: the same filters, the same family.
bool EntriesWithoutMatch(seekhost::Dlls& dlls, const seekhost::SearchRequest& request, const PrintedInOrder& printed,
                         const HitPrinter& printer, Output& output, seekhost::ErrorList& errors) {
  seekhost::FamilyChoice family;
  const bool in_family = request.family != seekhost::FamilyScope::kAll;
  std::vector<std::string> notes;  // the search told them already
  if (in_family && !family.Prepare(request.libraries, request.family, request.family_class, errors, &notes)) {
    return true;
  }
  for (const std::string& library : request.libraries) {
    std::vector<seekhost::LibraryEntry> entries;
    seekhost::ListEntries(dlls, library, request.entry_glob, request.entry_type.value_or(-1), &entries, errors);
    if (in_family) family.Keep(&entries);
    for (const seekhost::LibraryEntry& entry : entries) {
      if (printed.Matched(library, entry.name)) continue;
      if (!output.Line(printer.EntryLine(library, entry.name))) return false;
    }
  }
  return true;
}

// The diff of a planned change, coloured as git colours it.
std::string ColoredDiff(const std::string& diff, bool color) {
  if (!color) return diff;
  std::string colored;
  std::size_t at = 0;
  while (at < diff.size()) {
    std::size_t end = diff.find('\n', at);
    if (end == std::string::npos) end = diff.size();
    const std::string line = diff.substr(at, end - at);
    const char* start = nullptr;
    if (line.compare(0, 3, "---") == 0 || line.compare(0, 3, "+++") == 0) {
      start = kDiffHeaderColor;
    } else if (line.compare(0, 2, "@@") == 0) {
      start = kHunkColor;
    } else if (!line.empty() && line[0] == '-') {
      start = kRemovedColor;
    } else if (!line.empty() && line[0] == '+') {
      start = kAddedColor;
    }
    colored += start != nullptr ? Colored(true, start, line) : line;
    if (end < diff.size()) colored += '\n';
    at = end + 1;
  }
  return colored;
}

}  // namespace

int SearchCommand(const Options& options, seekhost::Dlls& dlls, Diagnostics& diagnostics) {
  seekhost::SearchRequest request;
  SearchOptions search;
  if (!PrepareRequest(options, diagnostics, false, &request, &search)) return kExitError;
  // grep -m 0 reads nothing and finds nothing.
  if (search.max_count == std::optional<std::size_t>(0)) return kExitNothingFound;

  Output output(diagnostics, CodePageOf(search), options.json || !search.library_bytes);
  const PrintChoices choices = PrintChoicesOf(options, search);
  // The lines are made on the searching threads; this one writes them out.
  PrintedInOrder printed(choices, [&output](std::string_view lines) { return output.Lines(lines); });
  seekhost::SearchEngine engine(dlls);
  const auto on_error = [&diagnostics, &search, &output](const std::string& what, std::optional<int> status) {
    // The lines found before the error go out before it.
    output.Flush();
    if (search.no_messages) {
      diagnostics.DropBoxes();
    } else {
      diagnostics.Failure(what, status);
    }
  };
  seekhost::SearchSummary summary = engine.Run(
      request, [&choices, &output] { return std::make_unique<HitPrinter>(choices, output); },
      [&printed](const seekhost::EntryOutput& entry) { return printed.Take(entry); },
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
      on_error);
  if (search.files_without_match && !summary.cancelled) {
    seekhost::ErrorList errors(&summary.errors, on_error);
    EntriesWithoutMatch(dlls, request, printed, HitPrinter(choices, output), output, errors);
  }
  output.Flush();
  diagnostics.EndProgress();
  PrintNotes(summary.notes, diagnostics);
  if (search.stats) {
    diagnostics.Error("searched " + std::to_string(summary.entries_searched) + " of " +
                      std::to_string(summary.entries_total) + " entries (" +
                      std::to_string(summary.entries_passed_over) + " passed over by the index), " +
                      std::to_string(summary.entries_matched) + " matching, " + std::to_string(printed.lines()) +
                      " matching lines" + (output.closed() ? "; the output was closed" : ""));
  }
  // Success is a line selected, with -L too, as grep's (since 3.2).
  const bool found = summary.hits > 0;
  if (found && (search.quiet || output.closed())) return kExitFound;
  if (!summary.errors.empty()) return kExitError;
  return found ? kExitFound : kExitNothingFound;
}

int ReplaceCommand(const Options& options, seekhost::Dlls& dlls, Diagnostics& diagnostics) {
  seekhost::SearchRequest request;
  SearchOptions search;
  if (!PrepareRequest(options, diagnostics, true, &request, &search)) return kExitError;
  Output output(diagnostics, CodePageOf(search), !search.library_bytes);
  const bool color = UseColor(search.color);

  const seekhost::ReplacementPlan plan = seekhost::PlanReplacementReporting(
      dlls, request, search.replacement,
      [&diagnostics](const std::string& what, std::optional<int> status) { diagnostics.Failure(what, status); });
  PrintNotes(plan.notes, diagnostics);
  int replacements = 0, stored = 0, refused = 0;
  // One job per library, so that undo takes the whole replace back.
  seekhost::LibraryJobs jobs("replace '" + request.patterns.front() + "' with '" + search.replacement + "'");
  std::map<std::string, int> stored_in;  // by library
  for (const seekhost::PlannedChange& change : plan.changes) {
    replacements += change.replacements;
    const std::string where = output.Path(change.library) + ":" + output.Text(change.entry);
    const std::string count = where + ": " + std::to_string(change.replacements) +
                              (change.replacements == 1 ? " replacement" : " replacements");
    if (search.dry_run) {
      std::string diff = seekhost::UnifiedDiff(change);
      if (!diff.empty() && diff.back() == '\n') diff.pop_back();
      if (!output.Line(ColoredDiff(output.Text(diff), color))) return kExitError;
      continue;
    }
    seekhost::StoreResult not_begun;
    if (!jobs.Enter(change.library, &not_begun)) {
      ++refused;
      output.Flush();
      diagnostics.Line(FailureLine(change.library + ":" + change.entry + ": not stored", not_begun.error_text,
                                   not_begun.status, ""));
      continue;
    }
    const seekhost::AppliedChange applied = seekhost::ApplyChangeAgainIfChanged(
        dlls, request, search.replacement, change, [&](const seekhost::PlannedChange&) {
          diagnostics.Error(where +
                            ": another writer changed the entry after it was read; read again and replaced again");
        });
    if (applied.stored && !applied.comments_kept && change.comments.size() >= kLongestComments) {
      // The store hands out no more of an entry's comments than this.
      diagnostics.Error(where + ": its comments are stored again as the first " + std::to_string(kLongestComments) +
                        " bytes that the library gives out");
    }
    if (applied.stored) {
      ++stored;
      ++stored_in[change.library];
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
  for (const auto& [library, failure] : jobs.End(true)) {
    // Rolled back whole: none of that library's changes stayed.
    diagnostics.Line(FailureLine(library + ": nothing stored", failure.error_text, failure.status, ""));
    refused += stored_in[library];
    stored -= stored_in[library];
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
