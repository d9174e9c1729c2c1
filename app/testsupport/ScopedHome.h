#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pf/AppPreferences.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"

namespace apptest {

// HOME and the XDG folders inside a fresh temporary folder, with the preference store
// there, for the life of the object.
class ScopedHome {
 public:
  ScopedHome();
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
  std::optional<pf::test::ScopedService<pf::AppPreferences>> prefs_;
};

}  // namespace apptest
