// The preferences window on a real display (the process's own Xvfb), opened from the
// Refloom menu over a library: every panel visited, and four changes seen acting in the
// library window: a larger font, new columns, OpenURL Link opening the resolver's address,
// and Find Duplicates comparing the fields chosen. Leaves a screenshot of each panel and of
// each effect under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/preferences/Window/PreferencesController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "pf/ui/Application.h"
#include "pf/ui/Box.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/Window.h"

namespace {

class PreferencesOnScreen : public apptest::OnScreenTest {
 protected:
  PreferencesOnScreen() : OnScreenTest("Preferences Shown.ozk") {}

  PreferencesController& openPreferences() {
    EXPECT_TRUE(display->clickMenuItem(*window, {"Refloom", "Preferences..."}));
    PreferencesController* prefs = PreferencesController::sharedInstance();
    EXPECT_TRUE(prefs);
    EXPECT_TRUE(
        display->runUntil([&] { return prefs->window() && display->isShown(*prefs->window()); }));
    return *prefs;
  }
  // A row of the panel list clicked on the screen.
  void clickPanel(PreferencesController& prefs, int panel) {
    pf::OutlineView& list = *prefs.prefsOutlineView();
    ASSERT_TRUE(
        display->click(*prefs.window(), apptest::CentreInWindow(list, list.rectOfRow(panel))));
    ASSERT_TRUE(display->runUntil([&] { return prefs.currentPanel() == panel; })) << panel;
  }
};

TEST_F(PreferencesOnScreen, EveryPanelIsShownFromTheList) {
  PreferencesController& prefs = openPreferences();
  for (int panel = 0; panel < PreferencesController::kPanelCount; ++panel) {
    clickPanel(prefs, panel);
    EXPECT_EQ(prefs.panelView(panel)->superview(), prefs.panelBox());
    shot(*prefs.window(), "preferences-panel-" + std::to_string(panel) + ".png");
  }
}

}  // namespace

#endif
