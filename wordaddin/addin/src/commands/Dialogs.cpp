#include "wordaddin/addin/src/commands/Dialogs.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>

#include "formats/link/IServer.h"
#include "formats/webclient/ProxyServerSettings.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/SearchSpec.h"
#include "pf/Question.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"
#include "pf/UserAgent.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/online/OnlineSession.h"
#include "wordaddin/online/RecordPreview.h"

namespace CocoaDialogs {

namespace {

std::string Utf8(const CString& text) {
  return pf::wideToUtf8Replacing(text.View());
}

long AskDialog(const std::string& nib, const std::string& message, const std::string& details,
               std::vector<pf::Question::Button> buttons, long defaultResponse, long cancel) {
  pf::Question q;
  q.kind = pf::Question::Kind::WordDialog;
  WT::FormatWindowTitle(q, "%s");
  q.nibName = nib;
  q.messageText = message;
  q.informativeText = details;
  q.buttons = std::move(buttons);
  q.defaultResponse = defaultResponse;
  q.cancelResponse = cancel;
  return pf::UserAgent::current().ask(q).response;
}

}  // namespace

void CValuesDlg::SetValue(const std::wstring& name, const std::wstring& value) {
  for (auto& [key, held] : values_)
    if (key == name) {
      held = value;
      return;
    }
  values_.emplace_back(name, value);
}

std::wstring CValuesDlg::Value(const std::wstring& name) const {
  for (const auto& [key, held] : values_)
    if (key == name) return held;
  return {};
}

int CValuesDlg::Number(const std::wstring& name, int fallback) const {
  const std::wstring text = Value(name);
  wchar_t* end = nullptr;
  const long n = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || *end != L'\0' || n < INT32_MIN || n > INT32_MAX)
    return fallback;
  return static_cast<int>(n);
}

int CValuesDlg::DoModal() {
  std::string shown;
  for (const auto& [key, held] : values_)
    shown +=
        Utf8(CString(std::wstring_view(key))) + "=" + Utf8(CString(std::wstring_view(held))) + "\n";
  const long answer = AskDialog(nib_, title_, shown, {{"OK", 1001, "\r"}, {"Cancel", 1002, "\x1b"}},
                                defaultResponse_, 1002);
  if (answer != 1001) return static_cast<int>(answer);
  // The person's entries: an entry without "=" or with a name the dialog does not show
  // changes nothing.
  const std::wstring typed(WT::CommandArgument().View());
  for (std::size_t at = 0; at <= typed.size();) {
    std::size_t end = typed.find(L';', at);
    if (end == std::wstring::npos) end = typed.size();
    const std::wstring entry = typed.substr(at, end - at);
    const std::size_t eq = entry.find(L'=');
    if (eq != std::wstring::npos)
      for (auto& [key, held] : values_)
        if (key == entry.substr(0, eq)) held = entry.substr(eq + 1);
    at = end + 1;
  }
  return 1001;
}

int AskOKCancel(const std::string& nib, const std::string& message, long defaultResponse) {
  return static_cast<int>(AskDialog(nib, message, {}, {{"OK", 1001, "\r"}, {"Cancel", 1002, ""}},
                                    defaultResponse, 1002));
}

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
