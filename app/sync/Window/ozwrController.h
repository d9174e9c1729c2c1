#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/sync/Window/AccountPageLoader.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/View.h"
#include "pf/ui/WindowController.h"

class COZWParams;

// The online account's sign-up pages in a modal window. The page hands the new account
// back through its script object "external"; on "commit" the dialog writes it into the
// caller's sign-in parameters. Built in code; its window's nib name is "ozwrWindow".
class ozwrController : public pf::WindowController, public AccountPageClient {
 public:
  static constexpr const char* kNibName = "ozwrWindow";

  ozwrController();
  ~ozwrController() override;

  void setParams(COZWParams* params) { m_params = params; }
  void setSignupMode();
  // True when the dialog ended through Next outside browsing state.
  bool doModal();

  void doWebMode(pf::Object* sender);
  void doNext(pf::Object* sender);
  void doCancel(pf::Object* sender);
  void doClickSignUpCheckbox(pf::Object* sender);
  void exitDialog();

  const std::string& baseUrl() const { return m_baseUrl; }

  // The page's side.
  void pageDidStartLoading() override;
  void pageDidFinishLoading() override;
  void pageDidFail(int code, const std::wstring& description) override;
  std::optional<std::wstring> pageCallsExternal(const std::string& pageUrl, const std::string& name,
                                                const std::wstring* argument) override;
  void pageOpensWindow(const std::string& url) override;
  void pageAlert(const std::wstring& text) override;

  pf::Ref<pf::View> webView;
  pf::Ref<pf::Button> btnNext, btnCancel, btnSignup;
  pf::Ref<pf::ProgressIndicator> spinner;

  const pf::MethodTable& methods() const override;

 private:
  void endDialog(long code);
  void badPage();

  COZWParams* m_params = nullptr;
  std::string m_baseUrl;
  std::string m_url;
  std::optional<std::wstring> m_userId, m_password, m_sessionId;
  int m_pageIsValid = 0;
  bool m_browsing = false;
  bool m_closing = false;
  bool m_running = false;
  std::unique_ptr<AccountPageLoader> m_loader;
  pf::Ref<pf::NotificationObservation> m_closeObserver;
};
