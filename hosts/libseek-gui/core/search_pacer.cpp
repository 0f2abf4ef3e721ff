/*
 * Two threads meet here over a pair of counts: the searching thread adds the hits it hands on and
 * sleeps while too many wait unshown, and the window's thread reports the rows shown, which wakes
 * it.
 */
#include "hosts/libseek-gui/core/search_pacer.h"

#include <algorithm>

namespace libseek_gui {

SearchPacer::SearchPacer(std::size_t first_lead, std::size_t lead_per_row)
    : first_lead_(first_lead), lead_per_row_(lead_per_row) {}

std::size_t SearchPacer::Lead(std::size_t shown) const { return std::max(first_lead_, shown * lead_per_row_); }

bool SearchPacer::HandOn(std::size_t hits) {
  std::unique_lock<std::mutex> lock(mutex_);
  shown_more_.wait(lock, [&] {
    const std::size_t waiting = handed_on_ - shown_;
    return stopped_ || waiting == 0 || waiting + hits <= Lead(shown_);
  });
  handed_on_ += hits;
  return !stopped_;
}

void SearchPacer::Shown(std::size_t rows) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The clamp keeps shown_ at or below handed_on_, so the unsigned subtraction in HandOn cannot
    // wrap.
    shown_ = std::min(rows, handed_on_);
  }
  shown_more_.notify_all();
}

void SearchPacer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  shown_more_.notify_all();
}

}  // namespace libseek_gui
