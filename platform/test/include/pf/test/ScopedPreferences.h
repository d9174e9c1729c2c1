#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "pf/AppPreferences.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"

namespace pf::test {

// A preference store of the test's own, the current runtime's for the life of the object.
// Tests run in parallel processes that share one home, so a test that writes preferences
// keeps them here: in a fresh temporary folder, or in a folder given (to read again what an
// earlier store wrote there, as a restart does).
class ScopedPreferences {
 public:
  ScopedPreferences();
  explicit ScopedPreferences(const std::filesystem::path& folder);
  ScopedPreferences(const ScopedPreferences&) = delete;
  ScopedPreferences& operator=(const ScopedPreferences&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  AppPreferences& preferences() const { return *prefs_; }

 private:
  std::optional<TempDir> dir_;
  std::filesystem::path folder_;
  std::shared_ptr<AppPreferences> prefs_;
  std::optional<ScopedService<AppPreferences>> scope_;
};

}  // namespace pf::test
