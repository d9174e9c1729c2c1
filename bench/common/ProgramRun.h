#pragma once

#include <string>
#include <vector>

namespace refloom::bench {

// A program run to its end: whether it exited with 0, its wall time and, when watched, its
// peak memory (resident set).
struct ProgramRun {
  bool ok = false;
  double seconds = 0;
  double peakMB = 0;  // in MB of 1,000,000 bytes, as the goals are given
};

// Runs args[0] (looked up on PATH) with exactly this environment, its output thrown away,
// and waits for it. With watchPeak its high-water mark is read while it runs, every 20 ms,
// which makes its time that much coarser; without, the time is exact.
ProgramRun runProgram(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, bool watchPeak);

}  // namespace refloom::bench
