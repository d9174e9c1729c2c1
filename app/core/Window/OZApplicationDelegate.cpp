/*
 * Takes the application from launch to quit and answers its menu, toolbar and controller messages.
 * Launch has two stages: the first loads the engine, adds its commands to the Tools menu and
 * initializes the controller; the second shows the splash, opens libraries by the saved rule and
 * refreshes the default content files. A failed engine load sets a flag that stops the second
 * stage. Subsystems above the core are reached through the optional entries of OZApplicationParts,
 * which are tested before use. Quitting first asks the open libraries, then tells the Word add-in,
 * and releases the controller before the singletons it may use.
 */
#include "app/core/Window/OZApplicationDelegate.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "Coreshelf/OZHelpContext.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/CPluginItem.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/CAppLifespanSingletonRegistry.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMenuTable.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Penwise/PenwiseInstanceManager.h"
#include "app/core/Penwise/PenwiseLink.h"
#include "app/core/Penwise/SendAE2Addin.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IParsePDFTaskImp.h"
#include "app/core/Services/IPrefsServiceImp.h"
#include "app/core/Services/LoadEngine.h"
#include "app/core/Window/HelpWindowAccess.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/core/Window/WindowTraffic.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/Common/Preferences.h"
#include "pf/Bundle.h"
#include "pf/FileOps.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Application.h"
#include "pf/ui/Document.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

// The splash controller, set in applicationDidFinishLaunching when the program has one. It is held
// as a plain pf::Object, so it is driven by selector and its class need not be known here.
pf::Ref<pf::Object> spc;
// Lives from the second launch stage until applicationWillTerminate, which drops it before
// anything else.
pf::Ref<IdleHandler> idleHandler;
// Turns true before the launch rule opens libraries, so code that runs during those opens already
// sees launch as done.
bool gLaunchIsDone = false;

namespace {

using Refloom::OZApplicationParts;

// Selectors for objects known here only by action name. The strings must match the names in the
// receivers' method tables exactly, including the colon that stands for the sender argument.
const pf::Selector kShowAndBlow("showAndBlow:");
const pf::Selector kCloseSplash("CloseSplash:");
const pf::Selector kShowConnectionStatus("OnShowConnectionStatus:");
const pf::Selector kDoPluginMenuItem("doPluginMenuItem:");
const pf::Selector kOpenSharedLibrary("openSharedLibrary:");
const pf::Selector kReturnToWord("OnPNWSReturnToWord:");
const pf::Selector kFormat("OnPNWSFormat:");
const pf::Selector kImport("OnPNWSImport:");
const pf::Selector kPreferences("OnPNWSPreferences:");

// Read only by launch rule 1; the value is an array of file paths.
constexpr const char* kDefaultLibrariesKey = "DefaultLibraries";
constexpr const char* kInstallRecordName = ".OZDefaultContent.sums";

std::string localized(const char* key) {
  return Common::LocalString(key);
}

// The four commands that need a running Word. Both menu validation and general interface
// validation ask here, so a new Word command has to be added to this test.
bool isWordCommand(const pf::Selector& action) {
  return action == kReturnToWord || action == kFormat || action == kImport ||
         action == kPreferences;
}

bool wordIsRunning() {
  return PenwiseInstanceManager::sharedInstance().isRunning();
}

// A 64-bit FNV-1a sum of a file's bytes; nothing when it cannot be read.
std::optional<std::uint64_t> fileChecksum(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on disk, so that equal files give equal sums.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::uint64_t h = 1469598103934665603ull;
  char buf[8192];
  // The last block is usually short: read() then fails but gcount() still tells how many bytes
  // came. A file of 10000 bytes gives 8192, then a failed read with 1808, which are summed before
  // the loop ends.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      // The cast stops sign extension where char is signed: byte 0xE9 must enter as 0xE9, not as
      // 0xFFFFFFFFFFFFFFE9.
      h ^= static_cast<unsigned char>(buf[i]);
      h *= 1099511628211ull;
    }
    if (!in) break;
  }
  // Reaching the end of the file also sets the fail state, so only bad() tells a real read error
  // from a normal end.
  if (in.bad()) return std::nullopt;
  return h;
}

// The sums of the resources last installed in a folder, by file name.
std::map<std::string, std::uint64_t> readInstallRecord(const std::filesystem::path& file) {
  std::map<std::string, std::uint64_t> sums;
  // A missing record file yields an empty map, the same as a folder where nothing was installed
  // yet.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // A line is 16 hex digits, one space and the file name: "00000000000000ff OZDefaultStyle.ozs"
    // gives 255 for OZDefaultStyle.ozs. Only the first space counts, so a name may hold spaces
    // itself. A line of 17 characters or fewer has no name and is skipped.
    auto space = line.find(' ');
    if (space != 16 || line.size() <= 17) continue;
    std::uint64_t sum = 0;
    if (std::sscanf(line.c_str(), "%16" SCNx64, &sum) != 1) continue;
    // When a name occurs twice, the later line wins.
    sums[line.substr(17)] = sum;
  }
  return sums;
}

bool writeInstallRecord(const std::filesystem::path& file,
                        const std::map<std::string, std::uint64_t>& sums) {
  std::string text;
  char hex[20];
  for (const auto& [name, sum] : sums) {
    // Zero padding to 16 digits keeps the space at index 16, where readInstallRecord demands it;
    // the buffer of 20 holds the digits and the terminating null.
    std::snprintf(hex, sizeof hex, "%016" PRIx64, sum);
    text += hex;
    text += ' ';
    text += name;
    text += '\n';
  }
  // The whole record is replaced in one atomic write, so the sums of the other files must be in
  // the map too. FileOps answers 0 on success.
  return pf::FileOps::current().writeAtomically(file.string(), text) == 0;
}

// A name for the user's copy beside it that no file has yet: "Name backup.ext",
// "Name backup 2.ext", ...
std::filesystem::path backupPathFor(const std::filesystem::path& file) {
  const std::string stem = file.stem().string();
  const std::string ext = file.extension().string();
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    std::string name = stem + " backup" + (n > 1 ? " " + std::to_string(n) : "") + ext;
    auto candidate = file.parent_path() / name;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
  // After 999 taken names the empty path tells the caller that no backup can be made.
  return {};
}

}  // namespace

OZApplicationDelegate::OZApplicationDelegate() = default;

OZApplicationDelegate::~OZApplicationDelegate() = default;

// Creates the controller when the program supplies one; without it, commands and messages meant
// for it do nothing. The colors are set once by hand because the observer hears only of later
// changes.
OZApplicationDelegate& OZApplicationDelegate::init() {
  m_bHasCommandLineDocument = false;
  OZApplicationParts& parts = OZApplicationParts::shared();
  if (parts.makeAppController) m_pController = parts.makeAppController(this);
  OZColorExtensions::appAppearanceChanged();
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::Application::EffectiveAppearanceKey, {}, [this](const pf::Notification&) {
        observeValueForKeyPath_ofObject_change_context("effectiveAppearance", nullptr, {}, nullptr);
      });
  return *this;
}

// Progress lines go to an optional sink; with none set they are dropped.
void OZApplicationDelegate::report(const std::string& line) const {
  if (m_report) m_report(line);
}

// --- launch

bool OZApplicationDelegate::loadEngine() {
  // A request object means that the engine is already there, so a second call does no work.
  if (GetRequest()) return true;
  std::filesystem::path bundlePath;
  if (pf::Ref<pf::Bundle> main = pf::Bundle::mainBundle())
    bundlePath = main->resourcePath() / ozCoreName;

  Refloom::EngineRegistrations registrations;
  // The registrations carry a bare pointer to the callback, so this reference has to stay until
  // LoadEngine has returned.
  Ovalith::CBasePtr<Refloom::IUIServicesCallback> callback(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  registrations.uiServicesCallback = callback.get();
  registrations.prefsService = Refloom::IPrefsServiceImp::CreateInstance();
  registrations.parsePDFTaskFactory = &Refloom::IParsePDFTaskImp::CreateObject;
  // The engine takes the only reference to the preferences service; if it never does,
  // this one frees it.
  Ovalith::CBasePtr<Refloom::IPrefsService> prefsGuard(registrations.prefsService);

  // An empty path means that there is no main bundle to look in. It counts as a failed load and
  // takes the same way out as the others.
  Refloom::EngineLoadResult result =
      bundlePath.empty()
          ? Refloom::EngineLoadResult::kBundleNotLoaded
          : Refloom::LoadEngine(Ovalith::CP::v20::CPath(bundlePath.string()), registrations);
  if (result == Refloom::EngineLoadResult::kLoaded ||
      result == Refloom::EngineLoadResult::kAlreadyLoaded) {
    report("engine: loaded " + bundlePath.string());
    return true;
  }

  // A bundle that does not load, has no request object, or refuses the application's
  // services: nothing of the engine can be used, so say so and quit.
  m_engineFailed = true;
  report("engine: unable to load " + bundlePath.string() + " (" + Refloom::LastEngineLoadError() +
         ")");
  // The splash goes before the alert appears, so that it cannot cover the message.
  if (spc) spc->performAction(kCloseSplash, pf::Value(pf::Ref<pf::Object>(this)));
  const pf::String message =
      pf::String::format(pf::String::literal(localized("Unable to load: %@")),
                         pf::String::fromUtf8(bundlePath.string()).value_or(pf::String()));
  (void)OZBasicAlert(pf::String::literal("Refloom"), message, std::nullopt, std::nullopt,
                     std::nullopt);
  pf::Application::shared().terminate(this);
  return false;
}

// Puts a separator and the engine's commands into the Tools menu, below the connection status
// item. It reads the list gPluginItems, so it has to run after the engine has loaded.
void OZApplicationDelegate::insertToolsMenuItems() {
  if (Refloom::gPluginItems.empty()) return;
  pf::Menu* mainMenu = pf::Application::shared().mainMenu();
  // The menu is found by its visible title, so the translation of "Tools" must be the one that the
  // menu itself bears.
  pf::MenuItem* toolsItem =
      mainMenu ? mainMenu->itemWithTitle(pf::String::literal(localized("Tools"))) : nullptr;
  pf::Menu* tools = toolsItem ? toolsItem->submenu() : nullptr;
  if (!tools) {
    report("tools menu: none to take the engine's commands");
    return;
  }
  OZApplicationParts& parts = OZApplicationParts::shared();
  pf::Object* status =
      parts.connectionStatusController ? parts.connectionStatusController() : nullptr;
  // With the status item at 4, the separator goes to 5 and the commands to 6, 7 and so on. Without
  // a status controller the index is -1, so the separator goes to 0 and the first command to 1.
  long index = status ? tools->indexOfItemWithTarget_andAction(status, kShowConnectionStatus) : -1;
  tools->insertItem(pf::MenuItem::separatorItem(), index + 1);
  for (std::size_t i = 0; i < Refloom::gPluginItems.size(); ++i) {
    const std::string& title = Refloom::gPluginItems[i].title;
    auto item = pf::make<pf::MenuItem>(pf::String::fromUtf8(title).value_or(pf::String()),
                                       kDoPluginMenuItem, u"");
    // The item carries its position in gPluginItems, which doPluginMenuItem reads back. Inserting
    // into the middle of that list later would make the items call the wrong commands.
    item->setRepresentedObject(pf::Value(static_cast<std::int64_t>(i)));
    tools->insertItem(item, index + 2 + static_cast<long>(i));
  }
  report("tools menu: " + std::to_string(Refloom::gPluginItems.size()) + " engine command(s)");
}

// First launch stage. The link opener is installed before the engine and the controller start, so
// that no link of theirs can go round it.
void OZApplicationDelegate::applicationWillFinishLaunching(const pf::Notification&) {
  // Holds a reference until the method returns, in case a call below releases the last other one.
  pf::Ref<pf::Object> keep(this);
  // Links from fields come from imports, sync and shared libraries: every one the
  // controllers open goes through the checks of the link opener.
  OZLinkOpener::installAsControllerLauncher();
  // On failure terminate() has already been called, so neither the menu nor the controller is
  // touched.
  if (!loadEngine()) return;
  insertToolsMenuItems();
  if (m_pController) m_pController->Initialize();
}

// Second launch stage. The order matters: folders are checked and favorites loaded before
// libraries open, and the test for a missing window comes after both steps that open documents.
void OZApplicationDelegate::applicationDidFinishLaunching(const pf::Notification&) {
  pf::Ref<pf::Object> keep(this);
  // Launch was given up (the engine could not be loaded).
  if (m_engineFailed || pf::Application::shared().isTerminated()) return;
  OZApplicationParts& parts = OZApplicationParts::shared();

  if (parts.makeSplashController) {
    spc = parts.makeSplashController();
    if (spc) spc->performAction(kShowAndBlow, pf::Value(pf::Ref<pf::Object>(this)));
  }

  idleHandler = pf::make<IdleHandler>();
  // From now on no window becomes main with its title bar under the desktop's top bar.
  (void)WindowTraffic::shared();

  if (parts.checkForUpdatesAsync) {
    // The update check may outlive the delegate, so both callbacks hold it weakly. The first
    // stores the function that cancels the check, the second clears it when the check is over,
    // which leaves applicationShouldTerminate nothing to cancel.
    pf::Weak<OZApplicationDelegate> self(this);
    parts.checkForUpdatesAsync(
        1,
        [self](std::function<void()> cancel) {
          if (auto* d = self.get()) d->setCancelCheckForUpdatesAsync(std::move(cancel));
        },
        [self] {
          if (auto* d = self.get()) d->setCancelCheckForUpdatesAsync({});
        });
  }

  gLaunchIsDone = true;

  (void)OZHelpContext::init();
  HelpWindowAccess::install();

  validateFolderLocs();

  if (parts.initFilterFavorites) parts.initFilterFavorites(true);
  if (parts.initConnectionFavorites) parts.initConnectionFavorites(true);
  if (parts.initStyleFavorites) parts.initStyleFavorites(true);

  openLibrariesByLaunchRule();

  if (parts.openDeferredDocuments) {
    // Counts documents before and after, since the part returns no number: 2 before and 5 after is
    // reported as 3. Testing for growth first keeps the unsigned subtraction from wrapping.
    const std::size_t before = pf::DocumentController::shared().documents().size();
    parts.openDeferredDocuments();
    const std::size_t after = pf::DocumentController::shared().documents().size();
    if (after > before) report("deferred documents: " + std::to_string(after - before) + " opened");
  }

  // Runs after the libraries and deferred documents, whose new windows would otherwise end up in
  // front.
  bringReferenceWindowsForward();

  refreshDefaultContentFiles();

  showGettingStartedWhenNoWindowShows();

  if (parts.registerServiceAEs) parts.registerServiceAEs();
}

// Opens what the saved preference asks for: 0 the most recent library, 1 the list of default
// libraries, 2 the Open command, 3 the setup window. Other values open nothing. Rules 2 and 3
// stand back when a file was handed over at launch; rules 0 and 1 do not.
void OZApplicationDelegate::openLibrariesByLaunchRule() {
  pf::UserDefaults& defaults = Refloom::ApplicationUserDefaults();
  pf::DocumentController& dc = pf::DocumentController::shared();
  std::optional<pf::Value::Array> defaultLibraries = defaults.arrayForKey(kDefaultLibrariesKey);
  std::vector<pf::Url> recent = dc.recentDocumentURLs();

  Common::Preferences::iLastSelectedLibraryAction.Synch();
  const int rule = Common::Preferences::iLastSelectedLibraryAction;
  // Counts only what the lambda below opens. Two libraries under rule 1 are reported as "launch
  // rule 1: 2 libraries opened", while rules 2 and 3 report 0.
  int opened = 0;
  auto open = [&](const std::string& path) {
    auto doc = dc.openDocumentWithContentsOfFile_display(
        pf::String::fromUtf8(path).value_or(pf::String()), true);
    if (doc) {
      ++opened;
      report("library: opened " + path);
    } else {
      report("library: could not open " + path);
    }
  };

  switch (rule) {
    case 0:
      // A recent entry that is no file URL has no path and is passed over; the next one is not
      // tried.
      if (!recent.empty())
        if (auto path = recent.front().filePath()) open(*path);
      break;
    case 1:
      // List entries that are not strings are skipped, and one library that fails to open does not
      // stop the rest.
      if (defaultLibraries)
        for (const pf::Value& v : *defaultLibraries)
          if (const std::string* path = v.ifString()) open(*path);
      break;
    case 2:
      if (!m_bHasCommandLineDocument) dc.openDocument(nullptr);
      break;
    case 3:
      if (!m_bHasCommandLineDocument) showLibrarySetupWindow();
      break;
    default:
      break;
  }
  report("launch rule " + std::to_string(rule) + ": " + std::to_string(opened) + " librar" +
         (opened == 1 ? "y" : "ies") + " opened");
}

void OZApplicationDelegate::bringReferenceWindowsForward() {
  // The part gives only the class's type information, as the core does not know the class itself.
  // Without it there is nothing to look for.
  const std::type_info* referenceWindow = OZApplicationParts::shared().referenceWindowClass;
  if (!referenceWindow) return;
  std::vector<pf::Window*> windows = pf::Application::shared().windows();
  // Each window brought forward covers the previous one, so going backwards leaves the matching
  // window that is first in the list on top.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    pf::Window* window = *it;
    // The types must be identical; a window of a derived class does not match.
    if (window && typeid(*window) == *referenceWindow) window->orderFront(this);
  }
}

// True as soon as one window is both visible and titled.
bool OZApplicationDelegate::aWindowToWorkFromShows() {
  // The splash (borderless) is no window to work from.
  for (pf::Window* w : pf::Application::shared().windows())
    if (w && w->isVisible() && (w->styleMask() & pf::WindowStyleTitled)) return true;
  return false;
}

// Shows the getting-started window at once when nothing is visible, or after the splash has
// closed. It relies on running after the libraries were opened.
void OZApplicationDelegate::showGettingStartedWhenNoWindowShows() {
  if (!OZApplicationParts::shared().showGettingStarted || aWindowToWorkFromShows()) return;
  // Asks again at the moment of showing, because a library may have opened or the application may
  // have quit since the call was put off.
  auto show = [] {
    if (aWindowToWorkFromShows() || pf::Application::shared().isTerminated()) return;
    if (auto& gettingStarted = OZApplicationParts::shared().showGettingStarted) gettingStarted();
  };
  // No titled window is visible at this point, so any visible window is taken for the splash.
  bool splashShows = false;
  for (pf::Window* w : pf::Application::shared().windows())
    if (w && w->isVisible()) splashShows = true;
  if (!splashShows) {
    show();
    return;
  }
  // Once the splash has gone; a window that opened meanwhile keeps it away.
  pf::Weak<OZApplicationDelegate> self(this);
  auto& center = pf::NotificationCenter::defaultCenter();
  center.addObserver(this, pf::Window::WillCloseNotification, pf::Value(),
                     [self, show](const pf::Notification& n) {
                       auto* closing = dynamic_cast<pf::Window*>(n.object().objectValue().get());
                       // Titled windows that close are ignored. The first untitled one ends the
                       // wait, and the observer is removed so that later closes do not trigger it
                       // again.
                       if (!closing || (closing->styleMask() & pf::WindowStyleTitled)) return;
                       if (auto* d = self.get())
                         pf::NotificationCenter::defaultCenter().removeObserver(
                             d, pf::Window::WillCloseNotification);
                       // After the close has ended.
                       pf::RunLoop::main().perform(show);
                     });
}

void OZApplicationDelegate::refreshDefaultContentFiles() {
  // Without a support folder there is nowhere to install, and the files are tried again at the
  // next launch.
  std::optional<std::filesystem::path> folder = reflomAppSupportFolderURL();
  if (!folder) return;
  copyResourceToFolder_name_extension(*folder, "OZDefaultFilter", "ozf");
  copyResourceToFolder_name_extension(*folder, "OZDefaultConnection", "ozz");
  copyResourceToFolder_name_extension(*folder, "OZDefaultStyle", "ozs");
}

std::optional<bool> OZApplicationDelegate::applicationShouldOpenUntitledFile(pf::Application&) {
  return false;
}

// Opens nothing itself. It notes that a file came with the launch, which keeps launch rules 2 and
// 3 from putting up a panel or the setup window over it.
std::optional<bool> OZApplicationDelegate::application_openFile(pf::Application&,
                                                                const pf::String&) {
  m_bHasCommandLineDocument = true;
  if (!(Common::Preferences::nShowGettingStartedVersion = kBuildNumber))
    report("preferences: the getting-started version was not saved");
  return false;
}

// --- termination

bool OZApplicationDelegate::canCloseLibraryDocuments(pf::Application&) {
  // The references keep the documents alive while they are asked, since an answer may involve
  // dialogs and other code that closes documents.
  std::vector<pf::Ref<pf::Document>> libraries;
  for (pf::Document* doc : pf::DocumentController::shared().orderedDocuments())
    if (dynamic_cast<Refloom::OZLibraryDocumentProtocol*>(doc)) libraries.emplace_back(doc);
  for (const auto& doc : libraries) {
    auto* library = dynamic_cast<Refloom::OZLibraryDocumentProtocol*>(doc.get());
    if (library && !library->canCloseLibraryDocument()) return false;
  }
  // Only now is every close certain: a library that agreed before another refused has
  // told nobody that it closes.
  for (const auto& doc : libraries)
    if (auto* library = dynamic_cast<Refloom::OZLibraryDocumentProtocol*>(doc.get()))
      library->libraryDocumentWillClose();
  return true;
}

pf::TerminateReply OZApplicationDelegate::applicationShouldTerminate(pf::Application& app) {
  pf::Ref<pf::Object> keep(this);
  if (!canCloseLibraryDocuments(app)) {
    report("quit: cancelled, a library did not agree to close");
    return pf::TerminateReply::Cancel;
  }
  // Only now is the quit certain: the add-in must not hear of one that is cancelled.
  SendAE2Addin(kPNWSShuttingDown);
  if (_cancelCheckForUpdatesAsync) {
    // Calls a copy, because cancelling may run the callback that empties the member, and a
    // function must not be destroyed while it runs.
    std::function<void()> cancel = _cancelCheckForUpdatesAsync;
    cancel();
    report("quit: update check cancelled");
  }
  return pf::TerminateReply::Now;
}

// Takes things down in order of dependence: idle work first, then the engine commands and the
// Services handler, then the controller, and the singletons last because the others may still use
// them.
void OZApplicationDelegate::applicationWillTerminate(const pf::Notification&) {
  pf::Ref<pf::Object> keep(this);
  idleHandler.reset();
  while (!Refloom::gPluginItems.empty())
    Refloom::gPluginItems.pop_back();
  OZApplicationParts& parts = OZApplicationParts::shared();
  if (parts.unregisterServiceAEs) parts.unregisterServiceAEs();
  m_pController.reset();
  CAppLifespanSingletonRegistry::GetInstance().Exit();
  report(
      "shutdown: idle loop stopped, engine commands released, Services handler removed, "
      "application controller deleted, singletons destroyed");
}

// --- controller messages

std::int64_t OZApplicationDelegate::handleControllerMessage(const pf::Value& message) {
  if (!message.find(ControllerMessage::kMessageCode)) return 0;
  const std::int64_t code = ControllerMessage::Code(message);
  Controller::ParameterVector* params = ControllerMessage::Parameters(message);
  if (code == Controller::ShowDialogMsg::kCode) return onAppShowDialog(params);
  if (code == Controller::OpenLibraryMsg::kCode) return onAppOpenLibrary(params);
  return m_pController ? m_pController->AcceptMessage(code, params) : 0;
}

// Turns the action's selector into the controller's own menu number. validateMenuItem converts in
// the same way, so the enabled state and the command concern the same entry.
void OZApplicationDelegate::onControllerCommand(const pf::Selector& action) {
  if (!m_pController) return;
  m_pController->Menu(m_pController->ConvertMenuID(MenuActionHandle(action)), false);
}

// The table has static storage, so the returned span stays valid. A new dialog needs only a row
// here, as onAppShowDialog searches by id.
std::span<const OZApplicationDelegate::DialogHandler> OZApplicationDelegate::dialogHandlers() {
  using Controller::DialogId::kSharedLibraryChooser;
  using Controller::DialogId::kSyncActivation;
  using Controller::DialogId::kSyncActivationSignup;
  using Controller::DialogId::kSyncActivationUpdate;
  // The value behind the dialog id: the asking controller, or the account's parameters.
  static const DialogHandler kHandlers[] = {
      {kSharedLibraryChooser,
       [](std::int64_t requester) -> std::int64_t {
         auto& chooser = OZApplicationParts::shared().showSharedLibraryChooser;
         return chooser ? chooser(requester) : 0;
       }},
      {kSyncActivation, &OZApplicationDelegate::_show_sync_activation_dialog},
      {kSyncActivationSignup, &OZApplicationDelegate::_show_sync_activation_signup_dialog},
      {kSyncActivationUpdate, &OZApplicationDelegate::_show_sync_activation_update_dialog},
  };
  return kHandlers;
}

std::int64_t OZApplicationDelegate::_show_sync_activation_dialog(std::int64_t account) {
  auto& dialog = OZApplicationParts::shared().runSyncActivationDialog;
  // This dialog needs an existing account, so 0 shows nothing; the two below pass 0 on to their
  // dialog.
  return account != 0 && dialog ? dialog(account) : 0;
}

// Signup and update share one dialog part; the flag is true for signup and false for update.
std::int64_t OZApplicationDelegate::_show_sync_activation_signup_dialog(std::int64_t account) {
  auto& dialog = OZApplicationParts::shared().runOnlineAccountDialog;
  return dialog ? dialog(account, true) : 0;
}

std::int64_t OZApplicationDelegate::_show_sync_activation_update_dialog(std::int64_t account) {
  auto& dialog = OZApplicationParts::shared().runOnlineAccountDialog;
  return dialog ? dialog(account, false) : 0;
}

// The vector holds the dialog id first and the value for the handler at index 1. An id that is not
// in the table answers 0.
std::int64_t OZApplicationDelegate::onAppShowDialog(Controller::ParameterVector* params) {
  // Each of these dialogs reads the value behind its id: a vector without one shows none.
  auto request = Controller::ShowDialogMsg::Unpack(params);
  if (!request || params->size() < 2) return 0;
  for (const DialogHandler& handler : dialogHandlers())
    if (handler.dialog == request->dialog) return handler.show((*params)[1]);
  return 0;
}

// Turns the engine's wide path into a file URL by way of UTF-8. If one conversion fails, the
// library is not opened and the answer is 0; an opened document answers 1.
std::int64_t OZApplicationDelegate::onAppOpenLibrary(Controller::ParameterVector* params) {
  auto request = Controller::OpenLibraryMsg::Unpack(params);
  if (!request) return 0;
  const Ovalith::CP::v20::CPath* path = request->path;
  auto text = pf::String::fromWide(path->str());
  auto utf8Path = text ? text->utf8() : std::nullopt;
  auto url = utf8Path ? pf::Url::fromFilePath(*utf8Path, false) : std::nullopt;
  if (!url) return 0;
  std::string error;
  auto doc = pf::DocumentController::shared().openDocumentWithContentsOfURL_display_error(
      *url, true, &error);
  return doc ? 1 : 0;
}

// --- windows and folders

pf::WindowController* OZApplicationDelegate::librarySetupController() const {
  return m_slc.get();
}

// Creates the controller on first use and keeps it for later calls. It is stored only after its
// window has loaded, so a failed attempt leaves m_slc empty and the next call tries again.
void OZApplicationDelegate::showLibrarySetupWindow() {
  if (!m_slc) {
    auto& make = OZApplicationParts::shared().makeSetUpLibraryController;
    pf::Ref<pf::WindowController> controller = make ? make() : nullptr;
    if (!controller || !pf::NibRegistry::shared().load("OZSetUpLibraryWindow", *controller) ||
        !controller->isWindowLoaded()) {
      pf::Runtime::current().log("Load of Setup Library Window failed");
      return;
    }
    m_slc = controller;
  }
  m_slc->showWindow(this);
  if (pf::Window* w = m_slc->window()) w->makeKeyAndOrderFront(this);
}

// Closes the window but keeps the controller, so showLibrarySetupWindow can bring the same one
// back. Before the first showing it does nothing.
void OZApplicationDelegate::closeLibrarySetupWindow() {
  if (m_slc && m_slc->isWindowLoaded())
    if (pf::Window* w = m_slc->window()) w->close();
}

std::optional<std::filesystem::path> OZApplicationDelegate::reflomAppSupportFolderURL() const {
  return Refloom::ApplicationSupportFolder(false);
}

// One record serves the whole folder and lies beside the files it describes. The leading dot hides
// it in usual Unix listings.
std::filesystem::path OZApplicationDelegate::installRecordPath(
    const std::filesystem::path& folder) {
  return folder / kInstallRecordName;
}

// Default content files are replaced only where that loses nothing: a copy that still
// holds what was installed last is refreshed; a copy the user changed stays while the
// application's file is the one it was made from, and is kept as a backup beside the
// new file when the application brings a new one.
void OZApplicationDelegate::copyResourceToFolder_name_extension(const std::filesystem::path& folder,
                                                                const std::string& name,
                                                                const std::string& ext) {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  std::optional<std::filesystem::path> source =
      bundle ? bundle->pathForResource(name, ext) : std::nullopt;
  if (!source) return;
  std::optional<std::uint64_t> sourceSum = fileChecksum(*source);
  // Without the sum of the source, no later comparison would mean anything, so nothing is touched.
  if (!sourceSum) return;
  const std::string fileName = source->filename().string();
  const std::filesystem::path destination = folder / fileName;
  const std::filesystem::path recordFile = installRecordPath(folder);
  std::map<std::string, std::uint64_t> record = readInstallRecord(recordFile);
  auto recorded = record.find(fileName);
  pf::FileOps& ops = pf::FileOps::current();

  std::error_code ec;
  const bool exists = std::filesystem::exists(destination, ec);
  std::optional<std::uint64_t> destinationSum =
      exists ? fileChecksum(destination) : std::optional<std::uint64_t>();
  if (exists && !destinationSum) return;  // unreadable: leave it alone

  // Say A was installed last. Copy A with a new source B is updated; a changed copy U with source
  // A is kept; U with source B is backed up and then replaced. A copy that differs and has no
  // record counts as changed, so it is backed up too.
  std::string what;
  if (exists && *destinationSum == *sourceSum) {
    // Nothing is copied, but the sum is still recorded below, so that a later change can be told
    // from the installed state.
    what = "current";
  } else if (!exists || (recorded != record.end() && *destinationSum == recorded->second)) {
    // A failed copy returns before the record changes, so the record does not name a version that
    // never arrived.
    if (ops.copyFileReplacing(source->string(), destination.string()) != 0) return;
    what = exists ? "updated" : "installed";
  } else if (recorded != record.end() && recorded->second == *sourceSum) {
    // The user's edits of the file we installed: theirs to keep.
    report("default content: " + fileName + " kept (changed by the user)");
    return;
  } else {
    std::filesystem::path backup = backupPathFor(destination);
    // The backup has to succeed before the user's copy is overwritten; with no free name or a
    // failed copy, the file stays as it is.
    if (backup.empty() || ops.copyFile(destination.string(), backup.string()) != 0) return;
    if (ops.copyFileReplacing(source->string(), destination.string()) != 0) return;
    what = "updated, the user's copy kept as " + backup.filename().string();
  }
  // Changes one entry and writes back all the others that were read, since the three default files
  // share the record.
  record[fileName] = *sourceSum;
  if (!writeInstallRecord(recordFile, record)) return;
  if (what != "current") report("default content: " + fileName + " " + what);
}

// Runs before the favorites are loaded and the libraries open, so that these find the folders
// already settled. The results are not used here.
void OZApplicationDelegate::validateFolderLocs() {
  OZApplicationParts& parts = OZApplicationParts::shared();
  if (parts.setConnectionFolder) (void)parts.setConnectionFolder(false, false);
  if (parts.setFilterFolder) (void)parts.setFilterFolder(false, true);
  if (parts.setStyleFolder) (void)parts.setStyleFolder(false, true);
}

// Asks for a folder and returns nothing when the user cancels or the choice has no file path. For
// example, kind 2 asks for the Connections folder; a kind outside 1 to 3 shows the panel without a
// question.
std::optional<pf::String> OZApplicationDelegate::getFolderPath(int kind) {
  const char* question = kind == 1   ? "Where is the Styles folder?"
                         : kind == 2 ? "Where is the Connections folder?"
                         : kind == 3 ? "Where is the Filters folder?"
                                     : nullptr;
  // The splash must be gone before the modal panel runs, or it could stay in front of it.
  defunctSPC();
  auto panel = pf::make<pf::OpenPanel>();
  if (question) panel->setMessage(pf::String::literal(localized(question)));
  panel->setCanChooseFiles(false);
  panel->setCanChooseDirectories(true);
  panel->setAllowsMultipleSelection(false);
  if (panel->runModal() != pf::PanelOK || panel->URLs().empty()) return std::nullopt;
  auto path = panel->URLs().front().filePath();
  if (!path) return std::nullopt;
  return pf::String::fromUtf8(*path);
}

// Closes the splash at most once. The global is emptied before the call, so code that runs during
// the close and comes back here finds nothing to do, while the local reference keeps the
// controller alive.
void OZApplicationDelegate::defunctSPC() {
  if (spc) {
    pf::Ref<pf::Object> splash = std::move(spc);
    spc.reset();
    splash->performAction(kCloseSplash, pf::Value(pf::Ref<pf::Object>(this)));
  }
}

// A missing path and one that cannot be turned into wide characters both count as not existing.
bool OZApplicationDelegate::stringPathExists(const std::optional<pf::String>& path) {
  if (!path) return false;
  auto wide = path->wide();
  if (!wide) return false;
  return Ovalith::CP::v20::CPath(*wide).exists();
}

// Only the key path is read, which is why init can pass null for the rest. The colors are renewed
// before the notification goes out, so that its observers already find the new ones.
void OZApplicationDelegate::observeValueForKeyPath_ofObject_change_context(
    const std::string& keyPath, pf::Object*, const pf::Value&, void*) {
  if (keyPath != "effectiveAppearance") return;
  OZColorExtensions::appAppearanceChanged();
  pf::NotificationCenter::defaultCenter().post("OZAppAppearanceChanged");
}

// --- validation

bool OZApplicationDelegate::validateMenuItem(pf::MenuItem& item) {
  const pf::Selector action = item.action();
  if (isWordCommand(action)) return wordIsRunning();
  if (action == kOpenSharedLibrary) {
    // While a modal window is up, no shared library may be opened behind it.
    if (pf::Application::shared().modalWindow()) return false;
    if (!m_pController) return true;
    // The controller also fills in a label and a state; only its answer about being enabled is
    // used.
    std::wstring label;
    std::int64_t state = -1;
    return m_pController->IsMenuEnabled(m_pController->ConvertMenuID(MenuActionHandle(action)),
                                        false, label, state);
  }
  return true;
}

// Toolbar items are matched by identifier. Unlike menu items, those not named here are disabled.
bool OZApplicationDelegate::validateToolbarItem(pf::ToolbarItem& item) {
  const std::string& id = item.itemIdentifier();
  if (id == "Go To Word" || id == "Format") return wordIsRunning();
  return false;
}

// Actions other than the Word commands are answered with false, where validateMenuItem would
// answer true.
bool OZApplicationDelegate::validateUserInterfaceItem(pf::ValidatedItem& item) {
  return isWordCommand(item.action()) && wordIsRunning();
}

// --- actions

void OZApplicationDelegate::openSharedLibrary(pf::Object*) {
  onControllerCommand(kOpenSharedLibrary);
}

// Runs the engine command whose index insertToolsMenuItems stored in the item. A sender that is no
// menu item, or one without an integer, is ignored.
void OZApplicationDelegate::doPluginMenuItem(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item || !item->representedObject().isInteger()) return;
  const std::int64_t index = item->representedObject().integerValue();
  // The list may have shrunk since the menu was built, as it does at shutdown. The negative case
  // is tested first, because the cast would turn -1 into a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= Refloom::gPluginItems.size()) return;
  // The callback may change the list while it runs.
  Ovalith::CBasePtr<HVServices::IUIServiceNotifyCallback> callback =
      Refloom::gPluginItems[static_cast<std::size_t>(index)].callback;
  if (callback) (void)callback->Notify();
}

void OZApplicationDelegate::ShowGettingStarted(pf::Object*) {
  if (auto& show = OZApplicationParts::shared().showGettingStarted) show();
}

// This and the next three actions only send a code to the Word add-in and wait for no answer here.
// Validation keeps their menu items disabled while Word is not running.
void OZApplicationDelegate::OnPNWSReturnToWord(pf::Object*) {
  SendAE2Addin(kPNWSReturnToWord);
}
void OZApplicationDelegate::OnPNWSFormat(pf::Object*) {
  SendAE2Addin(kPNWSFormat);
}
void OZApplicationDelegate::OnPNWSImport(pf::Object*) {
  SendAE2Addin(kPNWSImport);
}
void OZApplicationDelegate::OnPNWSPreferences(pf::Object*) {
  SendAE2Addin(kPNWSPreferences);
}

// Makes the methods callable by name, on top of those of pf::Object. The table is built once, on
// first use. A name must equal the selector that menus and senders use: renaming
// "doPluginMenuItem:" here alone would cut the Tools menu items off from their method.
const pf::MethodTable& OZApplicationDelegate::classMethods() {
  static const auto t =
      pf::MethodTable::of<OZApplicationDelegate>(pf::Object::classMethods())
          .action("openSharedLibrary:", &OZApplicationDelegate::openSharedLibrary)
          .action("doPluginMenuItem:", &OZApplicationDelegate::doPluginMenuItem)
          .action("ShowGettingStarted:", &OZApplicationDelegate::ShowGettingStarted)
          .action("OnPNWSReturnToWord:", &OZApplicationDelegate::OnPNWSReturnToWord)
          .action("OnPNWSFormat:", &OZApplicationDelegate::OnPNWSFormat)
          .action("OnPNWSImport:", &OZApplicationDelegate::OnPNWSImport)
          .action("OnPNWSPreferences:", &OZApplicationDelegate::OnPNWSPreferences)
          .action("showLibrarySetupWindow", &OZApplicationDelegate::showLibrarySetupWindow)
          .action("closeLibrarySetupWindow", &OZApplicationDelegate::closeLibrarySetupWindow)
          .method(ControllerMessage::kHandleControllerMessage,
                  &OZApplicationDelegate::handleControllerMessage)
          .method("validateMenuItem:", &OZApplicationDelegate::validateMenuItem)
          .method("validateToolbarItem:", &OZApplicationDelegate::validateToolbarItem)
          .method("validateUserInterfaceItem:", &OZApplicationDelegate::validateUserInterfaceItem);
  return t;
}

const pf::MethodTable& OZApplicationDelegate::methods() const {
  return classMethods();
}
