#include "foundation/Common/CPrefInt.h"

namespace Common {

CPrefInt::CPrefInt(const wchar_t* section, const wchar_t* key, int def)
    : CPreferenceBase(section, key), m_default(def) {}

void CPrefInt::Synch() {
  m_value = Ovalith::CP::CPrefUtils::read_number(Keys(), m_default);
}

void CPrefInt::LoadValue() {
  if (m_value == -1) Synch();
}

void CPrefInt::Forget() {
  m_value = -1;
}

CPrefInt::operator int() {
  LoadValue();
  return m_value;
}

bool CPrefInt::operator=(int value) {
  LoadValue();
  if (value == m_value) return true;
  if (!Ovalith::CP::CPrefUtils::write_number(Keys(), value)) return false;
  m_value = value;
  return true;
}

}  // namespace Common
