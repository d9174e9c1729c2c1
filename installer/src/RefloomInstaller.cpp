/*
 * Runs the small modal window that installs the program from a zip archive into the user's
 * Applications folder. A click starts a chain of callbacks: running programs are checked first,
 * then an existing install, and the copy starts when both let it go on. The copy works on a
 * background queue and goes back to the main queue for each status change and for the final
 * report, so the window is touched on the main queue alone. The two sides share m_cancelled, which
 * the Cancel button sets and the copy reads between its steps. A step that fails puts its message
 * in m_failure before the failure alert is shown, because the alert reads it from there.
 */
#include "installer/src/RefloomInstaller.h"

#include <system_error>

#include "installer/src/PlatformOps.h"
#include "installer/src/ecController.h"
#include "pf/Bundle.h"
#include "pf/GlobalQueue.h"
#include "pf/MainQueue.h"
#include "pf/MethodTable.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/String.h"
#include "pf/Timer.h"
#include "pf/UserAgent.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TextField.h"

namespace fs = std::filesystem;

namespace {

// This is also the name of the install folder, so changing it moves m_destFolder, and
// checkForInstalledApp no longer finds a copy under the old name.
constexpr const char* kProductName = "Refloom 20";

std::string installerLocalized(const std::string& text) {
  pf::Ref<pf::Bundle> main = pf::Bundle::mainBundle();
  return main ? main->localizedString(text) : text;
}

// Text that cannot be converted from UTF-8 becomes an empty string, so callers have no failure to
// handle.
pf::String installerString(const std::string& text) {
  return pf::String::fromUtf8(text).value_or(pf::String());
}

// A format's one "%@" filled with a value, as the window's texts are made.
std::string installerFormat(const std::string& format, const std::string& value) {
  // The format is looked up with its placeholder still in it, since the filled text would not
  // match a key. A translation without "%@" is returned as it is.
  std::string text = installerLocalized(format);
  if (const std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// symlink_status does not follow a link, so a link whose target is gone still counts as existing.
// The error code keeps a failed lookup from throwing.
bool installerExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

// m_ozZipFile is built from the member m_resourcePath, as the parameter has been moved from by
// then. This needs m_resourcePath to stay declared before m_ozZipFile in the class.
RefloomInstaller::RefloomInstaller(ecController& controller, PlatformOps& ops,
                                   fs::path resourcePath)
    : pf::WindowController(std::string("RefloomInstaller")),
      m_ecController(controller),
      m_ops(ops),
      m_resourcePath(std::move(resourcePath)),
      m_ozZipFile(m_resourcePath / "Refloom.zip"),
      m_bundledVersion("20.4.0.18004"),
      m_destFolder(ops.home() / "Applications" / kProductName) {}

RefloomInstaller::~RefloomInstaller() = default;

void RefloomInstaller::registerNibs(pf::NibRegistry& nibs) {
  nibs.add("RefloomInstaller", [](pf::NibContext& nib) {
    auto& owner = nib.owner<RefloomInstaller>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 460, 150),
                                       pf::WindowStyleTitled | pf::WindowStyleClosable);
    auto status = nib.make<pf::TextField>(pf::Rect(20, 100, 420, 24));
    status->setEditable(false);
    auto bar = nib.make<pf::ProgressIndicator>(pf::Rect(20, 70, 420, 18));
    bar->setIndeterminate(true);
    bar->setHidden(true);
    auto button = nib.make<pf::Button>(pf::Rect(340, 16, 100, 30), installerString("Install"));
    button->setTarget(&owner);
    // The action is a name that methods() maps to the member function, so the spelling has to
    // match the table there, colon included.
    button->setAction(pf::Selector("onClickInstallButton:"));
    button->setKeyEquivalent(u"\r");
    window->contentView()->addSubviews({status, bar, button});
    nib.connect([&owner, window, status, bar, button] {
      owner.setWindow(window);
      window->setDelegate(&owner);
      owner.m_statusTextField = status;
      owner.m_progressIndicator = bar;
      owner.m_button = button;
    });
    return true;
  });
}

void RefloomInstaller::awakeFromNib() {
  if (pf::Window* w = window())
    w->setTitle(installerString(installerFormat("Install %@", kProductName)));
  setStatus(installerFormat("Click Install to put %@ in your Applications folder.", kProductName));
}

// A window that cannot be made also gives 0, so the caller tells it from a finished install by
// failure().
long RefloomInstaller::run() {
  pf::Window* w = window();
  if (!w) {
    m_failure = "the installer's window cannot be made";
    return 0;
  }
  w->center();
  return pf::Application::shared().runModalForWindow(*w);
}

// Closing the window ends the modal run with 0, the same code as a finished install, and leaves
// m_cancelled as it was.
std::optional<bool> RefloomInstaller::windowShouldClose(pf::Window& closing) {
  if (&closing == window()) pf::Application::shared().stopModalWithCode(0);
  return true;
}

std::string RefloomInstaller::statusText() const {
  return m_statusTextField ? m_statusTextField->stringValue().utf8().value_or("") : std::string();
}

void RefloomInstaller::setStatus(const std::string& text) {
  if (m_statusTextField) {
    m_statusTextField->setStringValue(installerString(text));
    m_statusTextField->setNeedsDisplay(true);
  }
}

// Each check calls its completion when the install may go on. A check that drops it ends the
// chain, so nothing after it runs.
void RefloomInstaller::onClickInstallButton(pf::Object*) {
  checkForRunningApps([this] { checkForInstalledApp([this] { installRefloom(); }); });
}

bool RefloomInstaller::isRefloomOrWordRunning() {
  return m_ecController.isAppWithBundleIDRunning(kBundleIdentifier) ||
         m_ecController.isAppWithBundleIDRunning(kWordIdentifier);
}

void RefloomInstaller::checkForRunningApps(std::function<void()> completion) {
  if (!isRefloomOrWordRunning()) {
    completion();
    return;
  }
  // The second button is "Quit Installer". Another answer leads to a new check one second later,
  // which asks again if one of the programs is still open.
  _show_OZ_or_Word_is_Running_alertSheet([this, completion](long answer) {
    if (answer == pf::AlertSecondButtonReturn) {
      pf::Application::shared().stopModalWithCode(0);
      return;
    }
    // Asked again once the user has had a moment to quit them.
    auto again = pf::Timer::make(
        1.0, false, [this, completion](pf::Timer&) { checkForRunningApps(completion); });
    pf::Runtime::current().mainRunLoop().addTimer(again, {pf::RunLoop::Common});
  });
}

void RefloomInstaller::checkForInstalledApp(std::function<void()> completion) {
  std::error_code ec;
  // A path that cannot be examined counts as no install, because the error code form returns false
  // instead of throwing.
  if (!fs::is_directory(m_destFolder, ec)) {
    completion();
    return;
  }
  _show_overwrite_alertSheet([this, completion](long answer) {
    // The first button is "No", so this test depends on the order in which
    // _show_overwrite_alertSheet adds its buttons.
    if (answer == pf::AlertFirstButtonReturn) {
      pf::Application::shared().stopModalWithCode(0);
      return;
    }
    // The old copy is removed before anything is unpacked, so files that the new version no longer
    // has do not stay behind. If the installation is cancelled or fails later, the old copy is not
    // brought back.
    if (m_ecController.removeFile(m_destFolder) != 0) {
      m_failure = m_ecController.stopMessage().value_or("The installed copy cannot be removed.");
      _show_unable_to_retrieve_alertSheet(
          [](long) { pf::Application::shared().stopModalWithCode(0); });
      return;
    }
    completion();
  });
}

void RefloomInstaller::installRefloom() {
  beginInstallingApp();
  pf::Runtime& rt = pf::Runtime::current();
  // The background work reads failure by reference inside the main queue's block, which relies on
  // sync returning after the block has run. m_failure is thus set on the main queue, just before
  // finishedInstallingApp reads it.
  rt.globalQueue().async([this, &rt] {
    std::optional<std::string> failure = copyFromArchive();
    rt.mainQueue().sync([this, &failure] {
      if (failure) m_failure = std::move(failure);
      finishedInstallingApp();
    });
  });
}

// The same button changes from Install to Cancel, so a second click cannot start a second copy.
void RefloomInstaller::beginInstallingApp() {
  if (m_button) {
    m_button->setAction(pf::Selector("onClickCancelButton:"));
    m_button->setTitle(installerString(installerLocalized("Cancel")));
  }
  if (m_progressIndicator) {
    m_progressIndicator->setHidden(false);
    m_progressIndicator->startAnimation(nullptr);
  }
  setStatus(installerFormat("Extracting %@\u2026", kProductName));
}

// Returns a message when a step failed and nothing when the copy was done or cancelled; the caller
// tells these two apart by m_cancelled. It belongs on a background queue, because it waits for the
// main queue at each status change.
std::optional<std::string> RefloomInstaller::copyFromArchive() {
  if (!installerExists(m_ozZipFile))
    return "The installer's archive " + m_ozZipFile.string() + " is missing.";
  // Unpacked in a folder of this process's own, never in the shared temporary folder.
  const fs::path base = m_ops.privateFolder();
  if (base.empty()) return std::string("No folder of the installer's own can be made.");
  const fs::path temporary = base / "archive";
  std::error_code ec;
  // Leftovers are cleared first, since an old bin/refloom would pass the check after the
  // unpacking. The error tested below is that of create_directory, which overwrites the one from
  // the removal.
  fs::remove_all(temporary, ec);
  fs::create_directory(temporary, ec);
  if (ec) return "The folder " + temporary.string() + " cannot be made: " + ec.message();
  std::optional<std::string> failure;
  // The -o option makes unzip overwrite without asking; a question would have nobody to answer it.
  // The output alone is not trusted to show success, so the program file is looked for as well.
  const std::string unpacked = m_ecController.execCmdLineApp_withParams(
      "/usr/bin/unzip", {"-q", "-o", m_ozZipFile.string(), "-d", temporary.string()});
  const fs::path extracted = temporary / "Refloom";
  if (unpacked == "ERROR" || !fs::is_regular_file(extracted / "bin" / "refloom", ec)) {
    failure = "The archive " + m_ozZipFile.string() + " cannot be unpacked, or holds no program.";
  } else {
    // The result can be dropped because m_cancelled is read again right after, which also catches
    // a click made in between.
    pf::Runtime::current().mainQueue().sync([this] { (void)shouldInstallApp(); });
    if (!m_cancelled) {
      if (m_ecController.copyPath_toPath(extracted, m_destFolder) != 0) {
        failure = m_ecController.stopMessage().value_or("The program cannot be copied.");
      } else {
        (void)m_ecController.removeFile(extracted);
        // The folder's icon, where the desktop keeps one (GNOME's file manager).
        const fs::path icon = m_destFolder / "Resources" / "desktop" / "icons" / "refloom.svg";
        // The icon is an extra: without gio or the icon file it is left out, and a failed run does
        // not fail the install.
        if (installerExists("/usr/bin/gio") && installerExists(icon))
          (void)m_ecController.launchApp_params(
              "/usr/bin/gio",
              {"set", m_destFolder.string(), "metadata::custom-icon", "file://" + icon.string()});
        // A cancel during the copying is noticed here and holds back the launch, but the copied
        // folder stays. A launch that does not succeed shows in m_launched and is not reported as
        // a failure.
        bool launch = false;
        pf::Runtime::current().mainQueue().sync([this, &launch] { launch = shouldLaunchApp(); });
        if (launch) m_launched = m_ops.launchApplication(m_destFolder / "bin" / "refloom");
      }
    }
  }
  // Reached after success, failure and cancel alike, so the unpacked files are cleared in all
  // three cases.
  fs::remove_all(temporary, ec);
  return failure;
}

// Once cancelled, the status is left alone so that "Canceling…" stays on show. It changes the text
// field, so it is called on the main queue.
bool RefloomInstaller::shouldInstallApp() {
  if (!m_cancelled)
    setStatus(installerFormat("Installing %@ to the Applications folder\u2026", kProductName));
  return !m_cancelled;
}

bool RefloomInstaller::shouldLaunchApp() {
  if (!m_cancelled)
    setStatus(installerFormat("Launching %@ for the first time\u2026", kProductName));
  return !m_cancelled;
}

// The alert runs before the modal loop is stopped, so the user sees the reason while the window is
// still there. The code is 1 for a cancel and 0 otherwise, even after a failure, which failure()
// reports.
void RefloomInstaller::finishedInstallingApp() {
  if (m_progressIndicator) m_progressIndicator->stopAnimation(nullptr);
  if (m_failure) {
    m_ecController.logMessage("Install failed: " + *m_failure);
    _show_unable_to_retrieve_alertSheet([](long) {});
  }
  pf::Application::shared().stopModalWithCode(m_cancelled ? 1 : 0);
}

// This just sets the flag. A tool that is already running goes on to its end, and copyFromArchive
// sees the flag at its next step.
void RefloomInstaller::onClickCancelButton(pf::Object*) {
  setCancelled(true);
  setStatus(installerLocalized("Canceling\u2026"));
  if (m_button) m_button->setEnabled(false);
}

void RefloomInstaller::_show_OZ_or_Word_is_Running_alertSheet(
    const std::function<void(long)>& completion) {
  auto alert = pf::make<pf::Alert>();
  alert->setAlertStyle(pf::AlertStyle::Critical);
  alert->setMessageText(installerString(installerFormat(
      "Refloom and Microsoft Word cannot be open during %@ installation.", kProductName)));
  alert->setInformativeText(installerString(installerLocalized(
      "Please quit Refloom and Microsoft Word and click the OK button to continue, or click the "
      "Quit Installer button to quit this installer.")));
  // The order decides the answer codes: OK is the first button and "Quit Installer" the second,
  // which checkForRunningApps tests for.
  alert->addButtonWithTitle(installerString(installerLocalized("OK")));
  alert->addButtonWithTitle(installerString(installerLocalized("Quit Installer")));
  completion(alert->runModal());
}

void RefloomInstaller::_show_overwrite_alertSheet(const std::function<void(long)>& completion) {
  const std::optional<std::string> installed =
      m_ecController.getBundleStringForPath_Key(m_destFolder, "CFBundleShortVersionString");
  auto alert = pf::make<pf::Alert>();
  alert->setAlertStyle(pf::AlertStyle::Warning);
  // Each search starts at the front and fills the first placeholder left: the first pass gives
  // "the Refloom 20 at %@?", the second puts in the folder. A translation therefore has to keep
  // the product before the folder.
  std::string message = installerLocalized("Would you like to overwrite the %@ at %@?");
  if (const std::size_t at = message.find("%@"); at != std::string::npos)
    message.replace(at, 2, kProductName);
  if (const std::size_t at = message.find("%@"); at != std::string::npos)
    message.replace(at, 2, m_destFolder.string());
  alert->setMessageText(installerString(message));
  if (installed) {
    std::string info = installerLocalized(
        "You are about to install %@ version %@, but version %@ is already installed.  This "
        "cannot be undone.");
    // The three values go in by order too. With 20.3 installed, the text reads "install Refloom 20
    // version 20.4.0.18004, but version 20.3 is already installed".
    for (const std::string& value : {std::string(kProductName), m_bundledVersion, *installed})
      if (const std::size_t at = info.find("%@"); at != std::string::npos)
        info.replace(at, 2, value);
    alert->setInformativeText(installerString(info));
  } else {
    alert->setInformativeText(installerString("This cannot be undone."));
  }
  alert->addButtonWithTitle(installerString(installerLocalized("No")));
  alert->addButtonWithTitle(installerString(installerLocalized("Yes")));
  completion(alert->runModal());
}

void RefloomInstaller::_show_unable_to_retrieve_alertSheet(
    const std::function<void(long)>& completion) {
  auto alert = pf::make<pf::Alert>();
  alert->setAlertStyle(pf::AlertStyle::Critical);
  alert->setMessageText(installerString(
      installerFormat("Unable to retreived required files for %@ installation.", kProductName)));
  std::string info = installerLocalized("Please try again later.");
  // The step's own message goes in front of the general advice, so m_failure has to be set before
  // this alert is shown.
  if (m_failure) info = *m_failure + " " + info;
  alert->setInformativeText(installerString(info));
  alert->addButtonWithTitle(installerString(installerLocalized("OK")));
  completion(alert->runModal());
}

const pf::MethodTable& RefloomInstaller::methods() const {
  // Built on the first call and shared by all instances. The names here are the ones registerNibs
  // and beginInstallingApp give to the button.
  static const auto table =
      pf::MethodTable::of<RefloomInstaller>(pf::WindowController::classMethods())
          .action("onClickInstallButton:", &RefloomInstaller::onClickInstallButton)
          .action("onClickCancelButton:", &RefloomInstaller::onClickCancelButton);
  return table;
}
