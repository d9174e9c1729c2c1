#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/Perform.h"
#include "pf/RunLoop.h"
#include "pf/test/TestRuntime.h"

namespace {

struct Taker : pf::Object {
  std::vector<pf::Value> got;
  void take(const pf::Value& v) { got.push_back(v); }
  const pf::MethodTable& methods() const override {
    static const auto t =
        pf::MethodTable::of<Taker>(pf::Object::classMethods()).action("take:", &Taker::take);
    return t;
  }
};

TEST(PerformTest, DelayedCallRunsOnceAfterItsDelayInItsModes) {
  pf::test::TestRuntime t;
  auto r = pf::make<Taker>();
  pf::performAfterDelay(r.get(), "take:", pf::Value(1), 0.5);
  t.driver().runFor(0.4);
  EXPECT_TRUE(r->got.empty());
  // Due, but a modal panel runs: default-mode calls wait.
  t.clock().advance(0.2);
  (void)t.runtime().mainRunLoop().runOnce(pf::RunLoop::ModalPanel, 0, false);
  EXPECT_TRUE(r->got.empty());
  t.driver().runFor(0.1);
  EXPECT_EQ(r->got, (std::vector<pf::Value>{pf::Value(1)}));
  EXPECT_EQ(pf::pendingPerforms(), 0u);
}

TEST(PerformTest, CancelMatchesTargetSelectorAndEqualArgument) {
  pf::test::TestRuntime t;
  auto r = pf::make<Taker>();
  auto other = pf::make<Taker>();
  pf::performAfterDelay(r.get(), "take:", pf::Value("a"), 1);
  pf::performAfterDelay(r.get(), "take:", pf::Value("b"), 1);
  pf::performAfterDelay(other.get(), "take:", pf::Value("a"), 1);
  pf::cancelPerforms(r.get(), "take:", pf::Value(std::string("a")));
  EXPECT_EQ(pf::pendingPerforms(r.get()), 1u);
  t.driver().runFor(2);
  EXPECT_EQ(r->got, (std::vector<pf::Value>{pf::Value("b")}));
  EXPECT_EQ(other->got.size(), 1u);

  pf::performAfterDelay(r.get(), "take:", pf::Value("c"), 1);
  pf::performAfterDelay(r.get(), "take:", pf::Value("d"), 1);
  pf::cancelPerforms(r.get());
  t.driver().runFor(2);
  EXPECT_EQ(r->got.size(), 1u);
}

TEST(PerformTest, CoalescedPerformKeepsOnlyTheLastSchedule) {
  pf::test::TestRuntime t;
  auto r = pf::make<Taker>();
  for (int i = 0; i < 5; ++i) {
    pf::coalescedPerform(r.get(), "take:", pf::Value(), 1);
    t.driver().runFor(0.5);
  }
  EXPECT_TRUE(r->got.empty());
  t.driver().runFor(1);
  EXPECT_EQ(r->got.size(), 1u);
}

TEST(PerformTest, DeadTargetDropsTheCallAndArgumentIsACopy) {
  pf::test::TestRuntime t;
  auto r = pf::make<Taker>();
  pf::Value arg = pf::Value::dictionary({{"k", 1}});
  pf::performAfterDelay(r.get(), "take:", arg, 1);
  arg["k"] = 2;  // the caller's later change is not seen
  auto gone = pf::make<Taker>();
  pf::performAfterDelay(gone.get(), "take:", {}, 1);
  gone.reset();
  t.driver().runFor(2);
  ASSERT_EQ(r->got.size(), 1u);
  EXPECT_EQ(r->got[0].find("k")->integerValue(), 1);
}

}  // namespace
