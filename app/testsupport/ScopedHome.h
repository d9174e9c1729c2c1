#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/Common/CPreferenceBase.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"

namespace apptest {

// HOME and the XDG folders inside a fresh temporary folder, with the preference store
// there, for the life of the object: tests run in parallel processes that share one home,
// so a test that writes the user's files or preferences gives itself its own. The settings
// the program read from another store are forgotten as the home comes and goes, so a test
// repeated in one process starts from its own. Header only, so that the tests of every layer
// can have one.
class ScopedHome {
 public:
  ScopedHome() {
    setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
    env_.set("HOME", dir_.path().string());
    env_.set("XDG_CONFIG_HOME", (dir_.path() / ".config").string());
    env_.set("XDG_DATA_HOME", appSupport().string());
    env_.set("XDG_CACHE_HOME", (dir_.path() / ".cache").string());
    // As a user's, the folders are there: libraries that keep caches make only their own.
    std::filesystem::create_directories(dir_.path() / ".cache");
    std::filesystem::create_directories(dir_.path() / "run");
    std::filesystem::permissions(dir_.path() / "run", std::filesystem::perms::owner_all);
    env_.set("XDG_RUNTIME_DIR", (dir_.path() / "run").string());
    prefs_.emplace(dir_.path() / ".config/Refloom");
    Common::CPreferenceBase::ForgetAll();
  }
  ~ScopedHome() {
    prefs_.reset();
    Common::CPreferenceBase::ForgetAll();
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path appSupport() const { return dir_.path() / ".local/share"; }
  std::filesystem::path write(const std::filesystem::path& rel, const std::string& text) const {
    return dir_.write(rel, text);
  }

 private:
  pf::test::TempDir dir_{"refloom-app"};
  pf::test::ScopedEnv env_;
  std::optional<pf::test::ScopedPreferences> prefs_;
};

}  // namespace apptest
