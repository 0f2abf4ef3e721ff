// How the window names a library where space is short: by its file name, with
// as many of its folders in front as it takes to tell it from the other
// libraries of the list of the same name.
#pragma once

#include <string>
#include <vector>

namespace libseek_gui {

// One name per path, in the same order: "orders.qxl" when no other path ends
// in that file name, else "2025\orders.qxl" or "old\2025\orders.qxl", the
// shortest tail of folders that no other path shares. Paths are compared in
// any case of ASCII letters, folders split at '\' and '/'; the names keep the
// path's own separators.
std::vector<std::string> DistinguishingNames(const std::vector<std::string>& paths);

}  // namespace libseek_gui
