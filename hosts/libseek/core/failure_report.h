// One line for one failure: what libseek was doing, why it failed (the
// store's own text, taken from the boxes the DLLs showed) and what to do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libseek {

struct BoxShown {
  std::string caption;
  std::string text;
};

// The store's reason for the latest failure, from the box that tavimgr shows
// with it ("[QXTAVI Error Message] <reason> / Error No : -11"); failing that,
// the text of the last other box; empty when no box was shown.
std::string ReasonFromBoxes(const std::vector<BoxShown>& boxes);

// "libseek: WHAT: REASON (ADVICE)". Without a reason the status stands in
// for it, when there is one.
std::string FailureLine(std::string_view what, std::string_view reason, std::optional<int> status,
                        std::string_view advice);

}  // namespace libseek
