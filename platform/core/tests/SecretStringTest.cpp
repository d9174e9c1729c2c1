#include "pf/SecretString.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace {

TEST(SecretString, CopiesMovesAndAssignsWithoutSharingBuffers) {
  pf::SecretString a("hunter2");
  pf::SecretString b = a;
  EXPECT_EQ(b.view(), "hunter2");
  EXPECT_NE(static_cast<const void*>(a.data()), static_cast<const void*>(b.data()));

  pf::SecretString c = std::move(a);
  EXPECT_EQ(c.view(), "hunter2");
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from secret is empty

  // Assigning from a view of its own buffer must not read freed memory.
  c.assign(c.view().substr(2));
  EXPECT_EQ(c.view(), "nter2");
  auto& same = c;
  c = same;
  EXPECT_EQ(c.view(), "nter2");

  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_STREQ(c.data(), "");
}

TEST(SecretString, KeepsEmbeddedNulsAndComparesByContent) {
  pf::SecretString a(std::string_view("a\0b", 3));
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a, pf::SecretString(std::string_view("a\0b", 3)));
  EXPECT_FALSE(a == pf::SecretString("a"));
  EXPECT_FALSE(a == pf::SecretString(std::string_view("a\0c", 3)));
  EXPECT_EQ(pf::SecretString(), pf::SecretString(""));
}

TEST(SecretString, PrintsOnlyAPlaceholder) {
  std::ostringstream os;
  PrintTo(pf::SecretString("correct horse"), &os);
  EXPECT_EQ(os.str().find("correct"), std::string::npos);
  // And so does a failing assertion message.
  EXPECT_EQ(testing::PrintToString(pf::SecretString("correct horse")).find("horse"),
            std::string::npos);
}

}  // namespace
