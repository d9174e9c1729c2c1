#pragma once

#include <filesystem>

#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace pf::ae::test {

// Points XDG_RUNTIME_DIR at a fresh folder for the life of the object, so that a test and
// the peers it starts meet only each other.
class ScopedRuntimeDir {
 public:
  ScopedRuntimeDir();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path aeFolder() const { return dir_.path() / "refloom" / "ae"; }

 private:
  pf::test::TempDir dir_{"refloom-ae"};
  pf::test::ScopedEnv env_;
};

}  // namespace pf::ae::test
