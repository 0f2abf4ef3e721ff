// A message box as a test expects one.
#pragma once

#include <string>

#include "hostkit/message_box_capture.h"

namespace rig {

// A box as a test expects it: no owner, OK only.
hostkit::MessageBoxSeen ExpectedBox(const std::string& caption, const std::string& text);

}  // namespace rig
