/*
 * Plans a replacement over the entries a search request selects, and stores planned changes one
 * entry at a time. Planning hands PlanReplacementFrom a store reader and the source rules of
 * seekutil, with a filter around the reader when the request asks for a class family. ApplyChange
 * first tries the store's compare-and-store and uses tavimgr's plain import only when that gives
 * no answer. ApplyChangeAgainIfChanged ties the two halves together: while the store reports
 * another writer, it plans anew for that one entry and applies the new plan.
 */
#include "hosts/seekhost/replace_engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "hosts/seekhost/class_relations.h"
#include "hosts/seekhost/code_page_case.h"
#include "hosts/seekhost/core/context_filter.h"
#include "hosts/seekhost/core/line_matcher.h"
#include "hosts/seekhost/core/text.h"
#include "hosts/seekhost/core/unified_diff.h"
#include "hosts/seekhost/library_entries.h"
#include "hosts/seekhost/store_entry_reader.h"
#include "hosts/seekhost/store_extensions.h"
#include "hosts/seekhost/text_buffers.h"
#include "qxtavi.h"

namespace seekhost {
namespace {

// The store reports at most so many compile messages; tavimgr hands each on
// cut to 256 characters, with a terminator.
constexpr std::size_t kMaxCompileMessages = QXTAVI_MAX_COMPILE_MESSAGES;
constexpr std::int16_t kGridformType = QXTAVI_TYPE_GRIDFORM;

// The source language's rules, as seekutil tells them.
class DllRules : public SourceRules {
 public:
  explicit DllRules(seekhost::Dlls& dlls) : dlls_(dlls) {}
  bool BlankComments(const std::string& source, std::string* blanked) override {
    // seekutil writes one byte more than the text has, so the string is made that long for the
    // call and cut back after it: 11 bytes, then 10, for a source of 10.
    blanked->resize(source.size() + 1);
    const auto length = static_cast<std::int32_t>(source.size());
    // Anything but the full length is a failure, and blanked then still has its extra byte and
    // must not be used. On success it is as long as the source, so an offset in one is the same
    // offset in the other.
    if (dlls_.BlankComments(source.c_str(), length, &(*blanked)[0]) != length) return false;
    blanked->resize(source.size());
    return true;
  }
  bool ScanLines(const std::string& text, std::int16_t type, const LineVisit& visit) override {
    // With the every-line option the scan reports lines whether or not they hold a search text, so
    // an empty one is passed. Gridform sources need their own flag on top.
    const std::int32_t options = SEEKUTIL_SCAN_EVERY_LINE | (type == kGridformType ? SEEKUTIL_SCAN_GRIDFORM : 0);
    return dlls_.ScanSourceLines(text.c_str(), static_cast<std::int32_t>(text.size()), "", options,
                                 [&](const SEEKUTIL_LINE_MATCH& line) {
                                   visit(line.line_start, line.line_length, line.label);
                                   // Returning true each time keeps the scan going to the last
                                   // line, so a negative result is the only failure.
                                   return true;
                                 }) >= 0;
  }

 private:
  seekhost::Dlls& dlls_;
};

// Hands on only the family's entries; one whose source, as read, no longer
// declares the class and ancestor it was chosen by is not changed.
class FamilyEntries : public EntryReader {
 public:
  // The reader, the request and the notes are kept by reference or pointer and must outlive this
  // object.
  FamilyEntries(EntryReader& reader, const SearchRequest& request, std::vector<std::string>* notes)
      : reader_(reader), request_(request), notes_(notes) {}
  bool Prepare(const std::vector<std::string>& libraries, ErrorList& errors) override {
    // The family's classes are read only after the wrapped reader is prepared; when that fails,
    // the family is not touched.
    return reader_.Prepare(libraries, errors) &&
           family_.Prepare(libraries, request_.family, request_.family_class, errors, notes_);
  }
  bool ReadsOnAnyThread() const override { return reader_.ReadsOnAnyThread(); }
  Result Read(const std::string& library, const EntrySelection& selection, const Visit& visit, ErrorList& errors,
              std::int32_t* library_entries = nullptr) override {
    const auto chosen = [&](const EntryRecord& entry) {
      // A record may come without its library; it then belongs to the library this Read was called
      // for.
      const std::string& in = entry.library != nullptr ? *entry.library : library;
      const FamilyMember* member = family_.MemberOf(in, entry.name);
      // An entry outside the family is passed over without an error, since leaving it out is the
      // filter's normal work.
      if (member == nullptr) return false;
      const ClassRelation& chosen_by = family_.RelationOf(*member);
      // The relation was read earlier than this source, so the source is checked against it. A
      // record without a source cannot be checked and passes by its name alone.
      if (entry.source != nullptr &&
          !DeclaresClass(std::string_view(entry.source, static_cast<std::size_t>(std::max(entry.source_size, 0))),
                         chosen_by.class_name, chosen_by.ancestor_name)) {
        errors.Add(in + ":" + std::string(entry.name) +
                   ": its class or ancestor changed after the library's classes were read; not changed (run it "
                   "again)");
        return false;
      }
      return visit(entry);
    };
    return reader_.Read(library, selection, chosen, errors, library_entries);
  }

 private:
  EntryReader& reader_;
  const SearchRequest& request_;
  std::vector<std::string>* notes_;
  FamilyChoice family_;
};

// Nothing when the store has no compare-and-store.
std::optional<AppliedChange> StoreIfUnchanged(const PlannedChange& change) {
  std::optional<seekhost::StoreResult> result;
  AppliedChange applied;
  try {
    seekhost::StoreExtensions store;
    // The old source goes along as the text the entry must still have; the new one is stored only
    // if the store finds no difference.
    result = store.ImportIfUnchanged(change.library, change.entry, change.entry_type, change.new_source,
                                     change.old_source, &applied.compile_messages);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  if (!result) return std::nullopt;
  // The change's comments are not passed on this path, which is why the entry keeps its own.
  applied.comments_kept = true;
  applied.stored = result->status == 0;
  if (applied.stored) return applied;
  const std::string where = change.library + ":" + change.entry;
  // This status is kept apart from other failures because ApplyChangeAgainIfChanged tries again
  // only when changed_meanwhile is set.
  if (result->status == QXTAVI_STATUS_CHANGED_MEANWHILE) {
    applied.changed_meanwhile = true;
    // Nothing was stored, so messages left here could be mistaken for a failed compile.
    applied.compile_messages.clear();
    applied.error = where +
                    ": not stored, another writer changed the entry after it was read; it is as that writer "
                    "left it (replace again to change it)";
    return applied;
  }
  // The store's text is added only when there are no compile messages to explain the failure, as
  // in "(status 5: TEXT)" against "(status 5)".
  applied.error = where + ": not stored, the import failed (status " + std::to_string(result->status) +
                  (applied.compile_messages.empty() ? ": " + result->error_text : "") + "); the entry is as it was";
  return applied;
}

}  // namespace

ReplacementPlan PlanReplacementReporting(seekhost::Dlls& dlls, const SearchRequest& request,
                                         const std::string& replacement, const ErrorHandler& on_error,
                                         const std::function<bool()>& keep_going) {
  StoreEntryReader store(dlls);
  DllRules rules(dlls);
  // Without a family filter the store's reader is used directly, which saves reading the classes
  // of the libraries.
  if (request.family == FamilyScope::kAll) {
    return PlanReplacementFrom(store, rules, request, MatchRulesOf(request), replacement, on_error, keep_going);
  }
  std::vector<std::string> notes;
  FamilyEntries family(store, request, &notes);
  ReplacementPlan plan =
      PlanReplacementFrom(family, rules, request, MatchRulesOf(request), replacement, on_error, keep_going);
  // The family's notes are collected in a separate list while the plan is made, and go in front of
  // the plan's own afterwards.
  plan.notes.insert(plan.notes.begin(), notes.begin(), notes.end());
  return plan;
}

std::vector<PlannedChange> PlanReplacement(seekhost::Dlls& dlls, const SearchRequest& request,
                                           const std::string& replacement) {
  // Only the changes are returned; a caller that must know what could not be read calls
  // PlanReplacementReporting.
  return PlanReplacementReporting(dlls, request, replacement).changes;
}

std::string UnifiedDiff(const PlannedChange& change) {
  return UnifiedDiff(change.old_source, change.new_source, change.library + ":" + change.entry);
}

AppliedChange ApplyChange(seekhost::Dlls& dlls, const PlannedChange& change) {
  AppliedChange applied;
  // The plain import takes the source as a C string, which ends at the first NUL: a source of 100
  // bytes with a NUL at offset 40 would be stored as 40 bytes. The test stands before both ways of
  // storing.
  if (change.new_source.find('\0') != std::string::npos) {
    applied.error = change.library + ":" + change.entry + ": the new source holds a NUL byte; not stored";
    return applied;
  }
  // Any answer is final, failures too. Going on to the import after "changed meanwhile" would
  // overwrite the other writer's work.
  if (std::optional<AppliedChange> compared = StoreIfUnchanged(change)) return *compared;
  TextBuffers messages(kMaxCompileMessages, kStoreTextSize);
  // This import compares nothing and passes the change's comments, so changed_meanwhile and
  // comments_kept both stay false and ApplyChangeAgainIfChanged does not repeat it.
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

AppliedChange ApplyChangeAgainIfChanged(seekhost::Dlls& dlls, const SearchRequest& request,
                                        const std::string& replacement, const PlannedChange& change,
                                        const std::function<void(const PlannedChange& again)>& on_again) {
  constexpr int kReadsAgain = 3;
  AppliedChange applied = ApplyChange(dlls, change);
  // The first attempt is made above, so an entry is tried four times at most. Success or any other
  // failure ends the loop at once.
  for (int again = 0; again < kReadsAgain && applied.changed_meanwhile; ++again) {
    // The same request over this entry alone: a name is a glob that matches
    // itself (and maybe others, passed over here).
    SearchRequest one = request;
    one.libraries = {change.library};
    one.entry_glob = change.entry;
    one.entry_type = change.entry_type;
    // The entry passed the family filter when it was first planned, and a family is worked out
    // from the request's libraries, which are now down to one.
    one.family = FamilyScope::kAll;
    const ReplacementPlan plan = PlanReplacementReporting(dlls, one, replacement);
    // The glob may bring in other entries, so the right one is picked by name. Case is ignored for
    // the entry, while the library is the same string that was put in the request.
    const auto planned = std::find_if(plan.changes.begin(), plan.changes.end(), [&](const PlannedChange& candidate) {
      return candidate.library == change.library && textkit::EqualIgnoringAsciiCase(candidate.entry, change.entry);
    });
    if (planned == plan.changes.end()) {
      // Only the error text is replaced; changed_meanwhile stays true from the last attempt, so
      // the caller can still tell this from a failed compile.
      applied.error = change.library + ":" + change.entry +
                      ": not stored, another writer changed the entry after it was read, and as it is now it "
                      "holds nothing to replace";
      return applied;
    }
    // The handler gets the new plan before it is stored, so a host can show what will really be
    // written; an empty handler is skipped.
    if (on_again) on_again(*planned);
    applied = ApplyChange(dlls, *planned);
  }
  // If the last attempt also met another writer, its result is returned as it is, with
  // changed_meanwhile set and nothing stored.
  return applied;
}

}  // namespace seekhost
