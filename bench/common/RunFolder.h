#pragma once

#include <filesystem>

namespace refloom::bench {

// A folder of the temporary folder for this run of a benchmark program ("refloom-bench-"
// NAME and the process id), made at the first call and removed when the program exits.
// The first call's name is kept.
const std::filesystem::path& runFolder(const char* name);

}  // namespace refloom::bench
