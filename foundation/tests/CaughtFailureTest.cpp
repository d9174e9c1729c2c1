#include "foundation/Common/CaughtFailure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pf/Runtime.h"
#include "pf/test/TestRuntime.h"

namespace {

struct LogCapture {
  explicit LogCapture(pf::Runtime& rt) : rt_(rt) {
    previous_ = rt_.setLogSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { rt_.setLogSink(previous_); }
  pf::Runtime& rt_;
  std::function<void(std::string_view)> previous_;
  std::vector<std::string> lines;
};

// A failure caught by a catch-all leaves a line with its place and what it said, for each
// kind of thing the code base throws.
TEST(CaughtFailure, TheLogNamesThePlaceAndWhatWasThrown) {
  pf::test::TestRuntime rt;
  LogCapture log(rt.runtime());
  struct Case {
    std::function<void()> thrower;
    std::string says;
  };
  const std::vector<Case> cases = {
      {[] { throw std::runtime_error("disk full"); }, "disk full"},
      {[] { throw std::int64_t{-23008}; }, "code -23008"},
      {[] { throw short{7}; }, "code 7"},
      {[] { throw 42; }, "code 42"},
      {[] { throw std::string("plain text"); }, "plain text"},
      {[] { throw 1.5; }, "an exception of a type the log cannot show"},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    try {
      c.thrower();
    } catch (...) {
      Common::LogCaught();
    }
    ASSERT_EQ(log.lines.size(), 1u) << c.says;
    EXPECT_NE(log.lines[0].find("foundation/tests/CaughtFailureTest.cpp:"), std::string::npos)
        << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.says), std::string::npos) << log.lines[0];
  }
}

TEST(CaughtFailure, RunGuardedAnswersFalseAndLogsInsteadOfThrowing) {
  pf::test::TestRuntime rt;
  LogCapture log(rt.runtime());
  int ran = 0;
  EXPECT_TRUE(Common::RunGuarded([&] { ++ran; }));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(Common::RunGuarded([&] {
    ++ran;
    throw std::logic_error("callback failed");
  }));
  EXPECT_EQ(ran, 2);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("callback failed"), std::string::npos);
  EXPECT_EQ(Common::DescribeCaught(), "no exception");
}

// A hot path that fails at every call leaves one line for each place, whatever the number of
// calls; another place still has its own first line.
TEST(CaughtFailure, OnceLogsTheFirstFailureOfEachPlace) {
  pf::test::TestRuntime rt;
  LogCapture log(rt.runtime());
  auto failAt = [](int place) {
    try {
      throw std::runtime_error("step " + std::to_string(place));
    } catch (...) {
      if (place == 0)
        Common::LogCaughtOnce();
      else
        Common::LogCaughtOnce();
    }
  };
  for (int call = 0; call < 50; ++call)
    failAt(call % 2);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("step 0"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[1].find("step 1"), std::string::npos) << log.lines[1];
  EXPECT_NE(log.lines[0].find("later failures here are not logged"), std::string::npos);
}

// A loop whose every item fails logs the first failure and, when the operation ends, how many
// more there were; an operation without failures logs nothing, one with a single failure one
// line.
TEST(CaughtFailure, TallyLogsTheFirstFailureAndCountsTheRest) {
  pf::test::TestRuntime rt;
  LogCapture log(rt.runtime());
  const struct {
    int items;
    int failing;
    std::vector<std::string> says;
  } cases[] = {
      {10, 0, {}},
      {10, 1, {"item 0"}},
      {1000, 1000, {"item 0", "999 more failures in the same operation"}},
  };
  for (const auto& c : cases) {
    log.lines.clear();
    {
      Common::CaughtTally failures;
      for (int i = 0; i < c.items; ++i) {
        try {
          if (i < c.failing) throw std::runtime_error("item " + std::to_string(i));
        } catch (...) {
          failures.Log();
        }
      }
      EXPECT_EQ(failures.Count(), static_cast<std::size_t>(c.failing));
    }
    ASSERT_EQ(log.lines.size(), c.says.size()) << c.failing;
    for (std::size_t i = 0; i < c.says.size(); ++i) {
      EXPECT_NE(log.lines[i].find("foundation/tests/CaughtFailureTest.cpp:"), std::string::npos)
          << log.lines[i];
      EXPECT_NE(log.lines[i].find(c.says[i]), std::string::npos) << log.lines[i];
    }
  }
}

}  // namespace
