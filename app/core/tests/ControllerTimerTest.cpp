#include <gtest/gtest.h>

#include <memory>

#include "app/core/Controllers/ControllerTimerTask.h"
#include "app/core/Idle/IdleHandler.h"
#include "app/core/tests/ControllerTestSupport.h"
#include "pf/RunLoop.h"
#include "pf/test/TestRuntime.h"

namespace {

using Controller::kControllerTimerMessage;

class ControllerTimers : public ::testing::Test {
 protected:
  ControllerTimers() { EXPECT_TRUE(controller->Listen(kControllerTimerMessage)); }
  ~ControllerTimers() override { Controller::RemoveIdleTimer(controller->AsBaseController()); }

  int Wakeups() const {
    int n = 0;
    for (auto code : controller->received)
      n += code == kControllerTimerMessage;
    return n;
  }
  Controller::CBaseController* Base() { return controller->AsBaseController(); }

  pf::test::TestRuntime runtime;
  pf::Ref<IdleHandler> idle = pf::make<IdleHandler>();
  ProbeOwner owner;
  std::unique_ptr<ProbeBridge> controller = std::make_unique<ProbeBridge>(&owner);
};

TEST_F(ControllerTimers, WakesOnceAfterItsInterval) {
  Controller::InstallIdleTimer(Base(), 2);
  runtime.driver().runFor(1.5);
  EXPECT_EQ(Wakeups(), 0);
  runtime.driver().runFor(1.0);
  EXPECT_EQ(Wakeups(), 1);
  runtime.driver().runFor(10);
  EXPECT_EQ(Wakeups(), 1);
}

TEST_F(ControllerTimers, InstallingAgainLeavesOneTimer) {
  Controller::InstallIdleTimer(Base(), 1);
  Controller::InstallIdleTimer(Base(), 3);
  runtime.driver().runFor(2);
  EXPECT_EQ(Wakeups(), 0);  // the first timer fired and found no entry
  runtime.driver().runFor(2);
  EXPECT_EQ(Wakeups(), 1);
  runtime.driver().runFor(5);
  EXPECT_EQ(Wakeups(), 1);
}

TEST_F(ControllerTimers, RemovedTimerDeliversNothing) {
  Controller::InstallIdleTimer(Base(), 1);
  Controller::RemoveIdleTimer(Base());
  runtime.driver().runFor(3);
  EXPECT_EQ(Wakeups(), 0);
}

TEST_F(ControllerTimers, ZeroSecondsWakesInTheNextIdlePassNotAtOnce) {
  Controller::InstallIdleTimer(Base(), 0);
  EXPECT_EQ(Wakeups(), 0);
  runtime.driver().runUntilIdle();
  EXPECT_EQ(Wakeups(), 1);
}

TEST_F(ControllerTimers, OutsideTheDefaultModeTheWakeupWaits) {
  Controller::InstallIdleTimer(Base(), 1);
  runtime.driver().runFor(3, pf::RunLoop::EventTracking);  // a menu is tracked
  EXPECT_EQ(Wakeups(), 0);
  runtime.driver().runUntilIdle();
  EXPECT_EQ(Wakeups(), 1);
}

TEST_F(ControllerTimers, ControllerMayInstallANewTimerWhenWoken) {
  controller->onMessage = [&](std::int64_t code, Controller::ParameterVector*) {
    if (code == kControllerTimerMessage && Wakeups() < 3) Controller::InstallIdleTimer(Base(), 1);
    return 1;
  };
  Controller::InstallIdleTimer(Base(), 1);
  runtime.driver().runFor(10);
  EXPECT_EQ(Wakeups(), 3);
}

TEST_F(ControllerTimers, DestroyedControllerIsNotWoken) {
  ProbeBridge* gone = controller.get();
  Controller::InstallIdleTimer(gone->AsBaseController(), 1);
  runtime.driver().runFor(1.5);  // fired: the task is queued
  controller.reset();            // without removing its timer
  runtime.driver().runUntilIdle();
  controller = std::make_unique<ProbeBridge>(&owner);  // for the fixture's clean-up
}

}  // namespace
