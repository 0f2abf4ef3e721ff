/*
 * Copies one entry's stored source out of a library and sorts the attempt into read, missing,
 * failed or unsupported. The last is the result's default, so the early returns leave it standing.
 */
#include "hosts/seekhost/whole_entry.h"

#include <algorithm>
#include <stdexcept>

#include "hosts/seekhost/core/entry_reader.h"
#include "hosts/seekhost/library_entries.h"
#include "hosts/seekhost/store_extensions.h"

namespace seekhost {

WholeReadResult ReadWholeEntry(const std::string& library, const std::string& name, std::int16_t type,
                               std::string* source) {
  WholeReadResult result;
  EntrySelection selection;
  selection.name = name;
  selection.type = type;
  bool found = false;
  std::optional<ReadOutcome> outcome;
  try {
    seekhost::StoreExtensions store;
    outcome = store.ReadEntries(library, selection, [&](const EntryRecord& record) {
      found = true;
      // The record's text lives only during this visit, so it is copied, by size so that NUL bytes
      // survive.
      source->assign(record.source != nullptr ? record.source : "",
                     record.source != nullptr ? static_cast<std::size_t>(record.source_size) : 0);
      return true;
    });
  } catch (const std::runtime_error&) {
    return result;
  }
  if (!outcome) return result;
  if (outcome->status != 0) {
    result.outcome = WholeRead::kFailed;
    result.status = outcome->status;
    result.error_text = outcome->error_text;
    return result;
  }
  result.outcome = found ? WholeRead::kRead : WholeRead::kMissing;
  return result;
}

std::optional<std::string> NulByteRefusal(const std::string& where, std::string_view source) {
  // With no NUL, find gives npos and min turns it into the full size. "ab", NUL, "c" gives 2 of 4.
  return CutAtNulByte(where, std::min(source.find('\0'), source.size()), source.size(), kRefusedWhenCut);
}

}  // namespace seekhost
