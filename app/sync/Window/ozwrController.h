#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/WebView.h"
#include "pf/ui/WindowController.h"

class COZWParams;

// The online account's sign-up pages in a modal window. The page hands the new account
// back through its script object "external"; on "commit" the dialog writes it into the
// caller's sign-in parameters. Only the account site's own pages, over HTTPS whose
// certificate is trusted (the system's authorities or the sync service's), are heard, and
// an untrusted certificate is never accepted on the user's word: the account's password
// passes through these pages. Built in code; its window's nib name is "ozwrWindow".
class ozwrController : public pf::WindowController, public pf::WebViewDelegate {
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
  void webViewDidStartLoading(pf::WebView& view) override;
  void webViewDidFinishLoading(pf::WebView& view) override;
  void webViewDidFailLoading(pf::WebView& view, const pf::WebLoadError& error) override;
  std::optional<std::u16string> webViewScriptCall(
      pf::WebView& view, const std::string& origin, const std::string& method,
      const std::optional<std::u16string>& argument) override;
  void webViewOpensWindow(pf::WebView& view, const std::string& url) override;
  void webViewScriptAlert(pf::WebView& view, const std::u16string& text) override;

  pf::Ref<pf::WebView> webView;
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
  pf::Ref<pf::NotificationObservation> m_closeObserver;
};
