/*
 * Builds the complete record that tests compare a captured box with, varying only caption and
 * text.
 */
#include "testing/rig/expected_box.h"

namespace rig {

hostkit::MessageBoxSeen ExpectedBox(const std::string& caption, const std::string& text) {
  hostkit::MessageBoxSeen box;
  box.caption = caption;
  box.text = text;
  box.has_owner = false;
  box.ok_only = true;
  return box;
}

}  // namespace rig
