/*
 * Checks the order in which heap objects are torn down when they enter one process-wide registry
 * on construction and leave it on destruction. Each destructor writes its name to a shared log, so
 * the log shows the order of deletion. The registry outlives a single test, so the fixture demands
 * an empty one on entry and empties it on exit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/CAppLifespanSingleton.h"
#include "app/core/CAppLifespanSingletonRegistry.h"

namespace {

std::vector<std::string> gDestroyed;

struct Singleton : CAppLifespanSingleton {
  explicit Singleton(std::string n) : name(std::move(n)) {}
  ~Singleton() override {
    gDestroyed.push_back(name);
    if (onDestroy) onDestroy();
  }
  std::string name;
  // Runs after the name is logged, so whatever it deletes appears later in the log.
  std::function<void()> onDestroy;
};

class CAppLifespanSingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDestroyed.clear();
    ASSERT_TRUE(registry.Singletons().empty());
  }
  void TearDown() override { registry.Exit(); }
  CAppLifespanSingletonRegistry& registry = CAppLifespanSingletonRegistry::GetInstance();
  using V = std::vector<std::string>;
};

TEST_F(CAppLifespanSingletonTest, ExitDestroysInReverseOrderOfRegistration) {
  new Singleton("A");
  new Singleton("B");
  new Singleton("C");
  registry.Exit();
  EXPECT_EQ(gDestroyed, (V{"C", "B", "A"}));
  EXPECT_TRUE(registry.Singletons().empty());
  registry.Exit();  // on an empty registry: nothing
  EXPECT_EQ(gDestroyed.size(), 3u);
}

TEST_F(CAppLifespanSingletonTest, RegisteringAgainMovesToTheEnd) {
  auto* a = new Singleton("A");
  new Singleton("B");
  // The list goes from A, B to B, A, so Exit deletes A first.
  registry.Register(a);
  registry.Register(a);  // never twice in the list
  EXPECT_EQ(registry.Singletons().size(), 2u);
  registry.Exit();
  EXPECT_EQ(gDestroyed, (V{"A", "B"}));
}

TEST_F(CAppLifespanSingletonTest, DeletedByItsOwnerBeforeExitIsNotDeletedAgain) {
  new Singleton("A");
  auto* b = new Singleton("B");
  delete b;
  registry.Exit();
  EXPECT_EQ(gDestroyed, (V{"B", "A"}));
}

TEST_F(CAppLifespanSingletonTest, DestructorsThatMakeOrDeleteOthersAreHandled) {
  auto* a = new Singleton("A");
  new Singleton("B");
  auto* c = new Singleton("C");
  // C's destructor deletes A (registered earlier) and makes D (registered last).
  c->onDestroy = [a] {
    delete a;
    // D joins while Exit is under way and still goes before B, so Exit cannot work from a list
    // saved at its start.
    new Singleton("D");
  };
  registry.Exit();
  EXPECT_EQ(gDestroyed, (V{"C", "A", "D", "B"}));
}

}  // namespace
