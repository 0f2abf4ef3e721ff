/*
 * Carries out the window's requests on the libraries: searching, planning a replacement, reading
 * and saving one entry, and looking up its ancestors. Searching and planning empty tavimgr's cache
 * first, as UseLibraries does when it sets the library list for EntrySource and Hierarchy. Search
 * also starts unreadable_ anew, which Hierarchy then reads and adds to. The writes of a
 * replacement run through replace_jobs_: BeginReplaceJob, then EnterReplaceJob before a library is
 * written, then EndReplaceJob. UndoReplaceJob does not use that member; it finds the job in the
 * store's history by its description.
 */
#include "hosts/libseek-gui/backend.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/seekhost/library_entries.h"
#include "hosts/seekhost/store_extensions.h"
#include "qxtavi.h"

namespace libseek_gui {
namespace {

seekhost::LibraryEntry EntryOf(const SearchHit& hit) {
  seekhost::LibraryEntry entry;
  entry.library = &hit.library;
  entry.name = hit.entry;
  entry.type = hit.entry_type;
  return entry;
}

// The first error reported is the one shown; `otherwise` covers a call that failed without
// reporting one.
std::string FirstOr(const std::vector<std::string>& errors, std::string otherwise) {
  return errors.empty() ? std::move(otherwise) : errors.front();
}

}  // namespace

void Backend::ForgetListings() { dlls_.ClearLibraryCache(); }

bool Backend::UseLibraries(const std::vector<std::string>& libraries, std::string* error) {
  ForgetListings();
  std::vector<std::string> errors;
  seekhost::ErrorList error_list(&errors, {});
  if (seekhost::SetLibraryList(dlls_, libraries, error_list)) return true;
  *error = errors.empty() ? "cannot set the library list" : errors.front();
  return false;
}

SearchOutcome Backend::Search(const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
                              const std::function<bool(const SearchProgress&)>& on_progress) {
  ForgetListings();
  unreadable_.clear();
  const auto note_unreadable = [this](const std::string& what, std::optional<int> status) {
    // An empty status never equals the constant, so a failure without a status, or with another
    // one, leaves the library open to being listed again by Hierarchy.
    if (status == QXTAVI_STATUS_LIBRARY_MISSING) unreadable_.insert(what);
  };
  const seekhost::SearchSummary summary =
      seekhost::SearchEngine(dlls_).Run(request, on_hit, on_progress, note_unreadable);
  SearchOutcome outcome;
  // Entries the store's index passed over count as searched: the progress
  // counts them so.
  outcome.entries_done = summary.entries_searched + summary.entries_passed_over;
  outcome.entries_total = summary.entries_total;
  outcome.cancelled = summary.cancelled;
  outcome.errors = summary.errors;
  return outcome;
}

std::vector<PlannedChange> Backend::PlanReplacement(const SearchRequest& request, const std::string& replacement,
                                                    const std::function<bool()>& keep_going,
                                                    std::vector<std::string>* errors) {
  ForgetListings();
  seekhost::ReplacementPlan plan = seekhost::PlanReplacementReporting(dlls_, request, replacement, {}, keep_going);
  *errors = std::move(plan.errors);
  // A member of a local is not moved by a plain return; without std::move the whole list of
  // changes would be copied.
  return std::move(plan.changes);
}

std::optional<std::string> Backend::EntrySource(const std::vector<std::string>& libraries, const SearchHit& hit,
                                                std::string* error) {
  if (!UseLibraries(libraries, error)) return std::nullopt;
  std::vector<std::string> errors;
  seekhost::ErrorList error_list(&errors, {});
  // UseLibraries has just emptied the cache, so the directory is listed again before FindEntry
  // looks in it.
  if (dlls_.ListLibraryObjects(hit.library) != 0) {
    *error = hit.library + ": cannot read the library";
    return std::nullopt;
  }
  // The directory's size of the entry tells a source that the DLLs cut short
  // at a NUL byte; its cache holds one entry of a name, of whichever type.
  seekhost::LibraryEntry entry = EntryOf(hit);
  if (seekhost::FindEntry(dlls_, hit.library, hit.entry, &entry) && entry.type != hit.entry_type) entry.size = 0;
  // FindEntry may have filled in the type of another entry with this name, so the hit's own type
  // is put back before the source is read.
  entry.type = hit.entry_type;
  std::optional<std::string> source = seekhost::ReadWholeSource(dlls_, entry, error_list);
  if (!source) *error = FirstOr(errors, hit.library + ":" + hit.entry + ": cannot read the entry's source");
  return source;
}

void Backend::BeginReplaceJob(const std::string& description) {
  replace_jobs_ = std::make_unique<seekhost::LibraryJobs>(description);
}

bool Backend::EnterReplaceJob(const std::string& library, std::string* refused) {
  seekhost::StoreResult result;
  try {
    // With no job begun this is true as well, and the write goes ahead outside any job. A refusal
    // and an exception both end in false with `refused` set.
    if (replace_jobs_ == nullptr || replace_jobs_->Enter(library, &result)) return true;
  } catch (const std::exception& error) {
    *refused = library + ": cannot reach the library store's history (" + error.what() + "); not stored";
    return false;
  }
  *refused = library + ": the store would not begin the replacement's job (status " + std::to_string(result.status) +
             (result.error_text.empty() ? "" : ": " + result.error_text) + "); not stored";
  return false;
}

// Dropping the object makes a second call do nothing, and lets later EnterReplaceJob calls through
// without a job until the next BeginReplaceJob.
void Backend::EndReplaceJob(bool commit) {
  if (replace_jobs_ != nullptr) replace_jobs_->End(commit);
  replace_jobs_.reset();
}

std::vector<std::string> Backend::UndoReplaceJob(const std::vector<std::string>& libraries,
                                                 const std::string& description) {
  std::vector<std::string> failures;
  std::optional<seekhost::StoreExtensions> store;
  try {
    store.emplace();
  } catch (const std::exception& error) {
    // Without the store's extensions no library can be undone, so each one gets its own line with
    // the same reason.
    for (const std::string& library : libraries) failures.push_back(library + ": " + error.what());
    return failures;
  }
  // Each library is taken back on its own: a failure adds a line and the loop goes on, so some
  // libraries may end up undone and others not.
  for (const std::string& library : libraries) {
    std::vector<seekhost::JobInfo> jobs;
    const std::optional<seekhost::StoreResult> listed = store->ListJobs(library, &jobs);
    if (!listed) {
      failures.push_back(library + ": the library store keeps no history");
      continue;
    }
    // The job the store would take back: the last one neither undone nor an
    // undo. When it is not the replacement's, another write came after it,
    // and taking that back instead is not what the user asked.
    const auto last = std::find_if(jobs.rbegin(), jobs.rend(),
                                   [](const seekhost::JobInfo& job) { return job.undoes == 0 && job.undone_by == 0; });
    // The test for rend comes first because there may be no such job to look into. With jobs A, B
    // and C, where C undid B, both B and C are passed over and A is the one whose description is
    // compared.
    if (last == jobs.rend() || last->description != description) {
      failures.push_back(library + ": written again since the replacement; not undone (see libseek history)");
      continue;
    }
    std::int32_t undone = 0;
    const std::optional<seekhost::StoreResult> result = store->UndoLastJob(library, &undone);
    if (!result || result->status != 0) {
      failures.push_back(library + ": not undone (status " + std::to_string(result ? result->status : 0) +
                         (result && !result->error_text.empty() ? ": " + result->error_text : "") + ")");
    }
  }
  return failures;
}

Backend::SavedSource Backend::SaveSource(const std::vector<std::string>& libraries, const SearchHit& hit,
                                         const std::string& opened, const std::string& edited) {
  SavedSource saved;
  std::string error;
  // Reads the entry afresh, which also sets the library list and lists hit.library again for the
  // FindEntry below.
  const std::optional<std::string> now = EntrySource(libraries, hit, &error);
  if (!now) {
    saved.applied.error = error;
    return saved;
  }
  // The comparison is exact, byte for byte: a difference in line ends or trailing spaces alone
  // also counts as a change and stops the save.
  if (*now != opened) {
    saved.changed_elsewhere = true;
    saved.applied.error = hit.library + ":" + hit.entry +
                          ": changed by another program since it was opened; not saved (open it again to edit what "
                          "the library holds now)";
    return saved;
  }
  // Looked up only for the entry's comments, which go into the change along with the new source.
  seekhost::LibraryEntry listed;
  seekhost::FindEntry(dlls_, hit.library, hit.entry, &listed);
  // As a replacement stores an entry: the import compiles it, and a source
  // that does not compile leaves the entry as it was.
  // The store's compare-and-store makes the comparison above hold up to the
  // write itself: a program that wrote in between is caught here.
  saved.applied =
      ApplyChange(PlannedChange{hit.library, hit.entry, hit.entry_type, listed.comments, opened, edited, 0});
  // The window sees one flag for both cases, whether the difference showed in the comparison above
  // or only at the write.
  saved.changed_elsewhere = saved.applied.changed_meanwhile;
  return saved;
}

std::vector<Ancestor> Backend::Hierarchy(const std::vector<std::string>& libraries, const SearchHit& hit,
                                         std::string* error) {
  std::vector<Ancestor> ancestors;
  if (!UseLibraries(libraries, error)) return ancestors;
  // The ancestors are looked for in every library of the list, each read into
  // tavimgr's cache first.
  for (const std::string& library : libraries) {
    // The set is checked first, so a library already known to be missing is not asked for again
    // and shows no second box. One found missing here is remembered until the next search clears
    // the set.
    if (unreadable_.count(library) == 0 && dlls_.ListLibraryObjects(library) == QXTAVI_STATUS_LIBRARY_MISSING) {
      unreadable_.insert(library);
    }
  }
  std::vector<std::string> names, errors;
  seekhost::ErrorList error_list(&errors, {});
  if (!seekhost::ReadHierarchy(dlls_, EntryOf(hit), false, &names, error_list)) {
    *error = FirstOr(errors, hit.library + ":" + hit.entry + ": no hierarchy");
    return ancestors;
  }
  for (const std::string& name : names) {
    Ancestor ancestor{name, ""};
    // The order of the list decides: when two libraries hold an entry of this name, the earlier
    // one is reported. The match is by name alone, whatever the entry's type.
    for (const std::string& library : libraries) {
      seekhost::LibraryEntry found;
      if (seekhost::FindEntry(dlls_, library, name, &found)) {
        ancestor.library = library;
        break;
      }
    }
    ancestors.push_back(std::move(ancestor));
  }
  return ancestors;
}

}  // namespace libseek_gui
