#include "pf/test/MemoryKeychain.h"

namespace pf::test {

MemoryKeychain::Key MemoryKeychain::keyOf(const InternetPasswordItem& item) {
  return {item.server, item.account, static_cast<int>(item.protocol), item.port};
}

pf::Keychain::Status MemoryKeychain::findInternetPassword(const InternetPasswordItem& item,
                                                          SecretString* password) {
  std::lock_guard lock(mutex_);
  if (lookupRefusal_) return *lookupRefusal_;
  auto it = items_.find(keyOf(item));
  if (it == items_.end()) return kItemNotFound;
  if (password) *password = it->second;
  return kSuccess;
}

pf::Keychain::Status MemoryKeychain::addInternetPassword(const InternetPasswordItem& item,
                                                         const SecretString& password) {
  std::lock_guard lock(mutex_);
  if (writeRefusal_) return *writeRefusal_;
  if (addRefusal_) return *addRefusal_;
  auto [it, inserted] = items_.try_emplace(keyOf(item), password);
  return inserted ? kSuccess : kDuplicateItem;
}

pf::Keychain::Status MemoryKeychain::updateInternetPassword(const InternetPasswordItem& item,
                                                            const SecretString& password) {
  std::lock_guard lock(mutex_);
  if (writeRefusal_) return *writeRefusal_;
  auto it = items_.find(keyOf(item));
  if (it == items_.end()) return kItemNotFound;
  it->second = password;
  return kSuccess;
}

pf::Keychain::Status MemoryKeychain::deleteInternetPassword(const InternetPasswordItem& item) {
  std::lock_guard lock(mutex_);
  if (writeRefusal_) return *writeRefusal_;
  return items_.erase(keyOf(item)) ? kSuccess : kItemNotFound;
}

void MemoryKeychain::refuseWrites(std::optional<Status> status) {
  std::lock_guard lock(mutex_);
  writeRefusal_ = status;
}

void MemoryKeychain::refuseAdds(std::optional<Status> status) {
  std::lock_guard lock(mutex_);
  addRefusal_ = status;
}

void MemoryKeychain::refuseLookups(std::optional<Status> status) {
  std::lock_guard lock(mutex_);
  lookupRefusal_ = status;
}

std::size_t MemoryKeychain::itemCount() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::optional<SecretString> MemoryKeychain::passwordOf(const InternetPasswordItem& item) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(keyOf(item));
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

MemoryKeychain::Installed::Installed()
    : keychain_(std::make_shared<MemoryKeychain>()), scope_(keychain_) {}

}  // namespace pf::test
