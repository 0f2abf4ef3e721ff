// The pacer that holds a search back to a lead over the rows the window
// shows: the search waits when it would run further ahead, goes on once
// enough shows, and never waits for good (all before shown, or stopped).
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "hosts/libseek-gui/core/search_pacer.h"

namespace libseek_gui {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t kFirstLead = 100, kLeadPerRow = 4;

// HandOn(hits) on a thread of its own, as the search calls it.
std::future<bool> HandOnApart(SearchPacer& pacer, std::size_t hits) {
  return std::async(std::launch::async, [&pacer, hits] { return pacer.HandOn(hits); });
}

// Waiting shows as a call that has not returned after a while; a pacer that
// let it through would have returned long before.
bool StillWaiting(std::future<bool>& call) { return call.wait_for(milliseconds(100)) == std::future_status::timeout; }

TEST(GuiSearchPacer, TheSearchWaitsBeyondTheLeadUntilEnoughShows) {
  SearchPacer pacer(kFirstLead, kLeadPerRow);
  EXPECT_TRUE(pacer.HandOn(60));
  EXPECT_TRUE(pacer.HandOn(40));  // the first lead, whole
  std::future<bool> beyond = HandOnApart(pacer, 1);
  EXPECT_TRUE(StillWaiting(beyond));
  // 100 shown: 400 may wait unshown, and none does, so the one goes on.
  pacer.Shown(100);
  ASSERT_EQ(std::future_status::ready, beyond.wait_for(seconds(30)));
  EXPECT_TRUE(beyond.get());
  EXPECT_TRUE(pacer.HandOn(399));  // 400 unshown: the lead
  std::future<bool> past = HandOnApart(pacer, 300);
  EXPECT_TRUE(StillWaiting(past));
  pacer.Shown(120);  // 380 unshown and 300 more: still past a lead of 480
  EXPECT_TRUE(StillWaiting(past));
  pacer.Shown(200);
  ASSERT_EQ(std::future_status::ready, past.wait_for(seconds(30)));
  EXPECT_TRUE(past.get());
}

TEST(GuiSearchPacer, ABatchLargerThanTheLeadGoesOnOnceAllBeforeIsShown) {
  SearchPacer pacer(kFirstLead, kLeadPerRow);
  EXPECT_TRUE(pacer.HandOn(1000));  // nothing waited unshown
  std::future<bool> next = HandOnApart(pacer, 5000);
  EXPECT_TRUE(StillWaiting(next));
  pacer.Shown(1000);
  ASSERT_EQ(std::future_status::ready, next.wait_for(seconds(30)));
  EXPECT_TRUE(next.get());
}

TEST(GuiSearchPacer, StopReleasesTheSearchAndItWaitsNoMore) {
  SearchPacer pacer(kFirstLead, kLeadPerRow);
  EXPECT_TRUE(pacer.HandOn(kFirstLead));
  std::future<bool> waiting = HandOnApart(pacer, 1);
  EXPECT_TRUE(StillWaiting(waiting));
  pacer.Stop();
  ASSERT_EQ(std::future_status::ready, waiting.wait_for(seconds(30)));
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(pacer.HandOn(100000));
}

}  // namespace
}  // namespace libseek_gui
