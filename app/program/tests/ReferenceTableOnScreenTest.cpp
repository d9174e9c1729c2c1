// The library window's reference table on a real display (the process's own Xvfb with a
// window manager): Select All from its key selects every reference, the Edit menu then offers
// "Unselect All", which takes the selection away again and gives the item its first title
// back; a drag of every reference carries the picture of the rows in sight only; in a narrow
// window the wheel tilted sideways brings the columns past the pane's edge into sight, their
// titles with them. Screenshots are kept in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/library/ImportSpec.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "pf/ui/Application.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"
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

TEST_F(ReferenceTableOnScreen, TheWheelTiltedSidewaysBringsTheLastColumnsIntoSight) {
  importTheSurvey();
  pf::TableView& table = *list().table();
  pf::ScrollView& scroll = *list().scrollView();
  pf::ClipView& clip = *scroll.contentView();
  pf::TableHeaderView* header = table.headerView();
  ASSERT_TRUE(header);
  long journal = -1;
  for (long c = 0; c < table.numberOfColumns(); ++c)
    if (table.tableColumns()[std::size_t(c)]->title() == pf::String::literal("Journal"))
      journal = c;
  const long last = table.numberOfColumns() - 1;
  ASSERT_GE(journal, 0);
  ASSERT_EQ(table.tableColumns()[std::size_t(last)]->identifier(),
            std::to_string(HVServices::Fields::kType))
      << "the last of the default columns";

  // A narrow window: the default columns run past the list's right edge.
  window->setFrame(pf::Rect{0, 200, 560, 480});
  ASSERT_TRUE(display->runUntil([&] { return clip.frame().width() < table.columnsWidth(); }));
  EXPECT_GE(table.frame().width(), table.columnsWidth() - 1) << "the table is cut to the pane";
  EXPECT_GT(table.rectOfColumn(last).maxX(), clip.documentVisibleRect().maxX());
  shot("reference-table-narrow.png");

  // The wheel tilted sideways over the rows until the last column shows whole.
  const pf::Point over = apptest::CentreInWindow(clip, clip.bounds());
  ASSERT_TRUE(display->runUntil(
      [&] {
        if (clip.documentVisibleRect().maxX() >= table.rectOfColumn(last).maxX() - 1) return true;
        (void)display->scrollSideways(*window, over, 2);
        return false;
      },
      10))
      << "visible to " << clip.documentVisibleRect().maxX() << " of "
      << table.rectOfColumn(last).maxX();
  EXPECT_GT(clip.bounds().origin.x, 0);
  // The header scrolled with the rows: a click over the last column's values lands on its
  // title, which is drawn there, as are the journal's values.
  const pf::Rect rating = table.rectOfColumn(last);
  const pf::Point underTitle = header->convertPointTo(
      pf::Point{rating.minX() + rating.width() / 2, header->bounds().height() / 2}, nullptr);
  EXPECT_EQ(header->columnAtPoint(header->convertPointFrom(underTitle, nullptr)), last);
  EXPECT_NEAR(underTitle.x, apptest::CentreInWindow(table, rating).x, 1);
  EXPECT_TRUE(apptest::InkDrawnIn(
      *display, *window, *header,
      pf::Rect(rating.minX(), header->bounds().minY(), rating.width(), header->bounds().height())));
  EXPECT_TRUE(
      apptest::InkDrawnIn(*display, *window, table, table.frameOfCellAtColumn_row(journal, 0)));
  shot("reference-table-scrolled-sideways.png");

  // Back to the left edge: the first columns and their titles return.
  ASSERT_TRUE(display->runUntil(
      [&] {
        if (clip.bounds().origin.x <= 0) return true;
        (void)display->scrollSideways(*window, over, -2);
        return false;
      },
      10));
  EXPECT_EQ(header->bounds().origin.x, 0);

  // The scroll bar along the list's foot: its knob dragged to the right end shows the last
  // column again.
  const std::optional<pf::Rect> knob = scroll.horizontalKnobRect();
  const std::optional<pf::Rect> track = scroll.horizontalScrollerRect();
  ASSERT_TRUE(knob && track);
  const pf::Point grip = apptest::CentreInWindow(scroll, *knob);
  ASSERT_TRUE(
      display->drag(*window, grip,
                    apptest::CentreInWindow(
                        scroll, pf::Rect(track->maxX() - 2, knob->minY(), 1, knob->height()))));
  ASSERT_TRUE(display->runUntil([&] {
    return clip.documentVisibleRect().maxX() >= table.rectOfColumn(last).maxX() - 1;
  })) << "visible to "
      << clip.documentVisibleRect().maxX();
  EXPECT_EQ(header->bounds().origin.x, clip.bounds().origin.x);
  shot("reference-table-scroll-bar-dragged.png");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
