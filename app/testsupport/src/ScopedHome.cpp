#include "apptest/ScopedHome.h"

#include <cstdlib>

namespace apptest {

ScopedHome::ScopedHome() {
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
  set("HOME", dir_.path());
  set("XDG_CONFIG_HOME", dir_.path() / ".config");
  set("XDG_DATA_HOME", dir_.path() / ".local/share");
  set("XDG_CACHE_HOME", dir_.path() / ".cache");
  std::filesystem::create_directories(dir_.path() / "run");
  std::filesystem::permissions(dir_.path() / "run", std::filesystem::perms::owner_all);
  set("XDG_RUNTIME_DIR", dir_.path() / "run");
  prefs_.emplace(std::make_shared<pf::AppPreferences>(dir_.path() / ".config/Refloom"));
}

ScopedHome::~ScopedHome() {
  prefs_.reset();
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
}

void ScopedHome::set(const char* name, const std::filesystem::path& value) {
  const char* old = std::getenv(name);
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  setenv(name, value.c_str(), 1);
}

}  // namespace apptest
