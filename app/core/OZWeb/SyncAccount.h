#pragma once

#include <string>

// The stored online account and the id the account's services know this program by.
namespace SyncAccount {

// The id under a setting, so that a build for another registration changes it without a
// new program; the built-in id when the setting is absent or empty.
std::wstring ClientId(const char* settingKey);
// Whether an account user name is stored; reads no secret.
bool HasUser();
// Whether the user name and the password are both stored. The password is read only for
// a stored user: reading it opens the keychain, which keeps a connection awake.
bool IsConfigured();

}  // namespace SyncAccount
