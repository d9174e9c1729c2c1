/*
 * Supplies the client id for the account's services and tells whether account data is stored. The
 * tests go from cheap to costly: IsConfigured asks HasUser first and reads the password only after
 * that succeeds.
 */
#include "app/core/OZWeb/SyncAccount.h"

#include <optional>

#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"

namespace SyncAccount {

std::wstring ClientId(const char* settingKey) {
  const std::optional<std::string> set = pf::UserDefaults::standard().stringForKey(settingKey);
  // An empty setting counts as absent, so clearing the value brings the built-in id back.
  return pf::utf8ToWideReplacing(set && !set->empty() ? *set : "Q7xKpL2vRt9NmWc4HsDyB8e");
}

bool HasUser() {
  const wchar_t* user = Common::Preferences::strSyncUserName;
  return user && *user;
}

bool IsConfigured() {
  if (!HasUser()) return false;
  const wchar_t* password = Common::Preferences::strSyncPassword;
  return password && *password;
}

}  // namespace SyncAccount
