#pragma once

#include <memory>

#include "pf/Runtime.h"
#include "pf/test/RunLoopDriver.h"
#include "pf/test/TestClock.h"

namespace pf::test {

// A runtime for one test: a virtual clock, platform faults failing the test, and a
// driver for the run loop. Make it first in a test (or fixture) so everything else uses
// it.
class TestRuntime {
 public:
  TestRuntime();
  ~TestRuntime();
  TestRuntime(const TestRuntime&) = delete;
  TestRuntime& operator=(const TestRuntime&) = delete;

  pf::Runtime& runtime() { return *rt_; }
  TestClock& clock() { return *clock_; }
  RunLoopDriver& driver() { return *driver_; }

 private:
  TestClock* clock_;
  std::unique_ptr<pf::Runtime> rt_;
  std::unique_ptr<RunLoopDriver> driver_;
};

}  // namespace pf::test
