// Holds a search back so that it never runs far ahead of the rows the
// window's list shows, however fast it finds: a Cancel then stops it close to
// what the user saw, and the hits found but not yet shown stay few. The lead
// grows with the rows shown, so a search of many hits is held back at its
// start only, while the list shows what came by time rather than by batch.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace libseek_gui {

class SearchPacer {
 public:
  // Before any row shows, `first_lead` hits may wait unshown; once rows
  // show, `lead_per_row` times as many as the rows shown, or `first_lead`
  // when that is more.
  SearchPacer(std::size_t first_lead, std::size_t lead_per_row);

  // On the search's thread, before it hands on `hits` more: waits while
  // those already handed on and not yet shown, with these, come to more than
  // the lead. It never waits once all before are shown, however many `hits`
  // are, nor once stopped. False when stopped.
  bool HandOn(std::size_t hits);
  // On the window's thread: how many of the hits handed on its list shows.
  void Shown(std::size_t rows);
  // A Cancel, or the window closing: nothing waits any more.
  void Stop();

  std::size_t Lead(std::size_t shown) const;

 private:
  const std::size_t first_lead_, lead_per_row_;
  std::mutex mutex_;
  std::condition_variable shown_more_;
  std::size_t handed_on_ = 0, shown_ = 0;
  bool stopped_ = false;
};

}  // namespace libseek_gui
