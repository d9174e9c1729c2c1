// The wizard's window driven by its controls, as the user drives it: the transitions of
// the rows, the outline of steps, the component outline's check boxes and the word
// processors' startup folders page.
#include <gtest/gtest.h>

#include "installer/src/PlatformOps.h"
#include "installer/src/ecController.h"
#include "installer/tests/FakeMachine.h"
#include "pf/PlistCodec.h"
#include "pf/test/Ask.h"
#include "pf/test/Expectation.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/TableView.h"

namespace {

namespace fs = std::filesystem;
using installertest::FakeMachine;
using installertest::Joined;
using installertest::MissingInOrder;

// Each test gets a machine and a controller of its own. The constructor makes the controller but
// does not load its window, so a test can still change the machine before it calls open().
class WizardWindow : public ::testing::Test {
 protected:
  WizardWindow() {
    ecController::registerNibs(pf::NibRegistry::shared());
    // The controller works with ops, which is ready by now because the members are made before the
    // constructor's body runs.
    controller = pf::make<ecController>(
        ops, ecController::Folders{INSTALLER_RESOURCES, fs::path(REFLOOM_BINARY_DIR) / "Resources",
                                   machine.dir / "bin/refloom-installer"});
  }
  // Loads the window, which starts the initial install's sequence at its welcome row.
  void open() { ASSERT_NE(controller->window(), nullptr); }
  // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
  // its next line.
  void click(const std::string& outlet) {
    pf::Button* b = controller->button(outlet);
    ASSERT_NE(b, nullptr) << outlet;
    ASSERT_TRUE(b->isEnabled()) << outlet;
    b->performClick(nullptr);
  }
  // The check box of a component in the outline, as the outline shows it.
  pf::Button* box(const std::string& name) {
    // The rows are found in two passes: the first opens the closed items so that the parts get
    // rows of their own, the second looks for the name.
    pf::OutlineView* outline = controller->componentOutline();
    // The number of rows is asked for again on each turn, so rows that an expansion adds are
    // visited too.
    for (long row = 0; row < outline->numberOfRows(); ++row)
      if (outline->isExpandable(outline->itemAtRow(row)) &&
          !outline->isItemExpanded(outline->itemAtRow(row)))
        outline->expandItem_expandChildren(outline->itemAtRow(row), true);
    for (long row = 0; row < outline->numberOfRows(); ++row) {
      // An item of another type gives null here and is passed over.
      auto* item = dynamic_cast<ecItem*>(outline->itemAtRow(row));
      if (item && item->getItemName() == name)
        return dynamic_cast<pf::Button*>(outline->viewAtColumn_row_makeIfNecessary(1, row, true));
    }
    // No row has that name; callers check for null before they use the box.
    return nullptr;
  }

  // The order of the members matters: ops is built from machine, and the controller, declared
  // last, is let go first, while what it works with still exists.
  FakeMachine machine;
  pf::test::TestRuntime test;
  pf::test::ScriptedUserAgent agent;
  SystemPlatformOps ops{SystemPlatformOps::Options{machine.root, {}, REFLOOM_INSTALLER}};
  pf::Ref<ecController> controller;
};

TEST_F(WizardWindow, BackIsOffOnTheFirstRowsAndTheOutlineMarksTheCurrentStep) {
  open();
  // Loading the window runs the search row without a click, so the first row the user sees is
  // number 1.
  EXPECT_EQ(controller->state(), 1) << "the search advanced by itself";
  EXPECT_EQ(controller->shownPage(), Page::kWelcome);
  EXPECT_EQ(controller->text("titleText"), "Welcome to Refloom 20.4");
  // The row before the welcome is the search, which is no page to go back to.
  EXPECT_FALSE(controller->button("backBtn")->isEnabled());
  EXPECT_EQ(controller->text("outlineText"),
            "\u2022  Welcome\n\u2022  Read Me\n\u2022  Customization\n\u2022  Updating System\n"
            "\u2022  Summary\n");
  click("nextBtn");
  EXPECT_EQ(controller->shownPage(), Page::kReadMe);
  EXPECT_TRUE(controller->button("backBtn")->isEnabled());
  click("backBtn");
  EXPECT_EQ(controller->state(), 1);
  // Past the end of the list: the beep, and no move.
  const long beeps = pf::Application::shared().beepCount();
  // From row 1 a step of 20 would lead to row 21, beyond the list. The beeps are counted for the
  // shared application, so the check compares with the count taken just before.
  controller->skipToRelativeState(20);
  EXPECT_EQ(pf::Application::shared().beepCount(), beeps + 1);
  EXPECT_EQ(controller->state(), 1);
  // A name the list lacks leaves the wizard where it is.
  controller->skipToState("altPNWS");
  EXPECT_EQ(controller->state(), 1);
}

TEST_F(WizardWindow, TheCustomizerAsksBeforeItRemovesEverythingAndAfterTheExitNothingMoves) {
  open();
  controller->startCustomState();
  EXPECT_EQ(controller->shownPage(), Page::kComponents);
  EXPECT_EQ(controller->secretIdentity(), "Customizer_Customizer");
  // The answer must be laid down before the click, because the alert is put up and answered while
  // the click is handled.
  agent
      .expect(pf::test::Ask::alert().message("Uninstall will remove all external Refloom "
                                             "components from your computer.  Are you sure you "
                                             "want to do this?"))
      .click("No");
  click("uninstallBtn");
  EXPECT_EQ(controller->shownPage(), Page::kComponents);
  EXPECT_FALSE(controller->uninstalling());
  // No message is given this time, as the wording was already checked above.
  agent.expect(pf::test::Ask::alert()).click("Yes");
  click("uninstallBtn");
  EXPECT_TRUE(controller->uninstalling());
  EXPECT_EQ(controller->shownPage(), Page::kRemovalSummary);
  EXPECT_EQ(controller->button("nextBtn")->title(), pf::String(u"Exit"));
  // The same button that was Next now carries the title Exit, and its click ends the wizard
  // instead of moving to another row.
  click("nextBtn");
  EXPECT_TRUE(controller->terminated());
  EXPECT_TRUE(controller->isDone());
  // The row is noted after the exit, and a step in either direction must leave it unchanged.
  const std::int32_t at = controller->state();
  controller->nextState();
  controller->prevState();
  EXPECT_EQ(controller->state(), at);
  agent.verify();
}

TEST_F(WizardWindow, AComponentsCheckBoxTakesItsPartsAndAPartMakesItsComponentMixed) {
  // No word processor on this machine: the add-in is not available.
  fs::remove(machine.wordhost);
  // The word processor is taken away before this line because opening the window starts the search
  // for it.
  open();
  controller->startCustomState();
  pf::Button* content = box("Content Files");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->state(), pf::OffState);
  content->performClick(nullptr);
  ASSERT_NE(box("Output Styles"), nullptr);
  // One click on the component has set both of its parts.
  EXPECT_EQ(box("Output Styles")->state(), pf::OnState);
  ASSERT_NE(box("Import Filters"), nullptr);
  EXPECT_EQ(box("Import Filters")->state(), pf::OnState);
  box("Import Filters")->performClick(nullptr);
  // One part is on and the other off, so the component shows the mixed state. The box is looked up
  // afresh to read what the outline shows now.
  EXPECT_EQ(box("Content Files")->state(), pf::MixedState);
  // The rules keep numbers where the outline has button states: 1 is checked, -2 is mixed and -1
  // is not available.
  EXPECT_EQ(controller->rules().getItemState(1), -2);
  // What cannot be installed here is off and cannot be chosen.
  pf::Button* addin = box("Refloom Penwise");
  ASSERT_NE(addin, nullptr);
  EXPECT_FALSE(addin->isEnabled());
  EXPECT_EQ(controller->rules().getItemInitialState(0), -1);
}

TEST_F(WizardWindow, AStartupFolderTheUserSetsIsRememberedUsedAndForgotten) {
  open();
  controller->startCustomState();
  click("nextBtn");
  ASSERT_EQ(controller->shownPage(), Page::kStartupFolders);
  pf::TableView* table = controller->startupFolderTable();
  // The machine has one word processor, and the table has one row for it.
  ASSERT_EQ(table->numberOfRows(), 1);
  // The buttons depend on the selected row: a folder can be changed at once, but reset only after
  // it differs from the standard one.
  table->selectRowIndexes_byExtendingSelection({0}, false);
  EXPECT_TRUE(controller->button("acChange")->isEnabled());
  EXPECT_FALSE(controller->button("acResetBtn")->isEnabled()) << "the folder is the standard one";

  const fs::path mine = machine.home / "My Startup";
  fs::create_directories(mine);
  agent.expect(pf::test::Ask::openPanel()).choose(mine);
  click("acChange");
  EXPECT_TRUE(controller->button("acResetBtn")->isEnabled());
  // An entry joins the word processor's folder, its startup folder and its version with "|||", as
  // in "<word folder>|||<home>/My Startup|||16".
  const std::string entry =
      machine.wordhost.parent_path().string() + "|||" + mine.string() + "|||16";
  EXPECT_EQ(controller->wordAndStartupPaths(), std::vector<std::string>{entry});
  // The saved data: the folder for that word processor, and the program that saved it.
  const auto saved = pf::PlistCodec::decode(pf::test::readFile(controller->breadcrumbsFile()));
  ASSERT_TRUE(saved);
  // The saved entry has the same form as the one in memory.
  EXPECT_EQ(saved->find("Word")->arrayValue().front().stringValue(), entry);
  EXPECT_EQ(saved->find("Refloom")->stringValue(),
            (machine.dir / "bin/refloom-installer").string());
  // The user's folder comes first, and the standard one stays in the list after it.
  EXPECT_EQ(controller->getWordStartupFolders(machine.wordhost.parent_path()),
            (std::vector<fs::path>{mine, machine.startupFolder()}));

  // Removing the add-in from that folder takes only the add-in's bundles.
  pf::test::writeFile(mine / "PenwiseWord.bundle/PenwiseWord.so", "addin");
  pf::test::writeFile(mine / "Refloom notes.txt", "the user's own");
  // The removal works on the selected folder, so the row is selected again before the button is
  // used.
  table->selectRowIndexes_byExtendingSelection({0}, false);
  agent
      .expect(pf::test::Ask::alert().message(
          "Uninstall Penwise components from the selected folder, immediately?"))
      .click("Uninstall");
  click("acMinusBtn");
  EXPECT_FALSE(fs::exists(mine / "PenwiseWord.bundle"));
  EXPECT_TRUE(fs::exists(mine / "Refloom notes.txt"));
  // The removal also forgets the user's choice, so the entry below names the standard folder
  // again.
  EXPECT_TRUE(controller->wordCrumbs().empty());
  EXPECT_EQ(
      controller->wordAndStartupPaths().front(),
      machine.wordhost.parent_path().string() + "|||" + machine.startupFolder().string() + "|||16");
  agent.verify();
}

TEST_F(WizardWindow, TheAddinSequencesWelcomeKeepsItsPageWhenTheRemovalIsRefused) {
  open();
  controller->startOZWebInstallState();
  EXPECT_EQ(controller->shownPage(), Page::kAddinWelcome);
  EXPECT_EQ(controller->text("titleText"), "Welcome to Refloom Penwise");
  // This button chooses the removal; the two choices exclude each other, so the install choice
  // goes off.
  click("matOZWInstall1");
  EXPECT_EQ(controller->button("matOZWInstall0")->state(), pf::OffState);
  agent
      .expect(pf::test::Ask::alert().message(
          "Uninstall will remove Refloom Penwise from your computer.  Are you sure you "
          "want to do this?"))
      .click("No");
  click("nextBtn");
  EXPECT_EQ(controller->shownPage(), Page::kAddinWelcome);
  // With the install chosen again, Next goes on to the components page, and no answer is laid down
  // because no question is expected.
  click("matOZWInstall0");
  click("nextBtn");
  EXPECT_EQ(controller->shownPage(), Page::kComponents);
  // The wording is the one for a single word processor.
  EXPECT_EQ(controller->text("numOfMSWordsText"),
            "The Refloom 20 Installer will install the Penwise add-in for the instance of "
            "Microsoft Word 2016 or 2019 installed on this computer.");
  agent.verify();
}

}  // namespace

namespace {

// A part that cannot be installed keeps its state when its component is checked.
TEST(WizardOutline, CheckingAComponentLeavesItsUnavailablePartAlone) {
  installertest::FakeMachine machine;
  pf::test::TestRuntime test;
  pf::test::ScriptedUserAgent agent;
  const fs::path resources = machine.dir / "rules";
  // The fields are parted by "|": a name, a level, a description, then a kind and its folder where
  // there is one. Level 1 makes a line a part of the level 0 line above it, so items 1 and 2 here
  // are parts of item 0, "Content Files".
  pf::test::writeFile(resources / "Customizer.rules.txt",
                      "Content Files|0|Content\nOutput Styles|1|Styles|inst_allCategories|Styles\n"
                      "Elsewhere|1|No such kind here|inst_Elsewhere\n");
  ecController::registerNibs(pf::NibRegistry::shared());
  SystemPlatformOps ops{SystemPlatformOps::Options{machine.root, {}, REFLOOM_INSTALLER}};
  auto controller = pf::make<ecController>(
      ops, ecController::Folders{resources, fs::path(REFLOOM_BINARY_DIR) / "Resources",
                                 machine.dir / "bin/refloom-installer"});
  ASSERT_NE(controller->window(), nullptr);
  controller->startCustomState();
  // "inst_Elsewhere" is no kind the installer knows, so item 2 starts as unavailable.
  EXPECT_EQ(controller->rules().getItemInitialState(2), -1);
  pf::OutlineView* outline = controller->componentOutline();
  // Row 0 is the component itself, and column 1 holds the check boxes.
  auto* box = dynamic_cast<pf::Button*>(outline->viewAtColumn_row_makeIfNecessary(1, 0, true));
  ASSERT_NE(box, nullptr);
  box->performClick(nullptr);
  // The click reaches item 1 and sets it to 1, while item 2 stays at -1.
  EXPECT_EQ(controller->rules().getItemState(1), 1);
  EXPECT_EQ(controller->rules().getItemState(2), -1);
  // Its own check box is off and cannot be clicked.
  auto* part = dynamic_cast<pf::Button*>(outline->viewAtColumn_row_makeIfNecessary(1, 2, true));
  ASSERT_NE(part, nullptr);
  EXPECT_FALSE(part->isEnabled());
  // The outline has no button state of its own for -1 and shows it as off.
  EXPECT_EQ(part->state(), pf::OffState);
}

}  // namespace
