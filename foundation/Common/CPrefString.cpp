#include "foundation/Common/CPrefString.h"

#include "pf/SecretString.h"

namespace Common {

CPrefString::CPrefString(const wchar_t* section, const wchar_t* key, const wchar_t* def)
    : CPreferenceBase(section, key), m_default(def ? def : L"") {}

CPrefString::~CPrefString() {
  pf::wipeMemory(m_value.data(), m_value.size() * sizeof(wchar_t));
}

void CPrefString::Synch() {
  SetCachedValue(Ovalith::CP::CPrefUtils::read_string(Keys(), m_default.c_str(), false));
}

void CPrefString::LoadValue() {
  if (m_value.empty()) Synch();
}

void CPrefString::Forget() {
  SetCachedValue(std::wstring());
}

void CPrefString::SetDefault(const wchar_t* def) {
  m_default = def ? def : L"";
}

CPrefString::operator const wchar_t*() {
  LoadValue();
  return m_value.c_str();
}

bool CPrefString::operator=(const wchar_t* value) {
  LoadValue();
  std::wstring v = value ? value : L"";
  if (v == m_value) return true;
  if (!StoreValue(v)) return false;
  SetCachedValue(std::move(v));
  return true;
}

bool CPrefString::StoreValue(const std::wstring& value) {
  return Ovalith::CP::CPrefUtils::write_string(Keys(), value.c_str(), false);
}

void CPrefString::SetCachedValue(std::wstring value) {
  // Some of these texts are secrets; don't leave the old one in freed memory.
  pf::wipeMemory(m_value.data(), m_value.size() * sizeof(wchar_t));
  m_value.swap(value);
  pf::wipeMemory(value.data(), value.size() * sizeof(wchar_t));
}

}  // namespace Common
