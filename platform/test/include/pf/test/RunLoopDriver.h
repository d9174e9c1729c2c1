#pragma once

#include <functional>
#include <string>

#include "pf/RunLoop.h"

namespace pf {
class Runtime;
}

namespace pf::test {

// Drives the main run loop on the runtime's clock; with a virtual clock, timelines are
// exact and instant.
class RunLoopDriver {
 public:
  explicit RunLoopDriver(pf::Runtime& rt);
  RunLoopDriver();  // the current runtime

  // Runs mode for seconds of clock time; time passes even when nothing happens.
  void runFor(double seconds, const std::string& mode = pf::RunLoop::Default);
  // Runs mode until done() holds. Fails the test and answers false when it does not
  // within maxSeconds of clock time, or when nothing can arrive any more.
  bool runUntil(const std::function<bool()>& done, double maxSeconds = 600,
                const std::string& mode = pf::RunLoop::Default);
  // One pass over what is due now, without waiting (and without "before waiting").
  pf::RunResult runDue(const std::string& mode = pf::RunLoop::Default);
  // Passes until the loop would wait: everything due now, then the "before waiting"
  // observers (the idle pass) once.
  void runUntilIdle(const std::string& mode = pf::RunLoop::Default);

 private:
  pf::Runtime& rt_;
};

}  // namespace pf::test
