#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pf/AppPreferences.h"
#include "pf/test/TempDir.h"

namespace librarytest {

// HOME and the XDG folders inside a fresh temporary folder, with the preference store
// there, for the life of the object.
class ScopedHome {
 public:
  ScopedHome() {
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
  ~ScopedHome() {
    prefs_.reset();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path appSupport() const { return dir_.path() / ".local/share"; }
  std::filesystem::path write(const std::filesystem::path& rel, const std::string& text) const {
    return dir_.write(rel, text);
  }

 private:
  void set(const char* name, const std::filesystem::path& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  pf::test::TempDir dir_{"refloom-library-window"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::optional<pf::AppPreferences::ScopedCurrent> prefs_;
};

// Loads the real engine from the build's resource folder, once per process. True when it
// is loaded.
bool LoadRealEngine();
// A new library at path, made through the engine and closed again; false when it failed.
bool MakeLibrary(const std::filesystem::path& path);

}  // namespace librarytest
