#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "pf/Keychain.h"
#include "pf/test/ScopedService.h"

namespace pf::test {

// A keychain that lives in memory, for tests. It can be told to refuse writes
// or look-ups with a given status, the way a locked or broken store would.
class MemoryKeychain : public pf::Keychain {
 public:
  [[nodiscard]] Status findInternetPassword(const InternetPasswordItem& item,
                                            SecretString* password) override;
  [[nodiscard]] Status addInternetPassword(const InternetPasswordItem& item,
                                           const SecretString& password) override;
  [[nodiscard]] Status updateInternetPassword(const InternetPasswordItem& item,
                                              const SecretString& password) override;
  [[nodiscard]] Status deleteInternetPassword(const InternetPasswordItem& item) override;

  // Add, update and delete answer status (and change nothing) until reset with nullopt.
  void refuseWrites(std::optional<Status> status);
  // Only adds answer status (and add nothing) until reset with nullopt.
  void refuseAdds(std::optional<Status> status);
  // Look-ups answer status until reset with nullopt.
  void refuseLookups(std::optional<Status> status);

  std::size_t itemCount() const;
  // The stored password, or nullopt when there is no such item.
  std::optional<SecretString> passwordOf(const InternetPasswordItem& item) const;

  // Makes a fresh MemoryKeychain the current runtime's keychain for the lifetime of
  // the object.
  class Installed {
   public:
    Installed();
    MemoryKeychain& operator*() const { return *keychain_; }
    MemoryKeychain* operator->() const { return keychain_.get(); }

   private:
    std::shared_ptr<MemoryKeychain> keychain_;
    ScopedService<pf::Keychain> scope_;
  };

 private:
  using Key = std::tuple<std::string, std::string, int, std::uint16_t>;
  static Key keyOf(const InternetPasswordItem& item);

  mutable std::mutex mutex_;
  std::map<Key, SecretString> items_;
  std::optional<Status> writeRefusal_;
  std::optional<Status> addRefusal_;
  std::optional<Status> lookupRefusal_;
};

}  // namespace pf::test
