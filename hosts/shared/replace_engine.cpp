#include "replace_engine.h"

#include <cstring>

#include "core/line_matcher.h"
#include "core/unified_diff.h"
#include "library_entries.h"
#include "qxtavi.h"
#include "text_buffers.h"

namespace seekhost {
namespace {

// The store reports at most so many compile messages; tavimgr hands each on
// cut to 256 characters, with a terminator.
constexpr std::size_t kMaxCompileMessages = QXTAVI_MAX_COMPILE_MESSAGES;

void PlanEntry(libseek::Dlls& dlls, const LibraryEntry& entry, const SearchRequest& request,
               const std::string& replacement, ReplacementPlan* plan, ErrorList& errors) {
  char* block = LoadSource(dlls, entry, errors);
  if (block == nullptr) return;
  const std::string source(block);
  dlls.QXUnloadObject(block);
  ++plan->entries_searched;
  const std::string where = *entry.library + ":" + entry.name;
  if (static_cast<std::size_t>(entry.size) > source.size()) {
    // Storing the text up to the NUL would lose the rest of the entry.
    errors.Add(where + ": the stored source holds a NUL byte after " + std::to_string(source.size()) + " of its " +
               std::to_string(entry.size) + " bytes, which the DLLs cut it at; refused rather than cut short");
    return;
  }
  std::string blanked;
  if (request.skip_comments) {
    blanked.resize(source.size() + 1);
    const auto length = static_cast<std::int32_t>(source.size());
    if (dlls.BlankComments(source.c_str(), length, &blanked[0]) != length) {
      errors.Add(where + ": cannot tell its comments; it is not changed");
      return;
    }
    blanked.resize(source.size());
  }
  int count = 0;
  std::string new_source = ReplaceAll(source, request.skip_comments ? blanked : source, request.patterns.front(),
                                      replacement, MatchRules{request.ignore_case, request.whole_word}, &count);
  if (count == 0) return;
  plan->changes.push_back(
      {*entry.library, entry.name, entry.type, entry.comments, source, std::move(new_source), count});
}

}  // namespace

ReplacementPlan PlanReplacementReporting(libseek::Dlls& dlls, const SearchRequest& request,
                                         const std::string& replacement, const ErrorHandler& on_error,
                                         const std::function<bool()>& keep_going) {
  ReplacementPlan plan;
  ErrorList errors(&plan.errors, on_error);
  if (request.patterns.size() != 1 || request.patterns.front().empty() || request.regex) {
    errors.Add("replace takes one plain text to replace");
    return plan;
  }
  if (!SetLibraryList(dlls, request.libraries, errors)) return plan;
  for (const std::string& library : request.libraries) {
    std::vector<LibraryEntry> entries;
    ListEntries(dlls, library, request.entry_glob, request.entry_type.value_or(-1), &entries, errors);
    for (const LibraryEntry& entry : entries) {
      if (keep_going && !keep_going()) {
        plan.cancelled = true;
        return plan;
      }
      PlanEntry(dlls, entry, request, replacement, &plan, errors);
    }
  }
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
  if (change.new_source.find('\0') != std::string::npos) {
    applied.error = change.library + ":" + change.entry + ": the new source holds a NUL byte; not stored";
    return applied;
  }
  TextBuffers messages(kMaxCompileMessages, kStoreTextSize);
  const std::int16_t status = dlls.QXImportObject(change.new_source.c_str(), change.library, change.entry,
                                                  change.entry_type, change.comments, messages.array());
  applied.stored = status == 0;
  if (applied.stored) return applied;
  applied.compile_messages = messages.Filled();
  // Without the compiler's messages, the store's own text says why.
  if (applied.compile_messages.empty()) dlls.QXTAVIDisplayError(status);
  applied.error = change.library + ":" + change.entry + ": not stored, the import failed (status " +
                  std::to_string(status) + "); the entry is as it was";
  return applied;
}

}  // namespace seekhost
