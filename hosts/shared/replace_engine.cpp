/*
 * Plans a replacement over the entries of the requested libraries and stores planned changes one
 * at a time. PlanReplacementReporting builds one matcher, sets the library list, lists the entries
 * and has PlanEntry read a source, blank what must stay in a copy of equal length, search that
 * copy and build the new text. Planning stores nothing; a planned change carries the old source
 * along, so that ApplyChange can have the store compare it with what the entry holds now.
 * ApplyChangeAgainIfChanged plans the entry anew when that comparison fails.
 */
#include "replace_engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "class_relations.h"
#include "code_page_case.h"
#include "core/line_matcher.h"
#include "core/text.h"
#include "core/unified_diff.h"
#include "library_entries.h"
#include "qxtavi.h"
#include "store_extensions.h"
#include "text_buffers.h"

namespace seekhost {
namespace {

// The store reports at most so many compile messages; tavimgr hands each on
// cut to 256 characters, with a terminator.
constexpr std::size_t kMaxCompileMessages = QXTAVI_MAX_COMPILE_MESSAGES;
constexpr std::int16_t kGridformType = QXTAVI_TYPE_GRIDFORM;

// Blanks every line of `text` whose context label the filter refuses, so
// that nothing there is replaced; line ends stay, and with them every
// position.
bool BlankOtherLabels(libseek::Dlls& dlls, const LibraryEntry& entry, const LabelFilter& labels, std::string* text) {
  const auto length = static_cast<std::int32_t>(text->size());
  std::vector<std::pair<std::int32_t, std::int32_t>> refused;
  // An empty search text with kScanEveryLine makes the scan report lines for their labels alone,
  // whether or not they hold the text to replace.
  const std::int32_t options = libseek::kScanEveryLine | (entry.type == kGridformType ? libseek::kScanGridform : 0);
  const std::string scanned = *text;  // the scan reads a text of its own
  if (dlls.ScanSourceLines(scanned.c_str(), length, "", options, [&](const libseek::ScannedLine& line) {
        if (!labels.Accepts(line.label)) refused.emplace_back(line.line_start, line.line_length);
        return true;
      }) < 0) {
    return false;
  }
  for (const auto& [start, size] : refused) {
    // Blanking byte by byte keeps the length of the text. A line that starts at 40 with size 5 has
    // bytes 40 to 44 turned to spaces; the test against `length` keeps a reported extent from
    // writing past the end.
    for (std::int32_t at = start; at < start + size && at < length; ++at) {
      char& byte = (*text)[static_cast<std::size_t>(at)];
      if (byte != '\r' && byte != '\n') byte = ' ';
    }
  }
  return true;
}

// The source with the replacement made: by the matcher's expression, or the
// one plain text.
std::string Replaced(const std::string& source, const std::string& searched, const SearchRequest& request,
                     const LineMatcher& matcher, const std::string& replacement, int* count) {
  // Three cases: an expression the user wrote, whose replacement may name groups; a plain text
  // that the matcher handles as an expression; and a plain text replaced directly. Matches are
  // looked for in `searched`, while `source` supplies the text that is kept, so both must have the
  // same length and line ends.
  if (matcher.regex()) {
    if (request.regex) return ReplaceAllMatches(source, searched, matcher, replacement, count);
    // A plain text that only an expression matches: its NEW is plain too.
    std::string literal;
    // ReplaceAllMatches reads `$` as the start of a group name, so a plain dollar is doubled: `$5`
    // is passed as `$$5` and comes out as `$5` again.
    for (const char c : replacement) literal += c == '$' ? std::string("$$") : std::string(1, c);
    return ReplaceAllMatches(source, searched, matcher, literal, count);
  }
  return ReplaceAll(source, searched, request.patterns.front(), replacement, MatchRulesOf(request), count);
}

// The entry's whole source, read with its size in one read of the store
// where it can (the size is the source's then), else through the DLLs.
bool ReadSource(libseek::Dlls& dlls, const LibraryEntry& entry, ErrorList& errors, std::string* source) {
  std::optional<std::string> whole = ReadWholeSource(dlls, entry, errors);
  if (!whole) return false;
  *source = std::move(*whole);
  return true;
}

// Adds at most one change to the plan. An entry that cannot be read, has left the family, or whose
// comments or labels cannot be told is skipped with no change planned, so that nothing is replaced
// on a guess.
void PlanEntry(libseek::Dlls& dlls, const LibraryEntry& entry, const SearchRequest& request, const LineMatcher& matcher,
               const std::string& replacement, ReplacementPlan* plan, ErrorList& errors) {
  std::string source;
  if (!ReadSource(dlls, entry, errors, &source)) return;
  ++plan->entries_searched;
  const std::string where = *entry.library + ":" + entry.name;
  if (!StillInFamily(entry, source, errors, "not changed")) return;
  std::string blanked;
  if (request.skip_comments) {
    // BlankComments writes one byte more than the text has, so the buffer gets room for it and is
    // cut back to the source's size afterwards. A result other than the full length counts as
    // failure.
    blanked.resize(source.size() + 1);
    const auto length = static_cast<std::int32_t>(source.size());
    if (dlls.BlankComments(source.c_str(), length, &blanked[0]) != length) {
      errors.Add(where + ": cannot tell its comments; it is not changed");
      return;
    }
    blanked.resize(source.size());
  }
  // From here on `searched` is either the source itself or the copy with its comments blanked. The
  // label filter then blanks more of the same string, so with both options a match must pass both.
  std::string searched = request.skip_comments ? std::move(blanked) : source;
  if (!request.labels.empty() && !BlankOtherLabels(dlls, entry, request.labels, &searched)) {
    errors.Add(where + ": cannot tell the labels of its lines; it is not changed");
    return;
  }
  int count = 0;
  std::string new_source = Replaced(source, searched, request, matcher, replacement, &count);
  // A text replaced by itself changes nothing: nothing to store, nor to count.
  if (count == 0 || new_source == source) return;
  plan->changes.push_back(
      {*entry.library, entry.name, entry.type, entry.comments, source, std::move(new_source), count});
}

// Nothing when the store has no compare-and-store.
std::optional<AppliedChange> StoreIfUnchanged(const PlannedChange& change) {
  std::optional<libseek::StoreResult> result;
  AppliedChange applied;
  // A runtime_error from the extensions is taken as a store without compare-and-store, not as a
  // failed change: the empty result sends ApplyChange on to tavimgr's import.
  try {
    libseek::StoreExtensions store;
    result = store.ImportIfUnchanged(change.library, change.entry, change.entry_type, change.new_source,
                                     change.old_source, &applied.compile_messages);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  if (!result) return std::nullopt;
  applied.comments_kept = true;
  applied.stored = result->status == 0;
  if (applied.stored) return applied;
  const std::string where = change.library + ":" + change.entry;
  // A conflict is told apart from a failed import because it can be tried again:
  // `changed_meanwhile` is what ApplyChangeAgainIfChanged loops on. Compile messages are dropped,
  // as the conflict is the reason to show.
  if (result->status == QXTAVI_STATUS_CHANGED_MEANWHILE) {
    applied.changed_meanwhile = true;
    applied.compile_messages.clear();
    applied.error = where +
                    ": not stored, another writer changed the entry after it was read; it is as that writer "
                    "left it (replace again to change it)";
    return applied;
  }
  // The store's own error text is added only when there are no compile messages to explain the
  // failure.
  applied.error = where + ": not stored, the import failed (status " + std::to_string(result->status) +
                  (applied.compile_messages.empty() ? ": " + result->error_text : "") + "); the entry is as it was";
  return applied;
}

}  // namespace

ReplacementPlan PlanReplacementReporting(libseek::Dlls& dlls, const SearchRequest& request,
                                         const std::string& replacement, const ErrorHandler& on_error,
                                         const std::function<bool()>& keep_going) {
  ReplacementPlan plan;
  ErrorList errors(&plan.errors, on_error);
  // An empty plain text is refused, but an empty pattern is let through when it is a regular
  // expression.
  if (request.patterns.size() != 1 || (request.patterns.front().empty() && !request.regex)) {
    errors.Add("replace takes one text or regular expression to replace");
    return plan;
  }
  std::optional<LineMatcher> matcher;
  try {
    SearchRequest matched = request;
    // A replacement works on parts of a line, so the whole-line rule is turned off in a copy of
    // the request; the caller's request stays as it was.
    matched.whole_line = false;
    matcher.emplace(request.patterns, MatchRulesOf(matched), request.regex);
  } catch (const RegexError& error) {
    errors.Add("not a regular expression: " + std::string(error.what()));
    return plan;
  }
  if (!SetLibraryList(dlls, request.libraries, errors)) return plan;
  FamilyChoice family;
  const bool in_family = request.family != FamilyScope::kAll;
  if (in_family && !family.Prepare(request.libraries, request.family, request.family_class, errors, &plan.notes)) {
    return plan;
  }
  try {
    for (const std::string& library : request.libraries) {
      std::vector<LibraryEntry> entries;
      // The result is not tested: when a library can be listed in part or not at all, the error is
      // already recorded and planning goes on with what was listed.
      ListEntries(dlls, library, request.entry_glob, request.entry_type.value_or(-1), &entries, errors);
      if (in_family) family.Keep(&entries);
      for (const LibraryEntry& entry : entries) {
        if (keep_going && !keep_going()) {
          // The changes planned so far stay in the plan; `cancelled` tells the caller that it is
          // incomplete.
          plan.cancelled = true;
          return plan;
        }
        PlanEntry(dlls, entry, request, *matcher, replacement, &plan, errors);
      }
    }
  } catch (const RegexError& error) {
    // A replacement that names a group the expression lacks: nothing is planned.
    errors.Add("cannot replace: " + std::string(error.what()));
    // The changes already planned are dropped, so a bad replacement text cannot lead to half of
    // the entries being changed. The errors and the count of entries searched remain.
    plan.changes.clear();
    return plan;
  }
  // Tells a filter that lets nothing through from a search that found nothing. It is left out when
  // another error was reported, since that may be why no entry was read.
  if (plan.entries_searched == 0 && errors.empty() && (!request.entry_glob.empty() || request.entry_type)) {
    errors.Add("no entry of the libraries passes the filters (--entry '" + request.entry_glob + "'" +
               (request.entry_type ? ", --type " + std::to_string(*request.entry_type) : "") + ")");
  }
  return plan;
}

std::vector<PlannedChange> PlanReplacement(libseek::Dlls& dlls, const SearchRequest& request,
                                           const std::string& replacement) {
  return PlanReplacementReporting(dlls, request, replacement).changes;
}

std::string UnifiedDiff(const PlannedChange& change) {
  return UnifiedDiff(change.old_source, change.new_source, change.library + ":" + change.entry);
}

AppliedChange ApplyChange(libseek::Dlls& dlls, const PlannedChange& change) {
  AppliedChange applied;
  // The import takes the source as a C string, which would end at the first NUL and store a
  // shortened entry.
  if (change.new_source.find('\0') != std::string::npos) {
    applied.error = change.library + ":" + change.entry + ": the new source holds a NUL byte; not stored";
    return applied;
  }
  // Any answer from the compare-and-store is final, a conflict or failed compile included. Only an
  // empty result goes on to tavimgr's import.
  if (std::optional<AppliedChange> compared = StoreIfUnchanged(change)) return *compared;
  TextBuffers messages(kMaxCompileMessages, kStoreTextSize);
  const std::int16_t status = dlls.QXImportObject(change.new_source.c_str(), change.library, change.entry,
                                                  change.entry_type, change.comments, messages.array());
  applied.stored = status == 0;
  if (applied.stored) return applied;
  // Read after the import has returned, since the call fills these buffers; messages are collected
  // only for a failed import.
  applied.compile_messages = messages.Filled();
  // Without the compiler's messages, the store's own text says why.
  if (applied.compile_messages.empty()) dlls.QXTAVIDisplayError(status);
  applied.error = change.library + ":" + change.entry + ": not stored, the import failed (status " +
                  std::to_string(status) + "); the entry is as it was";
  return applied;
}

// Stores a change and, on a conflict, plans the entry again from its present source. With
// kReadsAgain at 3 there are at most four attempts to store: the first and three more. A failure
// other than a conflict ends the loop at once, and after the last attempt its result is returned,
// even if it is a conflict again.
AppliedChange ApplyChangeAgainIfChanged(libseek::Dlls& dlls, const SearchRequest& request,
                                        const std::string& replacement, const PlannedChange& change,
                                        const std::function<void(const PlannedChange& again)>& on_again) {
  constexpr int kReadsAgain = 3;
  AppliedChange applied = ApplyChange(dlls, change);
  for (int again = 0; again < kReadsAgain && applied.changed_meanwhile; ++again) {
    // The same request over this entry alone: a name is a glob that matches
    // itself (and maybe others, passed over here).
    SearchRequest one = request;
    one.libraries = {change.library};
    one.entry_glob = change.entry;
    one.entry_type = change.entry_type;
    // Leaves the family out of the new plan, so the classes of the libraries are not prepared
    // again for one entry.
    one.family = FamilyScope::kAll;
    const ReplacementPlan plan = PlanReplacementReporting(dlls, one, replacement);
    const auto planned = std::find_if(plan.changes.begin(), plan.changes.end(), [&](const PlannedChange& candidate) {
      return candidate.library == change.library && seekhost::EqualIgnoringAsciiCase(candidate.entry, change.entry);
    });
    if (planned == plan.changes.end()) {
      // `applied` still holds the conflict from the attempt before; only its error text is
      // replaced, so `changed_meanwhile` stays set.
      applied.error = change.library + ":" + change.entry +
                      ": not stored, another writer changed the entry after it was read, and as it is now it "
                      "holds nothing to replace";
      return applied;
    }
    // Called before the new change is stored, so the caller can show the plan that really goes in,
    // which may differ from the first one.
    if (on_again) on_again(*planned);
    applied = ApplyChange(dlls, *planned);
  }
  return applied;
}

}  // namespace seekhost
