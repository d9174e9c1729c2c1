// The preferences window on a real display (the process's own Xvfb), opened from the
// Refloom menu over a library: every panel visited, and four changes seen acting in the
// library window: a larger font, a new column, OpenURL Link opening the resolver's address
// (a loopback server answers it), and Find Duplicates comparing the fields chosen. Leaves a
// screenshot of each panel and of each effect under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/library/ImportSpec.h"
#include "app/preferences/Window/CompareFieldsDataSource.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/preferences/Window/PrefsTableView.h"
#include "app/program/tests/OnScreenSupport.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/test/Command.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/ui/Application.h"
#include "pf/ui/Box.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace {

using P = PreferencesController;
using F = HVServices::Fields;

class PreferencesOnScreen : public apptest::OnScreenTest {
 protected:
  PreferencesOnScreen() : OnScreenTest("Preferences Shown.ozk") {}

  // Two references that differ in their year alone.
  void prepare() override {
    std::ofstream(home.path() / "pair.ris")
        << "TY  - JOUR\nAU  - Castro, Carla\nTI  - Lagoon salinity and estuarine fronts\n"
           "PY  - 2014\nER  - \n"
           "TY  - JOUR\nAU  - Castro, Carla\nTI  - Lagoon salinity and estuarine fronts\n"
           "PY  - 2015\nER  - \n";
  }
  void beforeLaunch() override {
    every(0.05, [this] {
      pf::Window* modal = pf::Application::shared().modalWindow();
      if (onModal && modal && !display->dialogText() && display->isShown(*modal)) {
        auto step = std::move(onModal);
        onModal = nullptr;
        step(*modal);
      } else if (onDialog && display->dialogText()) {
        if (onDialog()) onDialog = nullptr;
      }
    });
  }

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
  void clickView(PreferencesController& prefs, const pf::View& v) {
    ASSERT_TRUE(display->click(*prefs.window(), apptest::CentreInWindow(v, v.bounds())));
  }
  void clickSave(PreferencesController& prefs) {
    ASSERT_TRUE(prefs.saveButton()->isEnabled());
    clickView(prefs, *prefs.saveButton());
    ASSERT_TRUE(display->runUntil([&] { return !prefs.saveButton()->isEnabled(); }));
  }
  bool chooseInPopUp(const pf::Window& w, pf::PopUpButton& popup, const std::string& title) {
    if (!display->click(w, apptest::CentreInWindow(popup, popup.bounds()))) return false;
    if (!display->runUntil([&] { return !display->contextMenuTitles().empty(); })) return false;
    return display->chooseContextMenuItem(title);
  }
  // A point of the list's first row that the window shows (its columns are wider than it).
  pf::Point firstRow() {
    pf::TableView& table = *list().table();
    const pf::Rect row = table.rectOfRow(0);
    auto* clip = dynamic_cast<pf::ClipView*>(table.superview());
    const double left = clip ? clip->documentVisibleRect().minX() : row.minX();
    return table.convertPointTo(pf::Point{left + 60, row.minY() + row.height() / 2}, nullptr);
  }
  // The titles of the list's context menu a person can choose, over the first row.
  std::vector<std::string> rowMenu() {
    // The library window comes to the front first, as a person's click brings it.
    const pf::Point row = firstRow();
    if (!display->click(*window, row) || !display->runUntil([&] { return window->isKeyWindow(); }))
      return {};
    if (!display->click(*window, row, true)) return {};
    if (!display->runUntil([&] { return !display->contextMenuTitles().empty(); })) return {};
    return display->enabledContextMenuTitles();
  }

  std::function<void(pf::Window&)> onModal;
  std::function<bool()> onDialog;
  pf::test::MemoryKeychain::Installed keychain;
};

TEST_F(PreferencesOnScreen, EveryPanelIsShownAndFourChangesActInTheLibraryWindow) {
  pf::test::RecordingWorkspace workspace;
  SyncTestService::Service resolver;
  const auto inLibrary = library->getRecordCount();
  Controller::ImportSpec spec;
  spec.importOption = Controller::ImportSpec::kImportFile;
  spec.path = (home.path() / "pair.ris").wstring();
  spec.duplicates = Controller::ImportSpec::kImportAll;
  (void)library->DoImport(&spec);
  // The import's own group shows the pair.
  ASSERT_TRUE(display->runUntil(
      [&] { return library->getRecordCount() == inLibrary + 2 && list().numberOfRows() == 2; }, 30))
      << list().numberOfRows() << " shown";

  PreferencesController& prefs = openPreferences();
  for (int panel = 0; panel < P::kPanelCount; ++panel) {
    clickPanel(prefs, panel);
    EXPECT_EQ(prefs.panelView(panel)->superview(), prefs.panelBox());
    shot(*prefs.window(), "preferences-panel-" + std::to_string(panel) + ".png");
  }

  // A bigger font: the list's text and rows grow at once.
  const double rowHeight = list().table()->rowHeight();
  clickPanel(prefs, P::kDisplayFontsPanel);
  clickView(prefs, *prefs.libraryDisplayLargestButton.get());
  ASSERT_TRUE(display->runUntil([&] { return prefs.saveButton()->isEnabled(); }));
  clickSave(prefs);
  EXPECT_EQ(list().libraryFont()->pointSize(), 18);
  EXPECT_GT(list().table()->rowHeight(), rowHeight);

  // A new column: the volume in the list's last position.
  clickPanel(prefs, P::kDisplayFieldsPanel);
  ASSERT_TRUE(chooseInPopUp(*prefs.window(), *prefs.displayColumnPopups[9].get(), "Volume"));
  ASSERT_TRUE(display->runUntil([&] { return prefs.saveButton()->isEnabled(); }));
  clickSave(prefs);
  bool volumeShown = false;
  for (const auto& column : list().table()->tableColumns())
    volumeShown = volumeShown || column->identifier() == std::to_string(F::kVolume);
  EXPECT_TRUE(volumeShown);
  shot("preferences-effect-font-and-column.png");

  // The OpenURL resolver: without one the link is off; with one it opens the resolver.
  pf::MenuItem probe(pf::String(u"OpenURL Link"), pf::Selector("OnOpenURLLink:"));
  list().selectRows({0});
  EXPECT_FALSE(list().validateMenuItem(probe)) << "no resolver, no link";
  clickPanel(prefs, P::kFindFullTextPanel);
  pf::TextField& field = *prefs.openURLPathTextField.get();
  clickView(prefs, field);
  ASSERT_TRUE(display->runUntil(
      [&] { return prefs.window()->firstResponder() == &field || field.currentEditor(); }));
  const std::string address = resolver.Origin() + "/openurl";
  ASSERT_TRUE(display->type(*prefs.window(), pf::String::fromUtf8(address).value().units()));
  ASSERT_TRUE(display->runUntil([&] { return prefs.saveButton()->isEnabled(); }));
  clickSave(prefs);
  const std::vector<std::string> after = rowMenu();
  ASSERT_EQ(std::count(after.begin(), after.end(), "OpenURL Link"), 1)
      << ::testing::PrintToString(after);
  ASSERT_TRUE(display->chooseContextMenuItem("OpenURL Link"));
  ASSERT_TRUE(display->runUntil([&] { return !workspace.openedURLs.empty(); }));
  const std::string opened = workspace.openedURLs.back();
  ASSERT_EQ(opened.rfind(address + "?", 0), 0u) << opened;
  // The resolver answers the query the link asked.
  SyncTestService::Page page;
  page.body = "<html><body>Full text</body></html>";
  resolver.ServePage(opened.substr(resolver.Origin().size()), page);
  const pf::test::CommandResult fetched = pf::test::runCommand(
      "/usr/bin/python3 -c 'import sys,urllib.request; "
      "print(urllib.request.urlopen(sys.argv[1]).read().decode())' " +
      pf::test::shellQuoted(opened));
  EXPECT_NE(fetched.output.find("Full text"), std::string::npos) << fetched.output;
  ASSERT_TRUE(resolver.WaitForJournal(1, 10));
  const SyncTestService::JournalEntry asked = resolver.Journal().back();
  EXPECT_EQ(asked.path, "/openurl");
  EXPECT_TRUE(asked.query.count("atitle")) << asked.target;

  // Find Duplicates compares the fields chosen: with the year left out the pair is found.
  bool noneFound = false;
  onDialog = [&] {
    noneFound =
        display->dialogText()->find("No duplicate references were found.") != std::string::npos;
    return display->clickDialogButton("OK");
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Find Duplicates"}));
  ASSERT_TRUE(display->runUntil([&] { return noneFound && !onDialog; }, 20));
  clickPanel(prefs, P::kDuplicatesPanel);
  CompareFieldsDataSource& fields = *prefs.duplicatesDataSource.get();
  long year = -1;
  for (std::size_t i = 0; i < fields.fieldnames().size(); ++i)
    if (fields.fieldnames()[i] == pf::String(u"Year")) year = static_cast<long>(i);
  ASSERT_GE(year, 0);
  PrefsTableView& boxes = *prefs.dup_fieldsAndChecksTable.get();
  ASSERT_TRUE(display->click(
      *prefs.window(), apptest::CentreInWindow(boxes, boxes.frameOfCellAtColumn_row(0, year))));
  ASSERT_TRUE(display->runUntil([&] { return fields.checkBoxValues()[std::size_t(year)] == "0"; }));
  shot(*prefs.window(), "preferences-duplicates-without-year.png");
  clickSave(prefs);
  // The library window in front again, as a click on its list brings it.
  ASSERT_TRUE(display->click(*window, firstRow()));
  ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
  bool found = false;
  onModal = [&](pf::Window& dialog) {
    found = display->shownTitle(dialog) == "Find Duplicates";
    shot(dialog, "preferences-effect-duplicates.png");
    for (pf::Button* button : dialog.buttons())
      if (button->title().displayUtf8() == "Cancel") button->performClick(nullptr);
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Find Duplicates"}));
  ASSERT_TRUE(display->runUntil([&] { return found && !onModal; }, 20));
  ASSERT_TRUE(display->runUntil([&] { return !pf::Application::shared().modalWindow(); }));
}

}  // namespace

#endif
