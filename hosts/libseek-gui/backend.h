// What the window asks of the DLLs: the hosts' shared search and
// replacement, an entry's source and its hierarchy. Every call goes through
// the DLLs, so all of them must be made from one thread at a time (the
// window's worker). The window lives on while entries are written, by it and
// by other programs; every call reads the libraries' directories afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/seekhost/dll_bindings.h"
#include "hosts/seekhost/replace_engine.h"
#include "hosts/seekhost/search_engine.h"
#include "hosts/seekhost/store_extensions.h"

namespace libseek_gui {

using seekhost::AppliedChange;
using seekhost::PlannedChange;
using seekhost::SearchHit;
using seekhost::SearchProgress;
using seekhost::SearchRequest;

struct SearchOutcome {
  std::size_t entries_done = 0, entries_total = 0;
  bool cancelled = false;
  std::vector<std::string> errors;  // libraries or entries that could not be read
};

struct Ancestor {
  std::string name;
  std::string library;  // the first library of the list that holds it; empty when none does
};

class Backend {
 public:
  explicit Backend(seekhost::Dlls& dlls) : dlls_(dlls) {}

  // on_hit and on_progress return false to stop the search.
  SearchOutcome Search(const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
                       const std::function<bool(const SearchProgress&)>& on_progress);
  // keep_going is asked before each entry is read; false stops the plan.
  std::vector<PlannedChange> PlanReplacement(const SearchRequest& request, const std::string& replacement,
                                             const std::function<bool()>& keep_going, std::vector<std::string>* errors);
  std::string UnifiedDiff(const PlannedChange& change) { return seekhost::UnifiedDiff(change); }
  AppliedChange ApplyChange(const PlannedChange& change) { return seekhost::ApplyChange(dlls_, change); }

  // The entry's source as the library holds it; nullopt with `error` set when
  // it cannot be read.
  std::optional<std::string> EntrySource(const std::vector<std::string>& libraries, const SearchHit& hit,
                                         std::string* error);
  // A replacement's writes as one job of each library it writes, in the
  // store's history, so that Undo can take it back whole. Begun before the
  // first write; `description` names it in the history.
  void BeginReplaceJob(const std::string& description);
  // Before each write of `library`; false, with why, when the store refuses
  // the job: the write does not go ahead alone.
  bool EnterReplaceJob(const std::string& library, std::string* refused);
  // After the last write: kept, or taken back.
  void EndReplaceJob(bool commit);
  // Takes back the job `description` names on each library, when it is
  // still the library's last; what could not be taken back, one line each.
  std::vector<std::string> UndoReplaceJob(const std::vector<std::string>& libraries, const std::string& description);

  // An entry's source edited in the window, imported and compiled in place
  // of the one it was opened as (`opened`). When the library holds another
  // source now, another program wrote the entry since: nothing is stored and
  // `changed_elsewhere` says so.
  struct SavedSource {
    AppliedChange applied;
    bool changed_elsewhere = false;
  };
  SavedSource SaveSource(const std::vector<std::string>& libraries, const SearchHit& hit, const std::string& opened,
                         const std::string& edited);
  std::vector<Ancestor> Hierarchy(const std::vector<std::string>& libraries, const SearchHit& hit, std::string* error);

 private:
  // tavimgr's cache keeps each entry's size as first listed; it is emptied
  // before each call lists the libraries again.
  void ForgetListings();
  bool UseLibraries(const std::vector<std::string>& libraries, std::string* error);

  seekhost::Dlls& dlls_;
  // The libraries whose directory could not be read since the last search
  // began: tavimgr shows a box each time it is asked for one, and the search
  // has told the user already. A hierarchy looks no further in them.
  std::set<std::string> unreadable_;
  std::unique_ptr<seekhost::LibraryJobs> replace_jobs_;
};

}  // namespace libseek_gui
