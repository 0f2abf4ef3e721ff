/*
 * Answers lookups by name and by position from vectors of owned records, with a NameIndex beside
 * each vector that turns a name into a zero-based position. LibraryCache first finds the Library
 * and then asks it for the entry; positions leave the cache 1-based and clamped to 16 bits. A
 * listing runs BeginListing, then AddObject for its entries, then EndListing, and AddObject
 * refuses a library that has no record yet. A vector and its index must change together: an append
 * is followed by Appended, an emptying by Clear.
 */
#include "tavimgr/core/library_cache.h"

#include <algorithm>
#include <cstring>

namespace tavimgr {
namespace {

// A field without a terminator gives its first room - 1 bytes, so that the text and its terminator
// fit a buffer of the same room: 256 unterminated bytes become 255 characters. `room` must not be
// zero.
std::string BoundedText(const char* text, std::size_t room) {
  const void* terminator = std::memchr(text, '\0', room);
  const std::size_t length =
      terminator ? static_cast<std::size_t>(static_cast<const char*>(terminator) - text) : room - 1;
  return std::string(text, length);
}

// The + 1 takes the terminator along. No size is passed, so the buffer must have room for the
// whole text.
void CopyOut(const std::string& text, char* buffer) { std::memcpy(buffer, text.c_str(), text.size() + 1); }

std::int16_t ClampedPosition(std::size_t position) {
  // Without the minimum, 40000 would leave the cast as -25536.
  return static_cast<std::int16_t>(std::min<std::size_t>(position, kLargestPosition));
}

}  // namespace

LibraryEntry* Library::FindEntry(const char* entry_name, const NameRules& rules, std::int32_t* position) {
  const std::int32_t found = index_.Find(entries_, entry_name, rules);
  if (position != nullptr) *position = found;
  return found < 0 ? nullptr : entries_[static_cast<std::size_t>(found)].get();
}

LibraryEntry& Library::AppendEntry(std::unique_ptr<LibraryEntry> entry, const NameRules& rules) {
  entries_.push_back(std::move(entry));
  // A record that the index could not take is not kept: the caller is told
  // that nothing was stored.
  try {
    index_.Appended(entries_, rules);
  } catch (...) {
    // The index counts a record only once its position is in a bucket, so dropping the record
    // brings list and index back into agreement.
    entries_.pop_back();
    throw;
  }
  return *entries_.back();
}

void Library::ClearEntries() {
  // In list order, as the records were made.
  for (auto& entry : entries_) entry.reset();
  entries_.clear();
  // Refresh starts over by itself only when the list is shorter than what was indexed. After
  // clearing one entry and appending another both counts would be 1, and the new entry would never
  // be indexed.
  index_.Clear();
}

const LibraryEntry* Library::EntryAt(std::int32_t position) const {
  // Without the lower test, 0 would pass the size test and then wrap to a huge index. With three
  // entries, 1 to 3 are valid; 0 and 4 give null.
  if (position < 1 || static_cast<std::size_t>(position) > entries_.size()) return nullptr;
  return entries_[static_cast<std::size_t>(position) - 1].get();
}

// The pointer survives later appends, as a growing vector moves only the owning pointers; clearing
// the whole cache ends it.
Library* LibraryCache::FindLibrary(const char* library_name) {
  const std::int32_t found = index_.Find(libraries_, library_name, rules_);
  return found < 0 ? nullptr : libraries_[static_cast<std::size_t>(found)].get();
}

LibraryCache::Listing LibraryCache::BeginListing(const char* library_name) {
  if (Library* library = FindLibrary(library_name)) return {library, false};
  auto library = std::make_unique<Library>();
  library->name = library_name;
  libraries_.push_back(std::move(library));
  try {
    index_.Appended(libraries_, rules_);
  } catch (...) {
    libraries_.pop_back();
    throw;
  }
  return {libraries_.back().get(), true};
}

void LibraryCache::EndListing(const Listing& listing, const char* library_comments) {
  // A record that existed before this listing keeps the comments it had. `listing.library` is used
  // here, so the whole cache must not be cleared between BeginListing and this call.
  if (listing.created) listing.library->comments = BoundedText(library_comments, kCommentsSize);
}

std::int16_t LibraryCache::AddObject(const char* library_name, const DirectoryEntry& entry) {
  Library* library = FindLibrary(library_name);
  if (library == nullptr) return kNotCached;
  // The match is by name alone. A known entry keeps its type, size, time stamp and place in the
  // list, so positions already handed out stay right.
  if (LibraryEntry* known = library->FindEntry(entry.name, rules_)) {
    known->comments = BoundedText(entry.comments, kCommentsSize);
    return kOk;
  }
  auto added = std::make_unique<LibraryEntry>();
  added->comments = BoundedText(entry.comments, kCommentsSize);
  added->time_stamp = entry.time_stamp;
  added->entry_size = entry.entry_size;
  added->name = entry.name;
  added->entry_type = entry.entry_type;
  library->AppendEntry(std::move(added), rules_);
  return kOk;
}

std::int16_t LibraryCache::EntryCount(const char* library_name) {
  const Library* library = FindLibrary(library_name);
  // A cached library without entries gives 0, an unknown one -1.
  return library ? ClampedPosition(library->entries().size()) : kNotCached;
}

const LibraryEntry* LibraryCache::CopyNameAt(const char* library_name, std::int16_t position, char* name) {
  const Library* library = FindLibrary(library_name);
  const LibraryEntry* entry = library ? library->EntryAt(position) : nullptr;
  if (entry == nullptr) {
    name[0] = '\0';
  } else {
    CopyOut(entry->name, name);
  }
  return entry;
}

std::int16_t LibraryCache::EntryName(const char* library_name, std::int16_t position, char* name) {
  return CopyNameAt(library_name, position, name) ? kOk : kNotCached;
}

std::int16_t LibraryCache::EntryPosition(const char* library_name, const char* entry_name) {
  Library* library = FindLibrary(library_name);
  std::int32_t position = -1;
  if (library == nullptr || library->FindEntry(entry_name, rules_, &position) == nullptr) return kNotCached;
  // The index counts from zero and callers from one: the first entry is reported as 1, the
  // position that EntryName takes for it.
  return ClampedPosition(static_cast<std::size_t>(position) + 1);
}

namespace {
void DescribeEntry(const LibraryEntry& entry, std::int16_t* entry_type, char* comments_or_null,
                   std::int32_t* entry_size) {
  *entry_type = static_cast<std::int16_t>(entry.entry_type);
  *entry_size = entry.entry_size;
  if (comments_or_null != nullptr) CopyOut(entry.comments, comments_or_null);
}
}  // namespace

std::int16_t LibraryCache::EntryInfoAt(const char* library_name, std::int16_t position, char* name,
                                       std::int16_t* entry_type, char* comments_or_null, std::int32_t* entry_size) {
  const LibraryEntry* entry = CopyNameAt(library_name, position, name);
  if (entry == nullptr) return kNotCached;
  DescribeEntry(*entry, entry_type, comments_or_null, entry_size);
  return kOk;
}

std::int16_t LibraryCache::EntryInfoNamed(const char* library_name, const char* entry_name, std::int16_t* position,
                                          std::int16_t* entry_type, char* comments_or_null, std::int32_t* entry_size) {
  Library* library = FindLibrary(library_name);
  std::int32_t found = -1;
  const LibraryEntry* entry = library ? library->FindEntry(entry_name, rules_, &found) : nullptr;
  if (entry == nullptr) {
    *position = kNotCached;
    return kNotCached;
  }
  // Past the largest 16-bit position the entry is still the one named, though
  // its position can only be reported clamped.
  *position = ClampedPosition(static_cast<std::size_t>(found) + 1);
  DescribeEntry(*entry, entry_type, comments_or_null, entry_size);
  return kOk;
}

std::int16_t LibraryCache::LibraryComments(const char* library_name, char* comments) {
  const Library* library = FindLibrary(library_name);
  if (library == nullptr) return kNotCached;
  CopyOut(library->comments, comments);
  return kOk;
}

std::int16_t LibraryCache::ClearLibrary(const char* library_name, std::int32_t clear_mode) {
  // An unknown library is not an error, and `clear_mode` is still obeyed. The record keeps its
  // name and comments, so the library stays cached with a count of 0.
  if (Library* library = FindLibrary(library_name)) library->ClearEntries();
  if (clear_mode == kClearWholeCache) {
    libraries_.clear();
    index_.Clear();
  }
  return kOk;
}

}  // namespace tavimgr
