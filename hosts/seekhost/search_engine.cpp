/*
 * Runs a search request over whole libraries or over a class family only. Both Run overloads pass
 * a callback to SearchIn, which builds the store reader, works out the family when one is asked
 * for, and calls back with a reader that hands on the family's entries. The callback starts
 * RunSearch and, within a family, has each hit filled with its class and depth before the caller's
 * function or formatter gets it. Reader and family are locals of SearchIn, and the lambdas hold
 * them by reference, so nothing made from them may be used after the callback returns.
 */
#include "hosts/seekhost/search_engine.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "hosts/seekhost/class_relations.h"
#include "hosts/seekhost/code_page_case.h"
#include "hosts/seekhost/core/search_run.h"
#include "hosts/seekhost/library_entries.h"
#include "hosts/seekhost/store_entry_reader.h"

namespace seekhost {
namespace {

// The class and its ancestors, nearest first whatever library each stands
// in: each library read once, the family's entries held (a chain holds a
// few), then handed on in the family's order, each as of its own library.
class AncestorEntryReader : public EntryReader {
 public:
  AncestorEntryReader(EntryReader& reader, const FamilyChoice& family) : reader_(reader), family_(family) {}
  bool Prepare(const std::vector<std::string>& libraries, ErrorList& errors) override {
    // Read is called with one library at a time but needs the whole list, so it is kept here. Held
    // entries point to its strings, so the list must not change while entries are held.
    libraries_ = libraries;
    return reader_.Prepare(libraries, errors);
  }
  // The job's first library stands for them all; the others hand on nothing.
  Result Read(const std::string& library, const EntrySelection& selection, const Visit& visit, ErrorList& errors,
              std::int32_t* library_entries) override {
    // Each family entry is counted as it is handed on, passed over or not.
    if (library_entries != nullptr) *library_entries = -1;
    // With the libraries A, B and C, the call for A reads all three, and the calls for B and C
    // return kRead without a visit. The flag keeps a second call for A from handing the family on
    // twice.
    if (libraries_.empty() || library != libraries_.front() || read_) return Result::kRead;
    read_ = true;
    EntrySelection each = selection;
    // Were only candidates asked for, the others could be missing from what is handed on, and the
    // count made from it would fall short.
    each.candidates_only = false;
    FamilyEntryReader family_entries(reader_, family_);
    Result result = Result::kRead;
    for (const std::string& one : libraries_) {
      if (family_entries.Read(
              one, each, [&](const EntryRecord& entry) { return Hold(one, entry); }, errors) == Result::kFailed) {
        // One failed library does not end the loop: the others are still read, and what was held
        // is still handed on. The failure shows in the result alone.
        result = Result::kFailed;
      }
    }
    // The members' addresses give the order, so the family has to keep its members in one array in
    // that order. std::less orders pointers even where a plain < would be unspecified. The sort is
    // stable, so entries of the same member, such as two types under one name, stay in the order
    // they were read.
    std::stable_sort(held_.begin(), held_.end(),
                     [](const Held& a, const Held& b) { return std::less<const FamilyMember*>()(a.member, b.member); });
    for (const Held& entry : held_) {
      EntryRecord record;
      record.name = entry.name;
      record.type = entry.type;
      record.time_stamp = entry.time_stamp;
      record.comments = entry.comments;
      record.passed_over = entry.passed_over;
      // A passed-over entry keeps its source unset, so that the visitor does not take the empty
      // held string for a source that was read.
      if (!entry.passed_over) {
        record.source = entry.source.data();
        record.source_size = static_cast<std::int32_t>(entry.source.size());
      }
      record.library = entry.library;
      // The source and library pointers lead into what this reader holds, so a visitor copies
      // whatever it needs after it returns. Stopping leaves the loop rather than the method, so
      // that the held entries are still released below.
      if (visit(record)) break;
    }
    held_.clear();
    return result;
  }

 private:
  struct Held {
    const FamilyMember* member;  // its place in the family's order
    const std::string* library;
    std::string name;
    std::int16_t type;
    std::int32_t time_stamp;
    std::string comments, source;
    bool passed_over;
  };

  // Copies the entry, as the record's source may be gone once the callback returns: the tavimgr
  // route unloads it right after the visit. Returns false so that the read goes on, because the
  // nearest class may stand in the last library. The library is an element of libraries_, so the
  // search for it finds its place.
  bool Hold(const std::string& library, const EntryRecord& entry) {
    const FamilyMember* member = family_.MemberOf(library, entry.name);
    const auto place = std::find(libraries_.begin(), libraries_.end(), library);
    Held held{member,
              &*place,
              std::string(entry.name),
              entry.type,
              entry.time_stamp,
              std::string(entry.comments),
              entry.source != nullptr ? std::string(entry.source, static_cast<std::size_t>(entry.source_size))
                                      : std::string(),
              entry.passed_over};
    held_.push_back(std::move(held));
    return false;
  }

  EntryReader& reader_;
  const FamilyChoice& family_;
  std::vector<std::string> libraries_;
  bool read_ = false;
  std::vector<Held> held_;
};

// Hits of a family's entries carry the entry's class and its steps from the
// class asked about.
void AddFamily(const FamilyChoice& family, const SearchHit& hit, SearchHit* in_family) {
  *in_family = hit;
  // A hit whose entry is no member keeps the class fields it came with.
  if (const FamilyMember* member = family.MemberOf(hit.library, hit.entry)) {
    in_family->class_name = std::string(family.RelationOf(*member).class_name);
    in_family->family_depth = member->depth;
  }
}

// Wraps the caller's formatter and gives it hits with the family's fields filled in. The one hit
// buffer is overwritten by the next call, so an instance must not serve two threads at once; Run's
// maker builds a new one each time it is called.
class FamilyFormatter : public EntryFormatter {
 public:
  FamilyFormatter(const FamilyChoice& family, std::unique_ptr<EntryFormatter> formatter)
      : family_(family), formatter_(std::move(formatter)) {}
  void AddHit(const SearchHit& hit, std::string* out) override {
    AddFamily(family_, hit, &in_family_);
    formatter_->AddHit(in_family_, out);
  }
  std::size_t EndEntry(const SearchHit& last, std::size_t hits, std::string* out) override {
    // The last hit arrives as the search made it, without the class fields, so it is filled in
    // again here.
    AddFamily(family_, last, &in_family_);
    return formatter_->EndEntry(in_family_, hits, out);
  }

 private:
  const FamilyChoice& family_;
  std::unique_ptr<EntryFormatter> formatter_;
  SearchHit in_family_;
};

// The search over the one read of each library; within a class family, of
// the family's entries only. `run` runs it over the reader given, with the
// family when there is one.
template <typename RunOver>
SearchSummary SearchIn(seekhost::Dlls& dlls, const SearchRequest& request, const ErrorHandler& on_error,
                       const RunOver& run) {
  StoreEntryReader reader(dlls);
  // A null family tells the callback that hits need no class fields.
  if (request.family == FamilyScope::kAll) return run(reader, nullptr);
  SearchSummary prepared;
  ErrorList errors(&prepared.errors, on_error);
  FamilyChoice family;
  if (!family.Prepare(request.libraries, request.family, request.family_class, errors, &prepared.notes)) {
    // Without a usable family there is nothing to search: the summary holds just the errors and
    // notes of the attempt.
    return prepared;
  }
  SearchSummary summary;
  if (request.family == FamilyScope::kClassAndAncestors) {
    AncestorEntryReader ancestors(reader, family);
    summary = run(ancestors, &family);
  } else {
    // The descendants, in the libraries' order.
    FamilyEntryReader descendants(reader, family);
    summary = run(descendants, &family);
  }
  // The family's notes were made before the search, so they go ahead of the search's own.
  summary.notes.insert(summary.notes.begin(), prepared.notes.begin(), prepared.notes.end());
  return summary;
}

}  // namespace

SearchEngine::SearchEngine(seekhost::Dlls& dlls) : dlls_(dlls) {}

SearchSummary SearchEngine::Run(const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
                                const std::function<bool(const SearchProgress&)>& on_progress,
                                const ErrorHandler& on_error) {
  return SearchIn(dlls_, request, on_error, [&](EntryReader& reader, const FamilyChoice* family) {
    if (family == nullptr) return RunSearch(reader, request, MatchRulesOf(request), on_hit, on_progress, on_error);
    // One buffer serves the whole search, since on_hit runs on the caller's thread, one hit after
    // another. The reference on_hit gets holds good until it returns.
    SearchHit in_family;
    return RunSearch(
        reader, request, MatchRulesOf(request),
        [&](const SearchHit& hit) {
          AddFamily(*family, hit, &in_family);
          return on_hit(in_family);
        },
        on_progress, on_error);
  });
}

SearchSummary SearchEngine::Run(const SearchRequest& request, const FormatterMaker& make_formatter,
                                const std::function<bool(const EntryOutput&)>& on_output,
                                const std::function<bool(const SearchProgress&)>& on_progress,
                                const ErrorHandler& on_error) {
  return SearchIn(dlls_, request, on_error, [&](EntryReader& reader, const FamilyChoice* family) {
    if (family == nullptr) {
      return RunSearch(reader, request, MatchRulesOf(request), make_formatter, on_output, on_progress, on_error);
    }
    // Each call makes a fresh inner formatter and wraps it, so the searching threads share no
    // buffer.
    const FormatterMaker in_family = [&] { return std::make_unique<FamilyFormatter>(*family, make_formatter()); };
    return RunSearch(reader, request, MatchRulesOf(request), in_family, on_output, on_progress, on_error);
  });
}

}  // namespace seekhost
