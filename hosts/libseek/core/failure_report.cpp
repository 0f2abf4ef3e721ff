/*
 * Condenses the captured message boxes into a reason and joins it with what was being done into
 * one line. ReasonFromBoxes may return an empty string, and FailureLine then falls back to the
 * status.
 */
#include "hosts/libseek/core/failure_report.h"

#include "hosts/seekhost/core/text.h"

namespace libseek {

using textkit::OnOneLine;
namespace {

constexpr std::string_view kStoreBoxCaption = "QXTAVI Error Message";
constexpr std::string_view kStatusLine = "Error No :";

std::string WithoutStatusLine(std::string_view text) {
  const std::size_t status = text.rfind(kStatusLine);
  // Cuts at the last marker, so an earlier one within the reason survives.
  if (status != std::string_view::npos) text = text.substr(0, status);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return OnOneLine(text, " ");
}

}  // namespace

std::string ReasonFromBoxes(const std::vector<BoxShown>& boxes) {
  // Newest first: the latest box with the store's caption wins, even over later boxes with other
  // captions.
  for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
    if (box->caption == kStoreBoxCaption) return WithoutStatusLine(box->text);
  }
  return boxes.empty() ? std::string() : OnOneLine(boxes.back().text, " ");
}

std::string FailureLine(std::string_view what, std::string_view reason, std::optional<int> status,
                        std::string_view advice) {
  std::string line = "libseek: " + std::string(what);
  if (!reason.empty()) {
    line += ": " + std::string(reason);
  } else if (status) {
    line += " (status " + std::to_string(*status) + ")";
  }
  if (!advice.empty()) line += " (" + std::string(advice) + ")";
  return line;
}

}  // namespace libseek
