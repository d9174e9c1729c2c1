#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/Controllers/ControllerTimerTask.h"
#include "app/core/Idle/IdleHandler.h"
#include "app/core/tests/ControllerTestSupport.h"
#include "pf/RunLoop.h"
#include "pf/test/TestRuntime.h"

namespace {

using Controller::BusMsg::kControllerTimer;

class ControllerTimers : public ::testing::Test {
 protected:
  ControllerTimers() { EXPECT_TRUE(controller->Listen(kControllerTimer)); }
  ~ControllerTimers() override { Controller::RemoveIdleTimer(controller->AsBaseController()); }

  int Wakeups() const {
    int n = 0;
    for (auto code : controller->received)
      n += code == kControllerTimer;
    return n;
  }
  Controller::CBaseController* Base() { return controller->AsBaseController(); }

  pf::test::TestRuntime runtime;
  pf::Ref<IdleHandler> idle = pf::make<IdleHandler>();
  ProbeOwner owner;
  std::unique_ptr<ProbeBridge> controller = std::make_unique<ProbeBridge>(&owner);
};

// One step of a timer script, and the wake-ups counted once it is done.
struct Step {
  enum Action { Install, Remove, RunFor, RunUntilIdle } action;
  double seconds = 0;  // Install: the interval; RunFor: the time that passes
  int wakeups = 0;
  bool menuTracked = false;  // RunFor: the loop runs in the event-tracking mode
};

struct TimerScript {
  const char* name;
  std::vector<Step> steps;
};

const TimerScript kScripts[] = {
    {"WakesOnceAfterItsInterval",
     {{Step::Install, 2, 0},
      {Step::RunFor, 1.5, 0},
      {Step::RunFor, 1.0, 1},
      {Step::RunFor, 10, 1}}},
    // The first timer fires after two seconds and finds no entry.
    {"InstallingAgainLeavesOneTimer",
     {{Step::Install, 1, 0},
      {Step::Install, 3, 0},
      {Step::RunFor, 2, 0},
      {Step::RunFor, 2, 1},
      {Step::RunFor, 5, 1}}},
    {"RemovedTimerDeliversNothing",
     {{Step::Install, 1, 0}, {Step::Remove, 0, 0}, {Step::RunFor, 3, 0}}},
    {"ZeroSecondsWakesInTheNextIdlePassNotAtOnce",
     {{Step::Install, 0, 0}, {Step::RunUntilIdle, 0, 1}}},
    // While a menu is tracked the wake-up waits for the default mode.
    {"OutsideTheDefaultModeTheWakeupWaits",
     {{Step::Install, 1, 0}, {Step::RunFor, 3, 0, true}, {Step::RunUntilIdle, 0, 1}}},
};

void PrintTo(const TimerScript& script, std::ostream* os) {
  *os << script.name;
}

class ControllerTimerScripts : public ControllerTimers,
                               public ::testing::WithParamInterface<TimerScript> {};

TEST_P(ControllerTimerScripts, WakeupsFollowTheScript) {
  const std::vector<Step>& steps = GetParam().steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (step.action) {
      case Step::Install:
        Controller::InstallIdleTimer(Base(), static_cast<std::uint32_t>(step.seconds));
        break;
      case Step::Remove:
        Controller::RemoveIdleTimer(Base());
        break;
      case Step::RunFor:
        runtime.driver().runFor(
            step.seconds, step.menuTracked ? pf::RunLoop::EventTracking : pf::RunLoop::Default);
        break;
      case Step::RunUntilIdle:
        runtime.driver().runUntilIdle();
        break;
    }
    EXPECT_EQ(Wakeups(), step.wakeups) << "after step " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(, ControllerTimerScripts, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<TimerScript>& instance) {
                           return std::string(instance.param.name);
                         });

TEST_F(ControllerTimers, ControllerMayInstallANewTimerWhenWoken) {
  controller->onMessage = [&](std::int64_t code, Controller::ParameterVector*) {
    if (code == kControllerTimer && Wakeups() < 3) Controller::InstallIdleTimer(Base(), 1);
    return 1;
  };
  Controller::InstallIdleTimer(Base(), 1);
  runtime.driver().runFor(10);
  EXPECT_EQ(Wakeups(), 3);
}

TEST_F(ControllerTimers, DestroyedControllerIsNotWoken) {
  ProbeBridge* const place = controller.get();
  Controller::InstallIdleTimer(Base(), 1);
  runtime.clock().advance(1.5);
  runtime.driver().runDue();  // fired, with no idle pass yet: the task is queued
  ASSERT_EQ(Wakeups(), 0);
  // The controller goes without removing its timer, and another one is made in its very
  // place before the queued wake-up runs. The wake-up names the old one by address: the
  // new one, listening to it, must not hear it.
  std::destroy_at(place);
  std::construct_at(place, &owner);
  ASSERT_TRUE(controller->Listen(kControllerTimer));
  runtime.driver().runUntilIdle();
  EXPECT_EQ(Wakeups(), 0);
}

}  // namespace
