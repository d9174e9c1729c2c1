// The sync panel: the online account's credentials, which the application controller signs
// in with before it stores them (the password in the keychain), the library kept in step,
// and automatic sync.
#include <string>

#include "Coreshelf/OZHelpContext.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/preferences/Window/PreferencesController.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/SecretString.h"
#include "pf/ui/Application.h"

namespace {

// A message to the application controller, through the application delegate, at once.
std::int64_t SendToApplication(std::int64_t code, Controller::ParameterVector* params) {
  // Returns the controller's reply, where the callers here take zero as failure or refusal.
  return GCU_Message(code, params, false, nullptr, pf::Application::shared().delegate());
}

// A field that no longer exists is skipped, and text that cannot be converted is shown as empty.
void ShowAccountText(const pf::Weak<pf::TextField>& field, const std::wstring& text) {
  if (pf::TextField* f = field.get())
    f->setStringValue(pf::String::fromWide(text).value_or(pf::String()));
}

// A missing field reads as empty text, so the caller cannot tell it from a field left blank.
std::wstring AccountText(const pf::Weak<pf::TextField>& field) {
  pf::TextField* f = field.get();
  return f ? Common::WideText(f->stringValue()) : std::wstring();
}

// The stored account, read again from the store and the keychain.
void ShowStoredAccount(PreferencesController& prefs) {
  namespace Prefs = Common::Preferences;
  Prefs::strSyncUserName.Synch();
  Prefs::strSyncPassword.Synch();
  ShowAccountText(prefs.fieldOZWebEmailAdress, static_cast<const wchar_t*>(Prefs::strSyncUserName));
  ShowAccountText(prefs.fieldOZWebPassword, static_cast<const wchar_t*>(Prefs::strSyncPassword));
}

}  // namespace

// Changes only the controls and m_syncAutomatically; no preference is assigned until
// saveOZWebPrefs runs. The password has no default, so its field is emptied.
void PreferencesController::setDefaultOZWebPrefs() {
  namespace Prefs = Common::Preferences;
  ShowAccountText(fieldOZWebEmailAdress, Prefs::strSyncUserName.GetDefault());
  ShowAccountText(fieldOZWebPassword, std::wstring());
  ShowAccountText(fieldSyncLibrary, Prefs::strSyncLibraryPath.GetDefault());
  m_syncAutomatically = Prefs::bSyncAutomatically.GetDefault();
  if (pf::Button* b = buttonSyncAutomatically.get())
    b->setState(m_syncAutomatically ? pf::OnState : pf::OffState);
}

// Reads each preference again before showing it, so text typed but not saved is replaced by the
// stored values.
void PreferencesController::getCurrentOZWebPrefs() {
  namespace Prefs = Common::Preferences;
  ShowStoredAccount(*this);
  Prefs::strSyncLibraryPath.Synch();
  ShowAccountText(fieldSyncLibrary, static_cast<const wchar_t*>(Prefs::strSyncLibraryPath));
  if (pf::Button* b = buttonRegisterOnline.get()) b->setEnabled(true);
  Prefs::bSyncAutomatically.Synch();
  m_syncAutomatically = Prefs::bSyncAutomatically;
  if (pf::Button* b = buttonSyncAutomatically.get())
    b->setState(m_syncAutomatically ? pf::OnState : pf::OffState);
}

// The result is the controller's answer to the sign-in alone. The choice of automatic sync is
// assigned before that and does not depend on it.
bool PreferencesController::saveOZWebPrefs() {
  namespace Prefs = Common::Preferences;
  Prefs::bSyncAutomatically.Synch();
  (void)(Prefs::bSyncAutomatically = m_syncAutomatically);
  const std::wstring userName = AccountText(fieldOZWebEmailAdress);
  std::wstring password = AccountText(fieldOZWebPassword);
  // The message is built from the addresses of both strings, so they have to outlive the send
  // below.
  Controller::ParameterVector params = Controller::AuthenticateMsg{&userName, &password}.Pack();
  const bool stored = SendToApplication(Controller::AuthenticateMsg::kCode, &params) != 0;
  // Clears this copy only after the controller has read it. The length is given in bytes: 8
  // characters take 32 where wchar_t has four bytes.
  pf::wipeMemory(password.data(), password.size() * sizeof(wchar_t));
  return stored;
}

// saveOZWebPrefs stores m_syncAutomatically and does not look at the button, so the flag has to
// follow every click. A missing button counts as off.
void PreferencesController::useSyncTimeFieldChanged(pf::Object*) {
  pf::Button* b = buttonSyncAutomatically.get();
  m_syncAutomatically = b && b->state() == pf::OnState;
  setPanelDirty(kSyncPanel);
}

void PreferencesController::onRegisterOnline(pf::Object*) {
  // A non-zero reply means the stored account may have changed, so both account fields are read
  // again. On zero they keep what was typed.
  if (SendToApplication(Controller::BusMsg::kSyncActivation, nullptr) != 0)
    ShowStoredAccount(*this);
}

void PreferencesController::onLearnMore(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}
