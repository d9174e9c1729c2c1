#include "pf/KeyPathObserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/KeyObservable.h"

namespace {

// A node of an observed path: one object-valued link and one flag.
class Node : public pf::KeyObservable {
 public:
  void setNext(pf::Ref<Node> next) {
    next_ = std::move(next);
    didChange("next");
  }
  void setFlag(bool flag) {
    flag_ = flag;
    didChange("flag");
  }
  pf::Value valueForKey(const std::string& key) const override {
    if (key == "next") return pf::Value(next_);
    if (key == "flag") return flag_;
    return {};
  }

 private:
  pf::Ref<Node> next_;
  bool flag_ = false;
};

TEST(KeyPathObserver, FollowsTheLastKeyThroughWhicheverObjectsThePathLeadsTo) {
  auto root = pf::make<Node>();
  auto first = pf::make<Node>();
  auto record = pf::make<Node>();
  root->setNext(first);
  first->setNext(record);

  std::vector<std::string> seen;
  auto observer =
      pf::make<pf::KeyPathObserver>(root.get(), "next.next.flag", [&](const pf::Value& v) {
        seen.push_back(v.isNull() ? "null" : v.boolValue() ? "on" : "off");
      });
  EXPECT_FALSE(observer->value().boolValue(true));
  record->setFlag(true);
  EXPECT_EQ(seen, (std::vector<std::string>{"on"}));

  // A link changes: the path now ends in another record, the old one is not heard.
  auto other = pf::make<Node>();
  first->setNext(other);
  EXPECT_EQ(seen.back(), "off");
  record->setFlag(false);
  record->setFlag(true);
  EXPECT_EQ(seen.size(), 2u);
  other->setFlag(true);
  EXPECT_EQ(seen.back(), "on");

  // A broken link gives null; mending it binds again.
  root->setNext(nullptr);
  EXPECT_EQ(seen.back(), "null");
  EXPECT_EQ(first->keyObserverCount(), 0u);
  root->setNext(first);
  EXPECT_EQ(seen.back(), "on");

  // Objects on the path are held weakly: one may go while observed.
  const std::size_t before = seen.size();
  first->setNext(nullptr);
  other.reset();
  EXPECT_EQ(seen.size(), before + 1);

  observer->invalidate();
  first->setNext(record);
  record->setFlag(false);
  EXPECT_EQ(seen.size(), before + 1);
  EXPECT_EQ(root->keyObserverCount(), 0u);
}

TEST(KeyObservable, ObservationsEndWithTheirObjectAndMayEndDuringANotice) {
  auto node = pf::make<Node>();
  int calls = 0;
  pf::Ref<pf::KeyObservation> second;
  auto first = node->observeKey("flag", [&] {
    ++calls;
    second.reset();  // removed before its turn: skipped
  });
  second = node->observeKey("flag", [&] { calls += 100; });
  node->setFlag(true);
  EXPECT_EQ(calls, 1);
  first.reset();
  node->setFlag(false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(node->keyObserverCount(), 0u);

  // An observation that outlives its object ends quietly.
  auto late = node->observeKey("flag", [] {});
  node.reset();
  late->invalidate();
  late.reset();
}

}  // namespace
