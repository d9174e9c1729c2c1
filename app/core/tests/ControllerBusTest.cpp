/*
 * Exercises the bus on which controllers hear each other's broadcasts. Listen registers a
 * controller for a code under its broadcaster; Message then walks the controllers registered for
 * that code under the sender's broadcaster and returns how many accepted it. BusController logs
 * each delivery, and its onMessage hook lets a test choose the answer or change the subscriptions
 * while a walk is under way. The later tests use this to pin down tuning out, joining, nesting,
 * destruction and exceptions during a broadcast. Registrations live outside the controllers, so
 * each one has to leave the bus when it is destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Controllers/CControllerNotifier.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/testsupport/core/StubController.h"

namespace {

using Controller::ParameterVector;

// A stub controller used bare, under a broadcaster of the test's choosing, that logs
// "name:code" for each message it is handed.
class BusController : public apptest::StubController<> {
 public:
  BusController(std::string name, std::int64_t b, std::vector<std::string>* log)
      : m_name(std::move(name)), m_log(log) {
    // An inherited member cannot be named in this constructor's initialiser list, so it is
    // assigned in the body.
    broadcaster = b;
  }

  std::int64_t AcceptMessage(std::int64_t code, ParameterVector* params) override {
    // Logged before the hook runs, so a listener that throws still appears, and a nested broadcast
    // is logged after the message that caused it.
    if (m_log) m_log->push_back(m_name + ":" + std::to_string(code));
    return StubController::AcceptMessage(code, params);
  }
  // Changes the field only and leaves an existing registration alone, which the test of a lost
  // owner relies on.
  void SetBroadcaster(std::int64_t b) { broadcaster = b; }
  // The number that a broadcast adds to its parameters to name the sender.
  std::int64_t Address() const { return reinterpret_cast<std::intptr_t>(this); }

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

constexpr std::int64_t kWindowA = 0x1000;
constexpr std::int64_t kWindowB = 0x2000;
constexpr std::int64_t kCode = 40000;
constexpr std::int64_t kOther = 40001;

TEST(ControllerBus, BroadcastReachesListenersOfTheSameOwnerInListeningOrder) {
  std::vector<std::string> log;
  BusController sender("sender", kWindowA, &log);
  BusController second("second", kWindowA, &log);
  BusController first("first", kWindowA, &log);
  BusController elsewhere("elsewhere", kWindowB, &log);
  // The listening order differs on purpose from the order of construction, so the log shows which
  // of the two the bus follows.
  ASSERT_TRUE(first.Listen(kCode));
  ASSERT_TRUE(second.Listen(kCode));
  ASSERT_TRUE(sender.Listen(kCode));
  ASSERT_TRUE(elsewhere.Listen(kCode));
  second.onMessage = [](std::int64_t, ParameterVector*) { return 0; };  // declines

  // Three controllers get the message, the sender among them, but only two are counted because
  // second answers 0. The one under kWindowB hears nothing.
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"first:40000", "second:40000", "sender:40000"}));
  // The sender's address is the last parameter.
  ASSERT_EQ(first.lastParams.size(), 1u);
  EXPECT_EQ(first.lastParams.back(), sender.Address());
}

TEST(ControllerBus, CallersVectorKeepsTheSenderAppended) {
  BusController sender("sender", kWindowA, nullptr);
  BusController listener("listener", kWindowA, nullptr);
  ASSERT_TRUE(listener.Listen(kCode));
  ParameterVector params = {7, 8};
  // The address is added to the caller's own vector, which grows from two elements to three. A
  // caller that reads the vector again must allow for this.
  EXPECT_EQ(sender.Message(kCode, &params, false), 1);
  EXPECT_EQ(params, (ParameterVector{7, 8, sender.Address()}));
}

TEST(ControllerBus, CodesAndDuplicates) {
  std::vector<std::string> log;
  BusController a("a", kWindowA, &log);
  // Codes below kFirstBroadcastCode go to the owner instead of the bus, so listening for one is
  // refused.
  EXPECT_FALSE(a.Listen(Controller::kFirstBroadcastCode - 1));
  EXPECT_TRUE(a.Listen(kCode));
  EXPECT_TRUE(a.Listen(kCode));  // registers once
  EXPECT_EQ(a.Message(kCode, nullptr, false), 1);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(a.Message(Controller::kFirstBroadcastCode - 1, nullptr, false),
            -1);  // below the bus: to the owner
  EXPECT_EQ(a.Message(Controller::kFirstBroadcastCode, nullptr, false),
            0);  // nobody listens; the owner is not told
  // A broadcast without a sender reaches nobody, although a is still registered for kCode.
  EXPECT_EQ(Controller::CControllerNotifier::Broadcast(nullptr, kCode, nullptr), 0);
}

TEST(ControllerBus, DestroyedControllerLeavesTheBus) {
  std::vector<std::string> log;
  BusController sender("sender", kWindowA, &log);
  {
    BusController gone("gone", kWindowA, &log);
    // The registration must end with the scope, or the broadcast below would call a controller
    // that no longer exists.
    ASSERT_TRUE(gone.Listen(kCode));
  }
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 0);
  EXPECT_TRUE(log.empty());
}

TEST(ControllerBus, TuneOutDuringBroadcastTakesEffectAfterIt) {
  std::vector<std::string> log;
  BusController sender("sender", kWindowA, &log);
  BusController quitter("quitter", kWindowA, &log);
  BusController after("after", kWindowA, &log);
  ASSERT_TRUE(quitter.Listen(kCode));
  ASSERT_TRUE(after.Listen(kCode));
  quitter.onMessage = [&](std::int64_t, ParameterVector*) {
    // Tunes out while the bus is still walking the listeners. The walk must neither lose its place
    // nor skip the next one, so both are counted this time.
    quitter.TuneOut(kCode);
    return 1;
  };
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 2);  // the walk goes on to "after"
  log.clear();
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 1);  // the tune-out was not lost
  EXPECT_EQ(log, (std::vector<std::string>{"after:40000"}));
}

TEST(ControllerBus, ListenerAddedDuringBroadcastHearsOnlyLaterOnes) {
  std::vector<std::string> log;
  BusController sender("sender", kWindowA, &log);
  BusController recruiter("recruiter", kWindowA, &log);
  BusController newcomer("newcomer", kWindowA, &log);
  ASSERT_TRUE(recruiter.Listen(kCode));
  recruiter.onMessage = [&](std::int64_t, ParameterVector*) {
    // The newcomer joins during the walk but is not part of it: the count stays 1 now and becomes
    // 2 at the next broadcast.
    EXPECT_TRUE(newcomer.Listen(kCode));
    return 1;
  };
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 1);
  log.clear();
  // Without the hook the recruiter does not call Listen again, and the stub's own answer still
  // counts as accepted.
  recruiter.onMessage = nullptr;
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"recruiter:40000", "newcomer:40000"}));
}

TEST(ControllerBus, NestedBroadcastKeepsSubscriptionsAndSkipsTheDestroyed) {
  std::vector<std::string> log;
  BusController sender("sender", kWindowA, &log);
  BusController relay("relay", kWindowA, &log);
  BusController fickle("fickle", kWindowA, &log);
  // Held by pointer so that a listener can destroy it in the middle of a broadcast.
  auto doomed = std::make_unique<BusController>("doomed", kWindowA, &log);
  ASSERT_TRUE(relay.Listen(kCode));
  ASSERT_TRUE(fickle.Listen(kCode));
  ASSERT_TRUE(doomed->Listen(kCode));
  ASSERT_TRUE(fickle.Listen(kOther));

  // relay answers kCode with a nested broadcast of kOther; fickle, inside the
  // nested one, tunes out of kCode and back in, and destroys doomed.
  relay.onMessage = [&](std::int64_t code, ParameterVector*) {
    if (code == kCode) {
      EXPECT_EQ(relay.Message(kOther, nullptr, false), 1);
    }
    return 1;
  };
  fickle.onMessage = [&](std::int64_t code, ParameterVector*) {
    if (code == kOther) {
      EXPECT_EQ(Controller::CControllerNotifier::BroadcastDepth(), 2);
      // The outer walk over kCode is still running here. The later Listen must win over the
      // tune-out before it, so fickle hears kCode in this walk and in the next broadcast.
      fickle.TuneOut(kCode);
      EXPECT_TRUE(fickle.Listen(kCode));
      fickle.TuneOut(kOther);
      // The outer walk has not reached doomed yet. It must pass over the entry and not call a
      // destroyed object.
      doomed.reset();
    }
    return 1;
  };
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 2);  // relay and fickle; doomed is gone
  EXPECT_EQ(log, (std::vector<std::string>{"relay:40000", "fickle:40001", "fickle:40000"}));
  EXPECT_EQ(Controller::CControllerNotifier::BroadcastDepth(), 0);

  log.clear();
  relay.onMessage = nullptr;
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 2);  // fickle still listens to kCode
  EXPECT_EQ(log, (std::vector<std::string>{"relay:40000", "fickle:40000"}));
  log.clear();
  EXPECT_EQ(sender.Message(kOther, nullptr, false), 0);  // but no longer to kOther
  EXPECT_TRUE(log.empty());
}

TEST(ControllerBus, ExceptionInAListenerEndsTheBroadcast) {
  std::vector<std::string> log;
  BusController sender("sender", kWindowA, &log);
  BusController first("first", kWindowA, &log);
  BusController thrower("thrower", kWindowA, &log);
  BusController last("last", kWindowA, &log);
  for (auto* c : {&first, &thrower, &last})
    ASSERT_TRUE(c->Listen(kCode));
  thrower.onMessage = [](std::int64_t, ParameterVector*) -> std::int64_t { throw 1; };
  // The exception does not reach the sender. Only first is counted, and last is never called
  // because the walk stops at the thrower.
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"first:40000", "thrower:40000"}));
  EXPECT_EQ(Controller::CControllerNotifier::BroadcastDepth(), 0);
}

TEST(ControllerBus, ControllerThatLostItsOwnerLeavesUnderItsRegisteredBroadcaster) {
  std::vector<std::string> log;
  BusController sender("sender", kWindowA, &log);
  {
    BusController orphan("orphan", kWindowA, &log);
    ASSERT_TRUE(orphan.Listen(kCode));
    // Only the controller's field becomes 0; the bus still has it under kWindowA. The TuneOut
    // below therefore finds nothing, and the next broadcast still counts one listener.
    orphan.SetBroadcaster(0);  // the owner is gone
    orphan.TuneOut(kCode);     // under broadcaster 0: nothing to remove
    EXPECT_EQ(sender.Message(kCode, nullptr, false), 1);
  }
  // The destructor used the registered broadcaster.
  log.clear();
  EXPECT_EQ(sender.Message(kCode, nullptr, false), 0);
  EXPECT_TRUE(log.empty());
}

}  // namespace
