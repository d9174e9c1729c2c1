/*
 * Fills the two sign-in windows from their dialog objects and copies the answers back. Each
 * controller names a nib, and RegisterLoginNibs adds a builder under the same name that makes the
 * window and links its controls to the controller's weak fields. LoadDialogData puts the user,
 * password and remember flag into those controls, and SaveDialogData reads them back through
 * m_pData, so the dialog object must outlive that use. The shared base class enables Log In from
 * the contents of the two fields.
 */
#include "wordaddin/dialogs/LoginDialogs.h"

#include "pf/Notification.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

// This function and the next each hold one value for the whole process, made on first use, so it
// can be set during start-up in any order.
CLoginDlg::Presenter& LoginPresenter() {
  static CLoginDlg::Presenter presenter;
  return presenter;
}

std::function<void()>& CreateAccountPage() {
  static std::function<void()> open;
  return open;
}

// A field that is gone counts as empty; spaces count as text.
bool HasText(const pf::Weak<pf::TextField>& field) {
  return field && !field->stringValue().empty();
}

}  // namespace

void CLoginDlg::SetPresenter(Presenter presenter) {
  LoginPresenter() = std::move(presenter);
}

// Calls a copy of the presenter, so one that calls SetPresenter does not destroy the function it
// is running in. Its result stands in for the window's response.
int CLoginDlg::DoModal() {
  if (const Presenter presenter = LoginPresenter()) return presenter(*this);
  return CModalDialog::DoModal();
}

pf::Ref<ModalDialogController> CLoginDlg::CreateController() {
  return LoginDialogController::initFromNib(this);
}

void SetCreateAccountPage(std::function<void()> open) {
  CreateAccountPage() = std::move(open);
}

// ---- both dialogs' Log In button

void LoginFieldsController::controlTextDidChange(const pf::Notification& notification) {
  // A notification without an object gives null, which matches a field only if that field is gone;
  // the update below then disables the button.
  const pf::Object* edited =
      notification.object().isObject() ? notification.object().objectValue().get() : nullptr;
  // Only an edit of one of the two fields decides; anything else disables the button.
  if (edited != m_userNameTextField.get() && edited != m_passwordTextField.get()) {
    if (m_loginButton) m_loginButton->setEnabled(false);
    return;
  }
  UpdateLoginButton();
}

void LoginFieldsController::UpdateLoginButton() {
  if (m_loginButton)
    m_loginButton->setEnabled(HasText(m_userNameTextField) && HasText(m_passwordTextField));
}

// ---- sign-in

LoginDialogController::LoginDialogController(CLoginDlg* data)
    : LoginFieldsController("LoginDialog"), m_pData(data) {}

pf::Ref<LoginDialogController> LoginDialogController::initFromNib(CLoginDlg* data) {
  return pf::make<LoginDialogController>(data);
}

void LoginDialogController::LoadDialogData() {
  if (m_userNameTextField) {
    m_userNameTextField->setDelegate(this);
    m_userNameTextField->setStringValue(ToNSString(m_pData->m_user));
  }
  if (m_passwordTextField) {
    m_passwordTextField->setDelegate(this);
    m_passwordTextField->setStringValue(ToNSString(m_pData->m_password));
  }
  if (m_loginButton) m_loginButton->setEnabled(false);
  // Text put in by code has to be judged here as well: with user and password both known, the
  // button starts enabled.
  UpdateLoginButton();
  if (m_applicationOZWebRememberPasswordCheckBox)
    m_applicationOZWebRememberPasswordCheckBox->setState(m_pData->m_remember ? pf::OnState
                                                                             : pf::OffState);
  // A known user: the password is what is left to type.
  pf::Window* w = window();
  if (w && !m_pData->m_user.empty() && m_pData->m_password.empty() && m_passwordTextField)
    (void)w->makeFirstResponder(m_passwordTextField.get());
}

// A field that is gone leaves its member as it was, while a missing check box counts as not
// remembering. Nothing typed is rejected here.
bool LoginDialogController::SaveDialogData() {
  if (m_userNameTextField)
    m_pData->m_user = pf::utf16ToWideReplacing(m_userNameTextField->stringValue().units());
  if (m_passwordTextField) {
    std::wstring typed = pf::utf16ToWideReplacing(m_passwordTextField->stringValue().units());
    // The old password is overwritten before the move, which may free its buffer with the
    // characters still in it. The length is in bytes: 8 characters of 4 bytes each make 32.
    pf::wipeMemory(m_pData->m_password.data(), m_pData->m_password.size() * sizeof(wchar_t));
    m_pData->m_password = std::move(typed);
  }
  m_pData->m_remember = m_applicationOZWebRememberPasswordCheckBox &&
                        m_applicationOZWebRememberPasswordCheckBox->state() == pf::OnState;
  return true;
}

void LoginDialogController::onClickCreateAccountButton(pf::Object*) {
  if (CreateAccountPage()) CreateAccountPage()();
}

const pf::MethodTable& LoginDialogController::methods() const {
  // The name must match the action given to the button in RegisterLoginNibs, or the click finds no
  // method.
  static const auto table =
      pf::MethodTable::of<LoginDialogController>(ModalDialogController::classMethods())
          .action("onClickCreateAccountButton:",
                  &LoginDialogController::onClickCreateAccountButton);
  return table;
}

// ---- the proxy's sign-in

pf::Ref<ModalDialogController> CProxyServerLoginDlg::CreateController() {
  return ProxyServerLoginDialogController::initFromNib(this);
}

ProxyServerLoginDialogController::ProxyServerLoginDialogController(CProxyServerLoginDlg* data)
    : LoginFieldsController("ProxyServerLoginDialog"), m_pData(data) {}

pf::Ref<ProxyServerLoginDialogController> ProxyServerLoginDialogController::initFromNib(
    CProxyServerLoginDlg* data) {
  return pf::make<ProxyServerLoginDialogController>(data);
}

void ProxyServerLoginDialogController::LoadDialogData() {
  // Host "gate" and port 8080 turn "Connect to %@ as proxy" into "Connect to gate:8080 as proxy".
  // A port below 1 is left out. Only the first %@ is replaced, and a line without one is shown as
  // it is.
  std::u16string line = NSLoadString("ProxyLoginConnectTo", "Connect to %@ as proxy").units();
  std::u16string where = pf::wideToUtf16Replacing(std::wstring(m_pData->m_proxyHost.View()));
  if (m_pData->m_proxyPort >= 1)
    where += u":" + pf::utf8ToUtf16Replacing(std::to_string(m_pData->m_proxyPort));
  if (const std::size_t at = line.find(u"%@"); at != std::u16string::npos)
    line.replace(at, 2, where);
  if (m_connectToTextField) m_connectToTextField->setStringValue(pf::String(line));
  if (m_userNameTextField) {
    m_userNameTextField->setDelegate(this);
    m_userNameTextField->setStringValue(ToNSString(m_pData->m_userName));
  }
  if (m_passwordTextField) {
    m_passwordTextField->setDelegate(this);
    m_passwordTextField->setStringValue(ToNSString(m_pData->m_password));
  }
  if (m_rememberLoginCheckbox)
    m_rememberLoginCheckbox->setState(m_pData->m_remember != 0 ? pf::OnState : pf::OffState);
  if (m_loginButton) m_loginButton->setEnabled(false);
  UpdateLoginButton();
}

bool ProxyServerLoginDialogController::SaveDialogData() {
  if (m_userNameTextField) m_pData->m_userName = ToMFCString(m_userNameTextField->stringValue());
  if (m_passwordTextField) m_pData->m_password = ToMFCString(m_passwordTextField->stringValue());
  // Any nonzero m_remember turned the box on; it comes back as exactly 1 or 0.
  m_pData->m_remember =
      m_rememberLoginCheckbox && m_rememberLoginCheckbox->state() == pf::OnState ? 1 : 0;
  return true;
}

bool GetAuthorization(const std::string&, const std::string& host, int port, const std::string&,
                      const std::string&, std::string& user, std::string& password,
                      bool& remember) {
  CProxyServerLoginDlg dialog;
  dialog.m_proxyHost = CString(pf::utf8ToWideReplacing(host).c_str());
  dialog.m_proxyPort = port;
  if (dialog.DoModal() != kDialogOK) return false;
  user = pf::wideToUtf8Replacing(dialog.m_userName.View());
  // A wide copy held here so that it can be overwritten after the conversion; wiping it any
  // earlier would lose the password.
  std::wstring typed(dialog.m_password.View());
  password = pf::wideToUtf8Replacing(typed);
  pf::wipeMemory(typed.data(), typed.size() * sizeof(wchar_t));
  remember = dialog.m_remember != 0;
  return true;
}

// ---- the windows

namespace {

// Cancel comes first in the list and so stands right-most, with Log In to its left. The result is
// found by its tag, so reordering the list does not change which button the controllers enable.
pf::Ref<pf::Button> LoginFoot(DialogBuilder& b) {
  const std::vector<pf::Ref<pf::Button>> buttons =
      b.foot({{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
              {NSLoadString("Log In"), "OnOK:", kDialogOK, u"\r", "login"}},
             false);
  b.window().setDefaultResponse(kDialogOK);
  for (const pf::Ref<pf::Button>& button : buttons)
    if (button->tag() == kDialogOK) return button;
  return nullptr;
}

}  // namespace

void RegisterLoginNibs(pf::NibRegistry& nibs) {
  // The name has to equal the one LoginDialogController passes to its base, and the owner has to
  // be of that class.
  nibs.add("LoginDialog", [](pf::NibContext& nib) {
    auto& owner = nib.owner<LoginDialogController>();
    constexpr double kWidth = 440, kHeight = 210;
    DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("Sign In"));
    b.label(pf::Rect(20, 172, 400, 20), NSLoadString("Sign in to your online library."));
    b.label(pf::Rect(20, 136, 110, 20), NSLoadString("E-mail address:"));
    // Fields end at 136 + 284 = 420, leaving the same margin of 20 as on the left. A label 20 high
    // at y 136 and a field 24 high at y 134 share the middle, y 146.
    auto user = b.field(pf::Rect(136, 134, 284, 24), "user");
    b.label(pf::Rect(20, 104, 110, 20), NSLoadString("Password:"));
    auto password = b.secureField(pf::Rect(136, 102, 284, 24), "password");
    auto remember = b.checkBox(pf::Rect(136, 74, 284, 20), NSLoadString("Remember my password"), "",
                               "remember");
    b.button(pf::Rect(20, 16, 140, 28), NSLoadString("Create Account\u2026"),
             "onClickCreateAccountButton:", 0, nullptr, "createAccount");
    pf::Ref<pf::Button> login = LoginFoot(b);
    // The captured Refs hold the window and the controls until the links are made. The owner's
    // fields are weak and do not keep a control alive, which is why the controller's methods test
    // each one before use.
    nib.connect([&owner, b, user, password, remember, login] {
      owner.setWindow(b.windowRef());
      owner.m_userNameTextField = pf::Weak<pf::TextField>(user.get());
      owner.m_passwordTextField = pf::Weak<pf::TextField>(password.get());
      owner.m_applicationOZWebRememberPasswordCheckBox = pf::Weak<pf::Button>(remember.get());
      owner.m_loginButton = pf::Weak<pf::Button>(login.get());
    });
    return true;
  });
  // The rows sit 10 lower than in the sign-in window, which is 10 higher, so their distances from
  // the top are the same. Name and owner class must match ProxyServerLoginDialogController.
  nibs.add("ProxyServerLoginDialog", [](pf::NibContext& nib) {
    auto& owner = nib.owner<ProxyServerLoginDialogController>();
    constexpr double kWidth = 440, kHeight = 200;
    DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("Proxy Server"));
    // Starts blank: the host and port are in the dialog object, and LoadDialogData writes them in.
    auto connect = b.label(pf::Rect(20, 162, 400, 20), pf::String(), "connectTo");
    b.label(pf::Rect(20, 126, 110, 20), NSLoadString("User name:"));
    auto user = b.field(pf::Rect(136, 124, 284, 24), "user");
    b.label(pf::Rect(20, 94, 110, 20), NSLoadString("Password:"));
    auto password = b.secureField(pf::Rect(136, 92, 284, 24), "password");
    auto remember = b.checkBox(pf::Rect(136, 64, 284, 20), NSLoadString("Remember this password"),
                               "", "remember");
    pf::Ref<pf::Button> login = LoginFoot(b);
    nib.connect([&owner, b, connect, user, password, remember, login] {
      owner.setWindow(b.windowRef());
      owner.m_connectToTextField = pf::Weak<pf::TextField>(connect.get());
      owner.m_userNameTextField = pf::Weak<pf::TextField>(user.get());
      owner.m_passwordTextField = pf::Weak<pf::TextField>(password.get());
      owner.m_rememberLoginCheckbox = pf::Weak<pf::Button>(remember.get());
      owner.m_loginButton = pf::Weak<pf::Button>(login.get());
    });
    return true;
  });
}

}  // namespace CocoaDialogs
