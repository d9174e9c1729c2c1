/*
 * Shows a sign-in page in a modal web view and tells the caller whether the user went on. After
 * the address check, doRunDlg stores the address and loads the window, whose awakeFromNib adapts
 * the buttons and starts the page. The web view's reports then drive the wheel and the failure
 * alert, while the buttons go through doEndDlg, which records the answer in m_response and stops
 * the modal run. m_bPermitAlerts is true only during a run, so a finish or failure reported after
 * the end is ignored.
 */
#include "app/references/Window/Dialogs/FindFullTextLoginController.h"

#include "Coreshelf/OZHelpContext.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/OZBasicAlert.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Panel.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/Window.h"

FindFullTextLoginController::FindFullTextLoginController() = default;

// The outlet is weak, so the page may outlive the controller; clearing the delegate keeps it from
// calling a destroyed object.
FindFullTextLoginController::~FindFullTextLoginController() {
  if (pf::WebView* page = webView.get()) {
    page->stopLoading();
    page->setDelegate(nullptr);
  }
}

bool FindFullTextLoginController::runDlg_withCancelBtn(const std::wstring& url, bool cancelButton) {
  auto dialog = pf::make<FindFullTextLoginController>();
  // Has to come before the run, because awakeFromNib reads the flag while the window loads.
  dialog->useCancelButton(cancelButton);
  return dialog->doVerifyAndRunDlg(url);
}

// Requires an address that parses and has a host, so a bare word or a path alone is refused before
// a window is made.
bool FindFullTextLoginController::checkUrlFormat(const std::wstring& url) {
  const auto parsed = pf::Url::parse(pf::wideToUtf8Replacing(url));
  return parsed && !parsed->hostName().empty();
}

bool FindFullTextLoginController::doVerifyAndRunDlg(const std::wstring& url) {
  if (!checkUrlFormat(url)) {
    // The address goes in as text, never as part of the format.
    std::string text = Common::localized("IDS_FULLTEXT_BAD_LOGIN_URL").utf8().value_or("");
    // Only the first marker is replaced, and the inserted address is not searched again, so a "%@"
    // inside it stays as it is. A text without the marker is shown unchanged.
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
      text.replace(at, 2, pf::wideToUtf8Replacing(url));
    (void)OZBasicAlert(pf::String::literal("Refloom"),
                       pf::String::fromUtf8(text).value_or(pf::String()), std::nullopt,
                       std::nullopt, std::nullopt);
    return false;
  }
  return doRunDlg(url);
}

bool FindFullTextLoginController::doRunDlg(const std::wstring& url) {
  if (!pf::WebView::available()) {
    // Signing in is done on the institution's own pages, which need a display.
    (void)OZBasicAlert(pf::String::literal("Refloom"),
                       Common::localized("The sign-in page of Find Full Text can be shown only "
                                         "on a display. Start Refloom on your desktop to sign "
                                         "in."),
                       std::nullopt, std::nullopt, std::nullopt);
    return false;
  }
  // -1 means that no button has answered yet. These three members must be set before the load,
  // since awakeFromNib can start the page, and its reports check m_bPermitAlerts.
  m_response = -1;
  m_bPermitAlerts = true;
  m_startURL = url;
  // The window loads now, so that it is set up for the cancel button and the address.
  if (!isWindowLoaded()) (void)pf::NibRegistry::shared().load(kNibName, *this);
  // A failed load shows up here as a missing window and counts as cancelled.
  pf::Window* w = window();
  if (!w) return false;
  // Holds the controller through the nested event loop, where a handler could release the last
  // other reference; m_response is still read afterwards.
  pf::Ref<pf::Object> keep(this);
  (void)pf::Application::shared().runModalForWindow(*w);
  // A run ended by anything but the buttons (an abort) counts as cancelled.
  if (m_response == -1) doEndDlg(0);
  return m_response == 1;
}

void FindFullTextLoginController::awakeFromNib() {
  // Without Cancel the remaining button keeps its onOK: action, so Done answers 1 just as Continue
  // does.
  if (!m_bUseCancelButton) {
    if (pf::Button* cancel = btnCancel.get()) cancel->setHidden(true);
    if (pf::Button* done = btnContinue.get())
      done->setTitle(Common::localized("IDS_FULLTEXT_LOGIN_BUTTON_DONE"));
  }
  if (pf::ProgressIndicator* wheel = spinner.get()) wheel->setUsesThreadedAnimation(true);
  // The flag stops a second wake from loading the page again. An empty address leaves the view
  // blank.
  if (!m_startURL.empty() && !m_loadStarted) startLoad();
}

// Without a web view nothing is marked as started. The delegate is set before loadURL so that the
// first loading report is not missed.
void FindFullTextLoginController::startLoad() {
  pf::WebView* page = webView.get();
  if (!page) return;
  m_loadStarted = true;
  page->setDelegate(this);
  (void)page->loadURL(pf::wideToUtf8Replacing(m_startURL));
}

// The wheel shows only while a page loads: stopped, it would be an empty box by the buttons.
void FindFullTextLoginController::showLoading(bool loading) {
  pf::ProgressIndicator* wheel = spinner.get();
  if (!wheel) return;
  if (loading)
    wheel->startAnimation();
  else
    wheel->stopAnimation();
  wheel->setHidden(!loading);
}

void FindFullTextLoginController::webViewDidStartLoading(pf::WebView&) {
  showLoading(true);
}

void FindFullTextLoginController::webViewDidFinishLoading(pf::WebView&) {
  // doEndDlg has already hidden the wheel, so a late report has nothing left to do.
  if (!m_bPermitAlerts) return;
  showLoading(false);
}

// Reports the failure but does not end the run: m_response is untouched and the sign-in window
// stays until the user presses a button.
void FindFullTextLoginController::webViewDidFailLoading(pf::WebView&,
                                                        const pf::WebLoadError& error) {
  // Stopping a load may itself be reported as a failure; after doEndDlg has cleared the flag, that
  // raises no alert.
  if (!m_bPermitAlerts) return;
  showLoading(false);
  auto alert = pf::make<pf::Alert>();
  // Falls back to a general sentence when the error brings no description, so the alert is never
  // blank.
  alert->setMessageText(
      error.description.empty()
          ? Common::localized("The page could not be loaded.")
          : pf::String::fromUtf16(error.description.data(), error.description.size()));
  (void)alert->addButtonWithTitle(Common::localized("OK"));
  (void)alert->runModal();
  alert->window().orderOut();
}

// Common end for the buttons and for a run that stopped without an answer. The answer and the flag
// are set first, so reports caused by stopLoading already find the dialog ended.
void FindFullTextLoginController::doEndDlg(int code) {
  m_response = code;
  m_bPermitAlerts = false;
  // Nothing of the page reaches the window once it has ended.
  if (pf::WebView* page = webView.get()) page->stopLoading();
  showLoading(false);
  if (pf::Window* w = window()) w->orderOut();
  // This ends the modal loop, but doRunDlg ignores the code the loop returns and reads m_response
  // instead.
  pf::Application::shared().stopModalWithCode(code);
}

// 1 is the only code that doRunDlg turns into true.
void FindFullTextLoginController::onOK(pf::Object*) {
  doEndDlg(1);
}

void FindFullTextLoginController::onCancel(pf::Object*) {
  doEndDlg(0);
}

void FindFullTextLoginController::onHelp(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

// Tells the two uses apart by the same flag that decides the buttons: with Cancel before a search,
// without it for authentication.
pf::String FindFullTextLoginController::secretIdentity() const {
  return m_bUseCancelButton ? pf::String::literal("Find Full Text Login")
                            : pf::String::literal("Find Full Text Authentication");
}

void FindFullTextLoginController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<FindFullTextLoginController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 720, 560));
    window->setTitle(Common::localized("Find Full Text"));
    pf::View* content = window->contentView();
    auto page = nib.make<pf::WebView>(pf::Rect(20, 60, 680, 480));
    // The page takes up any resizing of the window. It starts at y 60, clear of the wheel, which
    // spans 20 to 40.
    page->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    auto wheel = nib.make<pf::ProgressIndicator>(pf::Rect(20, 20, 20, 20));
    // Shown only while a page loads: stopped, it would be an empty box by the buttons.
    wheel->setDisplayedWhenStopped(false);
    content->addSubviews({page, wheel});
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 110);
    auto help = button(60, Common::localized("Help"), "onHelp:");
    auto cancel = button(470, Common::localized("Cancel"), "onCancel:", u"\x1b");
    auto proceed = button(590, Common::localized("Continue"), "onOK:", u"\r");
    // awakeFromNib works on these outlets, so they must be connected before it runs; an empty one
    // is skipped there without notice.
    nib.connect([&owner, window, page, wheel, help, cancel, proceed] {
      owner.setWindow(window);
      owner.webView = page;
      owner.spinner = wheel;
      owner.btnHelp = help;
      owner.btnCancel = cancel;
      owner.btnContinue = proceed;
    });
    return true;
  });
}

const pf::MethodTable& FindFullTextLoginController::methods() const {
  // Adds the button actions to those of the window controller base. The names must equal the ones
  // passed to the buttons in registerNibs.
  static const auto table =
      pf::MethodTable::of<FindFullTextLoginController>(pf::WindowController::classMethods())
          .action("onOK:", &FindFullTextLoginController::onOK)
          .action("onCancel:", &FindFullTextLoginController::onCancel)
          .action("onHelp:", &FindFullTextLoginController::onHelp);
  return table;
}
