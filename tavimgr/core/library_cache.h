// The library cache: one record per library that was listed, each with its
// comments and its entries in the order in which they were first listed.
// Names compare as the injected NameRules say.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tavimgr/core/name_index.h"
#include "tavimgr/core/name_rules.h"
#include "tavimgr/core/root_object.h"

namespace tavimgr {

// Room of the comments texts that the library-access API hands over, with
// their terminator: an entry's comments field and a library's comments buffer.
constexpr std::size_t kCommentsSize = 256;

constexpr std::int16_t kOk = 0;
// A library, entry or position that the cache does not hold.
constexpr std::int16_t kNotCached = -1;

// Positions and counts reach the host as 16-bit signed values; larger ones are
// reported as this rather than wrapping to negative values.
constexpr std::int32_t kLargestPosition = 32767;

// What a directory entry of the library-access API says about an entry.
struct DirectoryEntry {
  const char* comments;  // at most kCommentsSize bytes are read
  std::int32_t time_stamp;
  std::int32_t entry_size;
  const char* name;
  std::int32_t entry_type;
};

class LibraryEntry : public RootObject {
 public:
  std::string comments;
  std::int64_t time_stamp = 0;
  std::int32_t entry_size = 0;
  std::string name;
  std::int32_t entry_type = 0;
};

class Library : public RootObject {
 public:
  using EntryList = std::vector<std::unique_ptr<LibraryEntry>>;

  // The first entry, in list order, whose name equals `entry_name`, and its
  // zero-based position; null and -1 when there is none.
  LibraryEntry* FindEntry(const char* entry_name, const NameRules& rules, std::int32_t* position = nullptr);
  LibraryEntry& AppendEntry(std::unique_ptr<LibraryEntry> entry, const NameRules& rules);
  void ClearEntries();

  const EntryList& entries() const { return entries_; }
  // The entry at a 1-based position, or null when the position is not valid.
  const LibraryEntry* EntryAt(std::int32_t position) const;

  std::string comments;
  std::string name;

 private:
  EntryList entries_;
  NameIndex<LibraryEntry> index_;
};

class LibraryCache {
 public:
  using LibraryList = std::vector<std::unique_ptr<Library>>;

  explicit LibraryCache(const NameRules& rules) : rules_(rules) {}

  // The first library record whose name equals `library_name`, or null.
  Library* FindLibrary(const char* library_name);
  // The entry at a 1-based position, its name copied out; or null, with the
  // name emptied.
  const LibraryEntry* CopyNameAt(const char* library_name, std::int16_t position, char* name);
  const LibraryList& libraries() const { return libraries_; }

  // Listing a library's directory: Begin finds or creates its record before
  // the directory is read, End takes the library's comments into a record
  // that Begin created, unless the directory could not be read.
  struct Listing {
    Library* library;
    bool created;
  };
  Listing BeginListing(const char* library_name);
  void EndListing(const Listing& listing, const char* library_comments);

  // Stores one directory entry: a new entry at the end of the library's list,
  // or new comments for the entry of that name. kNotCached when the library
  // is not in the cache.
  std::int16_t AddObject(const char* library_name, const DirectoryEntry& entry);

  // Queries by 1-based position and by name. Name buffers receive an empty
  // text on failure; other outputs are then left alone.
  std::int16_t EntryCount(const char* library_name);
  std::int16_t EntryName(const char* library_name, std::int16_t position, char* name);
  std::int16_t EntryPosition(const char* library_name, const char* entry_name);
  std::int16_t EntryInfoAt(const char* library_name, std::int16_t position, char* name, std::int16_t* entry_type,
                           char* comments_or_null, std::int32_t* entry_size);
  std::int16_t EntryInfoNamed(const char* library_name, const char* entry_name, std::int16_t* position,
                              std::int16_t* entry_type, char* comments_or_null, std::int32_t* entry_size);
  std::int16_t LibraryComments(const char* library_name, char* comments);

  // Empties the library's entry list; with `clear_mode` kClearWholeCache also
  // drops every library record.
  static constexpr std::int32_t kClearWholeCache = 1;
  std::int16_t ClearLibrary(const char* library_name, std::int32_t clear_mode);

 private:
  const NameRules& rules_;
  LibraryList libraries_;
  NameIndex<Library> index_;
};

}  // namespace tavimgr
