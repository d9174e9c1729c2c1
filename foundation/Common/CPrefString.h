#pragma once

#include <string>

#include "foundation/Common/CPreferenceBase.h"

namespace Common {

// A text setting. An empty cached text means "not read yet", so an empty
// value is read from the store again at every use.
class CPrefString : public CPreferenceBase {
 public:
  CPrefString(const wchar_t* section, const wchar_t* key, const wchar_t* def);
  ~CPrefString() override;

  void Synch() override;
  void LoadValue() override;
  void Forget() override;
  virtual void SetDefault(const wchar_t* def);

  // The value; valid until the next assignment or re-read.
  operator const wchar_t*();
  // Stores a different value at once. Answers false, keeping the old value,
  // when the store could not save it (true also when nothing changed).
  bool operator=(const wchar_t* value);
  bool operator=(const std::wstring& value) { return *this = value.c_str(); }

  // The default, without reading the store.
  const std::wstring& GetDefault() const { return m_default; }

 protected:
  // Saves value in the store; the cache follows only when this succeeds.
  virtual bool StoreValue(const std::wstring& value);
  // Replaces the cached text, wiping the old one.
  void SetCachedValue(std::wstring value);

  std::wstring m_default;
  std::wstring m_value;
};

}  // namespace Common
