/*
 * Reads a library's entries for a search by one of two routes: the store's bulk read, or tavimgr's
 * listing with a load per source. The constructor settles which is available, and a null store_
 * sends every read through tavimgr. A bulk read that fails before it hands on an entry is repeated
 * through tavimgr, but only on the thread that built the reader.
 */
#include "hosts/seekhost/store_entry_reader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "hosts/seekhost/library_entries.h"

namespace seekhost {

StoreEntryReader::StoreEntryReader(seekhost::Dlls& dlls) : dlls_(dlls) {
  try {
    store_ = std::make_unique<seekhost::StoreExtensions>();
  } catch (const std::exception&) {
    // A store without sessions of its own: tavimgr reads it.
  }
  // A store without the bulk read is dropped here, so that a non-null store_ is enough to tell
  // Read and ReadsOnAnyThread that it can be used.
  if (store_ && !store_->has_bulk_read()) store_.reset();
}

StoreEntryReader::~StoreEntryReader() = default;

bool StoreEntryReader::Prepare(const std::vector<std::string>& libraries, ErrorList& errors) {
  return SetLibraryList(dlls_, libraries, errors);
}

EntryReader::Result StoreEntryReader::Read(const std::string& library, const EntrySelection& selection,
                                           const Visit& visit, ErrorList& errors, std::int32_t* library_entries) {
  if (library_entries != nullptr) *library_entries = -1;
  // tavimgr's read hands on every entry, passed over or not.
  const auto through_tavimgr = [&] {
    return ReadThroughTavimgr(library, selection, visit, errors) ? Result::kRead : Result::kFailed;
  };
  if (!store_) return through_tavimgr();
  // Once the visitor has seen an entry, a second read would hand it on twice, so the flag rules
  // out the fallback.
  bool handed_on = false;
  const std::optional<ReadOutcome> outcome = store_->ReadEntries(
      library, selection,
      [&](const EntryRecord& entry) {
        handed_on = true;
        return visit(entry);
      },
      nullptr, library_entries);
  // The outcome is there without a test: ReadEntries returns nothing only when the bulk read is
  // missing, which the constructor has ruled out.
  if (outcome->status == 0) return Result::kRead;
  // A library that cannot be read at all is read through tavimgr again, so
  // that it is reported as it always was, tavimgr's boxes too: those only
  // the caller's thread catches.
  if (!handed_on) return std::this_thread::get_id() == callers_thread_ ? through_tavimgr() : Result::kOnCallersThread;
  errors.Add(library + ": " + outcome->error_text, outcome->status);
  return Result::kFailed;
}

bool StoreEntryReader::ReadThroughTavimgr(const std::string& library, const EntrySelection& selection,
                                          const Visit& visit, ErrorList& errors) {
  std::vector<LibraryEntry> entries;
  bool complete = ListEntries(dlls_, library, selection.name, selection.type.value_or(-1), &entries, errors);
  // An empty library and a failed listing both end here; the flag tells them apart.
  if (entries.empty()) return complete;
  std::vector<std::string> names;
  // Without a candidate text, or when the candidates cannot be told, no entry is passed over.
  const bool narrowed =
      !selection.candidate_text.empty() && dlls_.CandidateEntries(library, selection.candidate_text, &names);
  const std::unordered_set<std::string> candidates(names.begin(), names.end());
  for (const LibraryEntry& entry : entries) {
    EntryRecord record;
    record.name = entry.name;
    record.type = entry.type;
    record.comments = entry.comments;
    record.source_size = entry.size;
    record.library_entries = static_cast<std::int32_t>(entries.size());
    record.passed_over = narrowed && candidates.count(entry.name) == 0;
    char* block = nullptr;
    if (!record.passed_over && selection.with_sources) {
      block = LoadSource(dlls_, entry, errors);
      if (block == nullptr) {
        // An entry that cannot be loaded is left out and the rest go on, but the read counts as
        // failed in the end.
        complete = false;
        continue;
      }
      // The length runs to the first NUL byte, while the listed size covers the whole source. With
      // a size of 500 and a NUL at offset 200, the length is 200, and the entry is either refused
      // or searched in its first 200 bytes. The max keeps a negative size from turning into a huge
      // unsigned one.
      const auto length = static_cast<std::int32_t>(std::strlen(block));
      if (const std::optional<std::string> cut =
              CutAtNulByte(library + ":" + entry.name, static_cast<std::size_t>(length),
                           static_cast<std::size_t>(std::max(entry.size, 0)),
                           selection.cut_sources_refused ? kRefusedWhenCut : kSearchedUpToCut)) {
        errors.Add(*cut);
        if (selection.cut_sources_refused) {
          // The continue skips the unload after the visit, so the block is released here.
          dlls_.QXUnloadObject(block);
          complete = false;
          continue;
        }
      }
      record.source = block;
      record.source_size = length;
    }
    const bool stop = visit(record);
    // The record's source points into this block, so it is released only after the visitor has
    // returned.
    if (block != nullptr) dlls_.QXUnloadObject(block);
    if (stop) break;
  }
  return complete;
}

}  // namespace seekhost
