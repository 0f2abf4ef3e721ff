#include "hosts/seekhost/core/search_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/seekhost/core/source_search.h"

namespace seekhost {
namespace {

constexpr std::size_t kMaxThreads = 64;
// Entries go to the threads in batches, so that the threads wait for each
// other (a round trip to the system each time) once a batch, not once an
// entry. The first batch holds one entry, so that its lines come at once.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;
constexpr std::size_t kBatchEntries = 512;
// Batches given out and not yet handed on, per thread: what a search holds
// in memory at once, whatever the library's size.
constexpr std::size_t kBatchesPerThread = 3;

// One place of the order: an entry to search, an entry that the index
// passed over, or the errors of a library's read.
struct Item {
  enum class Kind { kEntry, kPassedOver, kErrors } kind = Kind::kEntry;
  const std::string* library = nullptr;
  std::size_t name_start = 0, name_length = 0;  // in the batch's names
  std::int16_t type = 0;
  std::size_t source_start = 0, source_length = 0;  // in the batch's sources
  std::size_t lines_start = 0, lines_end = 0;       // in the batch's findings
  std::size_t context_start = 0, context_end = 0;
  std::size_t errors_start = 0, errors_end = 0;
  bool matched = false;
  std::size_t passed_over = 1;  // entries a kPassedOver place stands for
  // Printed on the searching thread, when the hits are: in the batch's output.
  std::size_t hits = 0;
  std::size_t output_start = 0, output_end = 0, lead = 0;
  std::size_t hit_ends_start = 0;  // in the batch's hit ends, `hits` of them
};

// Entries with their sources, laid end to end, and what their search found.
// A batch's room is kept from one use to the next, so that once a search
// runs its threads take no memory from the heap, which they would wait for
// each other to do.
struct Batch {
  std::size_t sequence = 0;
  std::vector<Item> items;
  std::string names, sources;
  Findings findings;
  std::string output;
  std::vector<std::size_t> hit_ends;  // each relative to its item's output_start
  void Clear() {
    items.clear();
    names.clear();
    sources.clear();
    findings.Clear();
    output.clear();
    hit_ends.clear();
  }
  std::string_view Name(const Item& item) const {
    return std::string_view(names).substr(item.name_start, item.name_length);
  }
  std::string_view Source(const Item& item) const {
    return std::string_view(sources).substr(item.source_start, item.source_length);
  }
};

void SearchCaught(SourceSearch& search, const std::string& library, std::string_view entry, std::int16_t type,
                  std::string_view source, Findings* findings, Item* item) {
  item->lines_start = findings->lines.size();
  item->context_start = findings->hits_with_context.size();
  item->errors_start = findings->errors.size();
  try {
    item->matched = search.Search(library, entry, type, source, findings);
  } catch (const std::exception& error) {
    // What was appended for this entry stays out of its place.
    findings->lines.resize(item->lines_start);
    findings->hits_with_context.resize(item->context_start);
    item->matched = false;
    findings->errors.push_back(library + ":" + std::string(entry) + ": cannot search the entry's source (" +
                               error.what() + ")");
  }
  item->lines_end = findings->lines.size();
  item->context_end = findings->hits_with_context.size();
  item->errors_end = findings->errors.size();
}

std::size_t HitsOf(const Item& item) {
  return item.context_end > item.context_start ? item.context_end - item.context_start
                                               : item.lines_end - item.lines_start;
}

// Appends what the entry's hits print to `out`; `hit` is room kept from one
// hit to the next.
void FormatCaught(EntryFormatter& formatter, const std::string& library, std::string_view entry, std::int16_t type,
                  std::string_view source, Findings* findings, Item* item, SearchHit* hit, std::string* out,
                  std::vector<std::size_t>* hit_ends) {
  item->hits = HitsOf(*item);
  item->output_start = item->output_end = out->size();
  item->hit_ends_start = hit_ends->size();
  if (item->hits == 0) return;
  try {
    if (item->context_end > item->context_start) {
      for (std::size_t i = item->context_start; i < item->context_end; ++i) {
        formatter.AddHit(findings->hits_with_context[i], out);
        hit_ends->push_back(out->size() - item->output_start);
      }
      item->lead = formatter.EndEntry(findings->hits_with_context[item->context_end - 1], item->hits, out);
    } else {
      for (std::size_t i = item->lines_start; i < item->lines_end; ++i) {
        FillHit(library, entry, type, source, *findings, findings->lines[i], hit);
        formatter.AddHit(*hit, out);
        hit_ends->push_back(out->size() - item->output_start);
      }
      item->lead = formatter.EndEntry(*hit, item->hits, out);
    }
  } catch (const std::exception& error) {
    out->resize(item->output_start);
    hit_ends->resize(item->hit_ends_start);
    item->hits = 0;
    item->lines_end = item->lines_start;
    item->context_end = item->context_start;
    findings->errors.push_back(library + ":" + std::string(entry) + ": cannot print the entry's lines (" +
                               error.what() + ")");
    item->errors_end = findings->errors.size();
    return;
  }
  item->output_end = out->size();
}

void SearchBatch(SourceSearch* search, EntryFormatter* formatter, SearchHit* hit, Batch* batch) {
  for (Item& item : batch->items) {
    if (item.kind != Item::Kind::kEntry) continue;
    if (search != nullptr) {
      SearchCaught(*search, *item.library, batch->Name(item), item.type, batch->Source(item), &batch->findings, &item);
      if (formatter != nullptr) {
        FormatCaught(*formatter, *item.library, batch->Name(item), item.type, batch->Source(item), &batch->findings,
                     &item, hit, &batch->output, &batch->hit_ends);
      }
      continue;
    }
    item.lines_start = item.lines_end = batch->findings.lines.size();
    item.errors_start = batch->findings.errors.size();
    batch->findings.errors.push_back(*item.library + ":" + std::string(batch->Name(item)) +
                                     ": cannot search the entry's source (out of memory)");
    item.errors_end = batch->findings.errors.size();
  }
}

// Threads that search batches as the read fills them. Batches come from a
// pool, are searched in any order, taken back in the order they were given,
// and go back to the pool once handed on.
class Searchers {
 public:
  Searchers(const SearchRequest& request, const MatchRules& rules, std::size_t threads,
            const FormatterMaker* make_formatter)
      : batches_(threads * kBatchesPerThread) {
    for (Batch& batch : batches_) free_.push_back(&batch);
    if (make_formatter != nullptr) {
      for (std::size_t i = 0; i < threads; ++i) formatters_.push_back((*make_formatter)());
    }
    try {
      for (std::size_t i = 0; i < threads; ++i) {
        EntryFormatter* formatter = make_formatter != nullptr ? formatters_[i].get() : nullptr;
        threads_.emplace_back([this, &request, &rules, formatter] { Serve(request, rules, formatter); });
      }
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~Searchers() { Stop(); }
  Searchers(const Searchers&) = delete;
  Searchers& operator=(const Searchers&) = delete;

  // A batch to fill, once one is free; null once the search has stopped.
  Batch* Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return stopped_ || !free_.empty(); });
    if (stopped_) return nullptr;
    Batch* batch = free_.back();
    free_.pop_back();
    lock.unlock();
    batch->Clear();
    return batch;
  }
  bool HasFree() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !free_.empty();
  }

  void Submit(Batch* batch) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch->sequence = submitted_++;
      queue_.push_back(batch);
    }
    work_ready_.notify_one();
  }
  // No batch comes after those submitted.
  void EndSubmitting() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      submitting_ended_ = true;
    }
    searched_.notify_all();
  }

  // The next batch in the order once it is searched (with `wait`, waiting
  // for it); null when it is not searched yet, or when there is none left.
  Batch* Next(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [&] {
      return done_.count(taken_) != 0 || (submitting_ended_ && taken_ == submitted_) || stopped_;
    };
    if (wait) searched_.wait(lock, ready);
    const auto found = done_.find(taken_);
    if (found == done_.end() || stopped_) return nullptr;
    Batch* batch = found->second;
    done_.erase(found);
    ++taken_;
    return batch;
  }
  bool AllTaken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return submitting_ended_ && taken_ == submitted_;
  }
  void Release(Batch* batch) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(batch);
    }
    freed_.notify_one();
  }

  // Ends the search: whoever waits for a batch gets none.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    work_ready_.notify_all();
    freed_.notify_all();
    searched_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void Serve(const SearchRequest& request, const MatchRules& rules, EntryFormatter* formatter) {
    std::optional<SourceSearch> search;
    SearchHit hit;  // each hit in turn, its texts' room kept
    try {
      search.emplace(request, rules);
    } catch (...) {
      // The caller's own search compiled, so only memory can have run out:
      // what this thread takes is reported as not searched.
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      if (stopped_) return;
      Batch* batch = queue_.front();
      queue_.pop_front();
      lock.unlock();
      SearchBatch(search ? &*search : nullptr, formatter, &hit, batch);
      lock.lock();
      done_.emplace(batch->sequence, batch);
      searched_.notify_all();
    }
  }

  std::vector<Batch> batches_;
  std::vector<std::unique_ptr<EntryFormatter>> formatters_;  // one per thread, when the hits are printed
  std::mutex mutex_;
  std::condition_variable work_ready_, searched_, freed_;
  std::vector<Batch*> free_;
  std::deque<Batch*> queue_;
  std::map<std::size_t, Batch*> done_;
  std::size_t submitted_ = 0, taken_ = 0;
  bool submitting_ended_ = false;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

class Search {
 public:
  Search(EntryReader& reader, const SearchRequest& request, const MatchRules& rules,
         const std::function<bool(const SearchHit&)>& on_hit,
         const std::function<bool(const SearchProgress&)>& on_progress, const ErrorHandler& on_error)
      : reader_(reader),
        request_(request),
        rules_(rules),
        on_hit_(on_hit),
        on_progress_(on_progress),
        errors_(&summary_.errors, on_error) {}
  // With the hits printed on the searching threads.
  void PrintWith(const FormatterMaker& make_formatter, const std::function<bool(const EntryOutput&)>& on_output) {
    make_formatter_ = &make_formatter;
    on_output_ = &on_output;
  }

  SearchSummary Run() {
    try {
      search_.emplace(request_, rules_);
    } catch (const RegexError& error) {
      errors_.Add("not a regular expression: " + std::string(error.what()));
      return summary_;
    } catch (const std::invalid_argument& error) {
      errors_.Add(error.what());
      return summary_;
    }
    if (!reader_.Prepare(request_.libraries, errors_)) return summary_;
    std::size_t threads = request_.threads;
    if (threads == 0) {
      threads = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
      // A read on a thread of its own keeps one processor busy: the
      // searchers take the others (measured faster than one more searcher).
      if (threads > 2 && reader_.ReadsOnAnyThread()) --threads;
    }
    threads = std::min(threads, kMaxThreads);
    selection_.name = request_.entry_glob;
    selection_.name_is_pattern = true;
    selection_.type = request_.entry_type;
    if (const std::optional<std::string> index_text = search_->IndexText()) selection_.candidate_text = *index_text;
    filtered_ = !request_.entry_glob.empty() || request_.entry_type.has_value();
    // Unfiltered, the entries that the index passes over need not be read at
    // all: the library's count says how many they were.
    selection_.candidates_only = !filtered_ && !selection_.candidate_text.empty();

    if (threads == 1) {
      if (make_formatter_ != nullptr) formatter_ = (*make_formatter_)();
      ReadLibraries(0, false);
    } else {
      searchers_.emplace(request_, rules_, threads, make_formatter_);
      std::size_t resume = 0;
      if (reader_.ReadsOnAnyThread()) {
        // The read goes on beside the hand-over: while this thread hands on
        // (and the host prints) one batch, the next ones are read.
        std::thread reading([&] { resume = ReadLibraries(0, true); });
        while (Batch* batch = searchers_->Next(true)) HandOnBatch(batch);
        reading.join();
        if (resume < request_.libraries.size() && !stopped_)
          searchers_.emplace(request_, rules_, threads, make_formatter_);
      }
      if (resume < request_.libraries.size() && !stopped_) {
        reading_here_ = true;
        ReadLibraries(resume, false);
        while (Batch* batch = searchers_->Next(true)) HandOnBatch(batch);
      }
      searchers_->Stop();
    }
    // A search stopped early counts the entries that it did not come to.
    if (stopped_ && !filtered_) summary_.entries_total = std::max(summary_.entries_total, expected_.load());
    return summary_;
  }

 private:
  // Reads the libraries from the `first` on; with `apart`, on a thread of
  // its own. Returns the library to read again on the caller's thread, or
  // the count of them.
  std::size_t ReadLibraries(std::size_t first, bool apart) {
    std::size_t resume = request_.libraries.size();
    for (std::size_t i = first; i < request_.libraries.size() && !stopped_; ++i) {
      const std::string& library = request_.libraries[i];
      bool first_entry = true;
      std::size_t handed_on = 0;
      std::int32_t held = -1;
      // Kept with their statuses apart, as the caller's handler gets them.
      std::vector<PendingError> read_errors;
      std::vector<std::string> read_lines;
      ErrorList library_errors(&read_lines, [&](const std::string& what, std::optional<int> status) {
        read_errors.emplace_back(what, status);
      });
      const EntryReader::Result result = reader_.Read(
          library, selection_,
          [&](const EntryRecord& entry) {
            if (first_entry && !filtered_) expected_ += static_cast<std::size_t>(std::max(entry.library_entries, 0));
            first_entry = false;
            ++handed_on;
            Take(entry, entry.library != nullptr ? *entry.library : library);
            return stopped_.load();
          },
          library_errors, &held);
      if (result == EntryReader::Result::kOnCallersThread && apart) {
        resume = i;
        break;
      }
      if (result == EntryReader::Result::kRead && selection_.candidates_only && !stopped_ && held >= 0 &&
          static_cast<std::size_t>(held) > handed_on) {
        if (first_entry) expected_ += static_cast<std::size_t>(held);
        PlacePassedOver(static_cast<std::size_t>(held) - handed_on);
      }
      if (!read_errors.empty()) PlaceErrors(std::move(read_errors));
    }
    if (searchers_) {
      if (filling_ != nullptr) Submit();
      searchers_->EndSubmitting();
    }
    return resume;
  }

  // An entry as the read hands it on: searched here with one thread, else
  // put in the batch being filled for the threads.
  void Take(const EntryRecord& entry, const std::string& library) {
    ++read_;
    const std::string_view source(entry.source != nullptr ? entry.source : "",
                                  entry.source != nullptr ? static_cast<std::size_t>(entry.source_size) : 0);
    Item item;
    item.kind = entry.passed_over ? Item::Kind::kPassedOver : Item::Kind::kEntry;
    if (!searchers_) {
      findings_.Clear();
      output_.clear();
      hit_ends_.clear();
      if (!entry.passed_over) {
        SearchCaught(*search_, library, entry.name, entry.type, source, &findings_, &item);
        if (formatter_) {
          FormatCaught(*formatter_, library, entry.name, entry.type, source, &findings_, &item, &hit_, &output_,
                       &hit_ends_);
        }
      }
      Deliver(library, entry.name, entry.type, source, findings_, output_, hit_ends_, item);
      return;
    }
    Batch* batch = Filling();
    if (batch == nullptr) return;
    if (!entry.passed_over) {
      item.library = &library;
      item.name_start = batch->names.size();
      item.name_length = entry.name.size();
      batch->names.append(entry.name.data(), entry.name.size());
      item.type = entry.type;
      item.source_start = batch->sources.size();
      item.source_length = source.size();
      batch->sources.append(source.data(), source.size());
    }
    batch->items.push_back(item);
    if (first_batch_ || batch->sources.size() >= kBatchBytes || batch->items.size() >= kBatchEntries) Submit();
  }

  // Entries that the index passed over and the read did not hand on.
  void PlacePassedOver(std::size_t count) {
    Item item;
    item.kind = Item::Kind::kPassedOver;
    item.passed_over = count;
    read_ += count;
    if (!searchers_) {
      Deliver(kNoLibrary, {}, 0, {}, findings_, output_, hit_ends_, item);
      return;
    }
    Batch* batch = Filling();
    if (batch != nullptr) batch->items.push_back(item);
  }

  void PlaceErrors(std::vector<PendingError> errors) {
    if (!searchers_) {
      for (const PendingError& error : errors) errors_.Add(error);
      return;
    }
    Batch* batch = Filling();
    if (batch == nullptr) return;
    Item item;
    item.kind = Item::Kind::kErrors;
    item.errors_start = batch->findings.errors.size();
    for (PendingError& error : errors) batch->findings.errors.push_back(std::move(error));
    item.errors_end = batch->findings.errors.size();
    batch->items.push_back(item);
  }

  // The batch being filled; null once the search has stopped. Read on the
  // caller's thread, the batches searched are handed on until one is free.
  Batch* Filling() {
    if (filling_ == nullptr) {
      if (reading_here_) {
        while (!stopped_ && !searchers_->HasFree()) {
          if (Batch* batch = searchers_->Next(true)) HandOnBatch(batch);
        }
      }
      filling_ = searchers_->Acquire();
    }
    return filling_;
  }

  void Submit() {
    first_batch_ = false;
    searchers_->Submit(filling_);
    filling_ = nullptr;
    if (reading_here_) {
      while (Batch* batch = searchers_->Next(false)) HandOnBatch(batch);
    }
  }

  void HandOnBatch(Batch* batch) {
    for (const Item& item : batch->items) {
      Deliver(item.library != nullptr ? *item.library : kNoLibrary, batch->Name(item), item.type, batch->Source(item),
              batch->findings, batch->output, batch->hit_ends, item);
    }
    searchers_->Release(batch);
  }

  void Deliver(const std::string& library, std::string_view entry, std::int16_t type, std::string_view source,
               const Findings& findings, const std::string& output, const std::vector<std::size_t>& hit_ends,
               const Item& item) {
    if (stopped_) return;
    for (std::size_t i = item.errors_start; i < item.errors_end; ++i) errors_.Add(findings.errors[i]);
    if (item.kind == Item::Kind::kErrors) return;
    if (item.kind == Item::Kind::kPassedOver) {
      summary_.entries_total += item.passed_over;
      summary_.entries_passed_over += item.passed_over;
      return;
    }
    ++summary_.entries_total;
    if (on_progress_) {
      const std::size_t done = summary_.entries_searched + summary_.entries_passed_over;
      const std::size_t total = std::max(filtered_ ? read_.load() : expected_.load(), summary_.entries_total);
      if (!on_progress_({done, total})) return Stop();
    }
    ++summary_.entries_searched;
    if (item.matched) ++summary_.entries_matched;
    if (on_output_ != nullptr) {
      if (item.hits == 0) return;
      summary_.hits += item.hits;
      EntryOutput printed;
      printed.library = library;
      printed.entry = entry;
      printed.hits = item.hits;
      printed.text = std::string_view(output).substr(item.output_start, item.output_end - item.output_start);
      printed.lead = item.lead;
      printed.hit_ends = hit_ends.data() + item.hit_ends_start;
      if (!(*on_output_)(printed)) return Stop();
      return;
    }
    if (item.context_end > item.context_start) {
      for (std::size_t i = item.context_start; i < item.context_end; ++i) {
        ++summary_.hits;
        if (!on_hit_(findings.hits_with_context[i])) return Stop();
      }
      return;
    }
    for (std::size_t i = item.lines_start; i < item.lines_end; ++i) {
      FillHit(library, entry, type, source, findings, findings.lines[i], &hit_);
      ++summary_.hits;
      if (!on_hit_(hit_)) return Stop();
    }
  }

  void Stop() {
    stopped_ = true;
    summary_.cancelled = true;
    if (searchers_) searchers_->Stop();
  }

  static inline const std::string kNoLibrary;

  EntryReader& reader_;
  const SearchRequest& request_;
  const MatchRules rules_;
  const std::function<bool(const SearchHit&)>& on_hit_;
  const std::function<bool(const SearchProgress&)>& on_progress_;
  SearchSummary summary_;
  ErrorList errors_;
  EntrySelection selection_;
  std::optional<SourceSearch> search_;
  Findings findings_;  // of the entry searched on this thread
  SearchHit hit_;      // each hit in turn, its texts' room kept
  const FormatterMaker* make_formatter_ = nullptr;
  const std::function<bool(const EntryOutput&)>* on_output_ = nullptr;
  std::unique_ptr<EntryFormatter> formatter_;  // with one thread
  std::string output_;                         // what the entry searched on this thread printed
  std::vector<std::size_t> hit_ends_;
  std::optional<Searchers> searchers_;
  Batch* filling_ = nullptr;  // by the reading thread
  bool first_batch_ = true;
  bool reading_here_ = false;             // the read has come back to the caller's thread
  std::atomic<std::size_t> read_{0};      // entries the read handed on
  std::atomic<std::size_t> expected_{0};  // entries that the libraries begun hold
  bool filtered_ = false;
  std::atomic<bool> stopped_{false};
};

}  // namespace

SearchSummary RunSearch(EntryReader& reader, const SearchRequest& request, const MatchRules& rules,
                        const std::function<bool(const SearchHit&)>& on_hit,
                        const std::function<bool(const SearchProgress&)>& on_progress, const ErrorHandler& on_error) {
  return Search(reader, request, rules, on_hit, on_progress, on_error).Run();
}

SearchSummary RunSearch(EntryReader& reader, const SearchRequest& request, const MatchRules& rules,
                        const FormatterMaker& make_formatter, const std::function<bool(const EntryOutput&)>& on_output,
                        const std::function<bool(const SearchProgress&)>& on_progress, const ErrorHandler& on_error) {
  const std::function<bool(const SearchHit&)> no_hits;
  Search search(reader, request, rules, no_hits, on_progress, on_error);
  search.PrintWith(make_formatter, on_output);
  return search.Run();
}

}  // namespace seekhost
