#include "bench/common/RunFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace refloom::bench {

const std::filesystem::path& runFolder(const char* name) {
  // Never destroyed, so that the exit handler still finds it.
  static const std::filesystem::path* const dir = [name] {
    auto* d = new std::filesystem::path(
        std::filesystem::temp_directory_path() /
        ("refloom-bench-" + std::string(name) + "-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*d);
    std::atexit([] {
      // REFLOOM_BENCH_KEEP leaves the folder for a look at what a run made.
      if (std::getenv("REFLOOM_BENCH_KEEP") != nullptr) return;
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return d;
  }();
  return *dir;
}

}  // namespace refloom::bench
