#include "pf/test/TestRuntime.h"

#include <gtest/gtest.h>

namespace pf::test {

TestRuntime::TestRuntime() {
  auto clock = std::make_unique<TestClock>();
  clock_ = clock.get();
  rt_ = std::make_unique<pf::Runtime>(std::move(clock));
  rt_->setFaultHandler([](const std::string& m) { ADD_FAILURE() << "platform fault: " << m; });
  driver_ = std::make_unique<RunLoopDriver>(*rt_);
}

TestRuntime::~TestRuntime() {
  driver_.reset();
  rt_.reset();
}

}  // namespace pf::test
