/*
 * Answers internet-password requests by passing them to a table of calls that a separately loaded
 * module supplies. The four public operations go through the same steps: fetch the table, check
 * the item, take the one process-wide mutex, then make the blocking calls. Adding and updating
 * look the item up first and end in store(), which relies on those steps having been done. A found
 * password comes back through putSecret, straight into the caller's SecretString.
 */
#include "pf/SecretServiceKeychain.h"

#include <mutex>
#include <string>

#include "pf/Module.h"
#include "platform/core/src/SecretServiceModule.h"

namespace pf {

namespace {

// The module's calls, loaded once; null when the module cannot be loaded (no keychain).
const SecretServiceCalls* secretService() {
  // The static keeps a failed load too: a module that cannot be loaded is tried once, and later
  // calls answer kNotAvailable without another attempt.
  static const SecretServiceCalls* calls = [] {
    std::string why;
    auto entry = reinterpret_cast<SecretServiceEntry>(
        moduleEntry(PF_SECRET_MODULE, PF_SECRET_MODULE_NAME, kSecretServiceEntry, &why));
    return entry ? entry() : nullptr;
  }();
  return calls;
}

// The library's blocking calls each spin a private main context; one at a
// time keeps them from interleaving on the same connection.
std::mutex& serviceMutex() {
  static std::mutex m;
  return m;
}

void putSecret(void* to, const char* bytes, std::size_t size) {
  static_cast<SecretString*>(to)->assign(std::string_view(bytes, size));
}

}  // namespace

Keychain::Status SecretServiceKeychain::findInternetPassword(const InternetPasswordItem& item,
                                                             SecretString* password) {
  const SecretServiceCalls* service = secretService();
  if (!service) return kNotAvailable;
  if (!service->validItem(item)) return kParameterError;
  std::lock_guard lock(serviceMutex());
  return service->lookup(item, password, putSecret);
}

Keychain::Status SecretServiceKeychain::addInternetPassword(const InternetPasswordItem& item,
                                                            const SecretString& password) {
  const SecretServiceCalls* service = secretService();
  if (!service) return kNotAvailable;
  if (!service->validItem(item)) return kParameterError;
  std::lock_guard lock(serviceMutex());
  // A null destination asks only whether the item exists. The lock stays held until store()
  // returns, so another thread's add cannot slip in between.
  Status found = service->lookup(item, nullptr, putSecret);
  if (found == kSuccess) return kDuplicateItem;
  // Other failures are passed on, and nothing is stored.
  if (found != kItemNotFound) return found;
  return store(item, password);
}

Keychain::Status SecretServiceKeychain::updateInternetPassword(const InternetPasswordItem& item,
                                                               const SecretString& password) {
  const SecretServiceCalls* service = secretService();
  if (!service) return kNotAvailable;
  if (!service->validItem(item)) return kParameterError;
  std::lock_guard lock(serviceMutex());
  Status found = service->lookup(item, nullptr, putSecret);
  if (found != kSuccess) return found;
  // Storing under the same attributes replaces the item's secret.
  return store(item, password);
}

Keychain::Status SecretServiceKeychain::deleteInternetPassword(const InternetPasswordItem& item) {
  const SecretServiceCalls* service = secretService();
  if (!service) return kNotAvailable;
  if (!service->validItem(item)) return kParameterError;
  std::lock_guard lock(serviceMutex());
  return service->clear(item);
}

// Takes no lock and makes no null check: the caller must hold serviceMutex(), which is not
// recursive, and have found secretService() non-null.
Keychain::Status SecretServiceKeychain::store(const InternetPasswordItem& item,
                                              const SecretString& password) {
  return secretService()->store(item, password.data(), password.size());
}

}  // namespace pf
