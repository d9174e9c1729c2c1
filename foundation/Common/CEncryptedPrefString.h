#pragma once

#include "foundation/Common/CPrefString.h"

namespace Common {

// A text setting kept in the keychain (server = section, account = key),
// never in the preference files. Assigning throws the keychain's status (a
// signed 32-bit int) when the keychain refuses; the value is then unchanged.
class CEncryptedPrefString : public CPrefString {
 public:
  CEncryptedPrefString(const wchar_t* section, const wchar_t* key, const wchar_t* def);
  using CPrefString::operator=;

  void Synch() override;

 protected:
  bool StoreValue(const std::wstring& value) override;
};

}  // namespace Common
