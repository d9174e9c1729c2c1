#include "wordaddin/addin/src/commands/Dialogs.h"

#include <cstdint>
#include <string>

#include "formats/webcall/error/CSoapException.h"
#include "formats/webclient/ProxyServerSettings.h"
#include "wordaddin/dialogs/LoginDialogs.h"
#include "wordaddin/online/OnlineSession.h"

namespace CocoaDialogs {

void InstallLoginDialog(bool install) {
  if (!install) {
    CLoginDlg::SetPresenter(nullptr);
    SetCreateAccountPage(nullptr);
    WT::SetProxyCredentialsPrompt(nullptr);
    return;
  }
  // The sign-in windows ask the person: no presenter stands in.
  CLoginDlg::SetPresenter(nullptr);
  SetCreateAccountPage([] {
    try {
      WT::CSoapServer().DisplayHomePage();
    } catch (const CSoapException&) {
      // No connection to the online library here: nothing to open.
    }
  });
  WT::SetProxyCredentialsPrompt([](const std::string& host, std::uint16_t port, std::string& user,
                                   std::string& password, bool& remember) {
    return GetAuthorization({}, host, port, {}, {}, user, password, remember) && !user.empty();
  });
}

}  // namespace CocoaDialogs
