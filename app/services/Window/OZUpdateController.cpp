/*
 * Shows offered builds one at a time in the update window and acts on the user's choice. Builds
 * arrive through the functions RegisterUpdateWindowParts installs in UpdateParts and wait in
 * m_appUpdateInfoVector; the front one is on display, and m_appUpdateInfo is the copy the buttons
 * work on. Each button handler ends in processNextUpdate(false), which drops the front build and
 * shows the next or hides the window. Release notes load asynchronously, and m_notesGeneration
 * tells a current download from an outdated one. registerNibs has to run before showWindow can
 * load the window.
 */
#include "app/services/Window/OZUpdateController.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerAlert.h"
#include "app/core/Controllers/ControllerURL.h"
#include "app/core/Window/DialogButtons.h"
#include "app/services/CheckForUpdates.h"
#include "app/services/Update/UpdateDownload.h"
#include "app/services/Update/UpdateInstall.h"
#include "app/services/Update/UpdateParts.h"
#include "foundation/Common/Preferences.h"
#include "pf/Bundle.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

pf::String updateText(const std::wstring& text) {
  // Text that cannot be converted is shown as empty.
  return pf::String::fromWide(text).value_or(pf::String());
}

// A web page's text for the notes area: tags dropped, runs of white space made one blank.
std::wstring updateNotesPageText(const std::string& page) {
  // "<p>One</p>  two" becomes "One two". A tag or white space only sets `blank`, and the blank is
  // written before the next visible character, so none appears at the start or end. Entities such
  // as "&amp;" stay as written, and a "<" that is never closed drops the rest of the page.
  std::wstring text;
  bool inTag = false, blank = false;
  for (const wchar_t c : pf::utf8ToWideReplacing(page)) {
    if (c == L'<') inTag = true;
    if (inTag) {
      if (c == L'>') inTag = false, blank = true;
      continue;
    }
    if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
      blank = true;
      continue;
    }
    if (blank && !text.empty()) text += L' ';
    blank = false;
    text += c;
  }
  return text;
}

// Reads the "IgnoredVersions" list, adds the version at its end and writes the whole list back; a
// missing list starts empty. CollectUpdateBuilds passes over the versions in its `skipped` list at
// start. Without user defaults nothing is remembered.
void addIgnoredVersion(const std::wstring& version) {
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  if (!defaults) return;
  pf::Value::Array list = defaults->arrayForKey("IgnoredVersions").value_or(pf::Value::Array{});
  list.emplace_back(pf::wideToUtf8Replacing(version));
  (void)defaults->setObject("IgnoredVersions", pf::Value(std::move(list)));
  (void)defaults->synchronize();
}

void showUpdateWindowAlert(const std::wstring& message, const std::wstring& info) {
  Controller::AlertContent alert;
  alert.messageText = message;
  alert.informativeText = info;
  alert.buttons.push_back({Common::wLocalString("OK"), 1});
  (void)Controller::PresentAlert(alert);
}

}  // namespace

OZUpdateController::OZUpdateController() {
  // Held as a function so that it can be replaced; install() calls it only when it is set.
  quit = [] { pf::Application::shared().terminate(nullptr); };
}

OZUpdateController::~OZUpdateController() {
  cancelNotesDownload();
}

OZUpdateController& OZUpdateController::shared() {
  // Kept for the life of the process, never destroyed after the runtime it belongs to.
  static auto* controller = new pf::Ref<OZUpdateController>(pf::make<OZUpdateController>());
  return **controller;
}

void OZUpdateController::setAppUpdateInfo(const CAppUpdateInfo& info) {
  m_appUpdateInfoVector.push_back(info);
}

void OZUpdateController::showWindow(pf::Object*) {
  // A window loaded now has shown the first build as it woke; its notes are on their way.
  const bool wasLoaded = isWindowLoaded();
  if (!wasLoaded && !pf::NibRegistry::shared().load(kNibName, *this)) {
    std::fputs("Load of OZUpdateWindow XIB failed\n", stderr);
    return;
  }
  pf::Window* w = window();
  if (!w) return;
  w->center();
  w->makeKeyAndOrderFront(nullptr);
  // A window loaded earlier does not wake again, so the front build is shown from here. Passing
  // true keeps that build in the queue.
  if (wasLoaded) processNextUpdate(true);
}

void OZUpdateController::awakeFromNib() {
  // This runs during the load in showWindow, which is why showWindow notes beforehand whether the
  // window was loaded: otherwise the first build would be shown, and its notes fetched, twice.
  if (!m_appUpdateInfoVector.empty()) processNextUpdate(true);
}

void OZUpdateController::windowWillClose(const pf::Notification&) {
  // Closing stops only the notes; the queued builds stay and appear again at the next showWindow.
  cancelNotesDownload();
}

void OZUpdateController::cancelNotesDownload() {
  // Raised even when no transfer can be cancelled, so that a completion still on its way finds a
  // newer generation and leaves the view alone.
  ++m_notesGeneration;
  if (cancelAsyncTransfer) {
    // The function is moved out and the member cleared before the call, so a nested call of this
    // method does not cancel the same transfer twice.
    std::function<void()> cancel = std::move(cancelAsyncTransfer);
    cancelAsyncTransfer = nullptr;
    cancel();
  }
}

// With `first` true the front build is shown as it stands; with false it is dropped first and its
// successor shown. With builds A and B queued, true shows A, the next false shows B, and another
// false hides the window.
void OZUpdateController::processNextUpdate(bool first) {
  if (!first) {
    cancelNotesDownload();
    if (!m_appUpdateInfoVector.empty()) m_appUpdateInfoVector.erase(m_appUpdateInfoVector.begin());
    if (m_appUpdateInfoVector.empty()) {
      if (pf::Window* w = window()) w->orderOut(nullptr);
      return;
    }
  }
  if (m_appUpdateInfoVector.empty()) return;
  // A copy, because the button handlers still need the build's data, while the vector's element
  // moves or goes when the queue changes.
  m_appUpdateInfo = m_appUpdateInfoVector.front();
  if (pf::Window* w = window()) w->setTitle(updateText(m_appUpdateInfo.name));
  std::wstring message = m_appUpdateInfo.message;
  if (message.empty()) {
    // Four integers and then the offered version, filled here so the feed's text is never
    // read as a format.
    std::wstring format = Common::wLocalString("IDS_APPUPDATE_ASK_FOR_UPDATE");
    const std::wstring numbers[4] = {
        std::to_wstring(kAppMajorVersion), std::to_wstring(kAppMinorVersion),
        std::to_wstring(kAppPatchVersion), std::to_wstring(kAppBuildNumber)};
    // Each pass fills the leftmost "%d" still there, and the numbers hold no "%", so they land in
    // order: "%d.%d.%d.%d" with 20, 4, 0 and 18004 gives "20.4.0.18004". Surplus numbers are
    // dropped if the text has fewer places.
    for (const std::wstring& number : numbers)
      if (const std::size_t at = format.find(L"%d"); at != std::wstring::npos)
        format.replace(at, 2, number);
    // Filled last, so that a "%d" inside the feed's version text is not taken for a place to fill.
    if (const std::size_t at = format.find(L"%@"); at != std::wstring::npos)
      format.replace(at, 2, m_appUpdateInfo.updateTo);
    message = format;
  }
  if (pf::TextView* field = m_messageText.get()) field->setString(updateText(message));
  showNotes();
  if (pf::Button* button = m_installButton.get()) {
    button->setTitle(
        Common::localized(needInstall() ? "IDS_APPUPDATE_INSTALL" : "IDS_APPUPDATE_LEARNMORE"));
    // Both uses of the button, installing and opening a page, need the address, so a build without
    // one can only be skipped or cancelled.
    button->setEnabled(!m_appUpdateInfo.url.empty());
  }
}

void OZUpdateController::showNotes() {
  pf::TextView* notes = m_notesView.get();
  if (!notes) return;
  // The build shown last may still be fetching its notes.
  cancelNotesDownload();
  notes->setString(pf::String());
  // The web page wins over the readme when both are given. The flag also decides later whether
  // tags are stripped from what arrives.
  const bool page = !m_appUpdateInfo.webPage.empty();
  const std::wstring address = page ? m_appUpdateInfo.webPage : m_appUpdateInfo.readme;
  if (address.empty()) return;
  // The completion keeps this number and compares it with the member, which every later cancel or
  // new request raises.
  const unsigned generation = ++m_notesGeneration;
  // The download can outlast the controller, so the callbacks hold only a weak reference and test
  // it before use.
  pf::Weak<OZUpdateController> self(this);
  DownloadURLAsync(
      address, L"Refloom", page,
      [self](std::function<void()> cancel) {
        if (auto* owner = self.get()) owner->cancelAsyncTransfer = std::move(cancel);
      },
      [self, generation, address, page](bool cancelled, const std::wstring& path) {
        auto* owner = self.get();
        const fs::path file(pf::wideToUtf8Replacing(path));
        std::string bytes;
        // The file is read and deleted before any check of whether the result is still wanted, so
        // that a cancelled or outdated download leaves no file behind.
        if (!path.empty()) {
          std::ifstream in(file, std::ios::binary);
          std::ostringstream all;
          all << in.rdbuf();
          bytes = all.str();
          std::error_code ec;
          fs::remove(file, ec);
        }
        if (!owner || cancelled || generation != owner->m_notesGeneration) return;
        // The transfer has ended, so its cancel function must not be called by the next
        // cancelNotesDownload.
        owner->cancelAsyncTransfer = nullptr;
        pf::TextView* view = owner->m_notesView.get();
        if (!view) return;
        std::wstring text;
        // An empty path means that nothing arrived; the notes area then names the address instead
        // of staying blank.
        if (path.empty()) {
          text = L"Unable to locate file " + address + L".";
        } else {
          text = page ? updateNotesPageText(bytes) : pf::utf8ToWideReplacing(bytes);
        }
        view->setString(updateText(text));
      });
}

void OZUpdateController::onClickInstall(pf::Object*) {
  if (!Common::Preferences::bUserCanApplyUpdates) {
    showUpdateWindowAlert(Common::wLocalString("IDS_APPUPDATE_CANNOT_UPDATE"),
                          Common::wLocalString("IDS_APPUPDATE_ASK_SITE_ADMIN"));
  } else {
    install();
  }
  // The build leaves the queue whatever came of it, even when the install was refused or
  // cancelled, so this window does not offer it again unless a check adds it anew.
  processNextUpdate(false);
}

void OZUpdateController::install() {
  if (!needInstall()) {
    GCU_LaunchURL(m_appUpdateInfo.url);
    // Opening the page counts as dealing with this version, so it is put on the ignored list like
    // a skipped one. A build installed below is not.
    addIgnoredVersion(m_appUpdateInfo.updateTo);
    return;
  }
  UpdateInstallRequest request;
  request.build = m_appUpdateInfo;
  request.userAgent = m_wszUserAgent;
  request.program = programPath;
  request.publicKey = publicKeyPath;
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  // A path already set on the controller wins; the bundle only fills in those left empty.
  if (request.program.empty() && bundle) request.program = bundle->executablePath();
  if (request.publicKey.empty() && bundle)
    request.publicKey = bundle->pathForResource("UpdateSigningKey", "pem").value_or(fs::path());
  // A packaged program is the package manager's to update: nothing is fetched.
  if (RunsFromSystemPackage(request.program)) {
    showUpdateWindowAlert(Common::wLocalString("IDS_APPUPDATE_SYSTEM_PACKAGE"),
                          Common::wLocalString("IDS_APPUPDATE_SYSTEM_PACKAGE_INFO"));
    return;
  }
  std::wstring why;
  // InstallUpdate returns only when the download and install are over, and `why` carries text for
  // the two results shown at the end of this switch.
  switch (InstallUpdate(request, why)) {
    case UpdateInstallResult::kStarted:
      if (quit) quit();
      return;
    case UpdateInstallResult::kCancelled:
      return;
    case UpdateInstallResult::kNoArchive:
      showUpdateWindowAlert(Common::wLocalString("IDS_APPUPDATE_NO_ANSWER_FILE"),
                            Common::wLocalString("IDS_APPUPDATE_NO_ANSWER_FILE_INFO"));
      return;
    case UpdateInstallResult::kRefused:
    case UpdateInstallResult::kNotStarted:
      showUpdateWindowAlert(Common::wLocalString("IDS_APPUPDATE_NOT_INSTALLED"), why);
      return;
  }
}

void OZUpdateController::onClickSkip(pf::Object*) {
  // Uses the copy in m_appUpdateInfo, so it has to come before processNextUpdate, which overwrites
  // that copy with the next build.
  addIgnoredVersion(m_appUpdateInfo.updateTo);
  processNextUpdate(false);
}

void OZUpdateController::onClickCancel(pf::Object*) {
  // Unlike skipping, this records nothing, so a later check can offer the same version again.
  processNextUpdate(false);
}

void OZUpdateController::registerNibs(pf::NibRegistry& nibs) {
  // Builds the window in code under the name that showWindow loads. The message and notes areas
  // are 560 wide in a window of 600, leaving 20 on each side; the notes reach from 64 to 348, 12
  // short of the message at 360.
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<OZUpdateController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 600, 440));
    window->setTitle(Common::localized("IDS_APPUPDATE_WINDOW_TITLE"));
    pf::View* content = window->contentView();
    auto message = nib.make<pf::TextView>(pf::Rect(20, 360, 560, 60));
    message->setEditable(false);
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(20, 64, 560, 284));
    auto notes = nib.make<pf::TextView>(pf::Rect(0, 0, 560, 284));
    notes->setEditable(false);
    scroll->setDocumentView(notes);
    content->addSubviews({message, scroll});
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 120);
    auto skip = button(20, Common::localized("IDS_APPUPDATE_SKIP"), "onClickSkip:");
    auto cancel = button(330, Common::localized("Cancel"), "onClickCancel:", u"\x1b");
    auto install =
        button(460, Common::localized("IDS_APPUPDATE_INSTALL"), "onClickInstall:", u"\r");
    (void)skip;
    (void)cancel;
    // Hands the finished views to the controller. processNextUpdate and showNotes test these
    // members for null, so they can also run while no window is loaded.
    nib.connect([&owner, window, message, scroll, notes, install] {
      owner.setWindow(window);
      window->setDelegate(&owner);
      owner.m_messageText = message;
      owner.m_contentView = scroll;
      owner.m_notesView = notes;
      owner.m_installButton = install;
    });
    return true;
  });
}

const pf::MethodTable& OZUpdateController::methods() const {
  // Built once and shared. The names must match the action strings given to the buttons in
  // registerNibs, for that is how a click finds its method.
  static const auto table =
      pf::MethodTable::of<OZUpdateController>(pf::WindowController::classMethods())
          .action("onClickInstall:", &OZUpdateController::onClickInstall)
          .action("onClickSkip:", &OZUpdateController::onClickSkip)
          .action("onClickCancel:", &OZUpdateController::onClickCancel);
  return table;
}

void RegisterUpdateWindowParts() {
  // The functions ask for the shared controller when they are called, so registering them does not
  // create it.
  UpdateParts& parts = UpdateParts::shared();
  parts.offeredCount = [] { return OZUpdateController::shared().getUpdateCount(); };
  // Only queues the builds, after setting the user agent that install() passes to the downloads;
  // nothing appears until showWindow is called.
  parts.offer = [](const std::vector<CAppUpdateInfo>& builds, const std::wstring& userAgent) {
    OZUpdateController& controller = OZUpdateController::shared();
    controller.setUserAgent(userAgent);
    for (const CAppUpdateInfo& build : builds)
      controller.setAppUpdateInfo(build);
  };
  parts.showWindow = [] { OZUpdateController::shared().showWindow(nullptr); };
}
