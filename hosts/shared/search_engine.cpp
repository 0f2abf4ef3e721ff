#include "search_engine.h"

#include "core/search_run.h"
#include "store_entry_reader.h"

namespace seekhost {

SearchEngine::SearchEngine(libseek::Dlls& dlls) : dlls_(dlls) {}

SearchSummary SearchEngine::Run(const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
                                const std::function<bool(const SearchProgress&)>& on_progress,
                                const ErrorHandler& on_error) {
  StoreEntryReader reader(dlls_);
  return RunSearch(reader, request, on_hit, on_progress, on_error);
}

}  // namespace seekhost
