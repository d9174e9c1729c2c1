#pragma once

#include <sys/types.h>

#include <string>

#include "pf/FourCC.h"

namespace pf::ae {

// A running application as the process registry knows it.
struct RunningApplication {
  pid_t pid = 0;
  std::string bundleIdentifier;  // "com.microsoft.Word"
  FourCC signature = 0;          // 0 when it has none
  std::string executable;        // the program's full path

  // The last component of the executable's path.
  std::string executableName() const;

  bool operator==(const RunningApplication&) const = default;
};

}  // namespace pf::ae
