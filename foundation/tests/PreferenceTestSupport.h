#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/CPHelpers2.0/CPrefUtils.h"
#include "pf/AppPreferences.h"
#include "pf/PlistCodec.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"

namespace prefs_test {

inline constexpr const char* kAppDomain = "com.PellhamOvalith.Refloom";
inline constexpr const char* kAddinDomain = "com.pellhamovalith.penwise";

// Preferences in a fresh folder and an in-memory keychain, installed as the
// current ones for the test's lifetime.
class Sandbox {
 public:
  Sandbox() : folder_(dir_ / "config" / "Refloom"), prefs_(folder_) {}

  const pf::test::TempDir& dir() const { return dir_; }
  const std::filesystem::path& folder() const { return folder_; }
  pf::AppPreferences& prefs() { return prefs_.preferences(); }
  pf::test::MemoryKeychain& keychain() { return *keychain_; }

  std::filesystem::path file(const char* domain = kAppDomain) const {
    return folder_ / (std::string(domain) + ".plist");
  }

  // What the domain's file holds, read straight from disk.
  std::optional<pf::Value> stored(const std::string& key, const char* domain = kAppDomain) const {
    auto v = pf::PlistCodec::decode(pf::test::readFile(file(domain)));
    if (!v) return std::nullopt;
    if (const pf::Value* found = v->find(key)) return *found;
    return std::nullopt;
  }

  // Puts a value in the domain as another program would.
  void store(const std::string& key, pf::Value value, const char* domain = kAppDomain) {
    pf::AppPreferences other(folder_);
    auto s = other.writeAppValue(key, std::move(value), domain);
    if (!s) throw std::runtime_error(s.message);
  }

  // Makes every later save fail: a file stands where the folder must be.
  void blockFolder() {
    std::filesystem::remove_all(folder_);
    dir_.write("config/Refloom", "not a folder");
  }

 private:
  pf::test::TempDir dir_;
  std::filesystem::path folder_;
  pf::test::ScopedPreferences prefs_;
  pf::test::MemoryKeychain::Installed keychain_;
};

inline Ovalith::CP::CPrefUtils::keys keysOf(const wchar_t* key,
                                            const wchar_t* section = L"Preferences") {
  return {L"Orvik Ovalith", L"Refloom", section, key};
}

}  // namespace prefs_test
