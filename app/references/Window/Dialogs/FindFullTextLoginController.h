#pragma once

#include <memory>
#include <string>

#include "pf/MethodTable.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/WindowController.h"

class FullTextDownloadDelegate;
namespace pf {
class Button;
class NibRegistry;
class ProgressIndicator;
class TextView;
}  // namespace pf

// The modal window that shows the Find Full Text sign-in page before a search (with Continue
// and Cancel) or for the Authenticate command (with Done alone). The page is fetched like
// the searches' downloads (verified TLS, size cap) and shown as text; the window holds no
// password of its own. Main thread only.
class FindFullTextLoginController : public pf::WindowController {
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

  // Outlets. The page view shows the loaded page's text.
  pf::Weak<pf::TextView> webView;
  pf::Weak<pf::Button> btnContinue, btnCancel, btnHelp;
  pf::Weak<pf::ProgressIndicator> spinner;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;

 private:
  class PageLoad;
  void startLoad();
  // The page's reports, on the main thread.
  void didStartProvisionalLoad();
  void didFinishLoad(const std::string& page);
  void didFailProvisionalLoad(const std::wstring& description);

  std::wstring m_startURL;
  bool m_bUseCancelButton = false;
  bool m_bPermitAlerts = false;
  int m_response = -1;
  std::unique_ptr<PageLoad> m_load;
  std::unique_ptr<FullTextDownloadDelegate> m_download;
};
