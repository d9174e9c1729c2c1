#include <gtest/gtest.h>

#include "pf/ReentryGuard.h"

TEST(ReentryGuardTest, SecondEntryIsRefusedUntilTheFirstLeaves) {
  bool busy = false;
  int entered = 0;
  std::function<void(int)> section = [&](int depth) {
    pf::ReentryGuard guard(busy);
    if (!guard) return;
    ++entered;
    if (depth < 3) section(depth + 1);  // a pump re-entering the same code
  };
  section(0);
  EXPECT_EQ(entered, 1);
  EXPECT_FALSE(busy);
  section(0);
  EXPECT_EQ(entered, 2);
}
