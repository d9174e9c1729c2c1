#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pf/PreferenceStore.h"

namespace pf {

// Application preferences addressed by (key, domain): one PreferenceStore per
// domain, all in one folder.
//
// A program that may not write another program's domain (the word-processor
// add-in and the application's domain) redirects it to a domain of its own:
// value, boolean and integer reads look in the own domain first and then in the
// redirected one (a validity flag reports on the read that answered); writes go
// to the own domain; synchronizing does the own domain, then the
// redirected one.
class AppPreferences {
 public:
  using Status = PreferenceStore::Status;

  explicit AppPreferences(std::filesystem::path folder = PreferenceStore::defaultFolder());
  AppPreferences(const AppPreferences&) = delete;
  AppPreferences& operator=(const AppPreferences&) = delete;

  const std::filesystem::path& folder() const noexcept { return folder_; }

  // The store of a domain, made on first use and kept.
  PreferenceStore& store(std::string_view domain);

  // Calls naming `from` are served by `to` as above; an empty `to` ends it.
  void redirect(std::string_view from, std::string_view to);

  std::optional<Value> copyAppValue(std::string_view key, std::string_view domain);
  bool getAppBooleanValue(std::string_view key, std::string_view domain, bool* valid);
  std::int64_t getAppIntegerValue(std::string_view key, std::string_view domain, bool* valid);
  // Records the change (nullopt removes the key) for the next synchronize.
  [[nodiscard]] Status setAppValue(std::string_view key, std::optional<Value> value,
                                   std::string_view domain);
  [[nodiscard]] Status appSynchronize(std::string_view domain);
  // Sets (or removes) and saves at once; on failure nothing changes.
  [[nodiscard]] Status writeAppValue(std::string_view key, std::optional<Value> value,
                                     std::string_view domain);

  // The current runtime's preferences (Runtime::appPreferences()): those under
  // PreferenceStore::defaultFolder() unless a test or program installed its own.
  static std::shared_ptr<AppPreferences> current();

 private:
  // The own domain that serves `domain`, if it is redirected.
  std::optional<std::string> redirectOf(std::string_view domain);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<PreferenceStore>, std::less<>> stores_;
  std::map<std::string, std::string, std::less<>> redirects_;
};

}  // namespace pf
