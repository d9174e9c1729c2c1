#pragma once

#include <cstddef>

#include "pf/Keychain.h"

namespace pf {

// The Secret Service is reached through libsecret in a module of its own
// (platform/core/secret), loaded at the first use of the keychain, so that programs start
// without libsecret, GIO and the libraries under them. The module's calls block; the
// keychain makes them one at a time. Each answers a keychain status.
struct SecretServiceCalls {
  // Hands a found password to `to` (a SecretString), so no other copy of it is made.
  using PutSecret = void (*)(void* to, const char* bytes, std::size_t size);
  // Whether the address can be stored: UTF-8 text without NUL.
  bool (*validItem)(const InternetPasswordItem& item);
  // Finds the item; its password goes to put(to, ...) when `to` is not null.
  Keychain::Status (*lookup)(const InternetPasswordItem& item, void* to, PutSecret put);
  // Stores the password under the item's address, replacing one stored there.
  Keychain::Status (*store)(const InternetPasswordItem& item, const char* bytes, std::size_t size);
  Keychain::Status (*clear)(const InternetPasswordItem& item);
};
using SecretServiceEntry = const SecretServiceCalls* (*)();
inline constexpr const char* kSecretServiceEntry = "pf_SecretServiceCalls";

}  // namespace pf
