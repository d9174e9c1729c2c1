#pragma once

#include <cstdint>

#include "foundation/Common/CPreferenceBase.h"

namespace Common {

// A boolean setting, stored as the text "1" or "0"; any other stored text
// reads as false, a stored value that is no text as the default.
class CPrefBool : public CPreferenceBase {
 public:
  CPrefBool(const wchar_t* section, const wchar_t* key, bool def);

  void Synch() override;
  void LoadValue() override;
  void Forget() override;
  virtual void SetDefault(bool def);

  operator bool();
  // Stores a different value at once; false, keeping the old value, when the
  // store could not save it.
  bool operator=(bool value);

  bool GetDefault() const { return m_default; }

 private:
  bool m_default;
  std::int32_t m_value = -1;  // -1 not read yet, else 0 or 1
};

}  // namespace Common
