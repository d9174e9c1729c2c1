#pragma once

#include <functional>
#include <string>

#include "mfc/CString.h"
#include "pf/Weak.h"
#include "pf/ui/TextField.h"
#include "wordaddin/dialogs/ModalDialog.h"

namespace pf {
class Button;
class NibRegistry;
}  // namespace pf

// The online library's sign-in and an HTTP proxy's sign-in. The passwords are typed into
// secure fields and go only to the caller.
namespace CocoaDialogs {

class CLoginDlg : public CModalDialog {
 public:
  // Who answers in place of the window (a test's person); none: the window asks.
  using Presenter = std::function<int(CLoginDlg&)>;
  static void SetPresenter(Presenter presenter);

  CLoginDlg() = default;
  CLoginDlg(std::wstring user, std::wstring password, bool remember)
      : m_user(std::move(user)), m_password(std::move(password)), m_remember(remember) {}
  int DoModal() override;
  pf::Ref<ModalDialogController> CreateController() override;

  std::wstring m_user;
  std::wstring m_password;
  bool m_remember = false;
};

// The Log In button waits for a user name and a password.
class LoginFieldsController : public ModalDialogController, public pf::TextFieldDelegate {
 public:
  using ModalDialogController::ModalDialogController;
  void controlTextDidChange(const pf::Notification& notification) override;
  void UpdateLoginButton();

  pf::Weak<pf::TextField> m_userNameTextField;
  pf::Weak<pf::TextField> m_passwordTextField;  // secure
  pf::Weak<pf::Button> m_loginButton;
};

class LoginDialogController : public LoginFieldsController {
 public:
  explicit LoginDialogController(CLoginDlg* data);
  static pf::Ref<LoginDialogController> initFromNib(CLoginDlg* data);
  void LoadDialogData() override;
  bool SaveDialogData() override;
  // Opens the online library's site, where an account is made.
  void onClickCreateAccountButton(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  CLoginDlg* m_pData;
  pf::Weak<pf::Button> m_applicationOZWebRememberPasswordCheckBox;
};

// Opens the online library's home page; the online client installs it.
void SetCreateAccountPage(std::function<void()> open);

class CProxyServerLoginDlg : public CModalDialog {
 public:
  pf::Ref<ModalDialogController> CreateController() override;
  CString m_userName;
  CString m_password;
  int m_remember = 0;
  CString m_proxyHost;
  int m_proxyPort = 0;
};

class ProxyServerLoginDialogController : public LoginFieldsController {
 public:
  explicit ProxyServerLoginDialogController(CProxyServerLoginDlg* data);
  static pf::Ref<ProxyServerLoginDialogController> initFromNib(CProxyServerLoginDlg* data);
  void LoadDialogData() override;
  bool SaveDialogData() override;

  CProxyServerLoginDlg* m_pData;
  pf::Weak<pf::TextField> m_connectToTextField;
  pf::Weak<pf::Button> m_rememberLoginCheckbox;
};

// Asks for the proxy's credentials; on OK true with the user name, password (UTF-8) and
// whether to remember them, else false with the caller's values left as they were. The
// first and the last two texts are not used.
bool GetAuthorization(const std::string& unused, const std::string& host, int port,
                      const std::string& unused2, const std::string& unused3, std::string& user,
                      std::string& password, bool& remember);

void RegisterLoginNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
