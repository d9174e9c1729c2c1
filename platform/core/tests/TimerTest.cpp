/*
 * Runs timers on the main run loop of a TestRuntime, whose driver advances time by the seconds
 * given to runFor. A timer calls either a named action on a target object or a function. The tests
 * fix when it fires, when it becomes invalid and who keeps whom alive.
 */
#include <gtest/gtest.h>

#include "pf/MethodTable.h"
#include "pf/RunLoop.h"
#include "pf/Timer.h"
#include "pf/test/TestRuntime.h"

namespace {

struct Target : pf::Object {
  int fired = 0;
  pf::Timer* lastTimer = nullptr;
  void onTimer(pf::Timer* t) {
    ++fired;
    lastTimer = t;
  }
  // The table is built on the first call and then shared. It extends the base class's table, and
  // the name given here must match the one passed to Timer::scheduled.
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<Target>(pf::Object::classMethods())
                              .action("OnTimer:", &Target::onTimer);
    return t;
  }
};

TEST(TimerTest, TargetAndSelectorGetTheTimer) {
  pf::test::TestRuntime t;
  auto target = pf::make<Target>();
  auto timer = pf::Timer::scheduled(2, target.get(), "OnTimer:", pf::Value("info"), false);
  t.driver().runFor(1);
  EXPECT_EQ(target->fired, 0);
  // The two runs add up to 2.5 seconds, past the due time of 2, so the timer has fired once and,
  // not repeating, is invalid.
  t.driver().runFor(1.5);
  EXPECT_EQ(target->fired, 1);
  EXPECT_EQ(target->lastTimer, timer.get());
  EXPECT_EQ(timer->userInfo(), pf::Value("info"));
  EXPECT_FALSE(timer->isValid());
}

TEST(TimerTest, DeadTargetInvalidatesTheTimer) {
  pf::test::TestRuntime t;
  auto target = pf::make<Target>();
  auto timer = pf::Timer::scheduled(1, target.get(), "OnTimer:", {}, true);
  // Drops the test's only reference. The timer must not keep its target alive, and although it
  // repeats it has to leave the run loop.
  target.reset();
  t.driver().runFor(2);
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(t.runtime().mainRunLoop().timerCount(pf::RunLoop::Default), 0u);
}

TEST(TimerTest, ActionMayInvalidateItsOwnTimerAndReleaseItsOwner) {
  pf::test::TestRuntime t;
  struct Owner : pf::Object {
    pf::Ref<pf::Timer> timer;
    int runs = 0;
  };
  auto owner = pf::make<Owner>();
  pf::Weak<Owner> weakOwner = owner;
  // The action holds the owner and the owner holds the timer: invalidating breaks it.
  owner->timer = pf::Timer::scheduled(1, true, [o = owner](pf::Timer& tm) {
    ++o->runs;
    tm.invalidate();
    // Gives up the owner's reference to the timer while its action is still running, so timer and
    // action must survive until the call returns.
    o->timer.reset();
  });
  owner.reset();
  t.driver().runFor(5);
  // The weak reference expires only when the captured reference is gone too, which shows that
  // invalidating released the action.
  EXPECT_TRUE(weakOwner.expired());
}

TEST(TimerTest, FireRunsNowAndKeepsARepeatingSchedule) {
  pf::test::TestRuntime t;
  int n = 0;
  auto r = pf::Timer::scheduled(10, true, [&](pf::Timer&) { ++n; });
  // Firing by hand must not move the next due time of a repeating timer, but it uses up a one-shot
  // timer, as the second half shows.
  double due = r->fireTime();
  r->fire();
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(r->isValid());
  EXPECT_EQ(r->fireTime(), due);
  auto once = pf::Timer::scheduled(10, false, [&](pf::Timer&) { ++n; });
  once->fire();
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(once->isValid());
}

}  // namespace
