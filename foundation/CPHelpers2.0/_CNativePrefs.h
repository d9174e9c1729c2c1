#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/CPHelpers2.0/CPrefUtils.h"

namespace Ovalith::CP::Private {

// The platform side of CPrefUtils: plain values in the application preferences
// (pf::AppPreferences::current()), secrets in the keychain
// (pf::Keychain::current()).
class _CNativePrefs {
 public:
  // The domain of every plain value, in both programs.
  static constexpr const char* kApplicationDomain = "com.PellhamOvalith.Refloom";
  // The add-in's own domain: inside the word processor's sandbox the add-in
  // may not write the application's, so it keeps its values here.
  static constexpr const char* kAddinDomain = "com.pellhamovalith.penwise";

  // Switched on by the add-in at load: reads of the application's domain then
  // look in the add-in's domain first, and writes go there.
  static void use_addin_domain(bool on);

  virtual ~_CNativePrefs();

  static bool read_bool(const CPrefUtils::keys& k, bool def, bool stringForm);
  static int read_number(const CPrefUtils::keys& k, int def);
  static void read_string(const CPrefUtils::keys& k, const wchar_t* def, bool flag,
                          std::wstring& out);
  static void read_encrypted(const CPrefUtils::keys& k, const wchar_t* def, std::wstring& out);
  static std::size_t read_list(const CPrefUtils::keys& k, std::vector<std::wstring>& list);

  static bool write_bool(const CPrefUtils::keys& k, bool value, bool stringForm);
  static bool write_number(const CPrefUtils::keys& k, int value);
  static bool write_string(const CPrefUtils::keys& k, const wchar_t* value, bool flag);
  static bool write_encrypted(const CPrefUtils::keys& k, const wchar_t* value);
  static bool write_list(const CPrefUtils::keys& k, const std::vector<std::wstring>& list);
};

}  // namespace Ovalith::CP::Private
