#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/AppPreferences.h"
#include "pf/Keychain.h"
#include "pf/PlistCodec.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"

namespace site_test {

inline constexpr const char* kAppDomain = "com.PellhamOvalith.Refloom";

// Preferences in a fresh folder and an in-memory keychain, current while the
// object lives.
class Sandbox {
 public:
  Sandbox() : folder_(dir_ / "config" / "Refloom"), prefs_(folder_) {}

  const pf::test::TempDir& dir() const { return dir_; }
  pf::test::MemoryKeychain& keychain() { return *keychain_; }

  // A stored plain value, as another program would have written it.
  void store(const std::string& key, pf::Value value) {
    pf::AppPreferences other(folder_);
    (void)other.writeAppValue(key, std::move(value), kAppDomain);
  }
  std::optional<pf::Value> stored(const std::string& key) const {
    auto v =
        pf::PlistCodec::decode(pf::test::readFile(folder_ / (std::string(kAppDomain) + ".plist")));
    if (!v) return std::nullopt;
    if (const pf::Value* found = v->find(key)) return *found;
    return std::nullopt;
  }
  std::string storedText(const std::string& key) const {
    auto v = stored(key);
    return v && v->isString() ? v->stringValue() : std::string("<none>");
  }

  void setSecret(const std::string& server, const std::string& account, const std::string& secret) {
    (void)keychain_->addInternetPassword(item(server, account), pf::SecretString(secret));
  }
  std::string secret(const std::string& server, const std::string& account) const {
    auto s = keychain_->passwordOf(item(server, account));
    return s ? std::string(s->view()) : std::string("<none>");
  }

  // Whether any file under the sandbox holds the text.
  bool anyFileHolds(const std::string& text) const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
      if (e.is_regular_file() && pf::test::readFile(e.path()).find(text) != std::string::npos)
        return true;
    return false;
  }

  static pf::InternetPasswordItem item(const std::string& server, const std::string& account) {
    pf::InternetPasswordItem i;
    i.server = server;
    i.account = account;
    return i;
  }

 private:
  pf::test::TempDir dir_;
  std::filesystem::path folder_;
  pf::test::ScopedPreferences prefs_;
  pf::test::MemoryKeychain::Installed keychain_;
};

using pf::test::ScopedEnv;

// No proxy in the environment, whatever the machine running the tests has.
inline void clearProxyEnvironment(ScopedEnv& env) {
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
    env.set(name, nullptr);
}

}  // namespace site_test
