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

}  // namespace
