#pragma once

#include <string>
#include <vector>

#include "foundation/CPHelpers2.0/CPrefUtils.h"

namespace Common {

// A setting bound to a section and a key, read from the preference store on
// first use and written back when assigned a different value. Section and key
// are borrowed and must outlive the object (static texts in practice).
class CPreferenceBase {
 public:
  static const wchar_t* const sCompany;
  static const wchar_t* const sApplication;

  CPreferenceBase(const wchar_t* section, const wchar_t* key);
  CPreferenceBase(const CPreferenceBase&) = delete;
  CPreferenceBase& operator=(const CPreferenceBase&) = delete;

  // Reads the value from the store (its default when the store has none).
  virtual void Synch() = 0;
  // Synch, unless the value has been read already.
  virtual void LoadValue() = 0;
  // Drops the value read, so the next use reads the store in effect then.
  virtual void Forget() = 0;
  // No preference has a global default: empties result and answers false.
  virtual bool GetGlobalDefault(const wchar_t* a, const wchar_t* b, const wchar_t* c,
                                const wchar_t* d, const wchar_t* e, std::wstring& result);
  virtual ~CPreferenceBase();

  const wchar_t* GetSection() const { return m_section; }
  const wchar_t* GetKey() const { return m_key; }

  // Every preference object alive, in the order made: the program's table of
  // settings and any object made since. Two objects of one key would read and
  // write the same stored value; the table's test checks that each has its own.
  static std::vector<const CPreferenceBase*> Registered();
  // Forget on every object alive: for a preference store (or keychain) put in the place of
  // the one the values were read from, as a test's own home does.
  static void ForgetAll();

 protected:
  Ovalith::CP::CPrefUtils::keys Keys() const { return {sCompany, sApplication, m_section, m_key}; }

 private:
  const wchar_t* m_section;
  const wchar_t* m_key;
};

}  // namespace Common
