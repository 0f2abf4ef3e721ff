// A whole search over a store's libraries: each library read once, as one
// state of it, its entries searched on every processor while the read goes
// on, and the hits handed on in the order of one thread's search, each as
// soon as every hit before it is.
#pragma once

#include <functional>

#include "core/entry_reader.h"
#include "core/line_matcher.h"
#include "core/search_errors.h"
#include "core/search_types.h"

namespace seekhost {

// on_hit returns false to stop (cancel); on_progress may also return false
// to cancel; on_error, when given, gets each error as it happens (they are in
// the summary's lines too). All run on the caller's thread, which also reads
// the store; none may call the store.
// `rules` are the request's, with the letters of its code page.
SearchSummary RunSearch(EntryReader& reader, const SearchRequest& request, const MatchRules& rules,
                        const std::function<bool(const SearchHit&)>& on_hit,
                        const std::function<bool(const SearchProgress&)>& on_progress,
                        const ErrorHandler& on_error = {});

}  // namespace seekhost
