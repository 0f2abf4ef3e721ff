/*
 * Reads a library's directory through tavimgr's cache, filters it, and exports the source of
 * single entries. ListEntries has the library listed first, then takes the count of cached entries
 * and fetches them by position, so those calls must stay in that order. The entries it appends
 * point at the caller's library string, and LoadSource reads the name back through that pointer.
 * Failures end up as text in the ErrorList.
 */
#include "library_entries.h"

#include <cstdint>

#include "core/glob.h"

namespace seekhost {
namespace {

constexpr std::size_t kNameBufferSize = 256;      // entry names: at most 255 bytes
constexpr std::size_t kCommentsBufferSize = 256;  // the directory record's comments field
constexpr std::int16_t kNoDirectory = -11;
constexpr char kFirstApplicationText[] = "libseek";
constexpr char kSecondApplicationText[] = "";

}  // namespace

bool ListEntries(libseek::Dlls& dlls, const std::string& library, const std::string& glob, std::int32_t type,
                 std::vector<LibraryEntry>* entries, ErrorList& errors) {
  const std::int16_t status = dlls.ListLibraryObjects(library);
  if (status != 0) {
    // tavimgr's own box says only that the directory could not be read; the
    // store's error text says why.
    if (status == kNoDirectory) dlls.QXTAVIDisplayError(status);
    errors.Add(library, status);
    return false;
  }
  const std::int16_t count = dlls.EnumLibraryObjects(library);
  if (count < 0) {
    errors.Add(library + ": not in the library cache");
    return false;
  }
  bool complete = true;
  // Positions are 1-based and 16 bits wide. With a count of 32767 the last increment wraps to
  // -32768, which still passes `position <= count`; the test `position > 0` ends the loop there.
  for (std::int16_t position = 1; position <= count && position > 0; ++position) {
    char name[kNameBufferSize] = "";
    char comments[kCommentsBufferSize] = "";
    LibraryEntry entry;
    if (dlls.GetObjectInfoFromIndex(library, position, name, &entry.type, comments, &entry.size) != 0) {
      errors.Add(library + ": no entry at position " + std::to_string(position));
      // One unreadable position does not end the listing: the entries after it are still appended,
      // and the result is false.
      complete = false;
      continue;
    }
    entry.name = name;
    if (!MatchesGlob(glob, entry.name) || (type >= 0 && entry.type != type)) continue;
    // Stores the address of the caller's string, so `library` must outlive `entries`.
    entry.library = &library;
    entry.comments = comments;
    entries->push_back(std::move(entry));
  }
  return complete;
}

bool SetLibraryList(libseek::Dlls& dlls, const std::vector<std::string>& libraries, ErrorList& errors) {
  if (libraries.size() > static_cast<std::size_t>(INT16_MAX)) {
    errors.Add("more than " + std::to_string(INT16_MAX) + " libraries at once; search them in parts");
    return false;
  }
  const std::int16_t status = dlls.QXInitAppl(libraries, kSecondApplicationText, kFirstApplicationText);
  if (status != 0) errors.Add("cannot set the library list", status);
  return status == 0;
}

char* LoadSource(libseek::Dlls& dlls, const LibraryEntry& entry, ErrorList& errors) {
  char* block = dlls.QXLoadObject(*entry.library, entry.name, entry.type);
  if (block == nullptr) errors.Add(*entry.library + ":" + entry.name + ": cannot export the entry's source");
  return block;
}

}  // namespace seekhost
