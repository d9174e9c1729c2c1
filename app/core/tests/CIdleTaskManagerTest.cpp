#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/Idle/CIdleTask.h"
#include "app/core/Idle/CIdleTaskManager.h"

namespace {

std::vector<std::string> gLog;

// A task that logs its runs and does what the test tells it to in each run.
struct Task : CIdleTask {
  explicit Task(std::string n, bool urgent = false) : name(std::move(n)), priority(urgent) {}
  bool OnIdleTask() override {
    gLog.push_back(name);
    return onRun ? onRun() : again;
  }
  bool IsPriority() override { return priority; }
  std::string name;
  bool priority;
  bool again = false;
  std::function<bool()> onRun;
};

std::vector<std::string> names(const CIdleTaskManager::TaskQueue& q) {
  std::vector<std::string> out;
  for (auto* t : q)
    out.push_back(static_cast<Task*>(t)->name);
  return out;
}

class CIdleTaskManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    ASSERT_TRUE(gIdleTasks.ActiveTasks().empty());
    ASSERT_TRUE(gIdleTasks.ParkedTasks().empty());
  }
  // Runs one complete pass.
  void pass() {
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
  }
  using V = std::vector<std::string>;
};

TEST_F(CIdleTaskManagerTest, AddingAnActiveTaskChangesNothingAndPriorityTasksGoFirst) {
  Task a("a"), b("b"), p1("p1", true), p2("p2", true);
  a.StartIdling();
  b.StartIdling();
  a.StartIdling();  // already active: keeps its place
  EXPECT_EQ(names(gIdleTasks.ActiveTasks()), (V{"a", "b"}));
  p1.StartIdling();
  p2.StartIdling();
  EXPECT_EQ(names(gIdleTasks.ActiveTasks()), (V{"p2", "p1", "a", "b"}));
  EXPECT_EQ(&gIdleTasks, &CIdleTaskManager::Instance());
}

TEST_F(CIdleTaskManagerTest, FalseRunsOncePerPassTrueRunsAgainAfterOthersOrAtOnceForPriority) {
  Task a("a"), b("b"), c("c");
  int left = 2;
  b.onRun = [&] { return --left > 0; };  // asks twice for more
  a.StartIdling();
  b.StartIdling();
  c.StartIdling();
  pass();
  EXPECT_EQ(gLog, (V{"a", "b", "c", "b"}));
  // Every queued task runs at least once per pass, in the order they parked.
  gLog.clear();
  pass();
  EXPECT_EQ(gLog, (V{"a", "c", "b"}));

  gLog.clear();
  Task p("p", true);
  int pLeft = 3;
  p.onRun = [&] { return --pLeft > 0; };
  p.StartIdling();
  pass();
  EXPECT_EQ(gLog, (V{"p", "p", "p", "a", "c", "b"}));
}

TEST_F(CIdleTaskManagerTest, StopIdlingInsideTheRunIsNotUndoneByReturningTrue) {
  Task a("a");
  a.onRun = [&] {
    EXPECT_TRUE(a.StopIdling());
    return true;
  };
  a.StartIdling();
  pass();
  EXPECT_EQ(gLog, (V{"a"}));
  EXPECT_TRUE(gIdleTasks.ActiveTasks().empty());
  EXPECT_TRUE(gIdleTasks.ParkedTasks().empty());
  EXPECT_FALSE(a.StopIdling());  // not queued
  EXPECT_FALSE(gIdleTasks.RemoveTask(&a));
}

TEST_F(CIdleTaskManagerTest, StartIdlingInsideTheRunIsActiveAgainWhateverItReturns) {
  Task a("a"), b("b");
  a.onRun = [&] {
    a.StartIdling();
    return false;
  };
  a.StartIdling();
  b.StartIdling();
  EXPECT_TRUE(gIdleTasks.DoIdleTasks());
  EXPECT_EQ(names(gIdleTasks.ActiveTasks()), (V{"b", "a"}));
  EXPECT_TRUE(gIdleTasks.ParkedTasks().empty());
  a.StopIdling();
  b.StopIdling();
}

TEST_F(CIdleTaskManagerTest, TasksMayDeleteThemselvesAndOthersDuringTheirRun) {
  auto* self = new Task("self");
  auto* victim = new Task("victim");
  Task after("after");
  self->onRun = [&] {
    delete victim;  // another queued task goes
    delete self;    // and so does the running one
    return true;
  };
  self->StartIdling();
  victim->StartIdling();
  after.StartIdling();
  pass();
  EXPECT_EQ(gLog, (V{"self", "after"}));
  EXPECT_EQ(names(gIdleTasks.ParkedTasks()), (V{"after"}));
}

TEST_F(CIdleTaskManagerTest, ResetAppendsParkedTasksBehindTheActiveOnes) {
  Task a("a"), b("b"), c("c");
  a.StartIdling();
  b.StartIdling();
  c.StartIdling();
  EXPECT_TRUE(gIdleTasks.DoIdleTasks());  // a runs and parks
  EXPECT_TRUE(gIdleTasks.DoIdleTasks());  // b runs and parks
  // The pass was interrupted here: c, left active, runs first in the next one.
  gIdleTasks.ResetIdleTasks();
  EXPECT_EQ(names(gIdleTasks.ActiveTasks()), (V{"c", "a", "b"}));
  EXPECT_TRUE(gIdleTasks.ParkedTasks().empty());
  b.StartIdling();  // active already: nothing moves
  EXPECT_EQ(names(gIdleTasks.ActiveTasks()), (V{"c", "a", "b"}));
}

}  // namespace
