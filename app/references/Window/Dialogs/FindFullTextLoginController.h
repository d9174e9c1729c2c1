#pragma once

#include <string>

#include "pf/MethodTable.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/WebView.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
class NibRegistry;
class ProgressIndicator;
}  // namespace pf

// The modal window that shows the Find Full Text sign-in page before a search (with Continue
// and Cancel) or for the Authenticate command (with Done alone), in a web view: the user
// signs in at the institution there, and the cookies its pages set go with the searches'
// downloads (pf::CookieStorage). The window holds no password of its own. Main thread only.
class FindFullTextLoginController : public pf::WindowController, public pf::WebViewDelegate {
 public:
  static constexpr const char* kNibName = "FindFullTextLoginDialog";

  FindFullTextLoginController();
  ~FindFullTextLoginController() override;

  // Makes a controller and runs it for the address: true when the user continued.
  static bool runDlg_withCancelBtn(const std::wstring& url, bool cancelButton);

  void useCancelButton(bool cancelButton) { m_bUseCancelButton = cancelButton; }
  // An address without a host is refused with an alert and counts as cancelled.
  bool doVerifyAndRunDlg(const std::wstring& url);
  // Runs the window until a button ends it: true for Continue (or Done).
  bool doRunDlg(const std::wstring& url);
  void doEndDlg(int code);
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);
  void onHelp(pf::Object* sender);
  pf::String secretIdentity() const;
  static bool checkUrlFormat(const std::wstring& url);

  void awakeFromNib() override;

  // Outlets.
  pf::Weak<pf::WebView> webView;
  pf::Weak<pf::Button> btnContinue, btnCancel, btnHelp;
  pf::Weak<pf::ProgressIndicator> spinner;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;

  // The page's reports, for the main frame.
  void webViewDidStartLoading(pf::WebView& view) override;
  void webViewDidFinishLoading(pf::WebView& view) override;
  void webViewDidFailLoading(pf::WebView& view, const pf::WebLoadError& error) override;

 private:
  void startLoad();
  void showLoading(bool loading);

  std::wstring m_startURL;
  bool m_bUseCancelButton = false;
  bool m_bPermitAlerts = false;
  int m_response = -1;
  bool m_loadStarted = false;
};
