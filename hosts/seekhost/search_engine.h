// The search that every host offers (the command line, the desktop window):
// which entries of which libraries hold a text, line by line, with each line's
// number and context label, as the line stands in the entry's source. It
// prints nothing; what it finds and what went wrong come back to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/seekhost/core/context_filter.h"
#include "hosts/seekhost/core/glob.h"
#include "hosts/seekhost/core/search_run.h"
#include "hosts/seekhost/core/search_types.h"
#include "hosts/seekhost/dll_bindings.h"
#include "hosts/seekhost/library_entries.h"

namespace seekhost {

class SearchEngine {
 public:
  explicit SearchEngine(seekhost::Dlls& dlls);
  // Puts request.libraries on tavimgr's library list first.
  // on_hit returns false to stop (cancel); on_progress may also return false
  // to cancel; on_error, when given, gets each error as it happens (they are
  // in the summary's lines too). All run on the caller's thread, and may not
  // call the library store: it may be reading on another thread meanwhile.
  SearchSummary Run(const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
                    const std::function<bool(const SearchProgress&)>& on_progress, const ErrorHandler& on_error = {});
  // The same search with the hits printed on the searching threads: each
  // entry's hits as what `make_formatter`'s formatters make of them.
  SearchSummary Run(const SearchRequest& request, const FormatterMaker& make_formatter,
                    const std::function<bool(const EntryOutput&)>& on_output,
                    const std::function<bool(const SearchProgress&)>& on_progress, const ErrorHandler& on_error = {});

 private:
  seekhost::Dlls& dlls_;
};

}  // namespace seekhost
