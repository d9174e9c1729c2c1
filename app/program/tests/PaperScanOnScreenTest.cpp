// The paper scan window on the virtual display: a paper formatted before is chosen again from
// Tools > Format Paper, and the window shows its citations, matched, unmatched and ambiguous,
// with their counts (screenshot); Lookup of a row makes the library's "Scan Paper" group,
// which closing the window takes away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/program/tests/OnScreenSupport.h"
#include "app/scripting/Window/PaperScan.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TextField.h"

namespace {

namespace fs = std::filesystem;

class PaperScanOnScreen : public apptest::OnScreenTest {
 protected:
  PaperScanOnScreen() : OnScreenTest("Coast.ozk") {}

  void prepare() override {
    paper = home.path() / "Estuaries.rtf";
    // A word processor writes the citations' braces escaped, as RTF has them.
    std::ofstream(paper) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0 "
                            "Sediment moves with the tide \\{Okafor, 2019\\}.\\par "
                            "Nitrate varies by season \\{Haddad, 2021\\}.\\par "
                            "Rivers braid \\{Marchetti\\}.\\par "
                            "Nobody measured this \\{Nobody, 1999\\}.\\par }";
    OZScanDocumentActionHandler::rememberPaper(paper.string());
  }

  // The Format Paper submenu's item for the paper formatted last.
  pf::MenuItem& recentPaperItem() {
    pf::MenuItem* found = nullptr;
    std::function<void(pf::Menu&)> walk = [&](pf::Menu& menu) {
      for (const auto& item : menu.items()) {
        if (item->submenu()) walk(*item->submenu());
        if (!found && item->action().text() == "formatPapersSubmenuAction:") found = item.get();
      }
    };
    setup.application->mainMenu()->update();
    walk(*setup.application->mainMenu());
    if (!found) throw std::runtime_error("no paper in Tools > Format Paper");
    return *found;
  }

  static std::string text(const pf::Weak<pf::TextField>& field) {
    return field.get() ? field.get()->stringValue().displayUtf8() : "?";
  }

  fs::path paper;
};

TEST_F(PaperScanOnScreen, AFormattedPaperChosenAgainShowsItsCitationsAndTheirCounts) {
  pf::MenuItem& item = recentPaperItem();
  EXPECT_EQ(item.title().displayUtf8(), "Estuaries.rtf");
  ASSERT_TRUE(item.isEnabled());
  item.performClick();

  OZRTFDocScanController* scan = OZRTFDocScanController::existing();
  ASSERT_TRUE(scan && scan->window());
  pf::Window& scanWindow = *scan->window();
  ASSERT_TRUE(display->runUntil(
      [&] { return display->isShown(scanWindow) && text(scan->matchedCount) != "0"; }, 30));
  EXPECT_EQ(scanWindow.title().displayUtf8(), "Estuaries.rtf");
  EXPECT_EQ(text(scan->matchedCount), "3");
  EXPECT_EQ(text(scan->unmatchedCount), "1");
  EXPECT_EQ(text(scan->ambigCount), "0");
  pf::TableView& table = *scan->matchesTableView.get();
  EXPECT_EQ(table.numberOfRows(), 4);
  EXPECT_TRUE(apptest::InkDrawnIn(*display, scanWindow, table, table.rectOfRow(0)));
  ASSERT_TRUE(table.headerView());
  EXPECT_GT(table.headerView()->frame().height(), 0);
  EXPECT_EQ(table.tableColumns().back()->title().displayUtf8(), "Matches");
  EXPECT_TRUE(
      apptest::InkDrawnIn(*display, scanWindow, *table.headerView(), table.headerView()->bounds()));
  EXPECT_TRUE(apptest::InkDrawnIn(*display, scanWindow, *scan->matchedCount.get(),
                                  scan->matchedCount.get()->bounds()));
  shot(scanWindow, "paper-scan-window.png");

  // Lookup of the first row: the library shows the "Scan Paper" group with its record.
  table.selectRowIndexes_byExtendingSelection({0}, false);
  ASSERT_TRUE(scan->lookupButton.get()->isEnabled());
  scan->lookupButton.get()->performClick();
  EXPECT_TRUE(display->runUntil([&] { return shownCount(L"Scan Paper") == "1"; }, 10))
      << shownCount(L"Scan Paper");
  shot("paper-scan-group.png");
  scanWindow.performClose(nullptr);
  display->processEvents();
  EXPECT_FALSE(OZRTFDocScanController::existing());
  EXPECT_EQ(groupRow(L"Scan Paper"), -1);
}

}  // namespace
