/*
 * Exercises the application object through a recording delegate: launch order, file opening,
 * termination, the run loop, and window state such as order, key and main status, zoom and full
 * screen. Most tests share one pattern: set the delegate's answers, drive the application or a
 * window, then compare a log of strings with the exact expected sequence. Order matters, because
 * answers, observers and timers must be in place before the call that consults or blocks on them.
 * The table tests build a new runtime per case, since launching and terminating cannot be undone
 * on one application.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "pf/EventSource.h"
#include "pf/NotificationCenter.h"
#include "pf/RunLoop.h"
#include "pf/Timer.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Application.h"
#include "pf/ui/ApplicationMain.h"
#include "pf/ui/Document.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Panel.h"
#include "pf/ui/Screen.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// Notes each launch and termination callback in order.
class Delegate : public pf::Responder, public pf::ApplicationDelegate {
 public:
  std::vector<std::string> calls;
  // Empty until a test sets it, and handed back as it stands, so a test can tell "no answer" from
  // an explicit false.
  std::optional<bool> openFileAnswer;
  std::optional<bool> untitledAnswer;
  pf::TerminateReply reply = pf::TerminateReply::Now;
  // Paths the delegate asks to open from inside the will-finish callback, which puts requests in
  // the middle of launching.
  std::vector<std::string> filesDuringWill;

  // Re-enters the application while finishLaunching is still on the stack. It goes through
  // shared(), so the runtime current at that moment decides which application receives the files.
  void applicationWillFinishLaunching(const pf::Notification&) override {
    calls.push_back("will finish launching");
    for (auto& f : filesDuringWill)
      pf::Application::shared().openFiles({pf::String::literal(f)});
  }
  void applicationDidFinishLaunching(const pf::Notification&) override {
    calls.push_back("did finish launching");
  }
  std::optional<bool> application_openFile(pf::Application&, const pf::String& path) override {
    calls.push_back("open " + path.displayUtf8());
    return openFileAnswer;
  }
  std::optional<bool> applicationShouldOpenUntitledFile(pf::Application&) override {
    calls.push_back("should open untitled");
    return untitledAnswer;
  }
  std::optional<bool> applicationOpenUntitledFile(pf::Application&) override {
    calls.push_back("open untitled");
    return true;
  }
  pf::TerminateReply applicationShouldTerminate(pf::Application&) override {
    calls.push_back("should terminate");
    return reply;
  }
  void applicationWillTerminate(const pf::Notification&) override {
    calls.push_back("will terminate");
  }
};

class ApplicationTest : public uitest::UiTest {
 protected:
  // The default member initializer below runs before this constructor body, so delegate already
  // points to an object here.
  ApplicationTest() { app().setDelegate(delegate.get()); }
  pf::Ref<Delegate> delegate = pf::make<Delegate>();
};

// Checks that files asked for before or during launch are opened between the two launch callbacks,
// and that the untitled question comes only when no file was asked for. In "files before launch"
// the untitled answer is true, yet neither untitled call is expected.
TEST_F(ApplicationTest, LaunchCallsComeInOrderWithFilesBetweenWillAndDid) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // asked before launch
    std::vector<std::string> during;  // asked inside "will finish launching"
    std::optional<bool> untitled;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no file: the untitled question",
       {},
       {},
       false,
       {"will finish launching", "did finish launching", "should open untitled"}},
      {"untitled wanted",
       {},
       {},
       true,
       {"will finish launching", "did finish launching", "should open untitled", "open untitled"}},
      {"files before launch",
       {"/a.ozk", "/b.ozk"},
       {},
       true,
       {"will finish launching", "open /a.ozk", "open /b.ozk", "did finish launching"}},
      {"a file asked for while launching",
       {},
       {"/c.ozk"},
       true,
       {"will finish launching", "open /c.ozk", "did finish launching"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared ahead of the delegate and the application lookup, so shared() below resolves to
    // this case's application and not the fixture's. Reusing one application would fail from the
    // second case on, because finishLaunching works only once.
    pf::test::TestRuntime fresh;  // one application per runtime
    auto d = pf::make<Delegate>();
    d->openFileAnswer = true;
    d->untitledAnswer = c.untitled;
    d->filesDuringWill = c.during;
    pf::Application& a = pf::Application::shared();
    a.setDelegate(d.get());
    for (auto& f : c.before)
      a.openFiles({pf::String::literal(f)});
    // Requests made before launch are held back: openFiles must not reach the delegate until
    // finishLaunching runs.
    EXPECT_TRUE(d->calls.empty());
    a.finishLaunching();
    a.finishLaunching();  // once only
    EXPECT_EQ(d->calls, c.expected);
  }
}

// Covers both paths to the controller: Early is held until launch, while Late arrives after launch
// and is passed on at once. In both the delegate is asked first and its false sends the path
// onward.
TEST_F(ApplicationTest, FileTheDelegateDoesNotOpenGoesToTheDocumentController) {
  // Logs the path and display flag instead of loading anything. It returns an empty reference, so
  // no document exists afterwards.
  struct Recording : pf::DocumentController {
    std::vector<std::string> opened;
    pf::Ref<pf::Document> openDocumentWithContentsOfFile_display(const pf::String& path,
                                                                 bool display) override {
      opened.push_back(path.displayUtf8() + (display ? " shown" : " hidden"));
      return {};
    }
  };
  auto dc = pf::make<Recording>();
  ASSERT_TRUE(pf::DocumentController::install(dc));
  delegate->openFileAnswer = false;  // "opens nothing itself"
  // This answer is never asked for. The early file suppresses the untitled question even though
  // the delegate refused to open it, so the expected log has no "should open untitled".
  delegate->untitledAnswer = false;
  app().openFiles({u"/lib/Early.ozk"});
  app().finishLaunching();
  app().openFiles({u"/lib/Late.ozk"});
  EXPECT_EQ(dc->opened, (std::vector<std::string>{"/lib/Early.ozk shown", "/lib/Late.ozk shown"}));
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"will finish launching", "open /lib/Early.ozk",
                                      "did finish launching", "open /lib/Late.ozk"}));
}

TEST_F(ApplicationTest, TerminationFollowsTheDelegatesReply) {
  struct Case {
    const char* name;
    pf::TerminateReply reply;
    // Empty means no reply is sent, which differs from a delayed false.
    std::optional<bool> later;  // the delayed answer
    bool terminated;
  };
  const Case cases[] = {
      {"now", pf::TerminateReply::Now, {}, true},
      {"cancel", pf::TerminateReply::Cancel, {}, false},
      {"later, then yes", pf::TerminateReply::Later, true, true},
      {"later, then no", pf::TerminateReply::Later, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::test::TestRuntime fresh;
    auto d = pf::make<Delegate>();
    d->reply = c.reply;
    pf::Application& a = pf::Application::shared();
    a.setDelegate(d.get());
    // Counts the posted notification separately from the delegate's own callback, so the test
    // catches one being sent without the other.
    int posted = 0;
    auto token = pf::NotificationCenter::defaultCenter().observe(
        pf::Application::WillTerminateNotification, {}, [&](const pf::Notification&) { ++posted; });
    a.terminate(nullptr);
    // Tests whether an answer is present, not its value: "later, then no" holds false and must
    // still enter this block.
    if (c.later) {
      a.terminate(nullptr);  // asked once while the answer is pending
      a.replyToApplicationShouldTerminate(*c.later);
    }
    EXPECT_EQ(a.isTerminated(), c.terminated);
    EXPECT_EQ(posted, c.terminated ? 1 : 0);
    // For "later, then yes", two terminate calls yield a single "should terminate"; the true reply
    // then adds "will terminate" and brings posted to 1. For "later, then no", the log stays at
    // one entry and posted at 0.
    std::vector<std::string> expected{"should terminate"};
    if (c.terminated) expected.push_back("will terminate");
    EXPECT_EQ(d->calls, expected);
  }
}

TEST_F(ApplicationTest, TerminationSavesTheUserDefaults) {
  ASSERT_TRUE(pf::UserDefaults::standard().setString("LastSaveDir", "/home/u/Libraries"));
  app().terminate(nullptr);
  // Another program's view of the same folder sees the value.
  pf::AppPreferences other(dir / "prefs");
  // Reads through a second preferences object, so the value has to have been written out by
  // terminate and not merely held in the standard defaults' memory.
  auto v = other.copyAppValue("LastSaveDir", pf::UserDefaults::standard().domain());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->stringValue(), "/home/u/Libraries");
}

TEST_F(ApplicationTest, RunEndsWhenTerminatedFromATimer) {
  delegate->untitledAnswer = false;
  // Has to be scheduled before run(), which does not return until the loop ends.
  auto timer = pf::Timer::scheduled(
      5, false, [](pf::Timer&) { pf::Application::shared().terminate(nullptr); });
  EXPECT_EQ(app().run(), 0);
  EXPECT_TRUE(app().isTerminated());
  // run() performs the launch itself, so calls is not empty here and back() is valid.
  EXPECT_EQ(delegate->calls.back(), "will terminate");
}

TEST_F(ApplicationTest, TerminationSignalTerminatesThroughTheRunLoop) {
  delegate->untitledAnswer = false;
  // Must come before the raise: with the default action for SIGTERM, the test process itself would
  // be killed.
  app().handleTerminationSignals();
  // Nothing happens in the handler itself: the loop turns the signal into terminate().
  ASSERT_EQ(::raise(SIGTERM), 0);
  // raise() returns only after the handler has run, so a false here shows that the handler by
  // itself did not terminate the application.
  EXPECT_FALSE(app().isTerminated());
  EXPECT_EQ(app().run(), 0);
  EXPECT_TRUE(app().isTerminated());
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{
                                 "will finish launching", "did finish launching",
                                 "should open untitled", "should terminate", "will terminate"}));
}

// Shows the other way out of run(): it returns 0 once no event or timer is left, without
// terminating the application.
TEST_F(ApplicationTest, RunDispatchesInputUntilNothingCanArrive) {
  delegate->untitledAnswer = false;
  struct Keys : pf::Window {
    std::u16string typed;
    void keyDown(const pf::Event& e) override { typed += e.characters; }
  };
  auto w = pf::make<Keys>();
  // Key events go to the key window, so without this the typed characters would not reach keyDown.
  w->makeKeyAndOrderFront();
  auto& es = t.runtime().eventSource();
  es.post(pf::Event::keyDown(0, u"a"), 0.5);
  es.post(pf::Event::keyDown(0, u"b"), 1.0);
  EXPECT_EQ(app().run(), 0);
  EXPECT_EQ(w->typed, u"ab");
  EXPECT_FALSE(app().isTerminated());
}

TEST_F(ApplicationTest, MainLoadsTheMainMenuOpensTheNamedFilesAndRuns) {
  // The builder must be registered before applicationMain, which looks it up by this name and
  // passes the application as owner.
  pf::NibRegistry::shared().add("MainMenu", [](pf::NibContext& nib) {
    auto& app = nib.owner<pf::Application>();
    auto menu = nib.make<pf::Menu>(u"Main");
    menu->addItemWithTitle(u"File");
    // The connection runs later than the builder's body, so menu is captured by value to keep the
    // reference alive until then. The application is captured by reference because it outlives the
    // load.
    nib.connect([&app, menu] { app.setMainMenu(menu); });
    return true;
  });
  delegate->openFileAnswer = true;
  auto timer = pf::Timer::scheduled(
      1, false, [](pf::Timer&) { pf::Application::shared().terminate(nullptr); });
  std::string lib = (dir / "My Library.ozk").string();
  // Writable arrays, because argv takes char* and not const char*. The dash argument must not be
  // treated as a file: the expected log has one open call, for the library path, whose space does
  // not split it.
  char arg0[] = "refloom", arg1[] = "-psn_0_12345";
  std::vector<char*> argv{arg0, arg1, lib.data()};
  EXPECT_EQ(pf::applicationMain(static_cast<int>(argv.size()), argv.data()), 0);
  ASSERT_NE(app().mainMenu(), nullptr);
  EXPECT_EQ(app().mainMenu()->itemAtIndex(0)->title(), pf::String(u"File"));
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"will finish launching", "open " + lib,
                                                       "did finish launching", "should terminate",
                                                       "will terminate"}));
}

// Two calls give one notice, because setting the appearance the application already has is silent.
// The count of 1 therefore also relies on the application starting out light.
TEST_F(ApplicationTest, AppearanceChangeIsAnnounced) {
  int notices = 0;
  auto token = pf::NotificationCenter::defaultCenter().observe(
      pf::Application::EffectiveAppearanceKey, pf::Value(pf::Ref<pf::Object>(&app())),
      [&](const pf::Notification&) { ++notices; });
  app().setEffectiveAppearance(pf::Appearance::Light);
  app().setEffectiveAppearance(pf::Appearance::Dark);
  EXPECT_EQ(notices, 1);
  auto text = pf::Color::textColor();
  // One colour object resolves to different components per appearance, so the same text colour
  // follows the switch to dark.
  EXPECT_NE(text->components(app().effectiveAppearance()), text->components(pf::Appearance::Light));
  EXPECT_EQ(text, pf::Color::named("textColor"));  // one object per name
}

// orderFront and orderBack move a window only within its own level. Ordering a, b, floating, c
// gives floating, c, b, a from the front, and sending b back then puts it behind a.
TEST_F(ApplicationTest, WindowsKeepFrontToBackOrderWithinLevels) {
  auto a = pf::make<pf::Window>();
  auto b = pf::make<pf::Window>();
  auto floating = pf::make<pf::Panel>();
  floating->setFloatingPanel(true);
  auto c = pf::make<pf::Window>();
  a->orderFront();
  b->orderFront();
  floating->orderFront();
  c->orderFront();  // below the floating panel
  EXPECT_EQ(app().orderedWindows(),
            (std::vector<pf::Window*>{floating.get(), c.get(), b.get(), a.get()}));
  b->orderBack();
  EXPECT_EQ(app().orderedWindows(),
            (std::vector<pf::Window*>{floating.get(), c.get(), a.get(), b.get()}));
  c->orderOut();
  EXPECT_FALSE(c->isVisible());
  EXPECT_EQ(app().orderedWindows(), (std::vector<pf::Window*>{floating.get(), a.get(), b.get()}));
  EXPECT_EQ(app().windows().size(), 4u);  // ordered out, not gone
}

TEST_F(ApplicationTest, KeyAndMainPassOnWhenTheirWindowGoes) {
  std::vector<std::string> log;
  // Returns the observation for the caller to hold. The callback copies name, since the parameter
  // is gone by the time a notification arrives, but refers to log, which outlives the calls.
  auto note = [&](const std::string& name) {
    return pf::NotificationCenter::defaultCenter().observe(
        name, {}, [&log, name](const pf::Notification& n) {
          auto w = n.object().objectAs<pf::Window>();
          // Drops the first eight characters, the prefix the window notification names share. A
          // name shorter than that would make substr throw.
          log.push_back(name.substr(8) + " " + w->title().displayUtf8());
        });
  };
  auto t1 = note(pf::Window::DidBecomeKeyNotification);
  auto t2 = note(pf::Window::DidResignKeyNotification);
  auto t3 = note(pf::Window::DidBecomeMainNotification);
  auto doc = pf::make<pf::Window>();
  doc->setTitle(u"doc");
  auto panel = pf::make<pf::Panel>();
  panel->setTitle(u"panel");
  doc->makeKeyAndOrderFront();
  panel->makeKeyAndOrderFront();
  EXPECT_EQ(app().keyWindow(), panel.get());
  EXPECT_EQ(app().mainWindow(), doc.get());  // a panel never becomes main
  panel->close();
  EXPECT_TRUE(panel->isClosed());
  EXPECT_EQ(app().keyWindow(), doc.get());
  // The old key window resigns before the new one is announced. Closing the panel returns key
  // status to doc, but there is no second main entry because doc never lost that status.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "DidBecomeKeyNotification doc", "DidBecomeMainNotification doc",
                     "DidResignKeyNotification doc", "DidBecomeKeyNotification panel",
                     "DidResignKeyNotification panel", "DidBecomeKeyNotification doc"}));
}

TEST_F(ApplicationTest, VisibleWindowLivesWhileShownAndGoesWhenOrderedOut) {
  pf::Weak<pf::Window> weak;
  {
    auto w = pf::make<pf::Window>();
    weak = w;
    w->orderFront();
  }
  ASSERT_TRUE(weak);  // the application keeps it while it is on screen
  // Drops the last strong reference, as w has left its scope, so the weak reference is empty
  // straight afterwards.
  weak->orderOut();
  EXPECT_FALSE(weak);
}

TEST_F(ApplicationTest, CloseAsksTheDelegateAndPostsWillClose) {
  struct Guard : pf::Responder, pf::WindowDelegate {
    bool allow = false;
    int willClose = 0;
    std::optional<bool> windowShouldClose(pf::Window&) override { return allow; }
    void windowWillClose(const pf::Notification&) override { ++willClose; }
  };
  auto guard = pf::make<Guard>();
  auto w = pf::make<pf::Window>();
  w->setDelegate(guard.get());
  w->makeKeyAndOrderFront();
  w->performClose();
  EXPECT_TRUE(w->isVisible());
  guard->allow = true;
  w->performClose();
  EXPECT_FALSE(w->isVisible());
  // Two close attempts but one notice: the refused attempt must not announce a closing.
  EXPECT_EQ(guard->willClose, 1);

  // The style has a title bar only. With no close box, performClose beeps and leaves the window in
  // place.
  auto plain = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100), pf::WindowStyleTitled);
  plain->orderFront();
  long beeps = app().beepCount();
  plain->performClose();  // no close box
  EXPECT_TRUE(plain->isVisible());
  EXPECT_EQ(app().beepCount(), beeps + 1);
}

TEST_F(ApplicationTest, CenterLeavesTwiceTheSpaceBelowAsAbove) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 440, 253));  // 275 high with the title bar
  w->center();
  // The 253 of content plus 22 of title bar gives 275. With the usable area starting at the origin
  // and y counted upward, 400 below and 200 above make it 400 + 275 + 200 = 875 high, and 500 on
  // each side makes it 1440 wide.
  EXPECT_EQ(w->frame(), pf::Rect(500, 400, 440, 275));
}

TEST_F(ApplicationTest, ZoomAndFullScreenGiveBackTheFrameTheWindowHad) {
  struct Watcher : pf::Responder, pf::WindowDelegate {
    std::vector<std::string> heard;
    // Empty leaves the default zoom frame in force; a value replaces it.
    std::optional<pf::Rect> standard;
    std::optional<pf::Rect> windowWillUseStandardFrame_defaultFrame(pf::Window&,
                                                                    const pf::Rect&) override {
      return standard;
    }
    std::optional<unsigned> window_willUseFullScreenPresentationOptions(pf::Window&,
                                                                        unsigned) override {
      // The number only has to come back unchanged from presentationOptions() below.
      return 3076;
    }
    void windowWillEnterFullScreen(const pf::Notification& n) override {
      // Measures the content view at the moment of the notice. "enter 400" in the log thus proves
      // the window still had its windowed size when the delegate was told.
      auto* window = dynamic_cast<pf::Window*>(n.object().objectValue().get());
      heard.push_back("enter " +
                      std::to_string(static_cast<int>(window->contentView()->frame().height())));
    }
    void windowWillExitFullScreen(const pf::Notification&) override { heard.push_back("exit"); }
  };
  auto watcher = pf::make<Watcher>();
  auto w = pf::make<pf::Window>(pf::Rect(100, 100, 600, 400));
  w->setDelegate(watcher.get());
  // Read back rather than written out, because the rectangle given to the window describes the
  // content and the frame adds the title bar.
  const pf::Rect windowed = w->frame();

  // Zoom fills the screen's area, or what the delegate says, and a second zoom goes back.
  w->performZoom();
  EXPECT_EQ(w->frame(), pf::Screen::main().visibleFrame());
  EXPECT_TRUE(w->isZoomed());
  w->performZoom();
  EXPECT_EQ(w->frame(), windowed);
  watcher->standard = pf::Rect(0, 0, 800, 500);
  w->zoom(nullptr);
  EXPECT_EQ(w->frame(), pf::Rect(0, 0, 800, 500));
  w->zoom(nullptr);
  EXPECT_EQ(w->frame(), windowed);

  // Full screen: the delegate hears before the frame changes, the title bar goes, the
  // menu item says the way back, and leaving gives back the frame.
  pf::MenuItem item(pf::String(u"Full Screen"), pf::Selector("toggleFullScreen:"));
  // Validation does more than answer: it also rewrites the item's title to suit the window's
  // state, which is why it is called again after the switch.
  EXPECT_TRUE(w->validateMenuItem(item));
  EXPECT_EQ(item.title(), pf::String(u"Enter Full Screen"));
  w->toggleFullScreen(nullptr);
  EXPECT_TRUE(w->isFullScreen());
  EXPECT_EQ(w->presentationOptions(), 3076u);
  EXPECT_EQ(w->frame(), pf::Screen::main().frame());
  // Content as tall as the whole screen means no height is left for a title bar.
  EXPECT_EQ(w->contentView()->frame().height(), pf::Screen::main().frame().height());
  (void)w->validateMenuItem(item);
  EXPECT_EQ(item.title(), pf::String(u"Exit Full Screen"));
  pf::MenuItem zoomItem(pf::String(u"Zoom"), pf::Selector("performZoom:"));
  // Zooming is unavailable while the window fills the screen.
  EXPECT_FALSE(w->validateMenuItem(zoomItem));
  w->toggleFullScreen(nullptr);
  EXPECT_FALSE(w->isFullScreen());
  EXPECT_EQ(w->frame(), windowed);
  EXPECT_EQ(w->contentView()->frame().height(), 400);
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"enter 400", "exit"}));

  // A window that cannot be resized neither zooms nor fills the screen.
  auto fixed = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100), pf::WindowStyleTitled);
  const long beeps = app().beepCount();
  fixed->performZoom();
  fixed->toggleFullScreen(nullptr);
  // The two refused calls add one beep between them, not one each.
  EXPECT_EQ(app().beepCount(), beeps + 1);
  EXPECT_FALSE(fixed->isFullScreen());
  // The item still carries the full-screen action, so it is disabled for a window that cannot be
  // resized.
  EXPECT_FALSE(fixed->validateMenuItem(item));
}

}  // namespace
