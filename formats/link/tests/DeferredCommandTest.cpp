#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/link/DeferredCommand.h"
#include "pf/RunLoop.h"
#include "pf/test/TestRuntime.h"

namespace {

int gFirstRuns = 0;
int gSecondRuns = 0;
void FirstCommand() {
  ++gFirstRuns;
}
void SecondCommand() {
  ++gSecondRuns;
  throw std::runtime_error("ends quietly");
}

TEST(DeferredCommandTest, CoalescedByFunctionAndOwningItsValues) {
  pf::test::TestRuntime runtime;
  DeferredCommand::QueueCommand(&FirstCommand);
  DeferredCommand::QueueCommand(&FirstCommand);
  DeferredCommand::QueueIdleTask(&SecondCommand);
  EXPECT_EQ(gFirstRuns, 0);
  runtime.driver().runUntilIdle();
  EXPECT_EQ(gFirstRuns, 1);
  EXPECT_EQ(gSecondRuns, 1);
  DeferredCommand::QueueCommand(&FirstCommand);
  runtime.driver().runUntilIdle();
  EXPECT_EQ(gFirstRuns, 2);

  // The command holds a copy: the sender's vector may change or go.
  std::vector<int> seen;
  {
    std::vector<int> values{1, 2, 3};
    DeferredCommand::QueueCommand(std::function<void()>([values, &seen] { seen = values; }));
    values.clear();
  }
  runtime.driver().runUntilIdle();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_THROW(DeferredCommand::QueueCommand(std::function<void()>()), std::bad_function_call);
}

// A deferred command runs from the main queue, where its failure has nobody to reach: the
// failure leaves a line in the log with its place and what it said, and the queue goes on.
TEST(DeferredCommandTest, AFailureIsLoggedWithItsPlaceAndTheNextCommandRuns) {
  std::vector<std::string> lines;
  pf::test::TestRuntime runtime;
  runtime.runtime().setLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  bool nextRan = false;
  DeferredCommand::QueueCommand(
      std::function<void()>([] { throw std::runtime_error("the document went away"); }));
  DeferredCommand::QueueCommand(std::function<void()>([&nextRan] { nextRan = true; }));
  runtime.driver().runUntilIdle();
  runtime.runtime().setLogSink(nullptr);
  EXPECT_TRUE(nextRan);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("formats/link/DeferredCommand.cpp:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("the document went away"), std::string::npos) << lines[0];
}

}  // namespace

namespace {

int gIdleRuns = 0;
void IdleCommand() {
  ++gIdleRuns;
}

// A command function waits for the run loop to be idle: not the next turn of the main queue,
// not a pass that does not wait, not a modal run.
TEST(DeferredCommandTest, ACommandFunctionRunsWhenTheLoopIsIdleNotOnTheNextTurn) {
  pf::test::TestRuntime runtime;
  std::vector<std::string> order;
  gIdleRuns = 0;
  DeferredCommand::QueueIdleTask(&IdleCommand);
  DeferredCommand::QueueCommand(std::function<void()>(
      [&order] { order.push_back(gIdleRuns == 0 ? "next turn first" : "next turn after"); }));
  auto& loop = runtime.runtime().mainRunLoop();
  (void)loop.runOnce(pf::RunLoop::Default, 0, false);
  EXPECT_EQ(gIdleRuns, 0) << "a pass that does not wait is not idle";
  EXPECT_EQ(order, std::vector<std::string>{"next turn first"});
  (void)loop.runOnce(pf::RunLoop::ModalPanel, 0.01, false);
  EXPECT_EQ(gIdleRuns, 0) << "a modal run waits in its own mode";
  DeferredCommand::QueueIdleTask(&IdleCommand);
  runtime.driver().runUntilIdle();
  EXPECT_EQ(gIdleRuns, 1) << "queued twice before it ran, it runs once";
}

}  // namespace
