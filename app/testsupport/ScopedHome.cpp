#include "app/testsupport/ScopedHome.h"

#include <cstdlib>

namespace apptest {

ScopedHome::ScopedHome() {
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
  env_.set("HOME", dir_.path().string());
  env_.set("XDG_CONFIG_HOME", (dir_.path() / ".config").string());
  env_.set("XDG_DATA_HOME", (dir_.path() / ".local/share").string());
  env_.set("XDG_CACHE_HOME", (dir_.path() / ".cache").string());
  std::filesystem::create_directories(dir_.path() / "run");
  std::filesystem::permissions(dir_.path() / "run", std::filesystem::perms::owner_all);
  env_.set("XDG_RUNTIME_DIR", (dir_.path() / "run").string());
  prefs_.emplace(std::make_shared<pf::AppPreferences>(dir_.path() / ".config/Refloom"));
}

}  // namespace apptest
