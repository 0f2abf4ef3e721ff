/*
 * Reads one entry through a StoreExtensions made for that call, and words the refusal of a source
 * that holds a NUL byte.
 */
#include "whole_entry.h"

#include <cstring>
#include <stdexcept>

#include "core/entry_reader.h"
#include "store_extensions.h"

namespace seekhost {

WholeReadResult ReadWholeEntry(const std::string& library, const std::string& name, std::int16_t type,
                               WholeEntry* entry) {
  WholeReadResult result;
  EntrySelection selection;
  selection.name = name;
  selection.type = type;
  bool found = false;
  std::optional<ReadOutcome> outcome;
  try {
    libseek::StoreExtensions store;
    outcome = store.ReadEntries(library, selection, [&](const EntryRecord& record) {
      found = true;
      entry->type = record.type;
      entry->comments.assign(record.comments.data(), record.comments.size());
      // The size sets the length, so NULs are kept and NulByteRefusal can find them; a null source
      // becomes an empty one.
      entry->source.assign(record.source != nullptr ? record.source : "",
                           record.source != nullptr ? static_cast<std::size_t>(record.source_size) : 0);
      return true;
    });
  } catch (const std::runtime_error&) {
    // Keeps the default kUnsupported, for instance when the store opens no session.
    return result;
  }
  if (!outcome) return result;
  if (outcome->status != 0) {
    result.outcome = WholeRead::kFailed;
    result.status = outcome->status;
    result.error_text = outcome->error_text;
    return result;
  }
  // A status of 0 without a visit means that nothing matched.
  result.outcome = found ? WholeRead::kRead : WholeRead::kMissing;
  return result;
}

// The position found equals the number of bytes before the NUL: for the four bytes a, b, NUL, c
// the text says "after 2 of its 4 bytes".
std::optional<std::string> NulByteRefusal(const std::string& where, std::string_view source) {
  const std::size_t nul = source.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return where + ": the stored source holds a NUL byte after " + std::to_string(nul) + " of its " +
         std::to_string(source.size()) + " bytes, which the DLLs cut it at; refused rather than cut short";
}

}  // namespace seekhost
