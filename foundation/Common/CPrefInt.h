#pragma once

#include "foundation/Common/CPreferenceBase.h"

namespace Common {

// A signed 32-bit setting. A cached -1 means "not read yet", so the value -1
// is read from the store again at every use.
class CPrefInt : public CPreferenceBase {
 public:
  CPrefInt(const wchar_t* section, const wchar_t* key, int def);

  void Synch() override;
  void LoadValue() override;
  void Forget() override;

  operator int();
  // Stores a different value at once; false, keeping the old value, when the
  // store could not save it.
  bool operator=(int value);

  int GetDefault() const { return m_default; }

 private:
  int m_default;
  int m_value = -1;
};

}  // namespace Common
