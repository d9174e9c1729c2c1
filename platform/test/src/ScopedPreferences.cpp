#include "pf/test/ScopedPreferences.h"

namespace pf::test {

ScopedPreferences::ScopedPreferences() : dir_(std::in_place, "refloom-prefs") {
  folder_ = dir_->path() / "prefs";
  prefs_ = std::make_shared<AppPreferences>(folder_);
  scope_.emplace(prefs_);
}

ScopedPreferences::ScopedPreferences(const std::filesystem::path& folder)
    : folder_(folder), prefs_(std::make_shared<AppPreferences>(folder_)) {
  scope_.emplace(prefs_);
}

}  // namespace pf::test
