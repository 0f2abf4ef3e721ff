/*
 * Searches library entries and hands the hits to a callback that can end the search by returning
 * false. SearchEngine::Run takes one of three ways: RunSearch over the store's reader, RunSearch
 * over a reader limited to a family, or FamilySearch, which lists its entries first so that it can
 * put them in family order. FamilySearch loads a source, scans it with seekutil, lets the matcher
 * judge lines where a plain scan is not enough, and delivers hits during the scan or, with
 * context, after it.
 */
#include "search_engine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "class_relations.h"
#include "code_page_case.h"
#include "core/line_matcher.h"
#include "core/search_run.h"
#include "core/source_lines.h"
#include "library_entries.h"
#include "store_entry_reader.h"

namespace seekhost {
namespace {

constexpr std::int16_t kGridformType = 1;

// A matching line found in the scan, before it is handed on.
struct FoundLine {
  std::int32_t line_start, line_length, line_number;
  // A copy, because the label that the scan passes is valid during its callback only.
  std::string label;
};

// A search within one class family: every entry listed first, through
// tavimgr, to be kept or not and ordered by its place in the family, then
// searched entry by entry.
class FamilySearch {
 public:
  // Keeps references to the request and the callbacks, so they must live until Run returns. One
  // object serves one Run, as the summary is gathered in a member.
  FamilySearch(libseek::Dlls& dlls, const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
               const std::function<bool(const SearchProgress&)>& on_progress, const ErrorHandler& on_error)
      : dlls_(dlls),
        request_(request),
        on_hit_(on_hit),
        on_progress_(on_progress),
        errors_(&summary_.errors, on_error) {}

  // Sets up the matcher and the two mode flags before any entry is touched, since the later
  // methods rely on them. An invalid pattern or a refused library list ends the search with the
  // error in the summary.
  SearchSummary Run() {
    try {
      matcher_.emplace(request_.patterns, MatchRulesOf(request_), request_.regex);
    } catch (const RegexError& error) {
      errors_.Add("not a regular expression: " + std::string(error.what()));
      return summary_;
    } catch (const std::invalid_argument& error) {
      errors_.Add(error.what());
      return summary_;
    }
    // When true, seekutil finds the text itself and reports matching lines only. An inverted
    // search needs the lines without a match too, so it takes the slower way through the matcher.
    plain_text_ = !request_.invert && matcher_->SinglePlainText().has_value();
    with_context_ = request_.context_before > 0 || request_.context_after > 0;

    if (!SetLibraryList(dlls_, request_.libraries, errors_)) return summary_;
    FamilyChoice family;
    const bool in_family = request_.family != FamilyScope::kAll;
    // A family's entries come from the read of the classes, which holds the
    // directory too.
    if (in_family &&
        !family.Prepare(request_.libraries, request_.family, request_.family_class, errors_, &summary_.notes, true)) {
      return summary_;
    }
    std::vector<LibraryEntry> entries;
    for (std::size_t place = 0; place < request_.libraries.size(); ++place) {
      const std::string& library = request_.libraries[place];
      std::vector<LibraryEntry> listed;
      if (in_family) {
        family.List(place, library, request_.entry_glob, request_.entry_type.value_or(-1), &listed);
      } else {
        ListEntries(dlls_, library, request_.entry_glob, request_.entry_type.value_or(-1), &listed, errors_);
      }
      // Narrowed library by library, because the index is asked for one library at a time, and
      // before Order, so that entries passed over need no sorting.
      NarrowByIndex(library, &listed);
      entries.insert(entries.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
    }
    if (in_family) family.Order(&entries);
    // Entries passed over through the index count as done from the start: with 100 listed and 90
    // passed over, the first progress report says 90 of 100.
    summary_.entries_total = entries.size() + summary_.entries_passed_over;

    for (std::size_t done = 0; done < entries.size(); ++done) {
      // Asked before the entry is read, so `done` counts the entries finished before it.
      if (on_progress_ && !on_progress_({done + summary_.entries_passed_over, summary_.entries_total})) {
        summary_.cancelled = true;
        break;
      }
      if (!SearchEntry(entries[done])) {
        summary_.cancelled = true;
        break;
      }
    }
    return summary_;
  }

 private:
  // With one plain text, the store's index (where it has one) names the
  // entries that may hold it; the others need not be read. Only where the
  // index cannot pass over an entry that matches.
  void NarrowByIndex(const std::string& library, std::vector<LibraryEntry>* entries) {
    // An inverted search matches entries that lack the text, which are the very ones the index
    // would drop.
    if (request_.invert || entries->empty()) return;
    const std::optional<std::string> index_text = matcher_->IndexText(request_.skip_comments);
    if (!index_text) return;
    std::vector<std::string> names;
    // A false result means that the index cannot answer, not that nothing matches, so the list
    // stays whole.
    if (!dlls_.CandidateEntries(library, *index_text, &names)) return;
    const std::unordered_set<std::string> candidates(names.begin(), names.end());
    const std::size_t before = entries->size();
    entries->erase(std::remove_if(entries->begin(), entries->end(),
                                  [&](const LibraryEntry& entry) { return candidates.count(entry.name) == 0; }),
                   entries->end());
    summary_.entries_passed_over += before - entries->size();
  }

  std::int32_t ScanOptions(const LibraryEntry& entry, bool every_line) const {
    std::int32_t options = entry.type == kGridformType ? libseek::kScanGridform : 0;
    // When every line is reported, the matcher applies case and word rules, so those options are
    // left out; the gridform option stays because the entry's type asks for it.
    if (every_line) return options | libseek::kScanEveryLine;
    if (request_.ignore_case) options |= libseek::kScanIgnoreCase;
    if (request_.whole_word) options |= libseek::kScanWholeWord;
    return options;
  }

  // False when the search is to stop.
  bool SearchEntry(const LibraryEntry& entry) {
    char* block = LoadSource(dlls_, entry, errors_);
    // An entry whose source cannot be loaded is already in the errors and does not stop the
    // search.
    if (block == nullptr) return true;
    const bool go_on = SearchSource(entry, block);
    // SearchSource works with views into the block, so it is unloaded only after the entry's hits
    // have been handed on; the hits hold strings of their own.
    dlls_.QXUnloadObject(block);
    return go_on;
  }

  // Returns false only when on_hit_ asked to stop. Problems with this entry are recorded and give
  // true, so that the next entry is searched.
  bool SearchSource(const LibraryEntry& entry, const char* block) {
    ++summary_.entries_searched;
    const auto length = static_cast<std::int32_t>(std::strlen(block));
    const std::string_view original(block, static_cast<std::size_t>(length));
    if (!StillInFamily(entry, original, errors_, "passed over")) return true;
    if (entry.size > length) {
      errors_.Add(*entry.library + ":" + entry.name + ": the stored source holds a NUL byte after " +
                  std::to_string(length) + " of its " + std::to_string(entry.size) +
                  " bytes, which the DLLs cut it at; searched up to it");
    }
    // With comments left out, the scan runs over a copy with every comment
    // byte blanked: positions and line numbers stay those of the original.
    std::string blanked;
    const char* scanned = block;
    if (request_.skip_comments) {
      blanked.resize(static_cast<std::size_t>(length) + 1);
      if (dlls_.BlankComments(block, length, &blanked[0]) != length) {
        errors_.Add(*entry.library + ":" + entry.name + ": cannot leave the comments out");
        return true;
      }
      scanned = blanked.data();
    }

    const LineMatcher& matcher = *matcher_;
    std::vector<FoundLine> found;
    std::size_t matched_lines = 0;
    bool stopped = false;
    bool gave_up_reported = false;
    const bool every_line = !plain_text_;
    // Called by the scan for each line it reports; returning false ends the scan. A line passes
    // the matcher (unless seekutil matched it already), then the label filter, and only then
    // counts as matched.
    auto on_line = [&](const libseek::ScannedLine& line) {
      const std::string_view text(scanned + line.line_start, static_cast<std::size_t>(line.line_length));
      if (every_line) {
        const bool matches = matcher.Matches(text);
        if (matcher.gave_up() && !gave_up_reported) {
          errors_.Add(*entry.library + ":" + entry.name + ":" + std::to_string(line.line_number) +
                      ": the regular expression backtracked past its limit on this line, which may hold a "
                      "match; try a simpler expression");
          gave_up_reported = true;
        }
        // Equal values mean the line is not wanted: a match in an inverted search, or no match in
        // a normal one. The scan goes on with the next line.
        if (matches == request_.invert) return true;
      }
      if (!request_.labels.Accepts(line.label)) return true;
      ++matched_lines;
      // With context the hits are held back, because the lines shown after a hit depend on where
      // the next one is.
      if (with_context_) {
        found.push_back({line.line_start, line.line_length, line.line_number, line.label});
      } else if (!Deliver(entry, original, text, line.line_start, line.line_length, line.line_number, line.label)) {
        stopped = true;
        return false;
      }
      // Zero means no limit. With a limit of 2, the second accepted line is still kept and then
      // ends the scan; lines refused by the label filter do not use up the limit.
      return request_.max_hits_per_entry == 0 || matched_lines < request_.max_hits_per_entry;
    };
    // The conditional yields a temporary string, which the reference keeps alive to the end of the
    // method, so its c_str() is valid throughout the scan.
    const std::string& search_text = every_line ? std::string() : request_.patterns.front();
    // A negative result is reported only when no line was accepted; hits already found are kept
    // and counted.
    if (dlls_.ScanSourceLines(scanned, length, search_text.c_str(), ScanOptions(entry, every_line), on_line) < 0 &&
        !stopped && matched_lines == 0) {
      errors_.Add(*entry.library + ":" + entry.name + ": cannot scan the entry's source");
      return true;
    }
    if (matched_lines > 0) ++summary_.entries_matched;
    if (stopped) return false;
    if (with_context_ && !found.empty()) return DeliverWithContext(entry, original, scanned, length, found);
    return true;
  }

  // The text shown comes from the original, the spans from the scanned line. Both have the same
  // length, so the spans fit, and a text inside a blanked comment is shown but not marked as a
  // match.
  SearchHit MakeHit(const LibraryEntry& entry, std::string_view original, std::string_view scanned_line,
                    std::int32_t line_start, std::int32_t line_length, std::int32_t line_number,
                    std::string label) const {
    SearchHit hit;
    hit.library = *entry.library;
    hit.entry = entry.name;
    hit.entry_type = entry.type;
    hit.label = std::move(label);
    hit.line_number = line_number;
    hit.line =
        std::string(original.substr(static_cast<std::size_t>(line_start), static_cast<std::size_t>(line_length)));
    hit.spans = matcher_->Spans(scanned_line);
    if (entry.family_class != nullptr) hit.class_name = std::string(entry.family_class->class_name);
    hit.family_depth = entry.family_depth;
    return hit;
  }

  bool Deliver(const LibraryEntry& entry, std::string_view original, std::string_view scanned_line,
               std::int32_t line_start, std::int32_t line_length, std::int32_t line_number, const char* label) {
    ++summary_.hits;
    return on_hit_(MakeHit(entry, original, scanned_line, line_start, line_length, line_number, label));
  }

  // The hits of one entry with the lines around them, each line shown once.
  bool DeliverWithContext(const LibraryEntry& entry, std::string_view original, const char* scanned,
                          std::int32_t length, const std::vector<FoundLine>& found) {
    // The hits' own labels cover matching lines only, so a second scan over every line collects
    // the labels for the context. Both number lines from 1; the test on `index` ignores a line
    // number beyond those that SplitLines found.
    const std::vector<LineExtent> lines = SplitLines(original);
    std::vector<std::string> labels(lines.size());
    dlls_.ScanSourceLines(scanned, length, "", ScanOptions(entry, true), [&](const libseek::ScannedLine& line) {
      const auto index = static_cast<std::size_t>(line.line_number - 1);
      if (index < labels.size()) labels[index] = line.label;
      return true;
    });
    auto context_line = [&](std::int32_t number) {
      const LineExtent& extent = lines[static_cast<std::size_t>(number - 1)];
      return ContextLine{number, labels[static_cast<std::size_t>(number - 1)],
                         std::string(original.substr(static_cast<std::size_t>(extent.start),
                                                     static_cast<std::size_t>(extent.length)))};
    };
    const auto line_count = static_cast<std::int32_t>(lines.size());
    std::int32_t last_shown = 0;  // the number of the last line handed on
    for (std::size_t i = 0; i < found.size(); ++i) {
      const FoundLine& line = found[i];
      const std::string_view scanned_line(scanned + line.line_start, static_cast<std::size_t>(line.line_length));
      SearchHit hit =
          MakeHit(entry, original, scanned_line, line.line_start, line.line_length, line.line_number, line.label);
      // Starts after the last line handed on, so none is repeated. With two lines of context and
      // hits at 10 and 13 in 20 lines, the first hit gets 8 and 9 before it and 11 and 12 after
      // it; the second starts at 13 and gets none before it.
      const std::int32_t first_before = std::max(last_shown + 1, line.line_number - request_.context_before);
      // True when lines were left out since the last hit: if 12 was the last line shown and the
      // context starts at 18, then 18 > 13. The first hit has no gap, as nothing was shown before
      // it.
      hit.follows_gap = last_shown > 0 && first_before > last_shown + 1;
      for (std::int32_t number = first_before; number < line.line_number; ++number) {
        hit.context_before.push_back(context_line(number));
      }
      const std::int32_t next_hit = i + 1 < found.size() ? found[i + 1].line_number : line_count + 1;
      // Stops at the context asked for, the line before the next hit, or the last line, whichever
      // comes first. After the last hit `next_hit` is one past the end and so sets no limit of its
      // own.
      const std::int32_t last_after = std::min({line.line_number + request_.context_after, next_hit - 1, line_count});
      for (std::int32_t number = line.line_number + 1; number <= last_after; ++number) {
        hit.context_after.push_back(context_line(number));
      }
      last_shown = std::max(line.line_number, last_after);
      ++summary_.hits;
      if (!on_hit_(hit)) return false;
    }
    return true;
  }

  libseek::Dlls& dlls_;
  const SearchRequest& request_;
  const std::function<bool(const SearchHit&)>& on_hit_;
  const std::function<bool(const SearchProgress&)>& on_progress_;
  // Empty until Run builds it, where the exceptions of an invalid pattern can be caught and
  // reported.
  std::optional<LineMatcher> matcher_;
  bool plain_text_ = false;
  bool with_context_ = false;
  // Must stay declared before errors_, which is constructed with the address of summary_.errors;
  // members are built in the order of declaration.
  SearchSummary summary_;
  ErrorList errors_;
};

}  // namespace

// Keeps a reference, so the Dlls object must outlive the engine.
SearchEngine::SearchEngine(libseek::Dlls& dlls) : dlls_(dlls) {}

SearchSummary SearchEngine::Run(const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
                                const std::function<bool(const SearchProgress&)>& on_progress,
                                const ErrorHandler& on_error) {
  // A class with its ancestors is shown in family order, which needs the entries listed and sorted
  // before the first is searched; the other scopes are read library by library.
  if (request.family == FamilyScope::kClassAndAncestors) {
    return FamilySearch(dlls_, request, on_hit, on_progress, on_error).Run();
  }
  StoreEntryReader reader(dlls_);
  if (request.family == FamilyScope::kAll)
    return RunSearch(reader, request, MatchRulesOf(request), on_hit, on_progress, on_error);
  // The descendants, in the libraries' order: the one read of each library,
  // of the family's entries only.
  SearchSummary prepared;
  ErrorList errors(&prepared.errors, on_error);
  FamilyChoice family;
  // If the family cannot be prepared, the search ends here and the summary holds just the errors
  // and notes of the preparation.
  if (!family.Prepare(request.libraries, request.family, request.family_class, errors, &prepared.notes)) {
    return prepared;
  }
  FamilyEntryReader family_reader(reader, family);
  SearchSummary summary = RunSearch(
      family_reader, request, MatchRulesOf(request),
      [&](const SearchHit& hit) {
        // The hit arrives const and without its place in the family, so a copy gets the class name
        // and depth before it goes to the caller. The caller's answer is passed back, so that it
        // can still stop the search.
        SearchHit in_family = hit;
        if (const FamilyMember* member = family.MemberOf(hit.library, hit.entry)) {
          in_family.class_name = std::string(family.RelationOf(*member).class_name);
          in_family.family_depth = member->depth;
        }
        return on_hit(in_family);
      },
      on_progress, on_error);
  // Notes from the preparation go in front, as they arose before the search itself.
  summary.notes.insert(summary.notes.begin(), prepared.notes.begin(), prepared.notes.end());
  return summary;
}

}  // namespace seekhost
