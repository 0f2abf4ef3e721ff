/*
 * Reads libraries through tavimgr's cache: the library list is set, a directory is read into the
 * cache, and entries are then listed by position or looked up by name. ListEntries reads the
 * directory itself, while FindEntry counts on the caller to have done so. ReadWholeSource and
 * ReadHierarchy start from an entry found this way and need its library pointer set. Apart from a
 * name that is not found, failures go to the ErrorList, and the return value says only whether the
 * result can be used or is complete.
 */
#include "hosts/seekhost/library_entries.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "hosts/seekhost/core/glob.h"
#include "hosts/seekhost/text_buffers.h"
#include "hosts/seekhost/whole_entry.h"
#include "qxtavi.h"
#include "tavimgr.h"

namespace seekhost {
namespace {

// Buffers that the DLLs fill without being told their size.
constexpr std::size_t kNameBufferSize = QXTAVI_MAX_ENTRY_NAME_LENGTH + 1;
constexpr std::size_t kCommentsBufferSize = TAVIMGR_COMMENTS_SIZE;
constexpr char kFirstApplicationText[] = "libseek";
constexpr char kSecondApplicationText[] = "";

}  // namespace

bool SetLibraryList(seekhost::Dlls& dlls, const std::vector<std::string>& libraries, ErrorList& errors) {
  // QXInitAppl narrows the count to 16 bits, so a longer list has to be refused before the call.
  if (libraries.size() > static_cast<std::size_t>(INT16_MAX)) {
    errors.Add("more than " + std::to_string(INT16_MAX) + " libraries at once; search them in parts");
    return false;
  }
  const std::int16_t status = dlls.QXInitAppl(libraries, kSecondApplicationText, kFirstApplicationText);
  if (status != 0) errors.Add("cannot set the library list", status);
  return status == 0;
}

bool ReadDirectory(seekhost::Dlls& dlls, const std::string& library, ErrorList& errors) {
  const std::int16_t status = dlls.ListLibraryObjects(library);
  if (status == 0) return true;
  // tavimgr's own box says only that the directory could not be read; the
  // store's error text says why (missing, damaged, not a library file).
  if (status == QXTAVI_STATUS_LIBRARY_MISSING) dlls.QXTAVIDisplayError(status);
  errors.Add(library, status);
  return false;
}

bool ListEntries(seekhost::Dlls& dlls, const std::string& library, const std::string& glob, std::int32_t type,
                 std::vector<LibraryEntry>* entries, ErrorList& errors) {
  if (!ReadDirectory(dlls, library, errors)) return false;
  const std::int16_t count = dlls.EnumLibraryObjects(library);
  // A negative count means that the cache does not hold the library; 0 is a valid, empty library.
  if (count < 0) {
    errors.Add(library + ": not in the library cache");
    return false;
  }
  bool complete = true;
  // Positions start at 1. With 32767 entries the last ++ wraps position to -32768, which is still
  // <= count, so the test for position > 0 is what ends the loop.
  for (std::int16_t position = 1; position <= count && position > 0; ++position) {
    char name[kNameBufferSize] = "";
    char comments[kCommentsBufferSize] = "";
    LibraryEntry entry;
    if (dlls.GetObjectInfoFromIndex(library, position, name, &entry.type, comments, &entry.size) != 0) {
      errors.Add(library + ": no entry at position " + std::to_string(position));
      // One unreadable entry does not end the listing: the others are still appended, and the
      // false return tells that some are absent.
      complete = false;
      continue;
    }
    entry.name = name;
    // A type of -1 lets every type through, while 0 is a real type and keeps only entries of type
    // 0.
    if (!MatchesGlob(glob, entry.name) || (type >= 0 && entry.type != type)) continue;
    // The entry keeps the address of the caller's string, not a copy. That string must outlive the
    // entries, so a temporary must not be passed as library.
    entry.library = &library;
    entry.comments = comments;
    entries->push_back(std::move(entry));
  }
  return complete;
}

bool FindEntry(seekhost::Dlls& dlls, const std::string& library, const std::string& name, LibraryEntry* entry) {
  char comments[kCommentsBufferSize] = "";
  std::int16_t position = 0;
  // The entry's library pointer is not set here; the caller sets it before giving the entry to
  // LoadSource, ReadWholeSource or ReadHierarchy, which dereference it.
  if (dlls.GetObjectInfoFromName(library, name, &position, &entry->type, comments, &entry->size) != 0) return false;
  entry->name = name;
  entry->comments = comments;
  return true;
}

char* LoadSource(seekhost::Dlls& dlls, const LibraryEntry& entry, ErrorList& errors) {
  char* block = dlls.QXLoadObject(*entry.library, entry.name, entry.type);
  if (block == nullptr) errors.Add(*entry.library + ":" + entry.name + ": cannot export the entry's source");
  return block;
}

std::optional<std::string> ReadWholeSource(seekhost::Dlls& dlls, const LibraryEntry& entry, ErrorList& errors) {
  std::string source;
  const WholeReadResult read = ReadWholeEntry(*entry.library, entry.name, entry.type, &source);
  const std::string where = *entry.library + ":" + entry.name;
  switch (read.outcome) {
    case WholeRead::kRead:
      // This read gives the source with its length, so a NUL byte inside it can still be seen and
      // refused.
      if (const std::optional<std::string> refusal = NulByteRefusal(where, source)) {
        errors.Add(*refusal);
        return std::nullopt;
      }
      return source;
    case WholeRead::kMissing:
      errors.Add(where + ": cannot export the entry's source: no entry of that name and type (removed meanwhile?)");
      return std::nullopt;
    case WholeRead::kFailed:
      errors.Add(where + ": cannot export the entry's source: " + read.error_text, read.status);
      return std::nullopt;
    // Only this outcome goes on to the DLLs; a missing entry or a failed read is a final answer.
    case WholeRead::kUnsupported:
      break;
  }
  char* block = LoadSource(dlls, entry, errors);
  if (block == nullptr) return std::nullopt;
  // The copy ends at the first NUL byte. If the directory gives 500 bytes and a NUL stands at
  // offset 120, source.size() is 120, and the check below gets both numbers to notice the cut.
  source = block;
  // The block is given back as soon as it is copied, before the check, so that a refusal does not
  // leak it.
  dlls.QXUnloadObject(block);
  // A negative size counts as 0; cast as it is, it would become a huge size_t.
  if (const std::optional<std::string> refusal =
          CutAtNulByte(where, source.size(), static_cast<std::size_t>(std::max(entry.size, 0)), kRefusedWhenCut)) {
    errors.Add(*refusal);
    return std::nullopt;
  }
  return source;
}

bool ReadHierarchy(seekhost::Dlls& dlls, const LibraryEntry& entry, bool box_for_reason,
                   std::vector<std::string>* names, ErrorList& errors) {
  TextBuffers buffers(QXTAVI_MAX_HIERARCHY_NAMES, kStoreTextSize);
  const std::int16_t status = dlls.GetObjectHierarchy(*entry.library, entry.name, entry.type, buffers.array());
  if (status != 0) {
    if (box_for_reason && status == QXTAVI_STATUS_LIBRARY_MISSING) dlls.QXTAVIDisplayError(status);
    errors.Add(*entry.library + ": cannot read the hierarchy", status);
    return false;
  }
  *names = buffers.Filled();
  // A status of 0 is not enough for success, since the list of names may still be empty.
  if (!names->empty()) return true;
  // tavimgr passes on no status but -11, so an entry the store could not
  // walk shows only as no names at all; the store's text says why.
  if (box_for_reason) dlls.QXTAVIDisplayError(status);
  // The status is 0 on this path, so the error is added without one.
  errors.Add(*entry.library + ":" + entry.name + ": no hierarchy");
  return false;
}

}  // namespace seekhost
