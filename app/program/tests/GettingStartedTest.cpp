// The getting-started window, its page flip and the splash window, on the test clock: the
// animations they start (kind and duration), the state they leave, the commands they reach.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/Window/OZApplication.h"
#include "app/preferences/Window/OZGSController.h"
#include "app/preferences/Window/OZSplashController.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "pf/Bundle.h"
#include "pf/Event.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;
using Steps = std::vector<std::pair<std::string, double>>;

constexpr const char* kPage = OZGSController::kPageTransition;
constexpr const char* kTop = OZGSController::kTopLayerFlip;

// The animations started, the two sides of a flip counted as one turn.
Steps Turns(const OZGSController& gs) {
  Steps out;
  for (const auto& [type, duration] : gs.startedAnimations())
    if (type != kTop && type != OZGSController::kTopLayerReverseFlip)
      out.emplace_back(type == kPage ? "page" : "flip", duration);
  return out;
}

class GettingStarted : public ::testing::Test {
 protected:
  void SetUp() override {
    Refloom::AssembleApplication();
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application);
  }
  void TearDown() override {
    if (gs().window()) gs().window()->close();
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
  }

  OZGSController& gs() { return OZGSController::shared(); }
  // Shows the window and lets its first steps end.
  void showSettled() {
    gs().gsWindowStartup();
    settle();
  }
  // Runs until nothing moves.
  void settle() {
    for (int frame = 0; frame < 30 * 60 && !gs().animations().empty(); ++frame)
      runtime.driver().runFor(1.0 / 60);
    EXPECT_TRUE(gs().animations().empty());
  }
  void clearTurns() { gs().clearStartedAnimations(); }
  // A click at the centre of a view, through the window, as the pointer gives it.
  void click(pf::View& v) {
    const pf::Rect b = v.bounds();
    const pf::Point at =
        v.convertPointTo(pf::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}, nullptr);
    for (pf::EventType type : {pf::EventType::LeftMouseDown, pf::EventType::LeftMouseUp}) {
      pf::Event e;
      e.type = type;
      e.x = at.x;
      e.y = at.y;
      e.clickCount = 1;
      gs().window()->sendEvent(e);
    }
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  Refloom::ApplicationSetup setup;
};

TEST_F(GettingStarted, TheFirstShowIsBuiltOnTheLastPageAndStepsBackToTheFirst) {
  gs().gsWindowStartup();
  ASSERT_TRUE(gs().window());
  EXPECT_EQ(gs().window()->title().displayUtf8(), "Welcome to Refloom");
  EXPECT_TRUE(gs().window()->isVisible());
  // Two pages back, one step each: the first at half the time, both started at once.
  EXPECT_EQ(Turns(gs()), (Steps{{"page", 0.5}, {"page", 1.0}}));
  EXPECT_TRUE(gs().isUpdating());
  runtime.driver().runFor(0.99);
  EXPECT_TRUE(gs().isUpdating());
  runtime.driver().runFor(0.05);
  EXPECT_FALSE(gs().isUpdating());
  EXPECT_EQ(gs().currentPage(), 0);
  EXPECT_EQ(gs().pageContentView()->imageName(), "gsPage1_front");
  EXPECT_TRUE(gs().pageContentView()->image()) << "the page's picture is in the resources";
  // In place in the page area, below its buttons.
  EXPECT_EQ(gs().pageContentView()->frame().origin.x, 0);
  ASSERT_TRUE(gs().pageContentView()->superview());
  EXPECT_EQ(gs().pageContentView()->superview(), gs().pageTextButton()->superview());
  EXPECT_FALSE(gs().pageContentView()->isHiddenOrHasHiddenAncestor());
  EXPECT_EQ(gs().pageContentView()->superview()->subviews().size(), 6u) << "the slid-out page went";
  // Nothing moves any more: no frame timer keeps the loop awake.
  EXPECT_TRUE(gs().animations().empty());
  EXPECT_TRUE(gs().idleTimer() && gs().idleTimer()->isValid());
}

TEST_F(GettingStarted, ArrowsDotsAndButtonsFollowThePage) {
  showSettled();
  struct Expect {
    bool prev, next, flip;
    const char* flipTip;
    const char* textTip;
  };
  const Expect pages[] = {
      {false, true, true, "Flip page for more information about Sync.",
       "Set up Sync and register your library online."},
      {true, true, true, "Flip page for more information on Sharing.", "Share your library."},
      {true, false, false, "", ""},
  };
  for (std::int64_t p = 0; p < 3; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    if (p > 0) {
      click(*gs().nextButton());  // over the page area, which lets it through
      settle();
    }
    ASSERT_EQ(gs().currentPage(), p);
    const Expect& e = pages[p];
    EXPECT_EQ(gs().prevButton()->isEnabled(), e.prev);
    EXPECT_EQ(gs().prevButton()->isHidden(), !e.prev);
    EXPECT_EQ(gs().nextButton()->isEnabled(), e.next);
    EXPECT_EQ(gs().nextButton()->isHidden(), !e.next);
    EXPECT_EQ(gs().pageFlipButton()->isEnabled(), e.flip);
    EXPECT_EQ(pf::String(gs().pageFlipButton()->toolTip()).displayUtf8(), e.flipTip);
    EXPECT_EQ(pf::String(gs().pageTextButton()->toolTip()).displayUtf8(), e.textTip);
    EXPECT_TRUE(gs().pageTextButton()->isEnabled());
    EXPECT_TRUE(gs().appStoreButton()->isEnabled());
    // The current page's dot cannot be clicked; the others can.
    for (std::size_t d = 0; d < 3; ++d)
      EXPECT_EQ(gs().pcbArray()[d]->isEnabled(), static_cast<std::int64_t>(d) != p) << d;
  }
}

TEST_F(GettingStarted, FarPagesAreReachedOneStepAtATime) {
  showSettled();
  clearTurns();
  // The third dot from the first page: two steps, the first at half the time.
  click(*gs().pcbArray()[2]);
  EXPECT_EQ(Turns(gs()), (Steps{{"page", 0.5}}));
  settle();
  EXPECT_EQ(Turns(gs()), (Steps{{"page", 0.5}, {"page", 1.0}}));
  EXPECT_EQ(gs().currentPage(), 2);

  // Two quick clicks on the previous arrow: each starts its own step at once.
  clearTurns();
  gs().prevButton()->performClick();
  gs().prevButton()->performClick();
  EXPECT_EQ(gs().destPageNum(), 0);
  EXPECT_EQ(Turns(gs()), (Steps{{"page", 1.0}, {"page", 1.0}}));
  settle();
  EXPECT_EQ(gs().currentPage(), 0);
  EXPECT_EQ(gs().pageContentView()->imageName(), "gsPage1_front");
}

TEST_F(GettingStarted, QuickFlipsWaitAndRunFasterTheMoreAreWaiting) {
  showSettled();
  clearTurns();
  for (int i = 0; i < 3; ++i)
    gs().pageFlipButton()->performClick();
  ASSERT_TRUE(gs().flipView());
  runtime.driver().runFor(0.5);
  // Half-way through the turn the card is smallest and edge-on.
  runtime.driver().runFor(0.4);
  EXPECT_NEAR(gs().flipView()->scale(), 0.75, 0.02);
  settle();
  EXPECT_EQ(Turns(gs()), (Steps{{"flip", 1.8}, {"flip", 0.9}, {"flip", 1.8}}));
  EXPECT_TRUE(gs().isPageFlipped());
  EXPECT_EQ(gs().pageContentView()->imageName(), "gsPage1_back");
  EXPECT_FALSE(gs().flipView()) << "the snapshots go when the turn ends";
  EXPECT_EQ(gs().pageContentView()->superview(), gs().pageTextButton()->superview());

  // The last page has no back: a flip there does nothing.
  gs().pcbArray()[2]->performClick();
  settle();
  clearTurns();
  gs().requestPageFlip();
  gs().idleTimerExceeded();  // nor in kiosk mode: it moves on instead
  EXPECT_EQ(Turns(gs()).front(), (std::pair<std::string, double>{"page", 0.5}));
  settle();
  EXPECT_FALSE(gs().isPageFlipped());
}

TEST_F(GettingStarted, LeavingAPageTurnsItsBackOverFirst) {
  showSettled();
  gs().requestPageFlip();
  settle();
  ASSERT_TRUE(gs().isPageFlipped());
  clearTurns();
  gs().goToNextPage();
  settle();
  EXPECT_EQ(Turns(gs()), (Steps{{"flip", 1.8}, {"page", 1.0}}));
  EXPECT_EQ(gs().currentPage(), 1);
  EXPECT_FALSE(gs().isPageFlipped());
  EXPECT_EQ(gs().pageContentView()->imageName(), "gsPage2_front");

  // A flip asked for while a page slides in is done once it is there.
  clearTurns();
  gs().goToNextPage();
  gs().goToPrevPage();
  gs().requestPageFlip();
  settle();
  EXPECT_EQ(Turns(gs()), (Steps{{"page", 1.0}, {"page", 1.0}, {"flip", 1.8}}));
  EXPECT_EQ(gs().currentPage(), 1);
  EXPECT_EQ(gs().pageContentView()->imageName(), "gsPage2_back");

  // Shown again on page 2 with its back up: back over, then to the first page.
  gs().window()->close();
  clearTurns();
  gs().gsWindowStartup();
  settle();
  EXPECT_EQ(Turns(gs()), (Steps{{"flip", 1.8}, {"page", 1.0}}));
  EXPECT_EQ(gs().currentPage(), 0);
}

TEST_F(GettingStarted, LeftAloneItShowsItsPagesByItselfUntilThePersonActs) {
  showSettled();
  clearTurns();
  // Runs until a little after the idle timer is due, then until nothing moves.
  auto untilIdle = [&] {
    ASSERT_TRUE(gs().idleTimer());
    runtime.driver().runFor(gs().idleTimer()->fireTime() -
                            pf::Runtime::current().clock().monotonic() + 0.05);
    settle();
  };
  ASSERT_TRUE(gs().idleTimer());
  EXPECT_DOUBLE_EQ(gs().idleTimer()->timeInterval(), 60);
  runtime.driver().runFor(gs().idleTimer()->fireTime() -
                          pf::Runtime::current().clock().monotonic() - 1);
  EXPECT_TRUE(Turns(gs()).empty());
  // A minute alone: kiosk mode turns the first page over at half speed.
  untilIdle();
  EXPECT_EQ(gs().displayMode(), 1);
  EXPECT_EQ(Turns(gs()), (Steps{{"flip", 0.9}}));
  EXPECT_TRUE(gs().isPageFlipped());
  EXPECT_DOUBLE_EQ(gs().idleTimer()->timeInterval(), 15);
  // 15 s later: back over at kiosk speed, then the next page.
  clearTurns();
  untilIdle();
  EXPECT_EQ(Turns(gs()), (Steps{{"flip", 0.9}, {"page", 1.0}}));
  EXPECT_EQ(gs().currentPage(), 1);
  // Every 15 s: the second page over, back and on, then round from the last page to the
  // first in two steps.
  clearTurns();
  for (int step = 0; step < 3; ++step)
    untilIdle();
  EXPECT_EQ(Turns(gs()),
            (Steps{{"flip", 0.9}, {"flip", 0.9}, {"page", 1.0}, {"page", 0.5}, {"page", 1.0}}));
  EXPECT_EQ(gs().currentPage(), 0);

  // A click ends kiosk mode and waits a minute again.
  gs().nextButton()->performClick();
  EXPECT_EQ(gs().displayMode(), 0);
  ASSERT_TRUE(gs().idleTimer());
  EXPECT_DOUBLE_EQ(gs().idleTimer()->timeInterval(), 60);

  // Closed, nothing moves any more.
  settle();
  gs().window()->close();
  EXPECT_FALSE(gs().idleTimer());
  clearTurns();
  runtime.driver().runFor(200);
  EXPECT_TRUE(Turns(gs()).empty());
}

TEST_F(GettingStarted, EachButtonReachesItsCommand) {
  pf::test::RecordingWorkspace workspace;
  showSettled();
  gs().pageTextButton()->performClick();
  PreferencesController* prefs = PreferencesController::sharedInstance();
  ASSERT_TRUE(prefs);
  EXPECT_TRUE(prefs->window()->isVisible());
  EXPECT_EQ(prefs->selectedPanel(), 12) << "the Sync panel";
  ASSERT_TRUE(prefs->panelView(12));
  EXPECT_EQ(prefs->panelView(12)->superview(), prefs->panelBox()) << "the Sync panel is shown";
  EXPECT_EQ(prefs->secretIdentity(), pf::String(u"HIDD_SYNC_ACTIVATION"));

  gs().nextButton()->performClick();
  settle();
  gs().pageTextButton()->performClick();
  gs().nextButton()->performClick();
  settle();
  gs().pageTextButton()->performClick();
  gs().appStoreButton()->performClick();
  EXPECT_EQ(workspace.openedURLs, (std::vector<std::string>{"https://www.refloom.com/sharing/",
                                                            "https://www.refloom.com/training/",
                                                            "https://www.refloom.com/tablet/"}));

  // The commands no control is bound to.
  gs().openFFTSetup();
  EXPECT_EQ(prefs->selectedPanel(), 4) << "the Find Full Text panel";
  gs().openHelp();
  ASSERT_EQ(workspace.openedURLs.size(), 4u) << ::testing::PrintToString(workspace.refused);
  EXPECT_NE(workspace.openedURLs.back().find("whats-new.html"), std::string::npos)
      << workspace.openedURLs.back();
  // The online sign-up is the sync panel's account set-up.
  auto registration =
      pf::make<pf::MenuItem>(pf::String(u"Register"), pf::Selector("openRegistration"), u"");
  EXPECT_TRUE(gs().validateMenuItem(*registration));
  auto fft =
      pf::make<pf::MenuItem>(pf::String(u"Find Full Text"), pf::Selector("openFFTSetup"), u"");
  EXPECT_TRUE(gs().validateMenuItem(*fft));

  // Opening a library asks for one; cancelled, nothing opens.
  pf::test::ScriptedUserAgent agent;
  agent.expect(Ask::openPanel()).cancel();
  gs().openRefloomLibrary();
  agent.verify();
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_EQ(agent.asked().front().windowTitle, "Select a Reference Library");
}

TEST_F(GettingStarted, EveryPictureOfThePagesIsInTheResources) {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  ASSERT_TRUE(bundle);
  for (const char* name :
       {"gsBackground", "gsPrevPageButtonImage", "gsNextPageButtonImage", "gsPCBOn", "gsPCBOff",
        "gsPageContentProto", "gsTextProto", "gsAppStoreProto", "gsPage1_front", "gsPage1_back",
        "gsPage2_front", "gsPage2_back", "gsPage3_front", "gsText_SyncRegister",
        "gsText_ShareLibrary", "gsText_RefloomTraining", "gsAppStoreIpad", "RefloomSplash"})
    EXPECT_TRUE(bundle->pathForResource(name, "png")) << name;
}

// --- the splash

class Splash : public GettingStarted {};

TEST_F(Splash, AClickOnThePictureClosesItAndTheTimerLaterChangesNothing) {
  auto splash = pf::make<OZSplashController>();
  splash->showAndBlow(nullptr);
  pf::Window* w = splash->window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->level(), pf::StatusWindowLevel);
  EXPECT_FALSE(w->canBecomeKeyWindow());
  w->contentView()->subviews().front()->mouseDown(pf::Event());
  EXPECT_FALSE(w->isVisible());
  runtime.driver().runFor(6);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(Splash, AWindowBecomingKeyClosesIt) {
  auto splash = pf::make<OZSplashController>();
  splash->showAndBlow(nullptr);
  ASSERT_TRUE(splash->window() && splash->window()->isVisible());
  auto other = pf::make<pf::Window>(pf::Rect(0, 0, 200, 100));
  other->makeKeyAndOrderFront();
  EXPECT_FALSE(splash->window()->isVisible());
  other->close();
}

TEST_F(Splash, TheAcknowledgementsNameTheOpenSourceComponents) {
  auto splash = pf::make<OZSplashController>();
  splash->showAndBlow(nullptr);
  pf::test::ScriptedUserAgent agent;
  agent.expect(Ask::alert().message("Uses Open Source code")).click("OK");
  ASSERT_TRUE(splash->acknowledgeButton.get());
  splash->acknowledgeButton.get()->performClick();
  agent.verify();
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_NE(agent.asked().front().informativeText.find("SQLite"), std::string::npos);

  pf::test::RecordingWorkspace workspace;
  splash->openLink(nullptr);
  EXPECT_EQ(workspace.openedURLs, (std::vector<std::string>{"https://www.refloom.com/"}));
}

}  // namespace
