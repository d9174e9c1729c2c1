// The program's first start on a real display (the process's own Xvfb), as a new user meets
// it: no library to open, the splash, then the getting-started window with the menu bar,
// its pages turned with the mouse, and a new library made through File > New....
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/Window/OZApplicationDelegate.h"
#include "app/preferences/Window/OZGSController.h"
#include "app/preferences/Window/OZSplashController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "pf/ui/Button.h"

namespace {

namespace fs = std::filesystem;

class FirstStartOnScreen : public apptest::OnScreenTest {
 protected:
  FirstStartOnScreen() : OnScreenTest("Unopened.ozk", false) {}

  void beforeLaunch() override {
    // The new library's panel is answered as a person answers it.
    every(0.05, [this] {
      if (newLibrary.empty() || !display->dialogText()) return;
      if (display->chooseFileInDialog(newLibrary.string())) newLibrary.clear();
    });
  }

  fs::path newLibrary;
};

TEST_F(FirstStartOnScreen, TheSplashGivesWayToTheGettingStartedWindowWhoseMenuMakesALibrary) {
  setup.application->finishLaunching();
  auto* splash = dynamic_cast<OZSplashController*>(spc.get());
  ASSERT_TRUE(splash && splash->window());
  pf::Window& splashWindow = *splash->window();
  ASSERT_TRUE(display->runUntil([&] { return display->isShown(splashWindow); }));
  EXPECT_TRUE(display->writeScreenshot(splashWindow,
                                       apptest::ScreenshotPath("first-start-splash.png").string()));

  // A click on the picture sends the splash away; the welcome window takes its place.
  const pf::Rect picture = splashWindow.contentView()->bounds();
  ASSERT_TRUE(display->click(splashWindow, pf::Point{picture.width() / 2, picture.height() / 2}));
  OZGSController& gs = OZGSController::shared();
  ASSERT_TRUE(display->runUntil(
      [&] { return gs.window() && display->isShown(*gs.window()) && !gs.isUpdating(); }, 10));
  pf::Window& welcome = *gs.window();
  EXPECT_FALSE(display->isShown(splashWindow));
  EXPECT_EQ(display->shownTitle(welcome), "Welcome to Refloom");
  const std::vector<std::string> menus = display->menuBarTitles(welcome);
  EXPECT_NE(std::find(menus.begin(), menus.end(), "File"), menus.end());
  EXPECT_TRUE(display->writeScreenshot(
      welcome, apptest::ScreenshotPath("first-start-welcome.png").string()));

  // The next arrow slides the second page in.
  pf::Button& next = *gs.nextButton();
  ASSERT_TRUE(display->click(welcome, apptest::CentreInWindow(next, next.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return gs.currentPage() == 1 && !gs.isUpdating(); }, 10));
  EXPECT_TRUE(
      display->writeScreenshot(welcome, apptest::ScreenshotPath("first-start-page2.png").string()));
  // Nothing moves once the page is there: the animation's timer is gone.
  EXPECT_TRUE(gs.animations().empty());

  // File > New... asks for the new library's name and place and opens it.
  newLibrary = home.path() / "My References.ozk";
  const fs::path made = newLibrary;
  ASSERT_TRUE(display->chooseMenuItem(welcome, {"File", "New..."}));
  LibraryDocument* opened = nullptr;
  ASSERT_TRUE(display->runUntil(
      [&] {
        opened = apptest::FirstOpenLibrary();
        return opened && opened->windowForSheet() && display->isShown(*opened->windowForSheet());
      },
      20));
  EXPECT_TRUE(fs::exists(made)) << made;
  EXPECT_TRUE(display->writeScreenshot(
      *opened->windowForSheet(), apptest::ScreenshotPath("first-start-new-library.png").string()));
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
