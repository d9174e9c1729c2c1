#include "foundation/Common/CEncryptedPrefString.h"

namespace Common {

CEncryptedPrefString::CEncryptedPrefString(const wchar_t* section, const wchar_t* key,
                                           const wchar_t* def)
    : CPrefString(section, key, def) {}

void CEncryptedPrefString::Synch() {
  SetCachedValue(Ovalith::CP::CPrefUtils::read_encrypted(Keys(), m_default.c_str()));
}

bool CEncryptedPrefString::StoreValue(const std::wstring& value) {
  return Ovalith::CP::CPrefUtils::write_encrypted(Keys(), value.c_str());
}

}  // namespace Common
