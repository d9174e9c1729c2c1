#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace pf {

// How a program handed something on and ended, or did not.
enum class BriefProgramOutcome { Succeeded, Failed, NotStarted, StillRunning };

// Runs a program found in an absolute folder of PATH with these arguments (argv[0] its name), by
// posix_spawn and never through a shell, and waits up to `wait` for it to end; one still running
// then is reaped when it ends.
BriefProgramOutcome runBriefProgram(const std::vector<std::string>& argv,
                                    std::chrono::milliseconds wait);

}  // namespace pf
