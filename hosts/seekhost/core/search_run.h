// A whole search over a store's libraries: each library read once, as one
// state of it, its entries searched on every processor while the read goes
// on, and the hits handed on in the order of one thread's search, each as
// soon as every hit before it is.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/seekhost/core/entry_reader.h"
#include "hosts/seekhost/core/line_matcher.h"
#include "hosts/seekhost/core/search_errors.h"
#include "hosts/seekhost/core/search_types.h"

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

// What the hits of an entry print, made on the thread that searched the
// entry, so that the caller's thread only writes it out. One per searching
// thread: it may keep room and state from entry to entry, but nothing that
// depends on the entries that other threads searched.
class EntryFormatter {
 public:
  virtual ~EntryFormatter() = default;
  // Each hit of an entry in turn; what it prints is appended to `out`.
  virtual void AddHit(const SearchHit& hit, std::string* out) = 0;
  // After the last of the entry's `hits` (at least one), which was `last`:
  // appends what the entry prints once. Returns how many bytes at the start
  // of what the entry printed are printed only after other output (a
  // separator between groups of lines).
  virtual std::size_t EndEntry(const SearchHit& last, std::size_t hits, std::string* out) = 0;
};

// Called on the caller's thread, once per searching thread, before the search.
using FormatterMaker = std::function<std::unique_ptr<EntryFormatter>()>;

// What an entry with hits printed, handed on in the search's order.
struct EntryOutput {
  std::string_view library, entry;
  std::size_t hits = 0;
  std::string_view text;
  std::size_t lead = 0;  // EndEntry's
  // Where in `text` each hit's lines end, one per hit: what follows the last
  // is what EndEntry appended.
  const std::size_t* hit_ends = nullptr;
};

// RunSearch with the hits printed on the searching threads: on_output gets
// each entry that has hits, returning false to stop (cancel).
SearchSummary RunSearch(EntryReader& reader, const SearchRequest& request, const MatchRules& rules,
                        const FormatterMaker& make_formatter, const std::function<bool(const EntryOutput&)>& on_output,
                        const std::function<bool(const SearchProgress&)>& on_progress,
                        const ErrorHandler& on_error = {});

}  // namespace seekhost
