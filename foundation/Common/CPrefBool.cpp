#include "foundation/Common/CPrefBool.h"

namespace Common {

CPrefBool::CPrefBool(const wchar_t* section, const wchar_t* key, bool def)
    : CPreferenceBase(section, key), m_default(def) {}

void CPrefBool::Synch() {
  m_value = Ovalith::CP::CPrefUtils::read_bool(Keys(), m_default, true);
}

void CPrefBool::LoadValue() {
  if (m_value == -1) Synch();
}

void CPrefBool::Forget() {
  m_value = -1;
}

void CPrefBool::SetDefault(bool def) {
  m_default = def;
}

CPrefBool::operator bool() {
  LoadValue();
  return m_value != 0;
}

bool CPrefBool::operator=(bool value) {
  LoadValue();
  if ((m_value != 0) == value) return true;
  if (!Ovalith::CP::CPrefUtils::write_bool(Keys(), value, true)) return false;
  m_value = value ? 1 : 0;
  return true;
}

}  // namespace Common
