/*
 * Checks how input events travel from posting to the dispatcher, and how a caller can pull chosen
 * ones out of the queue first. Monitors stand in front of the dispatcher and may let an event
 * through or swallow it; masks decide which event types a monitor, a take or a discard applies to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pf/EventSource.h"
#include "pf/RunLoop.h"
#include "pf/test/TestRuntime.h"

namespace {

TEST(EventSourceTest, LocalMonitorsSeeMatchingEventsAndMaySwallowThem) {
  pf::test::TestRuntime t;
  auto& events = t.runtime().eventSource();
  std::vector<int> dispatched;
  events.setDispatcher([&](const pf::Event& e) { dispatched.push_back(e.keyCode); });
  int seen = 0;
  auto monitor = events.addLocalMonitor(pf::eventMaskOf(pf::EventType::KeyDown),
                                        [&](const pf::Event& e) -> std::optional<pf::Event> {
                                          ++seen;
                                          // An empty result swallows the event, so the dispatcher
                                          // does not get key 122; returning the event passes it
                                          // on.
                                          if (e.keyCode == 122) return std::nullopt;
                                          return e;
                                        });
  events.post(pf::Event::keyDown(122));
  events.post(pf::Event::keyDown(36, u"\r"));
  pf::Event up;
  up.type = pf::EventType::LeftMouseUp;
  events.post(up);
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  // The swallowed event counts as well: three were taken off the queue, though two reached the
  // dispatcher.
  EXPECT_EQ(events.dispatchQueued(), 3u);
  EXPECT_EQ(seen, 2);  // the mouse event is not under the monitor's mask
  // 36 is the second key; the 0 comes from the mouse event, whose key code was left unset.
  EXPECT_EQ(dispatched, (std::vector<int>{36, 0}));
  events.removeMonitor(monitor);
  // Goes straight to delivery without the queue; with the monitor gone, 122 now arrives.
  events.dispatch(pf::Event::keyDown(122));
  EXPECT_EQ(dispatched.back(), 122);
}

TEST(EventSourceTest, TakeByMaskLeavesOtherEventsQueued) {
  pf::test::TestRuntime t;
  auto& events = t.runtime().eventSource();
  pf::Event down;
  down.type = pf::EventType::LeftMouseDown;
  events.postQueued(down);
  events.postQueued(pf::Event::keyDown(1));
  // The flag puts this event at the front, ahead of the mouse event and key 1.
  events.postQueued(pf::Event::keyDown(2), true);
  auto key = events.take(pf::eventMaskOf(pf::EventType::KeyDown));
  ASSERT_TRUE(key);
  // Key 2 is found before key 1 because it was put in front.
  EXPECT_EQ(key->keyCode, 2);
  EXPECT_EQ(events.queuedCount(), 2u);
  EXPECT_EQ(events.peek()->type, pf::EventType::LeftMouseDown);
  // Removes just the mouse event; key 1 stays queued.
  events.discard(pf::eventMaskOf(pf::EventType::LeftMouseDown));
  EXPECT_EQ(events.queuedCount(), 1u);
}

}  // namespace
