#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pf/SecretString.h"

namespace pf {

// Address of an internet password: what the item is for, not the secret.
struct InternetPasswordItem {
  enum class Protocol { Http };

  std::string server;   // UTF-8
  std::string account;  // UTF-8
  Protocol protocol = Protocol::Http;
  std::uint16_t port = 0;
};

// The user's store of secrets. Results are the status codes that callers of
// the keychain already know; 0 is success.
class Keychain {
 public:
  using Status = std::int32_t;
  static constexpr Status kSuccess = 0;
  static constexpr Status kParameterError = -50;
  static constexpr Status kUserCanceled = -128;
  static constexpr Status kNotAvailable = -25291;           // no secret store to talk to
  static constexpr Status kAuthFailed = -25293;             // the store refused access
  static constexpr Status kDuplicateItem = -25299;          // add: the item is already there
  static constexpr Status kItemNotFound = -25300;           // find, update, delete: no such item
  static constexpr Status kInteractionNotAllowed = -25308;  // locked, and no one may unlock it

  virtual ~Keychain();

  // password may be null to ask only whether the item exists.
  [[nodiscard]] virtual Status findInternetPassword(const InternetPasswordItem& item,
                                                    SecretString* password) = 0;
  [[nodiscard]] virtual Status addInternetPassword(const InternetPasswordItem& item,
                                                   const SecretString& password) = 0;
  [[nodiscard]] virtual Status updateInternetPassword(const InternetPasswordItem& item,
                                                      const SecretString& password) = 0;
  [[nodiscard]] virtual Status deleteInternetPassword(const InternetPasswordItem& item) = 0;

  // The current runtime's keychain (Runtime::keychain()): the Secret Service unless a
  // test or a program installed its own.
  static std::shared_ptr<Keychain> current();
};

}  // namespace pf
