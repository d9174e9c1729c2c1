// The library window's reference table on a real display (the process's own Xvfb with a
// window manager): Select All from its key selects every reference, the Edit menu then offers
// "Unselect All", which takes the selection away again and gives the item its first title
// back; a drag of every reference carries the picture of the rows in sight only. A screenshot
// is kept in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/library/ImportSpec.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "pf/ui/Application.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"

namespace {

class ReferenceTableOnScreen : public apptest::OnScreenTest {
 protected:
  ReferenceTableOnScreen() : OnScreenTest("Table.ozk") {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    OnScreenTest::SetUp();
  }

  void prepare() override {
    std::ofstream out(home.path() / "survey.ris");
    for (int i = 1; i <= 40; ++i)
      out << "TY  - JOUR\nAU  - Halvorsen, Petra\nTI  - Mudflat survey " << i
          << "\nT2  - Invented Shoreline Notes\nPY  - 2021\nER  - \n";
  }

  LibraryRecordList& list() { return *library->libraryRecordList(); }

  // Forty more references, as the user's earlier sessions left the library.
  void importTheSurvey() {
    Controller::ImportSpec spec;
    spec.importOption = Controller::ImportSpec::kImportFile;
    spec.path = (home.path() / "survey.ris").wstring();
    spec.duplicates = Controller::ImportSpec::kImportAll;
    (void)library->DoImport(&spec);
    ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() >= 40; }, 30));
  }

  void focusTheList() {
    pf::TableView& table = *list().table();
    ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
    ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(0))));
    ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == &table; }));
  }
};

TEST_F(ReferenceTableOnScreen, SelectAllBecomesUnselectAllWhileEveryReferenceIsSelected) {
  focusTheList();
  const std::size_t rows = static_cast<std::size_t>(list().numberOfRows());
  ASSERT_GT(rows, 1u);
  // Nothing offers to unselect while a single reference is selected.
  EXPECT_FALSE(display->clickMenuItem(*window, {"Edit", "Unselect All"}));
  ASSERT_TRUE(display->pressKey(*window, u'a', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return list().selectedRows().size() == rows; }));
  shot("reference-table-all-selected.png");

  ASSERT_TRUE(display->clickMenuItem(*window, {"Edit", "Unselect All"}));
  ASSERT_TRUE(display->runUntil([&] { return list().selectedRows().empty(); }));
  EXPECT_FALSE(display->clickMenuItem(*window, {"Edit", "Unselect All"}));
  ASSERT_TRUE(display->clickMenuItem(*window, {"Edit", "Select All"}));
  ASSERT_TRUE(display->runUntil([&] { return list().selectedRows().size() == rows; }));
}

TEST_F(ReferenceTableOnScreen, ADragOfEveryReferenceCarriesOnlyTheRowsInSight) {
  importTheSurvey();
  pf::TableView& table = *list().table();
  ASSERT_FALSE(list().isLastRowVisible()) << "every row fits the window";
  focusTheList();
  ASSERT_TRUE(display->pressKey(*window, u'a', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] {
    return list().selectedRows().size() == static_cast<std::size_t>(list().numberOfRows());
  }));

  GroupsView* outline = nullptr;
  window->contentView()->visit([&](pf::View& v) {
    if (!outline) outline = dynamic_cast<GroupsView*>(&v);
  });
  ASSERT_TRUE(outline);
  (void)display->dragBetween(*window, apptest::CentreInWindow(table, table.rectOfRow(0)), *window,
                             apptest::CentreInWindow(*outline, outline->rectOfRow(0)));
  const std::optional<pf::Size> picture = display->lastDragImageSize();
  ASSERT_TRUE(picture) << "the drag carried no picture";
  const pf::Rect visible = list().scrollView()->contentView()->documentVisibleRect();
  const double allRows = table.rectOfRow(list().numberOfRows() - 1).maxY();
  EXPECT_GT(allRows, visible.height() + 1);
  EXPECT_LE(picture->height, visible.height() + 1);
  EXPECT_GT(picture->height, table.rowHeight() - 1);
  shot("reference-table-dragged.png");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
