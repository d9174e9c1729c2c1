#include "pf/Keychain.h"

#include <mutex>

#include "pf/SecretServiceKeychain.h"

namespace pf {

namespace {

struct CurrentKeychain {
  std::mutex mutex;
  std::shared_ptr<Keychain> keychain;
};

CurrentKeychain& currentSlot() {
  static CurrentKeychain slot;
  return slot;
}

}  // namespace

Keychain::~Keychain() = default;

std::shared_ptr<Keychain> Keychain::current() {
  auto& slot = currentSlot();
  std::lock_guard lock(slot.mutex);
  if (!slot.keychain) slot.keychain = std::make_shared<SecretServiceKeychain>();
  return slot.keychain;
}

std::shared_ptr<Keychain> Keychain::setCurrent(std::shared_ptr<Keychain> k) {
  auto& slot = currentSlot();
  std::lock_guard lock(slot.mutex);
  std::swap(slot.keychain, k);
  return k;
}

}  // namespace pf
