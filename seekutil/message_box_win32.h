#pragma once

namespace seekutil {

// A modal box with an OK button and no owner window.
void ShowMessageBox(const char* caption, const char* text);

}  // namespace seekutil
