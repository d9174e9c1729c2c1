/*
 * Runs the sign-in panel and moves the account between its fields and the caller's COZWParams.
 * setParams comes first; doModal then fills the fields, runs the modal loop and, when confirmed,
 * writes the fields back and marks the parameters valid. OK, Cancel, Sign Up and the close box all
 * finish in endDialog. m_running tells it whether there is a loop to stop, and m_closing keeps the
 * close observer from ending a dialog that is already on its way out.
 */
#include "app/sync/Window/SyncActivationDlg.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZURL.h"
#include "app/sync/COZWParams.h"
#include "app/sync/Window/ozwrController.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"

namespace {

pf::String fromWide(const std::wstring& text) {
  // Text that cannot be converted shows as an empty field.
  return pf::String::fromWide(text).value_or(pf::String());
}

std::wstring wideOf(const pf::TextField& field) {
  return Common::WideText(field.stringValue());
}

pf::Ref<pf::TextField> activationField(const char* id, pf::Rect frame, bool editable) {
  auto field = pf::make<pf::TextField>(frame);
  field->setIdentifier(id);
  field->setEditable(editable);
  return field;
}

// Runs its own modal loop on top of the dialog's, so the caller goes on only after the user has
// dismissed it.
void emptyFieldAlert(const char* key) {
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(pf::String(u"Refloom"));
  alert->setInformativeText(Common::localized(key));
  (void)alert->addButtonWithTitle(Common::localized("OK"));
  (void)alert->runModal();
}

}  // namespace

SyncActivationDlg::SyncActivationDlg() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 440, 270));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Refloom Sync"));
  auto label = [](const char* key, pf::Rect frame) {
    auto text = activationField("", frame, false);
    text->setStringValue(Common::localized(key));
    return text;
  };
  // Why the dialog is there: whoever asks to sync without an account learns what it needs.
  fldMessage = pf::make<pf::TextView>(pf::Rect(20, 200, 400, 54));
  fldMessage->setIdentifier("message");
  fldMessage->setEditable(false);
  fldMessage->setString(Common::localized(kSignInMessage));
  fldEmail = activationField("email", pf::Rect(150, 160, 270, 22), true);
  fldPassword = activationField("password", pf::Rect(150, 128, 270, 22), true);
  fldPassword->setSecure(true);
  // Created empty: awakeFromNib puts in the text, and the link when there is an address for it.
  fldLinkForgotPass = activationField("forgotPassword", pf::Rect(150, 100, 270, 20), false);
  btnSignUp = pf::make<pf::Button>(pf::Rect(20, 12, 100, 30), Common::localized("Sign Up"));
  btnSignUp->setTarget(this);
  btnSignUp->setAction("onSignUp:");
  btnOK = pf::make<pf::Button>(pf::Rect(330, 12, 90, 30), Common::localized("OK"));
  btnOK->setTarget(this);
  btnOK->setAction("onOK:");
  btnOK->setKeyEquivalent(u"\r");
  btnCancel = pf::make<pf::Button>(pf::Rect(230, 12, 90, 30), Common::localized("Cancel"));
  btnCancel->setTarget(this);
  btnCancel->setAction("onCancel:");
  btnCancel->setKeyEquivalent(u"\x1b");
  panel->contentView()->addSubviews({fldMessage,
                                     label("E-mail Address:", pf::Rect(20, 160, 120, 22)),
                                     label("Password:", pf::Rect(20, 128, 120, 22)), fldEmail,
                                     fldPassword, fldLinkForgotPass, btnSignUp, btnOK, btnCancel});
  setWindow(panel);
  // The observer hears of every window that closes, so it compares the sender with its own. The
  // close box then counts as Cancel.
  m_closeObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::Window::WillCloseNotification, pf::Value(), [this](const pf::Notification& n) {
        if (n.object().objectValue().get() == window() && !m_closing) endDialog(0);
      });
}

SyncActivationDlg::~SyncActivationDlg() = default;

// Called by doModal at the start of each run, since the panel is built in code. What was typed in
// an earlier run is thus replaced by what the parameters hold.
void SyncActivationDlg::awakeFromNib() {
  if (!m_params) return;
  fldEmail->setStringValue(fromWide(m_params->m_userName));
  fldPassword->setStringValue(fromWide(m_params->m_password));
  fldLinkForgotPass->setStringValue(Common::localized("Forgot your password?"));
  if (!m_params->m_forgotPasswordUrl.empty())
    OZURL::setHyperLinkTextField(*fldLinkForgotPass, fromWide(m_params->m_forgotPasswordUrl));
}

bool SyncActivationDlg::doModal() {
  pf::Window* w = window();
  if (!w) return false;
  awakeFromNib();
  m_closing = false;
  m_running = true;
  const long code = pf::Application::shared().runModalForWindow(*w);
  m_running = false;
  // Set before the window is ordered out, so that a close notification from here on does not reach
  // endDialog.
  m_closing = true;
  w->orderOut();
  // Without parameters there is nowhere to put the account, so even OK gives false.
  if (code != 1 || !m_params) return false;
  m_params->SetUsername(wideOf(*fldEmail));
  m_params->SetPassword(wideOf(*fldPassword));
  m_params->m_valid = true;
  return true;
}

void SyncActivationDlg::endDialog(long code) {
  m_closing = true;
  // Outside doModal there is no loop of this dialog, and stopping one would end somebody else's.
  if (m_running) pf::Application::shared().stopModalWithCode(code);
}

// An empty field shows its alert and returns without endDialog, so the modal loop goes on and the
// user can correct the entry. The e-mail address is checked first; with both fields empty only its
// alert appears.
void SyncActivationDlg::onOK(pf::Object*) {
  if (wideOf(*fldEmail).empty()) return emptyFieldAlert("Username cannot be empty");
  if (wideOf(*fldPassword).empty()) return emptyFieldAlert("Password cannot be empty");
  endDialog(1);
}

void SyncActivationDlg::onCancel(pf::Object*) {
  endDialog(0);
}

// The web dialog runs inside this dialog's modal loop and shares its parameters. Its success is
// treated as if the user had typed the new account here and pressed OK, so the empty-field checks
// still apply and doModal writes the fields back. Giving up there cancels this dialog too.
void SyncActivationDlg::onSignUp(pf::Object* sender) {
  if (!m_params) return;
  auto web = pf::make<ozwrController>();
  // Has to come before setSignupMode, which reads the sign-up address from the parameters.
  web->setParams(m_params);
  web->setSignupMode();
  if (!web->doModal()) return onCancel(sender);
  fldEmail->setStringValue(fromWide(m_params->m_userName));
  fldPassword->setStringValue(fromWide(m_params->m_password));
  onOK(sender);
}

const pf::MethodTable& SyncActivationDlg::methods() const {
  static const auto t = pf::MethodTable::of<SyncActivationDlg>(pf::WindowController::classMethods())
                            .action("onOK:", &SyncActivationDlg::onOK)
                            .action("onCancel:", &SyncActivationDlg::onCancel)
                            .action("onSignUp:", &SyncActivationDlg::onSignUp);
  return t;
}
