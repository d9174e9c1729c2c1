/*
 * Stores attributes by emplacing them in a map, with null values turned into empty strings on the
 * way in.
 */
#include "foundation/XML-Lite/CAttributes.h"

namespace Ovalith {

bool CAttributes::get(const std::wstring& name, std::wstring& value) const {
  auto found = m_attributes.find(name);
  if (found == m_attributes.end()) {
    value.clear();
    return false;
  }
  value = found->second;
  // An attribute stored with an empty value answers false, just like a missing one.
  return !value.empty();
}

bool CAttributes::set(const std::wstring& name, const std::wstring& value) {
  return m_attributes.emplace(name, value).second;
}

bool CAttributes::set(const wchar_t* name, const wchar_t* value) {
  if (!name) return false;
  return set(std::wstring(name), std::wstring(value ? value : L""));
}

}  // namespace Ovalith
