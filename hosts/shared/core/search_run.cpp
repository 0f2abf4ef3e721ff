#include "core/search_run.h"

#include <algorithm>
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

#include "core/source_search.h"

namespace seekhost {
namespace {

constexpr std::size_t kMaxThreads = 64;
// Entries go to the threads in batches, so that the threads wait for each
// other (which costs a round trip to the system each) once a batch, not once
// an entry. The first batch holds one entry, so that its lines come at once.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;
constexpr std::size_t kBatchEntries = 256;
// Sources copied for the threads and findings not yet handed on: bounded, so
// that a search's memory does not grow with the library.
constexpr std::size_t kMaxPendingBytes = std::size_t{32} << 20;
constexpr std::size_t kMaxPendingPerThread = 4;

// What is handed on in one place of the order: an entry's findings, an entry
// the index passed over, or the errors of a library's read.
struct Outcome {
  enum class Kind { kSearched, kPassedOver, kErrors } kind = Kind::kSearched;
  EntryFindings findings;
};

// An entry to search, or (with no library) an outcome that needs no search.
struct Item {
  const std::string* library = nullptr;
  std::string entry;
  std::int16_t type = 0;
  std::string source;
  Outcome outcome;
};

struct Batch {
  std::size_t sequence = 0;
  std::size_t bytes = 0;
  std::vector<Item> items;
};

void SearchCaught(const SourceSearch& search, const std::string& library, std::string_view entry, std::int16_t type,
                  std::string_view source, EntryFindings* findings) {
  try {
    search.Search(library, entry, type, source, findings);
  } catch (const std::exception& error) {
    *findings = EntryFindings();
    findings->errors.push_back(library + ":" + std::string(entry) + ": cannot search the entry's source (" +
                               error.what() + ")");
  }
}

// Threads that search batches of entries as the read hands them on; the
// batches are taken back in the order of the sequence numbers given.
class Searchers {
 public:
  Searchers(const SearchRequest& request, std::size_t threads) {
    try {
      for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this, &request] { Serve(request); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~Searchers() { Stop(); }
  Searchers(const Searchers&) = delete;
  Searchers& operator=(const Searchers&) = delete;

  void Submit(Batch batch) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_bytes_ += batch.bytes;
      ++pending_;
      queue_.push_back(std::move(batch));
    }
    work_ready_.notify_one();
  }

  // The batch of `sequence` once it is searched; with `wait`, waits for it.
  std::optional<Batch> Take(std::size_t sequence, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) outcome_ready_.wait(lock, [&] { return done_.count(sequence) != 0; });
    const auto found = done_.find(sequence);
    if (found == done_.end()) return std::nullopt;
    Batch batch = std::move(found->second);
    done_.erase(found);
    --pending_;
    pending_bytes_ -= batch.bytes;
    return batch;
  }

  bool Full(std::size_t threads) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_bytes_ > kMaxPendingBytes || pending_ > kMaxPendingPerThread * threads;
  }

 private:
  void Serve(const SearchRequest& request) {
    std::optional<SourceSearch> search;
    try {
      search.emplace(request);
    } catch (...) {
      // The caller's own search compiled, so only memory can have run out:
      // what this thread takes is reported as not searched.
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      Batch batch = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      for (Item& item : batch.items) {
        if (item.library == nullptr) continue;
        if (search) {
          SearchCaught(*search, *item.library, item.entry, item.type, item.source, &item.outcome.findings);
        } else {
          item.outcome.findings.errors.push_back(*item.library + ":" + item.entry +
                                                 ": cannot search the entry's source (out of memory)");
        }
      }
      lock.lock();
      const std::size_t sequence = batch.sequence;
      done_.emplace(sequence, std::move(batch));
      outcome_ready_.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  std::mutex mutex_;
  std::condition_variable work_ready_, outcome_ready_;
  std::deque<Batch> queue_;
  std::map<std::size_t, Batch> done_;
  std::size_t pending_bytes_ = 0;
  std::size_t pending_ = 0;  // batches submitted, not yet taken
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class Search {
 public:
  Search(EntryReader& reader, const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
         const std::function<bool(const SearchProgress&)>& on_progress, const ErrorHandler& on_error)
      : reader_(reader),
        request_(request),
        on_hit_(on_hit),
        on_progress_(on_progress),
        errors_(&summary_.errors, on_error) {}

  SearchSummary Run() {
    try {
      search_.emplace(request_);
    } catch (const RegexError& error) {
      errors_.Add("not a regular expression: " + std::string(error.what()));
      return summary_;
    } catch (const std::invalid_argument& error) {
      errors_.Add(error.what());
      return summary_;
    }
    if (!reader_.Prepare(request_.libraries, errors_)) return summary_;
    threads_ = request_.threads != 0 ? request_.threads : std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    threads_ = std::min(threads_, kMaxThreads);
    if (threads_ > 1) searchers_.emplace(request_, threads_);

    EntrySelection selection;
    selection.name = request_.entry_glob;
    selection.name_is_pattern = true;
    selection.type = request_.entry_type;
    if (search_->plain_text()) selection.candidate_text = *search_->plain_text();
    filtered_ = !request_.entry_glob.empty() || request_.entry_type.has_value();
    for (const std::string& library : request_.libraries) {
      if (stopped_) break;
      bool first = true;
      std::vector<std::string> read_errors;
      ErrorList library_errors(&read_errors, {});
      reader_.Read(
          library, selection,
          [&](const EntryRecord& entry) {
            if (first && !filtered_) expected_ += static_cast<std::size_t>(std::max(entry.library_entries, 0));
            first = false;
            Take(entry, library);
            return stopped_;
          },
          library_errors);
      if (!read_errors.empty()) {
        Outcome outcome;
        outcome.kind = Outcome::Kind::kErrors;
        outcome.findings.errors = std::move(read_errors);
        Place(std::move(outcome));
      }
    }
    if (searchers_ && !stopped_) SubmitBatch();
    while (searchers_ && !stopped_ && delivered_ < sequence_) HandOn(true);
    // A search stopped early counts the entries that it did not come to.
    if (stopped_ && !filtered_) summary_.entries_total = std::max(summary_.entries_total, expected_);
    return summary_;
  }

 private:
  // An entry as the read hands it on: searched here with one thread, else
  // put in the batch for the threads, and whatever is ready handed on.
  void Take(const EntryRecord& entry, const std::string& library) {
    ++summary_.entries_total;
    const std::string_view source(entry.source != nullptr ? entry.source : "",
                                  entry.source != nullptr ? static_cast<std::size_t>(entry.source_size) : 0);
    Outcome outcome;
    if (entry.passed_over) outcome.kind = Outcome::Kind::kPassedOver;
    if (!searchers_) {
      if (!entry.passed_over) SearchCaught(*search_, library, entry.name, entry.type, source, &outcome.findings);
      Deliver(&library, entry.name, entry.type, source, outcome);
      return;
    }
    Item item;
    if (!entry.passed_over) {
      item.library = &library;
      item.entry = std::string(entry.name);
      item.type = entry.type;
      item.source = std::string(source);
    }
    item.outcome = std::move(outcome);
    batch_.bytes += item.source.size();
    batch_.items.push_back(std::move(item));
    if (sequence_ == 0 || batch_.bytes >= kBatchBytes || batch_.items.size() >= kBatchEntries) SubmitBatch();
  }

  // An outcome in the next place of the order.
  void Place(Outcome outcome) {
    if (!searchers_) {
      Deliver(nullptr, {}, 0, {}, outcome);
      return;
    }
    Item item;
    item.outcome = std::move(outcome);
    batch_.items.push_back(std::move(item));
  }

  void SubmitBatch() {
    if (batch_.items.empty()) return;
    batch_.sequence = sequence_++;
    searchers_->Submit(std::move(batch_));
    batch_ = Batch();
    while (!stopped_ && delivered_ < sequence_ && HandOn(false)) {
    }
    while (!stopped_ && searchers_->Full(threads_)) HandOn(true);
  }

  // Hands on the next batch in the order, if it is searched (or, with
  // `wait`, once it is); false when it was not ready.
  bool HandOn(bool wait) {
    std::optional<Batch> batch = searchers_->Take(delivered_, wait);
    if (!batch) return false;
    ++delivered_;
    for (Item& item : batch->items) Deliver(item.library, item.entry, item.type, item.source, item.outcome);
    return true;
  }

  // Hands on what one place of the order holds; `library` is null for an
  // outcome without an entry searched.
  void Deliver(const std::string* library, std::string_view entry, std::int16_t type, std::string_view source,
               Outcome& outcome) {
    if (stopped_) return;
    for (std::string& error : outcome.findings.errors) errors_.Add(std::move(error));
    if (outcome.kind == Outcome::Kind::kErrors) return;
    if (on_progress_) {
      const std::size_t done = summary_.entries_searched + summary_.entries_passed_over;
      const std::size_t total = std::max(filtered_ ? summary_.entries_total : expected_, summary_.entries_total);
      if (!on_progress_({done, total})) return Stop();
    }
    if (outcome.kind == Outcome::Kind::kPassedOver) {
      ++summary_.entries_passed_over;
      return;
    }
    ++summary_.entries_searched;
    if (outcome.findings.matched) ++summary_.entries_matched;
    const EntryFindings& findings = outcome.findings;
    for (const SearchHit& hit : findings.hits_with_context) {
      ++summary_.hits;
      if (!on_hit_(hit)) return Stop();
    }
    if (!findings.hits_with_context.empty()) return;
    for (const FoundLine& line : findings.lines) {
      FillHit(*library, entry, type, source, findings, line, &hit_);
      ++summary_.hits;
      if (!on_hit_(hit_)) return Stop();
    }
  }

  void Stop() {
    stopped_ = true;
    summary_.cancelled = true;
  }

  EntryReader& reader_;
  const SearchRequest& request_;
  const std::function<bool(const SearchHit&)>& on_hit_;
  const std::function<bool(const SearchProgress&)>& on_progress_;
  SearchSummary summary_;
  ErrorList errors_;
  std::optional<SourceSearch> search_;
  std::size_t threads_ = 1;
  std::optional<Searchers> searchers_;
  SearchHit hit_;              // each hit in turn, its texts' room kept
  Batch batch_;                // being filled for the threads
  std::size_t sequence_ = 0;   // batches submitted
  std::size_t delivered_ = 0;  // batches handed on
  std::size_t expected_ = 0;   // entries that the libraries begun hold
  bool filtered_ = false;
  bool stopped_ = false;
};

}  // namespace

SearchSummary RunSearch(EntryReader& reader, const SearchRequest& request,
                        const std::function<bool(const SearchHit&)>& on_hit,
                        const std::function<bool(const SearchProgress&)>& on_progress, const ErrorHandler& on_error) {
  return Search(reader, request, on_hit, on_progress, on_error).Run();
}

}  // namespace seekhost
