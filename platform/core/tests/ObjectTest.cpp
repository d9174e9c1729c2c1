#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"

namespace {

struct Tracked : pf::Object {
  explicit Tracked(int* counter) : deaths(counter) {}
  ~Tracked() override { ++*deaths; }
  int* deaths;
};

struct Receiver : pf::Object {
  int plain = 0;
  pf::Object* lastSender = nullptr;
  pf::Value lastValue;
  void ping() { ++plain; }
  void clicked(pf::Object* sender) { lastSender = sender; }
  void took(const pf::Value& v) { lastValue = v; }
  int add(int a, int b) const { return a + b; }

  static const pf::MethodTable& classMethods() {
    static const auto t = pf::MethodTable::of<Receiver>(pf::Object::classMethods())
                              .action("ping", &Receiver::ping)
                              .action("clicked:", &Receiver::clicked)
                              .action("took:", &Receiver::took)
                              .method("add:to:", &Receiver::add);
    return t;
  }
  const pf::MethodTable& methods() const override { return classMethods(); }
};

struct Forwarder : pf::Object {
  pf::Object* target = nullptr;
  pf::Object* forwardingTarget(const pf::Selector&) const override { return target; }
};

TEST(ObjectTest, LastRefDeletesManagedObjectAndZeroesWeakRefs) {
  int deaths = 0;
  pf::Weak<Tracked> weak;
  {
    auto a = pf::make<Tracked>(&deaths);
    pf::Ref<pf::Object> b = a;
    weak = a;
    EXPECT_EQ(a->retainCount(), 2);
    a.reset();
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(weak.get());
    EXPECT_TRUE(weak.lock());
  }
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_FALSE(weak.lock());
  EXPECT_TRUE(weak.expired());
}

TEST(ObjectTest, UnmanagedObjectIsNeverDeletedByRefsAndWeakZeroesWhenItGoes) {
  int deaths = 0;
  pf::Weak<Tracked> weak;
  {
    Tracked onStack(&deaths);
    weak = &onStack;
    { pf::Ref<Tracked> r(&onStack); }  // dropping the only Ref must not delete a stack object
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(weak.get(), &onStack);
    EXPECT_EQ(weak.lock().get(), &onStack);
  }
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_TRUE(weak.refersTo(nullptr) == false);
}

TEST(ObjectTest, CopyIsANewIdentity) {
  int deaths = 0;
  auto a = pf::make<Tracked>(&deaths);
  pf::Weak<Tracked> wa = a;
  auto b = pf::make<Tracked>(*a);
  EXPECT_FALSE(wa.refersTo(b.get()));
  EXPECT_EQ(b->retainCount(), 1);
  a.reset();
  EXPECT_TRUE(wa.expired());
  EXPECT_EQ(deaths, 1);
}

TEST(ObjectTest, WeakLockRacesWithLastReleaseSafely) {
  // Threads locking a weak reference while the owner drops the last strong one must
  // either get the live object or null, never a dead one.
  for (int round = 0; round < 50; ++round) {
    int deaths = 0;
    auto obj = pf::make<Tracked>(&deaths);
    pf::Weak<Tracked> weak = obj;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        while (!go) {
        }
        for (int k = 0; k < 200; ++k)
          if (auto r = weak.lock()) {
            EXPECT_EQ(r->deaths, &deaths);
          }
      });
    go = true;
    obj.reset();
    for (auto& t : threads)
      t.join();
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(weak.lock());
  }
}

TEST(ObjectTest, ActionsBySelectorWithTheirArgumentShapes) {
  auto r = pf::make<Receiver>();
  auto sender = pf::make<Receiver>();
  EXPECT_TRUE(r->respondsTo("clicked:"));
  EXPECT_FALSE(r->respondsTo("unknown:"));

  EXPECT_TRUE(r->performAction("ping", {}));
  EXPECT_TRUE(r->performAction("clicked:", pf::Value(sender)));
  EXPECT_TRUE(r->performAction("took:", pf::Value("text")));
  EXPECT_FALSE(r->performAction("unknown:", {}));
  EXPECT_EQ(r->plain, 1);
  EXPECT_EQ(r->lastSender, sender.get());
  EXPECT_EQ(r->lastValue, pf::Value("text"));

  EXPECT_THROW(r->performAction("clicked:", pf::Value(3)), std::logic_error);
  EXPECT_THROW(r->performAction("add:to:", {}), std::logic_error);
  EXPECT_EQ(pf::invoke<int>(*r, "add:to:", 2, 3), 5);
  EXPECT_THROW(pf::invoke<long>(*r, "add:to:", 2L, 3L), std::logic_error);
}

TEST(ObjectTest, UnansweredSelectorsGoToTheForwardingTarget) {
  auto r = pf::make<Receiver>();
  auto f = pf::make<Forwarder>();
  EXPECT_FALSE(f->respondsTo("ping"));
  f->target = r.get();
  EXPECT_TRUE(f->respondsTo("ping"));
  EXPECT_TRUE(f->performAction("ping", {}));
  EXPECT_EQ(r->plain, 1);
  EXPECT_EQ(pf::invoke<int>(*f, "add:to:", 1, 1), 2);
}

TEST(ObjectTest, LiveCountFollowsObjects) {
  long before = pf::Object::liveCount();
  {
    int deaths = 0;
    auto a = pf::make<Tracked>(&deaths);
    EXPECT_EQ(pf::Object::liveCount(), before + 1);
  }
  EXPECT_EQ(pf::Object::liveCount(), before);
}

}  // namespace
