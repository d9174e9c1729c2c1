/*
 * Drives the application delegate through launch, menu and toolbar validation, controller
 * messages, quitting and shutdown, with the real engine loaded but the controller, dialogs and
 * library documents replaced by recorders. The fixture plugs its factories into the shared
 * OZApplicationParts, loads the main menu and only then initialises the delegate. Calls on the
 * recording controller and libraries land in one trace, so tests can check order as well as
 * outcome. A second, parameterised suite builds its own runtime and application and launches with
 * engines that cannot be used. Globals such as gLaunchIsDone and gGetRequestPointer outlive a
 * test, so they are put back afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/Application/CPluginItem.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/CAppLifespanSingleton.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/StubController.h"
#include "foundation/Common/Preferences.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;
using Trace = std::vector<std::string>;

// An engine command that counts its calls.
class CountingCommand : public Ovalith::CBaseObject<HVServices::IUIServiceNotifyCallback> {
 public:
  // The counter is borrowed, so it must outlive the last reference to the command, including one
  // held by a menu or the plug-in list.
  explicit CountingCommand(int* calls) : m_calls(calls) {}
  HVServices::HVResult Notify() noexcept override {
    ++*m_calls;
    return 0;
  }

 private:
  int* m_calls;
};

// The application controller's stand-in: it records what the delegate asks of it in the
// trace the test names.
class RecordingController : public apptest::StubController<Controller::CApplicationController> {
 public:
  // The controller wrapper is built from an owner alone, so the trace and the menu answer travel
  // through these statics. The constructor copies them, so a later change reaches only controllers
  // made afterwards.
  static inline Trace* s_trace = nullptr;
  static inline bool s_enabled = true;

  RecordingController() : m_trace(s_trace), m_enabled(s_enabled) {}
  ~RecordingController() override { m_trace->push_back("controller deleted"); }
  void Initialize() override { m_trace->push_back("controller initialised"); }
  // The answer 7 differs from the 0 and 1 that the dialog paths give, so a sender that gets 7 back
  // knows the message went through the controller.
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector*) override {
    m_trace->push_back("accept " + std::to_string(code));
    return 7;
  }
  void Menu(std::int64_t id, bool) override { m_trace->push_back("menu " + std::to_string(id)); }
  bool IsMenuEnabled(std::int64_t, bool, std::wstring&, std::int64_t&) override {
    return m_enabled;
  }
  bool IsMenuHandled(std::int64_t) override { return true; }

 private:
  Trace* m_trace;
  bool m_enabled;
};

// A library document that answers the quit question as told and records being asked.
class TestLibrary : public pf::Document, public Refloom::OZLibraryDocumentProtocol {
 public:
  TestLibrary(std::string name, bool agrees, Trace* trace)
      : m_name(std::move(name)), m_agrees(agrees), m_trace(trace) {}
  bool canCloseLibraryDocument() override {
    m_trace->push_back("asked " + m_name);
    return m_agrees;
  }
  Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() override { return {}; }

 private:
  std::string m_name;
  bool m_agrees;
  Trace* m_trace;
};

// Destroyed last of all: it records what shutdown had already done by then.
class Probe : public CAppLifespanSingleton {
 public:
  Probe(Trace* trace, OZApplicationDelegate* delegate) : m_trace(trace), m_delegate(delegate) {}
  // Reads the globals and the delegate at the moment of destruction, so the delegate must still be
  // alive then; the text shows what was already released.
  ~Probe() override {
    m_trace->push_back(std::string("singleton destroyed; idle ") + (idleHandler ? "on" : "off") +
                       ", plug-ins " + std::to_string(Refloom::gPluginItems.size()) +
                       ", controller " + (m_delegate->controller() ? "alive" : "gone"));
  }

 private:
  Trace* m_trace;
  OZApplicationDelegate* m_delegate;
};

class ApplicationDelegate : public ::testing::Test {
 protected:
  // Order matters: the trace and the factories have to be in place before init(), and the nib has
  // to be registered before it is loaded. A failed ASSERT here makes the framework skip the test
  // body but still run TearDown().
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    gLaunchIsDone = false;
    Refloom::gPluginItems.clear();
    ASSERT_TRUE(pf::Application::install(app));
    parts.connectionStatusController = [this]() -> pf::Object* { return status.get(); };
    RecordingController::s_trace = &trace;
    // menuEnabled is read when a controller is made, not when it is asked, so a test that changes
    // it needs a new delegate.
    parts.makeAppController = [this](pf::Object* owner) {
      RecordingController::s_enabled = menuEnabled;
      return std::make_unique<TMacGeneralControllerImp<RecordingController>>(owner);
    };
    pf::NibRegistry::shared().add("MainMenu", &Refloom::CoreWindow::buildMainMenu);
    mainMenu = pf::NibRegistry::shared().load("MainMenu", *app);
    ASSERT_TRUE(mainMenu);
    delegate->init();
    app->setDelegate(delegate.get());
  }
  // Runs before the members are destroyed, so objects held by the globals are released while the
  // runtime still exists.
  void TearDown() override {
    idleHandler.reset();
    spc.reset();
    Refloom::gPluginItems.clear();
    gLaunchIsDone = false;
  }

  pf::Menu& tools() {
    pf::MenuItem* item = app->mainMenu()->itemWithTitle(pf::String(u"Tools"));
    EXPECT_TRUE(item && item->submenu());
    return *item->submenu();
  }
  std::vector<std::string> toolTitles() {
    std::vector<std::string> titles;
    for (const auto& item : tools().items())
      titles.push_back(item->isSeparatorItem() ? "---" : item->title().displayUtf8());
    return titles;
  }

  // Members are destroyed from the last up: the delegate goes before the trace, into which its
  // controller writes its own deletion, and before the runtime and the home.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  Trace trace;
  bool menuEnabled = true;
  Refloom::OZApplicationParts& parts = Refloom::OZApplicationParts::shared();
  pf::Ref<pf::Object> status = pf::make<pf::Object>();
  pf::Ref<OZApplication> app = pf::make<OZApplication>();
  pf::NibObjects mainMenu;
  pf::Ref<OZApplicationDelegate> delegate = pf::make<OZApplicationDelegate>();
};

TEST_F(ApplicationDelegate, EngineCommandsFollowTheConnectionStatusItem) {
  int calls[3] = {0, 0, 0};
  Ovalith::CBasePtr<Refloom::IUIServicesCallback> ui(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  // The bytes C3 A9 are the UTF-8 form of one accented letter. The title is compared as UTF-8
  // below, so a conversion that took each byte for a character would show.
  const char* titles[] = {"Renumber Records", "Rebuild Index", "Caf\xC3\xA9 Check"};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(ui->AddToolsMenuItem(titles[i], new CountingCommand(&calls[i])), 0);

  // The commands were added before launch and are in the menu after this call, in the order added,
  // as a group of their own behind Connection Status.
  delegate->applicationWillFinishLaunching(*pf::Notification::make("will"));
  EXPECT_EQ(toolTitles(), (std::vector<std::string>{"Output Styles",
                                                    "Open Filter Manager",
                                                    "New Filter",
                                                    "Edit Filter",
                                                    "---",
                                                    "Open Connection Manager",
                                                    "New Connection",
                                                    "Edit Connection",
                                                    "---",
                                                    "Format Paper",
                                                    "---",
                                                    "Connection Status",
                                                    "---",
                                                    "Renumber Records",
                                                    "Rebuild Index",
                                                    "Caf\xC3\xA9 Check",
                                                    "---",
                                                    "Go to Word",
                                                    "Format Bibliography",
                                                    "Import Embedded Library",
                                                    "Word Add-in Preferences"}));
  EXPECT_EQ(trace, Trace{"controller initialised"});

  pf::MenuItem* rebuild = tools().itemWithTitle(pf::String(u"Rebuild Index"));
  ASSERT_TRUE(rebuild);
  rebuild->performClick();
  EXPECT_EQ(calls[0], 0);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(calls[2], 0);
  // The item carries the index of its command: 1 is the second of three, in line with only
  // calls[1] having moved.
  EXPECT_EQ(rebuild->representedObject().integerValue(), 1);
}

TEST_F(ApplicationDelegate, NoEngineCommandsLeaveToolsAlone) {
  const auto before = toolTitles();
  delegate->applicationWillFinishLaunching(*pf::Notification::make("will"));
  EXPECT_EQ(toolTitles(), before);
}

TEST_F(ApplicationDelegate, WordCommandsWaitForWordAndToolbarItemsOtherwiseStayOff) {
  // No word processor runs in this sandbox.
  for (const char* action :
       {"OnPNWSReturnToWord:", "OnPNWSFormat:", "OnPNWSImport:", "OnPNWSPreferences:"}) {
    pf::MenuItem item(pf::String(u"x"), action);
    EXPECT_FALSE(delegate->validateMenuItem(item)) << action;
    EXPECT_FALSE(delegate->validateUserInterfaceItem(item)) << action;
  }
  // The two validators differ on an action that is not one of the Word commands: the menu check
  // lets it through, the general check refuses it.
  pf::MenuItem other(pf::String(u"x"), "doPluginMenuItem:");
  EXPECT_TRUE(delegate->validateMenuItem(other));
  EXPECT_FALSE(delegate->validateUserInterfaceItem(other));
  for (const char* id : {"Go To Word", "Format", "Sync", "Search"}) {
    pf::ToolbarItem item(id);
    EXPECT_FALSE(delegate->validateToolbarItem(item)) << id;
  }
}

TEST_F(ApplicationDelegate, OpenSharedLibraryAsksTheControllerUnlessAModalWindowIsUp) {
  pf::MenuItem item(pf::String(u"Open Shared Library..."), "openSharedLibrary:");
  EXPECT_TRUE(delegate->validateMenuItem(item));
  // The existing controller copied true when it was made, so the refusal has to come from a second
  // delegate whose controller copies false.
  menuEnabled = false;
  auto other = pf::make<OZApplicationDelegate>();
  other->init();
  EXPECT_FALSE(other->validateMenuItem(item));

  item.performClick();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "menu 15");

  pf::test::ScriptedUserAgent agent;
  // The session is announced to the scripted agent before it starts. The first delegate's
  // controller still answers true, so the refusal below comes from the modal window alone.
  agent.expect(Ask::session());
  auto modal = pf::make<pf::Window>();
  auto session = app->beginModalSessionForWindow(*modal);
  EXPECT_FALSE(delegate->validateMenuItem(item));
  app->endModalSession(session);
  modal->close();
  EXPECT_TRUE(delegate->validateMenuItem(item));
}

TEST_F(ApplicationDelegate, ControllerMessagesReachTheirDialogsOrTheController) {
  std::vector<std::int64_t> activations;
  std::vector<std::pair<std::int64_t, bool>> accounts;
  std::vector<std::int64_t> choosers;
  parts.runSyncActivationDialog = [&](std::int64_t p) {
    activations.push_back(p);
    return true;
  };
  parts.runOnlineAccountDialog = [&](std::int64_t p, bool signup) {
    accounts.emplace_back(p, signup);
    return false;
  };
  parts.showSharedLibraryChooser = [&](std::int64_t requester) {
    choosers.push_back(requester);
    return true;
  };
  auto send = [&](std::int64_t code, Controller::ParameterVector* params) {
    return delegate->handleControllerMessage(
        ControllerMessage::MakeDictionary(code, params, nullptr));
  };
  namespace D = Controller::DialogId;
  // The first element is the dialog and the second its parameter. p48zero has a zero parameter and
  // p15short none at all; both must give 0 without a dialog being run.
  Controller::ParameterVector p48zero{D::kSyncActivation, 0}, p48{D::kSyncActivation, 5},
      p49{D::kSyncActivationSignup, 6}, p50{D::kSyncActivationUpdate, 7},
      p15{D::kSharedLibraryChooser, 8}, p15short{D::kSharedLibraryChooser}, p99{99, 1};
  EXPECT_EQ(send(Controller::ShowDialogMsg::kCode, &p48zero), 0);
  EXPECT_TRUE(activations.empty());
  EXPECT_EQ(send(Controller::ShowDialogMsg::kCode, &p48), 1);
  EXPECT_EQ(send(Controller::ShowDialogMsg::kCode, &p49), 0);
  EXPECT_EQ(send(Controller::ShowDialogMsg::kCode, &p50), 0);
  EXPECT_EQ(send(Controller::ShowDialogMsg::kCode, &p15), 1);
  EXPECT_EQ(send(Controller::ShowDialogMsg::kCode, &p15short), 0);
  EXPECT_EQ(send(Controller::ShowDialogMsg::kCode, &p99), 0);
  EXPECT_EQ(send(Controller::ShowDialogMsg::kCode, nullptr), 0);
  EXPECT_EQ(activations, (std::vector<std::int64_t>{5}));
  // The account stub answers false, so those two sends gave 0 although it ran. The recorded pairs
  // prove that it did, and that the signup id passes true and the update id false.
  EXPECT_EQ(accounts, (std::vector<std::pair<std::int64_t, bool>>{{6, true}, {7, false}}));
  EXPECT_EQ(choosers, (std::vector<std::int64_t>{8}));

  EXPECT_EQ(delegate->handleControllerMessage(pf::Value::dictionary()), 0);
  EXPECT_EQ(send(Controller::OpenLibraryMsg::kCode, nullptr), 0);
  // OpenLibraryMsg above gave 0, while this message is handed to the controller, whose 7 comes
  // back unchanged.
  EXPECT_EQ(send(Controller::SharedLibraryOwnerMsg::kCode, nullptr), 7);
  EXPECT_EQ(trace.back(), "accept " + std::to_string(Controller::SharedLibraryOwnerMsg::kCode));
}

TEST_F(ApplicationDelegate, QuitAsksLibrariesFrontToBackAndStopsAtTheFirstRefusal) {
  auto& dc = pf::DocumentController::shared();
  auto first = pf::make<TestLibrary>("first", true, &trace);
  auto refusing = pf::make<TestLibrary>("refusing", false, &trace);
  auto last = pf::make<TestLibrary>("last", true, &trace);
  // The documents are asked in the order they are added here. After the refusal the third is not
  // asked, and the update check is not cancelled, because the application goes on running.
  dc.addDocument(first);
  dc.addDocument(refusing);
  dc.addDocument(last);
  dc.addDocument(pf::make<pf::Document>());  // not a library: not asked
  int cancels = 0;
  delegate->setCancelCheckForUpdatesAsync([&] { ++cancels; });
  trace.clear();
  EXPECT_EQ(delegate->applicationShouldTerminate(*app), pf::TerminateReply::Cancel);
  EXPECT_EQ(trace, (Trace{"asked first", "asked refusing"}));
  EXPECT_EQ(cancels, 0);

  dc.removeDocument(refusing.get());
  trace.clear();
  EXPECT_EQ(delegate->applicationShouldTerminate(*app), pf::TerminateReply::Now);
  EXPECT_EQ(trace, (Trace{"asked first", "asked last"}));
  EXPECT_EQ(cancels, 1);

  // An empty callback must be allowed: quitting then still goes ahead and the count stays at 1.
  delegate->setCancelCheckForUpdatesAsync({});
  EXPECT_EQ(delegate->applicationShouldTerminate(*app), pf::TerminateReply::Now);
  EXPECT_EQ(cancels, 1);
}

TEST_F(ApplicationDelegate, ShutdownReleasesInOrderAndSingletonsGoLast) {
  // Gives shutdown something to undo. Without the idle handler and the plug-in entry below, the
  // probe would read off and 0 even if nothing had been released.
  idleHandler = pf::make<IdleHandler>();
  int calls = 0;
  Ovalith::CBasePtr<CountingCommand> command(new CountingCommand(&calls));
  // The entry holds a second counted reference to the command; shutdown has to drop it to bring
  // the count back to 1.
  Refloom::gPluginItems.push_back(
      {"Command", Ovalith::CBasePtr<HVServices::IUIServiceNotifyCallback>(command.get())});
  parts.unregisterServiceAEs = [this] { trace.push_back("services handler removed"); };
  // Not deleted here: shutdown destroys it through its base class, after the other releases, which
  // its trace entry proves by finding the plug-in list empty and the controller gone.
  new Probe(&trace, delegate.get());
  trace.clear();
  delegate->applicationWillTerminate(*pf::Notification::make("will terminate"));
  EXPECT_EQ(trace, (Trace{"services handler removed", "controller deleted",
                          "singleton destroyed; idle off, plug-ins 0, controller gone"}));
  EXPECT_EQ(command->RefCount(), 1);  // only this test's reference is left
}

// A splash window controller that records being closed.
class SplashStub : public pf::Object {
 public:
  void CloseSplash(pf::Object*) { ++closed; }
  int closed = 0;
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<SplashStub>(pf::Object::classMethods())
                              .action("CloseSplash:", &SplashStub::CloseSplash);
    return t;
  }
};

TEST_F(ApplicationDelegate, FolderQuestionsCloseTheSplashAndAnswerTheChosenFolder) {
  auto splash = pf::make<SplashStub>();
  // The local reference keeps the stub alive after the splash is closed, so its count can still be
  // read once spc is empty.
  spc = splash;
  const auto styles = home.path() / "My Styles";
  std::filesystem::create_directories(styles);
  pf::test::ScriptedUserAgent agent;
  // The answers are scripted in the order of the calls: 1 asks for the Styles folder and 3 for the
  // Filters folder. Cancelling gives no path, and by then the splash is gone, so its count stays
  // at 1.
  agent.expect(Ask::openPanel().message("Where is the Styles folder?")).choose(styles);
  agent.expect(Ask::openPanel().message("Where is the Filters folder?")).cancel();
  EXPECT_EQ(delegate->getFolderPath(1), pf::String::fromUtf8(styles.string()));
  EXPECT_EQ(splash->closed, 1);
  EXPECT_FALSE(spc);
  EXPECT_EQ(delegate->getFolderPath(3), std::nullopt);
  EXPECT_EQ(splash->closed, 1);
  agent.verify();
  EXPECT_TRUE(OZApplicationDelegate::stringPathExists(pf::String::fromUtf8(styles.string())));
  EXPECT_FALSE(OZApplicationDelegate::stringPathExists(pf::String(u"/no/such/folder")));
  EXPECT_FALSE(OZApplicationDelegate::stringPathExists(std::nullopt));
}

TEST_F(ApplicationDelegate, AFileOpenedAtLaunchIsNotOpenedByTheDelegate) {
  // The answer is false, but the delegate remembers the document, stores the build number as the
  // getting-started version and declines an untitled file.
  EXPECT_EQ(delegate->application_openFile(*app, pf::String(u"/x/Lib.ozk")), false);
  EXPECT_TRUE(delegate->hasCommandLineDocument());
  Common::Preferences::nShowGettingStartedVersion.Synch();
  EXPECT_EQ(static_cast<int>(Common::Preferences::nShowGettingStartedVersion),
            OZApplicationDelegate::kBuildNumber);
  EXPECT_EQ(delegate->applicationShouldOpenUntitledFile(*app), false);
}

class UnusableEngine : public ::testing::TestWithParam<const char*> {};

// Each engine that cannot be used ends launch with the alert and a clean quit.
TEST_P(UnusableEngine, EndsInUnableToLoadAndAQuit) {
  const std::string kind = GetParam();
  apptest::ScopedHome home;
  // Stays empty for "missing", so there is no bundle to find; "garbage" puts a text file where the
  // library should be.
  pf::test::TempDir resources;
  std::string folder = resources.path().string();
  if (kind == "garbage") resources.write("OZCore.bundle/OZCore.so", "not a shared object\n");
  // "refusing" and "null-request" use the same test engine; the environment variable set below
  // makes the difference.
  if (kind == "no-request" || kind == "refusing" || kind == "null-request")
    folder =
        std::string(REFLOOM_TEST_ENGINES) + "/" + (kind == "no-request" ? "norequest" : "refusing");
  if (kind == "null-request") setenv("REFLOOM_TEST_NO_REQUEST", "1", 1);
  setenv("REFLOOM_RESOURCE_DIR", folder.c_str(), 1);
  // The real engine may already be loaded in this process. Its pointer is set aside so that launch
  // cannot rely on it, and is put back at the end for later tests.
  HVServices::IRequest* const loaded = gGetRequestPointer;
  gGetRequestPointer = nullptr;
  {
    pf::test::TestRuntime runtime;
    Trace trace;
    auto& parts = Refloom::OZApplicationParts::shared();
    parts.makeSplashController = [&] {
      trace.push_back("splash");
      return pf::Ref<pf::Object>();
    };
    RecordingController::s_trace = &trace;
    parts.makeAppController = [&](pf::Object* owner) {
      return std::make_unique<TMacGeneralControllerImp<RecordingController>>(owner);
    };
    auto app = pf::make<OZApplication>();
    ASSERT_TRUE(pf::Application::install(app));
    auto delegate = pf::make<OZApplicationDelegate>();
    delegate->init();
    app->setDelegate(delegate.get());
    pf::test::ScriptedUserAgent agent;
    agent
        .expect(
            Ask::alert().title("Refloom").message("Unable to load: " + folder + "/OZCore.bundle"))
        .reply(1);
    app->finishLaunching();
    agent.verify();
    EXPECT_TRUE(app->isTerminated());
    EXPECT_TRUE(delegate->engineFailed());
    // Nothing after the engine ran: no controller initialisation, no splash, no launch.
    EXPECT_EQ(trace, Trace{"controller deleted"});
    EXPECT_FALSE(gLaunchIsDone);
    EXPECT_FALSE(idleHandler);
  }
  gGetRequestPointer = loaded;
  unsetenv("REFLOOM_TEST_NO_REQUEST");
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 1);
}

// The strings are matched in the test body, so a new kind needs a branch there; without one it
// would behave like "missing".
INSTANTIATE_TEST_SUITE_P(Engines, UnusableEngine,
                         ::testing::Values("missing", "garbage", "no-request", "null-request",
                                           "refusing"));

}  // namespace
