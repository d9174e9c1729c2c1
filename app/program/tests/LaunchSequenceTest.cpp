#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/CPluginItem.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/CAppLifespanSingleton.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IPrefsServiceImp.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/core/Window/PreferencesFactory.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZDocumentController.h"
#include "app/preferences/Window/OZGSController.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "app/preferences/Window/OZSplashController.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "app/sync/CAppController.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/ae/test/WordPeer.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace {

namespace fs = std::filesystem;
using pf::test::Ask;
using Trace = std::vector<std::string>;

// Puts a step's name into the trace before the real step runs.
template <class R, class... A>
void Record(std::function<R(A...)>& step, Trace& trace, std::function<std::string()> name) {
  ASSERT_TRUE(step);
  auto inner = step;
  step = [inner, &trace, name](A... args) -> R {
    trace.push_back(name());
    return inner(args...);
  };
}

std::string LaunchState() {
  return std::string(gLaunchIsDone ? "launch done" : "launching") + ", idle " +
         (idleHandler ? "on" : "off");
}

std::size_t OpenDocuments() {
  return pf::DocumentController::shared().documents().size();
}

// A command of the engine's Tools menu that counts its calls.
class EngineCommand : public Ovalith::CBaseObject<HVServices::IUIServiceNotifyCallback> {
 public:
  HVServices::HVResult Notify() noexcept override {
    ++calls;
    return 0;
  }
  int calls = 0;
};

// Destroyed last at shutdown: it says what had been released by then.
class ShutdownProbe : public CAppLifespanSingleton {
 public:
  ShutdownProbe(Trace* trace, OZApplicationDelegate* delegate)
      : m_trace(trace), m_delegate(delegate) {}
  ~ShutdownProbe() override {
    m_trace->push_back(std::string("singletons: idle ") + (idleHandler ? "on" : "off") +
                       ", engine commands " + std::to_string(Refloom::gPluginItems.size()) +
                       ", controller " + (m_delegate->controller() ? "alive" : "gone"));
  }

 private:
  Trace* m_trace;
  OZApplicationDelegate* m_delegate;
};

// A library that refuses to close.
class StubbornLibrary : public pf::Document, public Refloom::OZLibraryDocumentProtocol {
 public:
  bool canCloseLibraryDocument() override { return false; }
  Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() override { return {}; }
};

// The whole program in this process: the real engine, every subsystem's real parts,
// the launch steps traced in order.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    for (const char* name : {"A", "B", "C", "D"}) {
      libraries.push_back(home.path() / (std::string(name) + ".ozk"));
      ASSERT_TRUE(apptest::MakeLibrary(libraries.back()));
    }
    // Launch loads and registers with the engine itself.
    gGetRequestPointer = nullptr;
    gLaunchIsDone = false;
    Refloom::gPluginItems.clear();
    fs::create_directories(home.appSupport() / "Refloom");

    Refloom::AssembleApplication();
    ASSERT_TRUE(Refloom::RegisterApplicationDefaults());
    auto& parts = Refloom::OZApplicationParts::shared();
    auto fixed = [](std::string s) { return [s] { return s; }; };
    Record(parts.makeSplashController, trace, fixed("splash"));
    Record(parts.checkForUpdatesAsync, trace,
           [] { return "update check (" + LaunchState() + ")"; });
    Record(parts.setConnectionFolder, trace,
           [] { return "connection folder (" + LaunchState() + ")"; });
    Record(parts.setFilterFolder, trace, fixed("filter folder"));
    Record(parts.setStyleFolder, trace, fixed("style folder"));
    Record(parts.initFilterFavorites, trace, fixed("filter favourites"));
    Record(parts.initConnectionFavorites, trace, fixed("connection favourites"));
    Record(parts.initStyleFavorites, trace,
           [] { return "style favourites (" + std::to_string(OpenDocuments()) + " open)"; });
    Record(parts.openDeferredDocuments, trace,
           [] { return "deferred documents (" + std::to_string(OpenDocuments()) + " open)"; });
    Record(parts.registerServiceAEs, trace, fixed("services handler"));
    Record(parts.unregisterServiceAEs, trace, fixed("services handler removed"));

    // The engine's Tools commands, as its "Init" would add them through the callback.
    Ovalith::CBasePtr<Refloom::IUIServicesCallback> ui(
        Refloom::IUIServicesCallbackImp::CreateInstance(0));
    for (auto* command : {first.get(), second.get()})
      ASSERT_EQ(ui->AddToolsMenuItem(command == first.get() ? "First Command" : "Second Command",
                                     command),
                0);

    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application && setup.delegate && setup.mainMenu);
  }

  void TearDown() override {
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
    idleHandler.reset();
    spc.reset();
    Refloom::gPluginItems.clear();
    gLaunchIsDone = false;
  }

  void SetRule(int rule) {
    Common::Preferences::iLastSelectedLibraryAction.Synch();
    ASSERT_TRUE(Common::Preferences::iLastSelectedLibraryAction = rule);
  }

  std::vector<fs::path> OpenPaths() const {
    std::vector<fs::path> paths;
    for (const auto& doc : pf::DocumentController::shared().documents())
      paths.emplace_back(doc->fileName().displayUtf8());
    return paths;
  }

  std::vector<std::string> ToolTitles() const {
    std::vector<std::string> titles;
    pf::MenuItem* tools = setup.application->mainMenu()->itemWithTitle(pf::String(u"Tools"));
    for (const auto& item : tools->submenu()->items())
      titles.push_back(item->isSeparatorItem() ? "---" : item->title().displayUtf8());
    return titles;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  std::vector<fs::path> libraries;
  Trace trace;
  Ovalith::CBasePtr<EngineCommand> first{new EngineCommand()};
  Ovalith::CBasePtr<EngineCommand> second{new EngineCommand()};
  Refloom::ApplicationSetup setup;
};

TEST_F(Launch, StepsRunInOrderAndShutdownUndoesThem) {
  SetRule(1);
  ASSERT_TRUE(Refloom::ApplicationUserDefaults().setObject(
      "DefaultLibraries",
      pf::Value::array({pf::Value(libraries[0].string()), pf::Value(libraries[1].string())})));
  // A library asked for before launch (a script), and one the system opens at launch.
  ASSERT_TRUE(pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
      pf::String::literal(libraries[2].string()), true));
  setup.application->openFiles({pf::String::literal(libraries[3].string())});
  ASSERT_EQ(OpenDocuments(), 0u);

  setup.application->finishLaunching();

  // Before launch finished: the engine with the application's services, the Tools
  // commands after the connection-status item, the application controller.
  ASSERT_TRUE(GetRequest());
  EXPECT_NE(dynamic_cast<Refloom::IPrefsServiceImp*>(GetPrefsService()), nullptr);
  EXPECT_EQ(Refloom::IUIServicesCallbackImp::LiveInstances(), 1);  // the engine's own
  const std::vector<std::string> tools = ToolTitles();
  ASSERT_GE(tools.size(), 16u);
  EXPECT_EQ(
      (std::vector<std::string>(tools.begin(), tools.begin() + 16)),
      (std::vector<std::string>{
          "Output Styles", "Open Filter Manager", "New Filter", "Edit Filter", "---",
          "Open Connection Manager", "New Connection", "Edit Connection", "---", "Format Paper",
          "---", "Connection Status", "---", "First Command", "Second Command", "---"}));
  auto* controller = dynamic_cast<CAppController*>(setup.delegate->controller());
  ASSERT_TRUE(controller);
  EXPECT_TRUE(controller->isInitialized());

  EXPECT_EQ(trace,
            (Trace{"splash", "update check (launching, idle on)",
                   "connection folder (launch done, idle on)", "filter folder", "style folder",
                   "filter favourites", "connection favourites", "style favourites (0 open)",
                   "deferred documents (2 open)", "services handler"}));
  // The rule's libraries, then the deferred ones in the order they were asked for.
  EXPECT_EQ(OpenPaths(),
            (std::vector<fs::path>{libraries[0], libraries[1], libraries[2], libraries[3]}));
  EXPECT_TRUE(setup.delegate->hasCommandLineDocument());
  for (const char* file : {"OZDefaultFilter.ozf", "OZDefaultConnection.ozz", "OZDefaultStyle.ozs"})
    EXPECT_TRUE(fs::exists(home.appSupport() / "Refloom" / file)) << file;

  // Choosing an engine command calls that command only.
  pf::MenuItem* toolsItem = setup.application->mainMenu()->itemWithTitle(pf::String(u"Tools"));
  toolsItem->submenu()->itemWithTitle(pf::String(u"Second Command"))->performClick();
  EXPECT_EQ(first->calls, 0);
  EXPECT_EQ(second->calls, 1);

  trace.clear();
  new ShutdownProbe(&trace, setup.delegate.get());
  setup.application->terminate();
  EXPECT_TRUE(setup.application->isTerminated());
  EXPECT_EQ(trace, (Trace{"services handler removed",
                          "singletons: idle off, engine commands 0, controller gone"}));
  EXPECT_EQ(first->RefCount(), 1);  // the engine commands were released
}

TEST_F(Launch, TheSplashWindowClosesAfterFiveSecondsAndTheUpdateCheckEnds) {
  SetRule(0);
  setup.application->finishLaunching();
  auto* splash = dynamic_cast<OZSplashController*>(spc.get());
  ASSERT_TRUE(splash);
  ASSERT_TRUE(splash->window());
  EXPECT_TRUE(splash->window()->isVisible());
  EXPECT_TRUE(setup.delegate->cancelCheckForUpdatesAsync());
  // Each idle pass asks the toolbars to refresh.
  int refreshes = 0;
  auto observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), "OZIdleUpdateUINotification", pf::Value(),
      [&](const pf::Notification&) { ++refreshes; });
  runtime.driver().runFor(4.9);
  EXPECT_GT(refreshes, 0);
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
  EXPECT_TRUE(splash->window()->isVisible());
  EXPECT_FALSE(setup.delegate->cancelCheckForUpdatesAsync());  // the check has ended
  runtime.driver().runFor(0.2);
  EXPECT_FALSE(splash->window()->isVisible());
  EXPECT_TRUE(splash->window()->isClosed());
}

TEST_F(Launch, PreferencesOpenAtThePanelChosenLast) {
  Common::Preferences::iPrefsLastSelectedPanel.Synch();
  ASSERT_TRUE(Common::Preferences::iPrefsLastSelectedPanel = 3);
  PreferencesFactory* factory = PreferencesFactory::GetPreferencesFactory();
  ASSERT_TRUE(factory);
  factory->showPreferences(nullptr);
  auto* controller = PreferencesController::sharedInstance();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->selectedPanel(), 3);
  EXPECT_TRUE(controller->window()->isVisible());
}

// A library left open by the session before this one: it names its file.
class EarlierLibrary : public pf::Document {};

TEST_F(Launch, TheLibrariesPanelsChoiceOpensItsLibrariesAtTheNextStart) {
  SetRule(0);
  // In the session before, two libraries were open and added in the panel to the ones to
  // open at the start.
  std::vector<pf::Ref<pf::Document>> earlier;
  for (const fs::path& library : {libraries[2], libraries[0]}) {
    earlier.push_back(pf::make<EarlierLibrary>());
    earlier.back()->setFileURL(pf::Url::fromFilePath(library.string(), false));
    pf::DocumentController::shared().addDocument(earlier.back());
  }
  PreferencesFactory::GetPreferencesFactory()->showPreferences(nullptr);
  PreferencesController& prefs = *PreferencesController::sharedInstance();
  prefs.showPreferences(PreferencesController::kLibrariesPanel);
  prefs.librariesToOpenAction.get()->selectItemAtIndex(1);
  prefs.onChangeLibraryAction(nullptr);
  prefs.addOpenLibraries.get()->performClick();
  prefs.doSavePreferences(nullptr);
  prefs.window()->close();
  for (const auto& document : earlier)
    pf::DocumentController::shared().removeDocument(document.get());

  setup.application->finishLaunching();
  EXPECT_EQ(OpenPaths(), (std::vector<fs::path>{libraries[2], libraries[0]}));
}

TEST_F(Launch, AQuitThatALibraryRefusesTellsTheAddInNothing) {
  if (!pf::ae::test::WordPeer::available()) GTEST_SKIP() << "no word-processor peer";
  pf::ae::test::WordPeer word;
  ASSERT_TRUE(word.ready());
  SetRule(0);
  setup.application->finishLaunching();
  auto stubborn = pf::make<StubbornLibrary>();
  pf::DocumentController::shared().addDocument(stubborn);

  setup.application->terminate();
  EXPECT_FALSE(setup.application->isTerminated());
  EXPECT_EQ(word.received(), std::vector<pf::FourCC>{});

  pf::DocumentController::shared().removeDocument(stubborn.get());
  setup.application->terminate();
  EXPECT_TRUE(setup.application->isTerminated());
  EXPECT_EQ(word.received(), std::vector<pf::FourCC>{pf::fourcc("OZSD")});
}

struct RuleCase {
  int rule;
  bool commandLineFile;
  std::vector<int> opened;  // indexes of A, B, C, D in the order they open
  bool panel;
  bool setupWindow;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << "rule " << c.rule << (c.commandLineFile ? " with a file at launch" : "");
}

class LaunchRule : public Launch, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(LaunchRule, OpensWhatTheRuleSaysThenTheDeferredDocuments) {
  const RuleCase& c = GetParam();
  SetRule(c.rule);
  auto& dc = pf::DocumentController::shared();
  // B is the most recent library; "DefaultLibraries" names A and B.
  dc.noteNewRecentDocumentURL(*pf::Url::fromFilePath(libraries[0].string(), false));
  dc.noteNewRecentDocumentURL(*pf::Url::fromFilePath(libraries[1].string(), false));
  ASSERT_TRUE(Refloom::ApplicationUserDefaults().setObject(
      "DefaultLibraries",
      pf::Value::array({pf::Value(libraries[0].string()), pf::Value(libraries[1].string())})));
  ASSERT_TRUE(
      dc.openDocumentWithContentsOfFile_display(pf::String::literal(libraries[2].string()), true));
  if (c.commandLineFile) setup.application->openFiles({pf::String::literal(libraries[3].string())});

  pf::test::ScriptedUserAgent agent;
  if (c.panel) agent.expect(Ask::openPanel()).choose(libraries[1]);
  setup.application->finishLaunching();
  agent.verify();

  std::vector<fs::path> expected;
  for (int i : c.opened)
    expected.push_back(libraries[static_cast<std::size_t>(i)]);
  EXPECT_EQ(OpenPaths(), expected);
  // The set-up window was shown, and closed again when the deferred library opened.
  pf::WindowController* setUp = setup.delegate->librarySetupController();
  EXPECT_EQ(setUp != nullptr, c.setupWindow);
  if (setUp) {
    ASSERT_TRUE(setUp->window());
    EXPECT_EQ(setUp->window()->title().displayUtf8(), "Set Up Your Library");
    EXPECT_TRUE(setUp->window()->isClosed());
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, LaunchRule,
                         ::testing::Values(RuleCase{0, false, {1, 2}, false, false},
                                           RuleCase{0, true, {1, 2, 3}, false, false},
                                           RuleCase{1, false, {0, 1, 2}, false, false},
                                           RuleCase{1, true, {0, 1, 2, 3}, false, false},
                                           RuleCase{2, false, {1, 2}, true, false},
                                           RuleCase{2, true, {2, 3}, false, false},
                                           RuleCase{3, false, {2}, false, true},
                                           RuleCase{3, true, {2, 3}, false, false},
                                           RuleCase{7, false, {2}, false, false}),
                         [](const ::testing::TestParamInfo<RuleCase>& instance) {
                           return "Rule" + std::to_string(instance.param.rule) +
                                  (instance.param.commandLineFile ? "WithAFileAtLaunch" : "");
                         });

TEST_F(Launch, TheSetUpWindowStaysUntilALibraryOpens) {
  SetRule(3);
  setup.application->finishLaunching();
  pf::WindowController* setUp = setup.delegate->librarySetupController();
  ASSERT_TRUE(setUp && setUp->window());
  EXPECT_TRUE(setUp->window()->isVisible());
  EXPECT_TRUE(setUp->window()->isKeyWindow());
  ASSERT_TRUE(pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
      pf::String::literal(libraries[0].string()), true));
  EXPECT_FALSE(setUp->window()->isVisible());
  // Shown again, the same controller's window comes back.
  setup.delegate->showLibrarySetupWindow();
  EXPECT_EQ(setup.delegate->librarySetupController(), setUp);
}

TEST_F(Launch, TheEngineGetsTheApplicationsProgressCallbacks) {
  Ovalith::CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
  auto* callback = dynamic_cast<Refloom::IProgressCallbackImp*>(progress.get());
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->RefCount(), 1);
  EXPECT_FALSE(callback->progressWindowController());
  callback->BeginProgress(0, 10, L"Working");
  EXPECT_TRUE(callback->UpdateProgress(20));
  EXPECT_EQ(callback->value(), 10);
  EXPECT_TRUE(callback->EndProgress());
  // With its window gone nothing can cancel the operation any more: it goes on.
  EXPECT_FALSE(callback->progressWindowController());
  EXPECT_TRUE(callback->CheckProgress());
}

TEST_F(Launch, NoAttentionIsAskedWhileAProgressWindowIsShown) {
  auto progress = pf::make<OZProgressWindowController>();
  EXPECT_GT(setup.application->requestUserAttention(0), 0);
  progress->beginProgress();
  EXPECT_EQ(setup.application->requestUserAttention(0), 0);
  progress->endProgress();
  EXPECT_GT(setup.application->requestUserAttention(0), 0);
}

TEST_F(Launch, AnEmptyRecentListOpensNothingAndAsksNothing) {
  SetRule(0);
  pf::test::ScriptedUserAgent agent;
  setup.application->finishLaunching();
  agent.verify();
  EXPECT_TRUE(OpenPaths().empty());
  // With no window to work from, the getting-started window comes when the splash goes.
  EXPECT_FALSE(OZGSController::shared().window());
  runtime.driver().runFor(5.1);
  pf::Window* welcome = OZGSController::shared().window();
  ASSERT_TRUE(welcome);
  EXPECT_TRUE(welcome->isVisible());
  EXPECT_TRUE(welcome->isKeyWindow());
}

TEST_F(Launch, AWindowOpenedAtLaunchClosesTheSplashAndKeepsTheGettingStartedWindowAway) {
  SetRule(0);
  pf::DocumentController::shared().noteNewRecentDocumentURL(
      *pf::Url::fromFilePath(libraries[0].string(), false));
  setup.application->finishLaunching();
  ASSERT_EQ(OpenPaths(), std::vector<fs::path>{libraries[0]});
  auto* splash = dynamic_cast<OZSplashController*>(spc.get());
  ASSERT_TRUE(splash && splash->window());
  EXPECT_FALSE(splash->window()->isVisible()) << "the library window became key";
  runtime.driver().runFor(6);
  EXPECT_FALSE(OZGSController::shared().window());
}

}  // namespace
