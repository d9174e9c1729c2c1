#pragma once

#include "pf/Keychain.h"

namespace pf {

// Internet passwords kept by the desktop's Secret Service (through libsecret),
// in the default collection. Items carry the attributes "server", "account",
// "protocol" and "port", so other tools can find them.
class SecretServiceKeychain : public Keychain {
 public:
  [[nodiscard]] Status findInternetPassword(const InternetPasswordItem& item,
                                            SecretString* password) override;
  [[nodiscard]] Status addInternetPassword(const InternetPasswordItem& item,
                                           const SecretString& password) override;
  [[nodiscard]] Status updateInternetPassword(const InternetPasswordItem& item,
                                              const SecretString& password) override;
  [[nodiscard]] Status deleteInternetPassword(const InternetPasswordItem& item) override;

 private:
  Status store(const InternetPasswordItem& item, const SecretString& password);
};

}  // namespace pf
