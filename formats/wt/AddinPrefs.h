#pragma once

#include <array>

#include "formats/wt/ProfileValues.h"
#include "foundation/Common/CPrefBool.h"
#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CPrefString.h"

// The add-in's own settings and its key bindings. Inside the word processor
// the add-in's preferences live in its own domain, reading through to the
// application's (UseAddinPreferenceDomain).
namespace Refloom {

// The add-in's own preference domain.
inline constexpr const char* kAddinPreferenceDomain = "com.pellhamovalith.penwise";

// Sends writes of the application's domain to the add-in's, and reads there
// first; false ends it.
void UseAddinPreferenceDomain(bool on);

}  // namespace Refloom

// Short-lived: build one, read or assign, drop it.
class OZPrefs {
 public:
  // Keeps ScanInterval within 1 to 3600, storing it only when it changes.
  OZPrefs();

  Common::CPrefBool AutoStart{kSection, L"AutoStart", false};
  Common::CPrefBool ShutDownRefloom{kSection, L"ShutDownRefloom", false};
  Common::CPrefBool AutoBringToFront{kSection, L"AutoBringToFront", true};
  Common::CPrefBool EnableInstantFormatting{kSection, L"EnableInstantFormatting", true};
  Common::CPrefBool ScanUnformatted{kSection, L"ScanUnformatted", true};
  Common::CPrefBool ScanChanges{kSection, L"ScanChanges", true};
  Common::CPrefInt ScanInterval{kSection, L"ScanInterval", 30};
  Common::CPrefInt ResetFigurePositions{kSection, L"ResetFigurePositions", 0};
  Common::CPrefBool HideFieldCodes{kSection, L"HideFieldCodes", true};
  Common::CPrefString DefaultOutputStyle{kSection, L"DefaultOutputStyle", L""};

 private:
  static constexpr const wchar_t* kSection = L"Addin\\Preferences";
};

namespace SharedGroupsPrefs {
Common::CPrefBool& bSearchSharedGroups();
}

// The key bindings of the add-in's commands.
class OZKeyboardPrefs {
 public:
  static constexpr int kBindingCount = 24;

  OZKeyboardPrefs();

  // The binding of a command number (0 to 13); all zero for any other.
  Refloom::HotKey GetHotKey(int command);
  // The binding stored under a key name; all zero for a name it does not hold.
  Refloom::HotKey Binding(const wchar_t* key);
  Refloom::CProfileHotKey& At(int index) { return bindings_[static_cast<std::size_t>(index)]; }

 private:
  std::array<Refloom::CProfileHotKey, kBindingCount> bindings_;
};

OZKeyboardPrefs& gKeyboardPrefs();

// The online library's account as the add-in's preferences show it, under the keys the
// application's site settings use ("Plugins\WebServices"); the password lives only in the
// keychain item of the address and the e-mail address. Signing in with it is the online
// client's.
class OnlineAccountPrefs {
 public:
  static constexpr const wchar_t* kSection = L"Plugins\\WebServices";
  static constexpr const wchar_t* kDefaultServer = L"https://www.refloom.example";

  Common::CPrefString ServerAddress{kSection, L"Server Address", kDefaultServer};
  Common::CPrefString EmailAddress{kSection, L"Email Address", L""};
  Common::CPrefBool UserCredentials{kSection, L"User Credentials", true};
  // The style the online library last formatted with.
  Common::CPrefString DefaultOutputStyle{kSection, L"Default Output Style", L""};

  // The password of the current address and e-mail address; empty when there is none or the
  // keychain cannot be read.
  std::wstring LoadPassword();
  // Stores it under the current address and e-mail address: 0, or the keychain's status
  // (an item without both would belong to nobody, and is refused).
  int SavePassword(const std::wstring& password);
};
