// The compile of an imported source: a check that its declarations, sections
// and scripts open and close in order, line by line as the context scanner
// reads them. Script bodies are free text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxtavi {

// Each problem as one message that begins "line N: " (N counted from 1), in
// the order found; blocks left open are reported last, at their opening lines.
// At most QXTAVI_MAX_COMPILE_MESSAGES messages: when there would be more, the
// last one says that checking stopped there. No messages: the source is sound.
std::vector<std::string> CheckStructure(std::string_view source);

}  // namespace qxtavi
