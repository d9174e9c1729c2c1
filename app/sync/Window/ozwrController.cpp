/*
 * Shows the account site's sign-up pages in a modal panel and takes over the account they produce.
 * setParams and setSignupMode come before doModal, which starts the page and then enters the modal
 * loop. From there the page leads, through the script object "external": it declares itself valid,
 * sets a user id and password, and commits them into m_params, which enables the Done button. The
 * buttons, the close box and load failures all leave through endDialog, where m_closing lets only
 * the first of them count.
 */
#include "app/sync/Window/ozwrController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/sync/COZWParams.h"
#include "app/sync/Sync/SyncHelper.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"
#include "pf/Workspace.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Panel.h"

namespace {

constexpr char kBadPageText[] =
    "The page you are viewing is not a valid Refloom Sync Activation page.  There may be a "
    "problem with the server.  Please try again later.";

void accountPageAlert(const pf::String& message, const pf::String& informative) {
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(message);
  alert->setInformativeText(informative);
  (void)alert->addButtonWithTitle(Common::localized("OK"));
  (void)alert->runModal();
}

bool isHttps(const std::string& url) {
  // Searching backwards from position 0 can match only at the start. The test is case-sensitive,
  // so an address with its scheme in capitals is refused.
  return url.rfind("https://", 0) == 0;
}

// "https://host:port" of an HTTPS address, the host in lower case and the port always
// written; empty for any other.
std::string httpsOrigin(const std::string& url) {
  // Writes equal origins the same way, so that webViewScriptCall can compare them as text: the
  // host HOST without a port becomes host:443, the same as host with port 443 spelled out.
  const std::optional<pf::Url> parsed = pf::Url::parse(url);
  if (!parsed || parsed->scheme() != "https" || parsed->hostName().empty()) return {};
  std::string host = parsed->hostName();
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A colon inside the host name means an IPv6 address; brackets keep its colons apart from the
  // one before the port.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  const std::string& authority = parsed->host();
  const std::size_t close = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  // A colon starts a port only behind the closing bracket, if there is one. In "[::1]" the last
  // colon is at 2 and the bracket at 4, so no port is given and 443 is used. A colon with nothing
  // after it also counts as no port.
  const bool portGiven = colon != std::string::npos &&
                         (close == std::string::npos || colon > close) &&
                         colon + 1 < authority.size();
  return "https://" + host + ":" + (portGiven ? authority.substr(colon + 1) : "443");
}

// What the account's pages call on "external".
const std::vector<std::string> kScriptNames = {
    "setUserId",    "getUserId", "setPassword", "getPassword", "setSessionID",
    "getSessionID", "validPage", "commit",      "abort",       "nslog"};

}  // namespace

ozwrController::ozwrController() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 640, 520));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Refloom Web Registration"));
  webView = pf::make<pf::WebView>(pf::Rect(0, 56, 640, 464));
  webView->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  webView->setDelegate(this);
  (void)webView->setScriptObject("external", kScriptNames);
  spinner = pf::make<pf::ProgressIndicator>(pf::Rect(20, 18, 20, 20));
  spinner->setIndeterminate(true);
  spinner->setDisplayedWhenStopped(false);
  btnSignup = pf::make<pf::Button>(pf::Rect(60, 16, 200, 20), Common::localized("Sign Up"));
  btnSignup->setButtonType(pf::ButtonType::Switch);
  btnSignup->setTarget(this);
  btnSignup->setAction("doClickSignUpCheckbox:");
  btnNext = pf::make<pf::Button>(pf::Rect(530, 12, 90, 30), Common::localized("Done"));
  btnNext->setTarget(this);
  btnNext->setAction("doNext:");
  btnNext->setKeyEquivalent(u"\r");
  btnCancel = pf::make<pf::Button>(pf::Rect(430, 12, 90, 30), Common::localized("Cancel"));
  btnCancel->setTarget(this);
  btnCancel->setAction("doCancel:");
  btnCancel->setKeyEquivalent(u"\x1b");
  panel->contentView()->addSubviews({webView, spinner, btnSignup, btnNext, btnCancel});
  setWindow(panel);
  // Every closing window is reported here, hence the comparison with this dialog's own. m_closing
  // is set while doModal orders the window out, so that this does not count as the close box.
  m_closeObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::Window::WillCloseNotification, pf::Value(), [this](const pf::Notification& n) {
        // The close box: the dialog ends without an account.
        if (n.object().objectValue().get() == window() && !m_closing) exitDialog();
      });
}

// The view holds this controller as its delegate. Loading stops and the delegate is cleared first,
// so no page callback reaches a controller that is gone.
ozwrController::~ozwrController() {
  webView->stopLoading();
  webView->setDelegate(nullptr);
}

// Needs the parameters already set. Without them the address has no scheme, and doWebMode refuses
// it with an alert.
void ozwrController::setSignupMode() {
  const std::wstring address = m_params ? m_params->m_signUpUrl : std::wstring();
  m_baseUrl = pf::wideToUtf8Replacing(address + L"/?clientid=" + Refloom::SyncHelper::client_id());
}

bool ozwrController::doModal() {
  pf::Window* w = window();
  if (!w) {
    pf::Runtime::current().log("XIB load failed: ozwrWindow.xib");
    return false;
  }
  const bool fromSyncButton = m_params && m_params->m_fromSyncButton;
  btnNext->setTitle(Common::localized(fromSyncButton ? "Sync" : "Done"));
  m_closing = false;
  m_running = true;
  // Both flags are set before this call because it may end the dialog at once, for instance on an
  // address that is not HTTPS. endDialog then sets m_closing, and the modal loop below is never
  // entered.
  doWebMode(this);
  // The page may have failed before the window came up.
  const long code = m_closing ? 0 : pf::Application::shared().runModalForWindow(*w);
  m_running = false;
  m_closing = true;
  webView->stopLoading();
  w->orderOut();
  return code == 1;
}

// Starts over at the sign-up address: on opening, and again from doNext while the check box is on.
// Only the session id is dropped here; a user id or password the page has set stays.
void ozwrController::doWebMode(pf::Object*) {
  m_sessionId.reset();
  m_url = m_baseUrl;
  // The account's password passes through this page: plain HTTP is never loaded.
  if (!isHttps(m_url)) {
    accountPageAlert(Common::localized("Error"),
                     Common::localized("The account site's address is not a secure address."));
    return endDialog(0);
  }
  // The account site's certificate may be signed by the authorities the sync service's is.
  webView->setTrustedCertificates(SyncTransportOptions::Current().CertificateFile());
  spinner->setUsesThreadedAnimation(true);
  (void)webView->loadURL(m_url);
}

void ozwrController::doNext(pf::Object*) {
  // With the check box on, the button reads Next and goes back to the sign-up page instead of
  // ending the dialog.
  if (m_browsing) return doWebMode(this);
  endDialog(1);
}

void ozwrController::doCancel(pf::Object*) {
  endDialog(0);
}

// Checked, the button becomes Next and reloads the sign-up page; unchecked, it becomes Finish and
// closes the dialog with success. It is enabled in both cases, even if a page load had disabled
// it.
void ozwrController::doClickSignUpCheckbox(pf::Object*) {
  m_browsing = false;
  btnNext->setTitle(Common::localized("Finish"));
  btnNext->setEnabled(true);
  if (btnSignup->state() == pf::OnState) {
    m_browsing = true;
    btnNext->setTitle(Common::localized("Next"));
  }
}

void ozwrController::exitDialog() {
  endDialog(0);
}

void ozwrController::endDialog(long code) {
  // Stopping the load or the loop may lead to further callbacks; they find the flag set and do
  // nothing.
  if (m_closing) return;
  m_closing = true;
  webView->stopLoading();
  // The dialog can end before its own loop runs, while the modal window is still the sign-in
  // dialog that opened it. Without this comparison the code would stop that dialog's loop instead.
  if (m_running && pf::Application::shared().modalWindow() == window())
    pf::Application::shared().stopModalWithCode(code);
}

void ozwrController::badPage() {
  spinner->stopAnimation(this);
  accountPageAlert(Common::localized("Error"), Common::localized(kBadPageText));
  spinner->stopAnimation(this);
  // Comes after the alert, so the user reads the message before the window goes.
  endDialog(0);
}

void ozwrController::webViewDidStartLoading(pf::WebView&) {
  // Each page has to prove itself again: the mark of the page before it does not carry over. The
  // button stays disabled until the page commits or the check box is clicked.
  m_pageIsValid = 0;
  spinner->startAnimation(this);
  btnNext->setEnabled(false);
}

void ozwrController::webViewDidFinishLoading(pf::WebView&) {
  // The page must have called validPage by the time it finishes loading. One that has not, such as
  // a server's error page, ends the dialog through badPage.
  if (m_pageIsValid) {
    spinner->stopAnimation(this);
    return;
  }
  badPage();
}

void ozwrController::webViewDidFailLoading(pf::WebView&, const pf::WebLoadError& error) {
  spinner->stopAnimation(this);
  if (error.kind == pf::WebLoadError::Kind::NoEngine) {
    accountPageAlert(Common::localized("Error"),
                     Common::localized("The account's pages can be shown only on a display. "
                                       "Start Refloom on your desktop to sign up."));
    return endDialog(0);
  }
  // A certificate the system does not trust is not accepted on the user's word: the
  // page carries the account's password.
  accountPageAlert(pf::String::fromUtf16(error.description.data(), error.description.size()),
                   pf::String());
  endDialog(0);
}

std::optional<std::u16string> ozwrController::webViewScriptCall(
    pf::WebView&, const std::string& origin, const std::string& name,
    const std::optional<std::u16string>& argument) {
  // Only the account site's own pages may hand an account over: a page reached from it
  // elsewhere could otherwise commit an account of its choosing.
  const std::string site = httpsOrigin(m_baseUrl);
  // The empty test is needed: httpsOrigin gives empty text for every address that is not HTTPS, so
  // without it two such addresses would count as the same site.
  if (site.empty() || httpsOrigin(origin) != site) return std::nullopt;
  // A setter called without an argument clears the value.
  auto copy = [&] {
    return argument ? std::optional<std::wstring>(pf::utf16ToWideReplacing(*argument))
                    : std::nullopt;
  };
  // A getter always answers, with empty text for a value not set. No answer at all is left to the
  // other calls and to pages of a foreign origin.
  auto answer = [](const std::optional<std::wstring>& value) {
    return pf::wideToUtf16Replacing(value.value_or(L""));
  };
  // The names tested here have to be in kScriptNames too, the list the constructor registers with
  // the view.
  if (name == "setUserId") {
    m_userId = copy();
  } else if (name == "getUserId") {
    return answer(m_userId);
  } else if (name == "setPassword") {
    m_password = copy();
  } else if (name == "getPassword") {
    return answer(m_password);
  } else if (name == "setSessionID") {
    m_sessionId = copy();
  } else if (name == "getSessionID") {
    return answer(m_sessionId);
  } else if (name == "validPage") {
    m_pageIsValid = 1;
  } else if (name == "commit") {
    // The account reaches the caller's parameters here and not in doNext, which only ends the
    // dialog. Values the page never set are written as empty text.
    if (m_params) {
      m_params->SetUsername(m_userId.value_or(L""));
      m_params->SetPassword(m_password.value_or(L""));
      m_params->m_valid = true;
    }
    btnNext->setEnabled(true);
    // Once the page has committed, Done is the button that leads out; "abort" turns the two
    // buttons round again.
    btnCancel->setEnabled(false);
  } else if (name == "abort") {
    btnNext->setEnabled(false);
    btnCancel->setEnabled(true);
    // Forgets what the page has set so far, so that a later getter answers with empty text.
    m_userId.reset();
    m_password.reset();
    m_sessionId.reset();
    spinner->stopAnimation(this);
  }
  // "nslog" does nothing.
  return std::nullopt;
}

// Addresses of other schemes are dropped without a message.
void ozwrController::webViewOpensWindow(pf::WebView&, const std::string& url) {
  // A page's new window is the user's browser, for web addresses only.
  if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0)
    (void)pf::Workspace::shared().openURL(url);
}

void ozwrController::webViewScriptAlert(pf::WebView&, const std::u16string& text) {
  // The dialog's name heads the alert and the page's text goes below it, so the user can see where
  // the words come from.
  accountPageAlert(Common::localized("Refloom Web Registration"),
                   pf::String::fromUtf16(text.data(), text.size()));
  spinner->stopAnimation(this);
}

const pf::MethodTable& ozwrController::methods() const {
  // The buttons and the check box find their methods by these names, which must match the strings
  // the constructor passes to setAction.
  static const auto t =
      pf::MethodTable::of<ozwrController>(pf::WindowController::classMethods())
          .action("doWebMode:", &ozwrController::doWebMode)
          .action("doNext:", &ozwrController::doNext)
          .action("doCancel:", &ozwrController::doCancel)
          .action("doClickSignUpCheckbox:", &ozwrController::doClickSignUpCheckbox);
  return t;
}
