#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Ovalith::CP {

// The store of single preference values shared by the application and the
// word-processor add-in. Plain values live under their key alone in the
// application's preference domain; secret strings live in the keychain as
// internet passwords addressed by section (server) and key (account).
//
// Reads never fail: a missing, unreadable or mistyped value gives the
// default. Writes answer false when the value could not be saved, and the
// stored value is then unchanged.
class CPrefUtils {
 public:
  struct keys {
    const wchar_t* const company;
    const wchar_t* const application;
    const wchar_t* const section;
    const wchar_t* const key;
  };

  // stringForm: stored as the text "1" or "0" (what the typed preferences
  // use), else as a boolean.
  static bool read_bool(const keys& k, bool def, bool stringForm);
  static int read_number(const keys& k, int def);
  // flag: accepted, not used by this store.
  static std::wstring read_string(const keys& k, const wchar_t* def, bool flag);
  static std::wstring read_encrypted(const keys& k, const wchar_t* def);
  // A missing key leaves the list as it is; otherwise the list becomes the
  // string elements of the stored array. Answers the list's length.
  static std::size_t read_list(const keys& k, std::vector<std::wstring>& list);

  static bool write_bool(const keys& k, bool value, bool stringForm);
  static bool write_number(const keys& k, int value);
  static bool write_string(const keys& k, const wchar_t* value, bool flag);
  // Replaces the keychain item; throws the keychain's status (a signed
  // 32-bit int) when the keychain refuses.
  static bool write_encrypted(const keys& k, const wchar_t* value);
  // Elements that cannot be converted are left out.
  static bool write_list(const keys& k, const std::vector<std::wstring>& list);
};

}  // namespace Ovalith::CP
