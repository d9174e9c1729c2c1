#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class ScrollTableTest : public uitest::UiTest {};

TEST_F(ScrollTableTest, AutoresizingSharesTheChangeAmongTheFlexibleParts) {
  // A 100 × 50 child at (20, 30) of a 200 × 100 parent; the parent grows by (40, 20).
  struct Case {
    const char* name;
    unsigned mask;
    pf::Rect after;
  };
  using V = pf::View;
  const Case cases[] = {
      {"fixed", V::NotSizable, {20, 30, 100, 50}},
      {"width", V::WidthSizable, {20, 30, 140, 50}},
      {"left margin", V::MinXMargin, {60, 30, 100, 50}},
      // left 20 and width 100 share 40 in proportion: 20/120 and 100/120
      {"left margin and width",
       V::MinXMargin | V::WidthSizable,
       {20 + 40 * 20.0 / 120, 30, 100 + 40 * 100.0 / 120, 50}},
      {"height and bottom margin",
       V::HeightSizable | V::MinYMargin,
       {20, 30 + 20 * 30.0 / 80, 100, 50 + 20 * 50.0 / 80}},
      {"width and height", V::WidthSizable | V::HeightSizable, {20, 30, 140, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = pf::make<pf::View>(pf::Rect(0, 0, 200, 100));
    auto child = pf::make<pf::View>(pf::Rect(20, 30, 100, 50));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrameSize(pf::Size{240, 120});
    EXPECT_EQ(child->frame(), c.after);
  }
  // Shrinking never makes a size negative.
  auto parent = pf::make<pf::View>(pf::Rect(0, 0, 200, 100));
  auto child = pf::make<pf::View>(pf::Rect(0, 0, 200, 100));
  child->setAutoresizingMask(V::WidthSizable);
  parent->addSubview(child);
  parent->setFrameSize(pf::Size{-50, 100});
  EXPECT_EQ(child->frame().width(), 0);
}

TEST_F(ScrollTableTest, FrameChangesArePostedOnlyWhenAsked) {
  auto v = pf::make<pf::View>(pf::Rect(0, 0, 10, 10));
  int posts = 0;
  auto token = pf::NotificationCenter::defaultCenter().observe(
      pf::View::FrameDidChangeNotification, pf::Value(pf::Ref<pf::Object>(v)),
      [&](const pf::Notification&) { ++posts; });
  v->setFrameSize(pf::Size{20, 10});
  EXPECT_EQ(posts, 0);
  v->setPostsFrameChangedNotifications(true);
  v->setFrameSize(pf::Size{30, 10});
  v->setFrameSize(pf::Size{30, 10});  // no change, no notice
  EXPECT_EQ(posts, 1);
}

TEST_F(ScrollTableTest, ClipViewScrollsTheLeastDistanceAndClamps) {
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 100, 100));
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 100, 1000));
  scroll->setDocumentView(table);
  pf::ClipView* clip = scroll->contentView();
  EXPECT_TRUE(clip->isFlipped());
  EXPECT_TRUE(clip->scrollRectToVisible(pf::Rect(0, 150, 10, 19)));
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 69}));  // bottom edge just shown
  EXPECT_TRUE(clip->scrollRectToVisible(pf::Rect(0, 10, 10, 19)));
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 10}));  // top edge just shown
  EXPECT_FALSE(clip->scrollRectToVisible(pf::Rect(0, 20, 10, 19)));
  clip->scrollToPoint(pf::Point{0, 5000});
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 900}));
  EXPECT_EQ(clip->documentVisibleRect(), pf::Rect(0, 900, 100, 100));
  // The clip view follows its scroll view.
  scroll->setFrameSize(pf::Size{150, 300});
  EXPECT_EQ(scroll->contentSize(), (pf::Size{150, 300}));
}

TEST_F(ScrollTableTest, TheWheelOverAViewScrollsItsScrollViewClampedToTheDocument) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100));
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 100, 100));
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 100, 1000));
  scroll->setDocumentView(table);
  w->setContentView(scroll);
  pf::ClipView* clip = scroll->contentView();
  auto wheel = [&](double steps) {
    pf::Event e;
    e.type = pf::EventType::ScrollWheel;
    e.x = 50;
    e.y = 50;
    e.deltaY = steps;
    w->sendEvent(e);  // reaches the table under the pointer, then its scroll view
  };
  // Turned toward the person: down the document, one wheel step at a time.
  wheel(-3);
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 3 * pf::ScrollView::kWheelStep}));
  wheel(1);
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 2 * pf::ScrollView::kWheelStep}));
  wheel(-100);
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 900}));
  wheel(100);
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 0}));
}

class Rows : public pf::Object, public pf::TableViewDataSource {
 public:
  std::vector<std::string> values;
  long numberOfRowsInTableView(pf::TableView&) override { return long(values.size()); }
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn&,
                                                    long row) override {
    return pf::Value(values[std::size_t(row)]);
  }
  void tableView_setObjectValue_forTableColumn_row(pf::TableView&, const pf::Value& v,
                                                   pf::TableColumn&, long row) override {
    values[std::size_t(row)] = v.stringValue();
  }
};

TEST_F(ScrollTableTest, TableSelectsByClickAndStoresAnEditThroughItsDataSource) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 200));
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 200, 200));
  w->setContentView(table);
  table->addTableColumn(pf::make<pf::TableColumn>("a", 97));
  table->addTableColumn(pf::make<pf::TableColumn>("b", 97));
  auto rows = pf::make<Rows>();
  rows->values = {"zero", "one", "two", "three"};
  table->setDataSource(rows.get());
  table->reloadData();
  ASSERT_EQ(table->numberOfRows(), 4);

  int changes = 0;
  auto token = pf::NotificationCenter::defaultCenter().observe(
      pf::TableView::SelectionDidChangeNotification, {},
      [&](const pf::Notification&) { ++changes; });
  // Row 2 is 38 to 57 points from the top; the window is y-up.
  auto click = [&](double y, std::uint64_t mods) {
    pf::Event e;
    e.type = pf::EventType::LeftMouseDown;
    e.x = 10;
    e.y = 200 - y;
    e.modifierFlags = mods;
    table->mouseDown(e);
  };
  click(40, 0);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{2}));
  click(5, pf::ShiftKeyMask);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0, 1, 2}));
  click(25, pf::CommandKeyMask);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0, 2}));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(table->columnAtPoint(pf::Point{120, 0}), 1);

  table->editColumn_row_withEvent_select(1, 3, nullptr, true);
  ASSERT_NE(table->currentEditor(), nullptr);
  EXPECT_EQ(table->currentEditor()->string(), u"three");
  EXPECT_EQ(w->firstResponder(), table->currentEditor());
  table->currentEditor()->setString(u"drei");
  table->textDidEndEditing({});
  EXPECT_EQ(rows->values[3], "drei");
  EXPECT_EQ(table->editedRow(), -1);

  rows->values.resize(1);
  table->reloadData();
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));  // rows past the end dropped
}

// Counts the double actions a table sends and the row it reports.
class DoubleClicks : public pf::Object {
 public:
  std::vector<long> rows;
  pf::TableView* table = nullptr;
  void opened(pf::Object*) { rows.push_back(table->clickedRow()); }
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<DoubleClicks>(pf::Object::classMethods())
                              .action("opened:", &DoubleClicks::opened);
    return t;
  }
};

TEST_F(ScrollTableTest, TheSecondClickOfADoubleClickOnARowSendsTheDoubleAction) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 200));
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 200, 200));
  w->setContentView(table);
  table->addTableColumn(pf::make<pf::TableColumn>("a", 197));
  auto rows = pf::make<Rows>();
  rows->values = {"zero", "one", "two"};
  table->setDataSource(rows.get());
  table->reloadData();
  auto target = pf::make<DoubleClicks>();
  target->table = table.get();
  table->setTarget(target.get());
  auto click = [&](double y, int count, std::uint64_t mods = 0) {
    pf::Event e;
    e.type = pf::EventType::LeftMouseDown;
    e.x = 10;
    e.y = 200 - y;
    e.clickCount = count;
    e.modifierFlags = mods;
    table->mouseDown(e);
  };
  // Without a double action a double click only selects.
  click(40, 1);
  click(40, 2);
  EXPECT_TRUE(target->rows.empty());
  table->setDoubleAction(pf::Selector("opened:"));
  click(25, 1);
  click(25, 2);
  EXPECT_EQ(target->rows, std::vector<long>{1});
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{1}));
  // Below the last row, or with Shift or Command, nothing opens.
  click(150, 2);
  click(5, 2, pf::ShiftKeyMask);
  click(5, 2, pf::CommandKeyMask);
  EXPECT_EQ(target->rows, std::vector<long>{1});
  EXPECT_EQ(table->clickedRow(), 0);
}

TEST_F(ScrollTableTest, AClickOnASegmentSelectsItAndSendsTheAction) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 300, 100));
  auto segments = pf::make<pf::SegmentedControl>(pf::Rect(0, 0, 300, 24));
  w->contentView()->addSubview(segments);
  segments->setSegmentCount(3);
  segments->setWidth(60, 0);  // the other two share the 240 points left
  segments->setEnabled(false, 2);
  struct Case {
    double x;
    long selected;
  } cases[] = {{30, 0}, {100, 1}, {250, 1}, {299, 1}};
  for (const Case& c : cases) {
    pf::Event e;
    e.type = pf::EventType::LeftMouseDown;
    e.x = c.x;
    e.y = 12;
    e.clickCount = 1;
    segments->mouseDown(e);
    EXPECT_EQ(segments->selectedSegment(), c.selected) << c.x;
  }
  EXPECT_EQ(segments->segmentAtPoint(pf::Point{250, 12}), 2);
  EXPECT_EQ(segments->segmentAtPoint(pf::Point{250, 30}), -1);
}

// Takes the header's clicks as a sorting list does.
class ColumnClicks : public pf::Object {
 public:
  std::vector<std::string> clicked;
  void tableView_didClickTableColumn(pf::TableView&, pf::TableColumn& column) {
    clicked.push_back(column.identifier());
  }
  const pf::MethodTable& methods() const override {
    static const auto t =
        pf::MethodTable::of<ColumnClicks>(pf::Object::classMethods())
            .method("tableView:didClickTableColumn:", &ColumnClicks::tableView_didClickTableColumn);
    return t;
  }
};

TEST_F(ScrollTableTest, ATablesHeaderSitsAboveItsRowsAndItsClicksReachTheDelegate) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 300, 200));
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
  scroll->setAutoresizesSubviews(true);
  w->setContentView(scroll);
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 300, 200));
  table->addTableColumn(pf::make<pf::TableColumn>("author", 97));
  table->addTableColumn(pf::make<pf::TableColumn>("year", 97));
  scroll->setDocumentView(table);
  EXPECT_EQ(scroll->contentView()->frame(), pf::Rect(0, 0, 300, 200));

  // Given a header, the scroll view keeps its height at the top for it.
  auto header = pf::make<pf::TableHeaderView>(pf::Rect(0, 0, 300, 17));
  table->setHeaderView(header);
  EXPECT_EQ(header->tableView(), table.get());
  EXPECT_EQ(header->superview(), scroll.get());
  EXPECT_EQ(header->frame(), pf::Rect(0, 183, 300, 17));
  EXPECT_EQ(scroll->contentView()->frame(), pf::Rect(0, 0, 300, 183));
  // and keeps it so as it changes, also through a size too small for it.
  scroll->setFrameSize(pf::Size{0, 0});
  EXPECT_EQ(scroll->contentView()->frame().size, (pf::Size{0, 0}));
  scroll->setFrameSize(pf::Size{400, 300});
  EXPECT_EQ(header->frame(), pf::Rect(0, 283, 400, 17));
  EXPECT_EQ(scroll->contentView()->frame(), pf::Rect(0, 0, 400, 283));

  auto clicks = pf::make<ColumnClicks>();
  table->setDelegate(clicks.get());
  auto click = [&](double x) {
    pf::Event e;
    e.type = pf::EventType::LeftMouseDown;
    e.x = x;
    e.y = 290;  // in the strip, 10 points below the window's top
    header->mouseDown(e);
  };
  click(120);
  click(20);
  click(350);  // right of the last column: nothing
  EXPECT_EQ(clicks->clicked, (std::vector<std::string>{"year", "author"}));

  table->setIndicatorImage_inTableColumn("NSAscendingSortIndicator", *table->tableColumns()[1]);
  EXPECT_EQ(table->tableColumns()[1]->indicatorImageName(), "NSAscendingSortIndicator");
  EXPECT_TRUE(table->tableColumns()[0]->indicatorImageName().empty());

  // Without the header the rows take the whole height again.
  table->setHeaderView(nullptr);
  EXPECT_EQ(header->superview(), nullptr);
  EXPECT_EQ(scroll->contentView()->frame(), pf::Rect(0, 0, 400, 300));
}

TEST_F(ScrollTableTest, KeyViewLoopMovesFocusBothWays) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 200));
  auto a = pf::make<pf::TextField>(pf::Rect(0, 0, 50, 20));
  auto b = pf::make<pf::TextField>(pf::Rect(0, 30, 50, 20));
  w->contentView()->addSubviews({a, b});
  a->setNextKeyView(b.get());
  b->setNextKeyView(a.get());
  ASSERT_TRUE(w->makeFirstResponder(a.get()));
  EXPECT_TRUE(w->selectNextKeyView());
  EXPECT_EQ(w->firstResponder(), b.get());
  EXPECT_TRUE(w->selectPreviousKeyView());
  EXPECT_EQ(w->firstResponder(), a.get());
}

}  // namespace
