/*
 * Finds the HTTP proxy for web calls and gets its user name and password, either from stored
 * preferences or by asking the user. GetHTTPProxySetting takes the address from the environment
 * and adds stored credentials when they are switched on. After a 407, GetProxyServerCredentials
 * looks the proxy up again, offers what is stored in the dialog and saves a confirmed answer if
 * asked to. The dialog sits in a slot shared by the whole runtime and guarded by its lock, so it
 * must be installed before the first question, or the answer is Cancel.
 */
#include "app/core/OZWeb/OZServicesBindings.h"

#include <memory>
#include <mutex>

#include "app/core/OZWeb/CProxyPrefs.h"
#include "app/core/OZWeb/SystemProxySettings.h"
#include "formats/webcall/error/CSoapException.h"
#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "foundation/Common/TextRule.h"
#include "pf/Dispatch.h"
#include "pf/Runtime.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"

namespace OZServicesBindings {

namespace {

constexpr int kProxyAuthenticationRequired = 407;

// Holds the installed dialog; lock guards every read and write of it, since look-ups run on
// background threads while another thread may install one.
struct DialogSlot {
  std::mutex lock;
  AuthorizationDialog dialog;
};

DialogSlot& dialogSlot() {
  return pf::Runtime::current().obtain<DialogSlot>([] { return std::make_shared<DialogSlot>(); });
}

// The characters are overwritten before clear(), which only sets the length to 0 and would leave
// them readable in the buffer.
void wipe(std::string& text) {
  pf::wipeMemory(text.data(), text.size());
  text.clear();
}

void wipe(std::wstring& text) {
  // wipeMemory counts bytes, so the character count is multiplied by sizeof(wchar_t).
  pf::wipeMemory(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

// The proxy's stored user name and password, when stored credentials are on
// and the keychain answers; false otherwise.
bool storedCredentials(CProxyPrefs& prefs, std::string& user, std::string& password) {
  // Returns before either string is written, so on failure the caller still holds its old values
  // and has to clear them itself.
  if (prefs.LoadPassword() != 0) return false;
  // Text without a UTF-8 form is no credential.
  user = pf::wideToUtf8(static_cast<const wchar_t*>(prefs.UserName())).value_or(std::string());
  password = pf::wideToUtf8(prefs.GetPassword()).value_or(std::string());
  return true;
}

}  // namespace

bool GetHTTPProxySetting(std::string& host, std::string& user, std::string& password,
                         std::uint16_t& port) {
  const SystemProxySettings proxy = SystemProxySettings::FromEnvironment();
  if (!proxy.enabled) {
    host.clear();
    port = 0;
    // user and password are not touched on this path.
    return false;
  }
  host = proxy.host;
  port = proxy.port;
  CProxyPrefs prefs;
  prefs.ServerAddress() = Common::WideText(host);
  if (!static_cast<bool>(prefs.UserCredentials())) return true;
  // Unreadable credentials do not hide the proxy: both strings are emptied and the result is still
  // true, so the call can go out and be answered with 407.
  if (!storedCredentials(prefs, user, password)) {
    wipe(user);
    wipe(password);
  }
  return true;
}

bool IsProxyServerCredentialsError(const CSoapException& error) {
  return error.GetErrorCode() == kProxyAuthenticationRequired;
}

bool GetProxyServerCredentials(std::string& user, std::string& password) {
  std::string host;
  std::string storedUser;
  std::string storedPassword;
  std::uint16_t port = 0;
  // Without a proxy there is nothing to log in to, so the user is not asked.
  if (!GetHTTPProxySetting(host, storedUser, storedPassword, port)) return false;

  CProxyPrefs prefs;
  prefs.ServerAddress() = Common::WideText(host);
  // The stored setting is the initial state of the dialog's remember choice, and the stored
  // credentials prefill its fields.
  bool remember = static_cast<bool>(prefs.UserCredentials());
  std::string enteredUser;
  std::string enteredPassword;
  if (remember && !storedCredentials(prefs, enteredUser, enteredPassword)) {
    wipe(enteredUser);
    wipe(enteredPassword);
  }
  wipe(storedPassword);

  AuthorizationDialog dialog;
  {
    // The dialog is copied under the lock and called after its release; otherwise
    // SetAuthorizationDialog would block for as long as the user leaves the question open.
    DialogSlot& slot = dialogSlot();
    std::lock_guard guard(slot.lock);
    dialog = slot.dialog;
  }
  bool confirmed = false;
  if (dialog) {
    // sync() returns only after the dialog has closed, which is why the lambda can capture the
    // local variables by reference.
    pf::dispatch::main().sync([&] {
      confirmed = dialog(std::string(), host, 0, enteredUser, enteredPassword, remember);
    });
  }
  // Reached on Cancel and also when no dialog is installed; the caller's user and password stay as
  // they were.
  if (!confirmed) {
    wipe(enteredPassword);
    return false;
  }

  user = enteredUser;
  password = enteredPassword;
  // Written for both answers, so clearing the choice in the dialog also switches stored
  // credentials off for later look-ups.
  prefs.UserCredentials() = remember;
  if (remember) {
    prefs.UserName() = Common::WideText(enteredUser);
    std::wstring secret = Common::WideText(enteredPassword);
    prefs.SetPassword(secret);
    wipe(secret);
    // The credentials already work for this call; a keychain that refuses
    // them only means they are asked for again next time.
    (void)prefs.SavePassword();
  }
  wipe(enteredPassword);
  return true;
}

void SetAuthorizationDialog(AuthorizationDialog dialog) {
  DialogSlot& slot = dialogSlot();
  std::lock_guard guard(slot.lock);
  slot.dialog = std::move(dialog);
}

}  // namespace OZServicesBindings
