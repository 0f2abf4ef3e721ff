// Text work of the host that needs no DLL: case and line ends.
#pragma once

#include <string>
#include <string_view>

#include "textkit/text.h"

namespace seekhost {

// The DLLs change the case of ASCII letters only; the host does the same, by
// the same rules, so that a search text it lower-cases matches a text they
// lower-cased.

// Exported source ends its lines with CR LF. A file edited on Linux has bare
// LFs; each becomes CR LF so the file imports as the source it was exported
// as. CR LF pairs and lone CRs stay as they are.
std::string WithCrLfLineEnds(std::string_view text);

// One line of output per match and per message box.

}  // namespace seekhost
