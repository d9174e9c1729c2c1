#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pf/Selector.h"

TEST(SelectorTest, EqualTextsShareOneHandle) {
  std::string built = std::string("onController") + "Command:";
  pf::Selector a("onControllerCommand:");
  pf::Selector b(built);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.handle(), b.handle());
  EXPECT_EQ(b.text(), "onControllerCommand:");
  EXPECT_FALSE(a == pf::Selector("onControllerCommand"));
  EXPECT_TRUE(pf::Selector().isNull());
  EXPECT_TRUE(pf::Selector("").isNull());
  EXPECT_EQ(pf::Selector().text(), "");
}

TEST(SelectorTest, InterningFromManyThreadsGivesOneHandle) {
  std::vector<const void*> handles(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 100; ++k)
        pf::Selector(("sel" + std::to_string(k) + ":").c_str());
      handles[i] = pf::Selector("shared:").handle();
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(std::set<const void*>(handles.begin(), handles.end()).size(), 1u);
}
