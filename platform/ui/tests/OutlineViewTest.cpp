/*
 * Tests an outline view over a small tree held in memory. One object serves as both data source
 * and delegate and logs what it is asked and told, so the tests can check which calls were made
 * and in what order, besides the rows and frames that result. They cover row geometry with mixed
 * heights, expansion that the delegate can refuse, the keeping of cell and row views between
 * requests, and mouse presses on cells that do not exist yet.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pf/ui/Button.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// An item of the test tree: a name and its children.
class TreeItem : public pf::Object {
 public:
  explicit TreeItem(std::string n) : name(std::move(n)) {}
  std::string name;
  std::vector<pf::Ref<TreeItem>> children;
};

// The tree's source and the outline's delegate: heights by name, expansion refused while
// `refuse` is set, and a log of what the outline told and asked.
class TreeSource : public pf::Object,
                   public pf::OutlineViewDataSource,
                   public pf::OutlineViewDelegate {
 public:
  // Three roots, of which only "set" has children: 3 rows while it is collapsed, and 5 once
  // expanded (strip, set, a, b, end).
  TreeSource() {
    auto set = pf::make<TreeItem>("set");
    set->children = {pf::make<TreeItem>("a"), pf::make<TreeItem>("b")};
    roots = {pf::make<TreeItem>("strip"), set, pf::make<TreeItem>("end")};
  }
  // The cast is unchecked: it relies on the outline handing back only items it got from this
  // source. A null item means the root and has to be dealt with before its members are used.
  static TreeItem* as(pf::Object* item) { return static_cast<TreeItem*>(item); }

  // A null item asks about the top level, here and in the child lookup below.
  long outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) override {
    return long(item ? as(item)->children.size() : roots.size());
  }
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView&, long index,
                                               pf::Object* item) override {
    return item ? as(item)->children[std::size_t(index)] : roots[std::size_t(index)];
  }
  bool outlineView_isItemExpandable(pf::OutlineView&, pf::Object* item) override {
    return !as(item)->children.empty();
  }
  // The identifier carries the item's name, so a test can tell whose cell it was given. The log
  // entry is written on creation, which makes repeated creation visible.
  pf::Ref<pf::View> outlineView_viewForTableColumn_item(pf::OutlineView&, pf::TableColumn*,
                                                        pf::Object* item) override {
    log.push_back("cell " + as(item)->name);
    if (boxes) {
      auto box = pf::make<pf::Button>();
      box->setButtonType(pf::ButtonType::Switch);
      box->setIdentifier(as(item)->name);
      return box;
    }
    auto cell = pf::make<pf::View>();
    cell->setIdentifier(as(item)->name);
    return cell;
  }
  pf::Ref<pf::View> outlineView_rowViewForItem(pf::OutlineView&, pf::Object* item) override {
    log.push_back("row " + as(item)->name);
    return pf::make<pf::View>();
  }
  // Answering 0 for an item without an entry leaves the row at the outline's standard height, as
  // "end" shows.
  double outlineView_heightOfRowByItem(pf::OutlineView&, pf::Object* item) override {
    auto it = heights.find(as(item)->name);
    return it == heights.end() ? 0 : it->second;
  }
  // Logged before the answer, so a refusal leaves "may expand" in the log with no "will expand"
  // after it.
  bool outlineView_shouldExpandItem(pf::OutlineView&, pf::Object* item) override {
    log.push_back("may expand " + as(item)->name);
    return !refuse;
  }
  void outlineViewItemWillExpand(pf::OutlineView&, pf::Object* item) override {
    log.push_back("will expand " + as(item)->name);
  }
  void outlineViewItemWillCollapse(pf::OutlineView&, pf::Object* item) override {
    log.push_back("will collapse " + as(item)->name);
  }

  std::vector<pf::Ref<TreeItem>> roots;
  std::map<std::string, double> heights{{"strip", 8}, {"set", 30}};
  bool refuse = false;
  bool boxes = false;  // cells are check boxes
  std::vector<std::string> log;
};

class OutlineViewTest : public uitest::UiTest {
 protected:
  OutlineViewTest() {
    // As wide as the outline, so the one column fills the whole row.
    outline->addTableColumn(pf::make<pf::TableColumn>("name", 200));
    outline->setDelegate(source.get());
    outline->setOutlineDataSource(source.get());
  }
  pf::Ref<pf::OutlineView> outline = pf::make<pf::OutlineView>(pf::Rect(0, 0, 200, 400));
  pf::Ref<TreeSource> source = pf::make<TreeSource>();
};

TEST_F(OutlineViewTest, RowsTakeTheDelegatesHeightsAndPointsFindThem) {
  // Spacing 2 below each row; "end" keeps the standard 17.
  EXPECT_EQ(outline->rectOfRow(0), pf::Rect(0, 0, 200, 10));
  // Starts where row 0 ends, at 8 + 2 = 10, and is 30 + 2 = 32 high.
  EXPECT_EQ(outline->rectOfRow(1), pf::Rect(0, 10, 200, 32));
  // Starts at 10 + 32 = 42 and is 17 + 2 = 19 high, so the rows end at 61.
  EXPECT_EQ(outline->rectOfRow(2), pf::Rect(0, 42, 200, 19));
  EXPECT_EQ(outline->rowAtPoint({5, 9.5}), 0);
  // A row owns its top edge but not its bottom one: 9.5 is still row 0, 10 is already row 1, and
  // 61, the end of the last row, is no row at all.
  EXPECT_EQ(outline->rowAtPoint({5, 10}), 1);
  EXPECT_EQ(outline->rowAtPoint({5, 60}), 2);
  EXPECT_EQ(outline->rowAtPoint({5, 61}), -1);
  // Expanding inserts the set's children at the standard height, and the rows after move.
  outline->expandItem_expandChildren(source->roots[1].get(), false);
  ASSERT_EQ(outline->numberOfRows(), 5);
  // The same rectangle as before, but row 2 is now the child "a"; "b" follows at 61 and pushes
  // "end" to 42 + 19 + 19 = 80.
  EXPECT_EQ(outline->rectOfRow(2), pf::Rect(0, 42, 200, 19));
  EXPECT_EQ(outline->rectOfRow(4), pf::Rect(0, 80, 200, 19));
  EXPECT_EQ(outline->rowAtPoint({5, 85}), 4);
  // A drop over the middle of a tall row lands on it.
  EXPECT_EQ(outline->rowAtPoint({5, 26}), 1);
}

TEST_F(OutlineViewTest, TheDelegateMayRefuseAnExpansionAndHearsBeforeEachChange) {
  TreeItem* set = source->roots[1].get();
  source->refuse = true;
  outline->expandItem_expandChildren(set, false);
  EXPECT_FALSE(outline->isItemExpanded(set));
  EXPECT_EQ(outline->numberOfRows(), 3);
  source->refuse = false;
  outline->expandItem_expandChildren(set, false);
  EXPECT_TRUE(outline->isItemExpanded(set));
  outline->collapseItem_collapseChildren(set, false);
  EXPECT_FALSE(outline->isItemExpanded(set));
  // The first "may expand" belongs to the refused attempt. Collapsing is announced but not asked
  // about, so it adds a single entry.
  EXPECT_EQ(source->log, (std::vector<std::string>{"may expand set", "may expand set",
                                                   "will expand set", "will collapse set"}));
}

TEST_F(OutlineViewTest, CellAndRowViewsAreMadeOncePerItemUntilTheItemsReloadOrAreForgotten) {
  // The column comes before the row in these calls. With false as the last argument the call only
  // looks up a view and does not make one.
  pf::View* cell = outline->viewAtColumn_row_makeIfNecessary(0, 1, false);
  EXPECT_EQ(cell, nullptr);  // not made yet, and not asked to be
  cell = outline->viewAtColumn_row_makeIfNecessary(0, 1, true);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->identifier(), "set");
  EXPECT_EQ(cell->frame(), outline->frameOfCellAtColumn_row(0, 1));
  EXPECT_EQ(outline->viewAtColumn_row_makeIfNecessary(0, 1, true), cell);
  pf::View* row = outline->rowViewAtRow_makeIfNecessary(1, true);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->frame(), outline->rectOfRow(1));
  EXPECT_EQ(outline->rowViewAtRow_makeIfNecessary(1, true), row);
  // Each view was requested twice with making allowed, yet the delegate was asked once for the
  // cell and once for the row.
  EXPECT_EQ(source->log, (std::vector<std::string>{"cell set", "row set"}));
  // Forgotten: the next drawing asks again.
  outline->forgetViewsOfItem(source->roots[1].get());
  EXPECT_TRUE(outline->viewAtColumn_row_makeIfNecessary(0, 1, true));
  outline->reloadItems();
  // Reloading drops the cell made just above, and a mere lookup does not bring it back.
  EXPECT_EQ(outline->viewAtColumn_row_makeIfNecessary(0, 1, false), nullptr);
  // There is no row 7, so even a request that may make views gives null and does not reach the
  // delegate.
  EXPECT_EQ(outline->viewAtColumn_row_makeIfNecessary(0, 7, true), nullptr);
  // The third entry is the cell made again after it was forgotten.
  EXPECT_EQ(source->log.size(), 3u);
}

// A press on a cell's check box acts on it though nothing has drawn the cell yet: the window
// just shown and not yet painted, or the items just reloaded.
TEST_F(OutlineViewTest, APressOnACheckBoxCellNotYetDrawnChecksIt) {
  // Set before any cell is made, since the delegate reads it only when it makes one.
  source->boxes = true;
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 200, 400));
  // The presses go through the window, so the outline has to be inside it to receive them.
  window->setContentView(outline);
  // Clicks the middle of the row's cell and returns its check box. The lookup at the end must not
  // make a cell: that way a box that is found proves the press itself made it.
  const auto press = [&](long row) {
    const pf::Rect cell = outline->frameOfCellAtColumn_row(0, row);
    // The null target view asks for window coordinates, which the events carry.
    const pf::Point at = outline->convertPointTo(
        pf::Point{cell.minX() + cell.width() / 2, cell.minY() + cell.height() / 2}, nullptr);
    // A click is a press and a release; both are sent at the same point.
    for (pf::EventType type : {pf::EventType::LeftMouseDown, pf::EventType::LeftMouseUp}) {
      pf::Event e;
      e.type = type;
      e.x = at.x;
      e.y = at.y;
      e.clickCount = 1;
      window->sendEvent(e);
    }
    return dynamic_cast<pf::Button*>(outline->viewAtColumn_row_makeIfNecessary(0, row, false));
  };
  // With "set" collapsed, row 2 is "end".
  pf::Button* box = press(2);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->identifier(), "end");
  EXPECT_EQ(box->state(), pf::OnState);
  // A second press turns the box off again, which shows the same box was kept; a fresh one would
  // come out on.
  EXPECT_EQ(press(2)->state(), pf::OffState);
  outline->reloadItems();
  // The reload threw the boxes away, so this press meets a cell that has to be made anew.
  box = press(0);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->identifier(), "strip");
  EXPECT_EQ(box->state(), pf::OnState);
}

}  // namespace
