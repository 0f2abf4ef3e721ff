/*
 * Words the message for a source that came through shorter than its stated size; it compares the
 * two lengths and does not look for the NUL itself.
 */
#include "hosts/seekhost/core/nul_bytes.h"

namespace seekhost {

std::optional<std::string> CutAtNulByte(const std::string& where, std::size_t length, std::size_t size,
                                        std::string_view outcome) {
  if (length >= size) return std::nullopt;
  return where + ": the stored source holds a NUL byte after " + std::to_string(length) + " of its " +
         std::to_string(size) + " bytes, which the DLLs cut it at; " + std::string(outcome);
}

}  // namespace seekhost
