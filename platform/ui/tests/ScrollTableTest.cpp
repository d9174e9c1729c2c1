#include <gtest/gtest.h>

#include <optional>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/test/ScopedService.h"
#include "pf/ui/DraggingDestination.h"
#include "pf/ui/DropDispatch.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/RenderHook.h"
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

TEST_F(ScrollTableTest, FrameAndBoundsChangesArePostedOnlyWhenAsked) {
  struct Case {
    const char* name;
    const char* notice;
    void (pf::View::*ask)(bool);
    std::function<void(pf::View&, double)> change;
  };
  const Case cases[] = {
      {"frame", pf::View::FrameDidChangeNotification, &pf::View::setPostsFrameChangedNotifications,
       [](pf::View& v, double n) {
         v.setFrameSize(pf::Size{n, 10});
       }},
      {"bounds", pf::View::BoundsDidChangeNotification,
       &pf::View::setPostsBoundsChangedNotifications,
       [](pf::View& v, double n) {
         v.setBoundsOrigin(pf::Point{0, n});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = pf::make<pf::View>(pf::Rect(0, 0, 10, 10));
    int posts = 0;
    auto token = pf::NotificationCenter::defaultCenter().observe(
        c.notice, pf::Value(pf::Ref<pf::Object>(v)), [&](const pf::Notification&) { ++posts; });
    c.change(*v, 20);
    EXPECT_EQ(posts, 0);
    (v.get()->*c.ask)(true);
    c.change(*v, 30);
    c.change(*v, 30);  // no change, no notice
    EXPECT_EQ(posts, 1);
  }
  // A clip view that posts tells each scroll, from the wheel or from code, once.
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 100, 100));
  scroll->setDocumentView(pf::make<pf::TableView>(pf::Rect(0, 0, 100, 1000)));
  pf::ClipView* clip = scroll->contentView();
  clip->setPostsBoundsChangedNotifications(true);
  std::vector<double> seen;
  auto token = pf::NotificationCenter::defaultCenter().observe(
      pf::View::BoundsDidChangeNotification, pf::Value(pf::Ref<pf::Object>(clip)),
      [&](const pf::Notification&) { seen.push_back(clip->bounds().origin.y); });
  clip->scrollToPoint(pf::Point{0, 250});
  clip->scrollToPoint(pf::Point{0, 5000});
  EXPECT_EQ(seen, (std::vector<double>{250, 900}));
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

// A headed table as wide as its columns: it stays at least as wide as its clip view, a
// headerless list only fills it, and Shift turns the upright wheel sideways, the header
// following the rows. A resize of the pane and a column taken away size it again.
TEST_F(ScrollTableTest, AHeadedTableIsAsWideAsItsColumnsAndShiftWithTheWheelScrollsItSideways) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 100));
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 200, 100));
  scroll->setAutoresizesSubviews(true);
  scroll->contentView()->setAutoresizesSubviews(true);
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 200, 1000));
  table->setAutoresizingMask(pf::View::WidthSizable);
  scroll->setDocumentView(table);
  w->setContentView(scroll);
  const double spacing = table->intercellSpacing().width;
  auto wide = pf::make<pf::TableColumn>("wide", 300);
  table->addTableColumn(wide);
  table->addTableColumn(pf::make<pf::TableColumn>("narrow", 100));
  EXPECT_EQ(table->frame().width(), 200) << "a list without a header fills its pane";
  table->setHeaderView(pf::make<pf::TableHeaderView>(pf::Rect(0, 0, 200, 17)));
  EXPECT_EQ(table->frame().width(), 400 + 2 * spacing);
  pf::ClipView* clip = scroll->contentView();
  pf::View* header = table->headerView();
  ASSERT_TRUE(scroll->horizontalKnobRect());
  auto wheel = [&](double across, double down, std::uint64_t modifiers) {
    pf::Event e;
    e.type = pf::EventType::ScrollWheel;
    e.x = 50;
    e.y = 50;
    e.deltaX = across;
    e.deltaY = down;
    e.modifierFlags = modifiers;
    w->sendEvent(e);
  };
  const struct {
    double across, down;
    std::uint64_t modifiers;
    pf::Point at;
  } steps[] = {
      {-1, 0, 0, {pf::ScrollView::kWheelStep, 0}},
      {0, -1, pf::ShiftKeyMask, {2 * pf::ScrollView::kWheelStep, 0}},
      {0, -100, pf::ShiftKeyMask, {200 + 2 * spacing, 0}},
      {0, -1, 0, {200 + 2 * spacing, pf::ScrollView::kWheelStep}},
      {100, 0, 0, {0, pf::ScrollView::kWheelStep}},
  };
  for (const auto& step : steps) {
    wheel(step.across, step.down, step.modifiers);
    EXPECT_EQ(clip->bounds().origin, step.at) << step.across << " " << step.down;
    EXPECT_EQ(header->bounds().origin.x, clip->bounds().origin.x);
    EXPECT_EQ(static_cast<pf::TableHeaderView*>(header)->columnAtPoint(
                  pf::Point{header->bounds().origin.x + 1, 5}),
              table->columnAtPoint(pf::Point{clip->bounds().origin.x + 1, 0}));
  }
  // A wider pane than the columns: the table fills it and nothing scrolls sideways.
  scroll->setFrameSize(pf::Size{600, 100});
  EXPECT_EQ(table->frame().width(), 600);
  EXPECT_FALSE(scroll->horizontalScrollerRect());
  scroll->setFrameSize(pf::Size{150, 100});
  EXPECT_EQ(table->frame().width(), 400 + 2 * spacing);
  table->removeTableColumn(*wide);
  EXPECT_EQ(table->frame().width(), 150);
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

class FlippedView : public pf::View {
 public:
  using pf::View::View;
  bool isFlipped() const override { return true; }
};

TEST_F(ScrollTableTest, TheScrollerShowsWhatPartIsInSightAndItsKnobDragsTheDocument) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100));
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 100, 100));
  auto table = pf::make<FlippedView>(pf::Rect(0, 0, 100, 400));  // top at 0
  scroll->setDocumentView(table);
  w->setContentView(scroll);
  pf::ClipView* clip = scroll->contentView();
  // A quarter of the document shows: the knob is a quarter of the track, at its top.
  auto track = scroll->verticalScrollerRect();
  auto knob = scroll->verticalKnobRect();
  ASSERT_TRUE(track && knob);
  EXPECT_EQ(*track, (pf::Rect{90, 0, 10, 100}));
  EXPECT_EQ(*knob, (pf::Rect{90, 75, 10, 25}));
  auto mouse = [&](pf::EventType type, double y) {
    pf::Event e;
    e.type = type;
    e.x = 95;
    e.y = y;
    e.clickCount = 1;
    w->sendEvent(e);
  };
  // Taken at its middle and dragged to the track's foot: the document's end shows.
  mouse(pf::EventType::LeftMouseDown, 87.5);
  mouse(pf::EventType::LeftMouseDragged, 12.5);
  mouse(pf::EventType::LeftMouseUp, 12.5);
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 300}));
  EXPECT_EQ(*scroll->verticalKnobRect(), (pf::Rect{90, 0, 10, 25}));
  // A press on the track half-way centres the knob there.
  mouse(pf::EventType::LeftMouseDown, 50);
  mouse(pf::EventType::LeftMouseUp, 50);
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 150}));
  // A click left of the track reaches the table, and a document that fits has no scroller.
  EXPECT_EQ(scroll->hitTest(pf::Point{50, 50}), table.get());
  table->setFrameSize(pf::Size{100, 80});
  EXPECT_FALSE(scroll->verticalScrollerRect());
  EXPECT_EQ(scroll->hitTest(pf::Point{95, 50}), table.get());

  // A table that once filled a taller clip view is as tall as its rows say.
  auto rowsTable = pf::make<pf::TableView>(pf::Rect(0, 0, 100, 400));
  scroll->setDocumentView(rowsTable);
  Rows rows;
  rows.values = {"one", "two"};
  rowsTable->setDataSource(&rows);
  rowsTable->reloadData();
  rowsTable->setFrameSize(pf::Size{100, 400});
  EXPECT_FALSE(scroll->verticalScrollerRect()) << "two rows fit";
  rowsTable->setDataSource(nullptr);
}

TEST_F(ScrollTableTest, FewerRowsAfterAReloadAreShownFromTheTop) {
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 100, 190));
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 100, 190));
  table->addTableColumn(pf::make<pf::TableColumn>("name", 100));
  auto rows = pf::make<Rows>();
  rows->values.assign(200, "row");
  table->setDataSource(rows.get());
  scroll->setDocumentView(table);
  table->reloadData();
  pf::ClipView* clip = scroll->contentView();
  const double step = table->rectOfRow(1).minY();
  EXPECT_EQ(table->frame().height(), 200 * step);
  clip->scrollToPoint(pf::Point{0, 150 * step});
  const long reflected = scroll->reflectCount();

  // A search leaves eight: the table shrinks to the clip view, which scrolls back onto them.
  rows->values.assign(8, "found");
  table->reloadData();
  EXPECT_EQ(table->frame().height(), 190);
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 0}));
  EXPECT_LE(table->rectOfRow(7).maxY(), clip->documentVisibleRect().maxY());
  EXPECT_GT(scroll->reflectCount(), reflected);
  // More rows again: the table grows, and the place kept stays where it was.
  rows->values.assign(40, "more");
  table->reloadData();
  EXPECT_EQ(table->frame().height(), 40 * step);
  EXPECT_EQ(clip->bounds().origin, (pf::Point{0, 0}));
}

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

// Rows that drag out as their names and take drops, noting what they were asked.
class DragRows : public Rows {
 public:
  std::vector<long> written;
  std::vector<std::pair<long, pf::TableViewDropOperation>> proposed;
  std::vector<std::pair<long, pf::TableViewDropOperation>> accepted;
  // A drag from another program goes onto its row, as files onto a reference.
  bool retargetOntoRows = false;
  bool writeRows(pf::TableView&, const std::vector<long>& rows, pf::Pasteboard& pb) {
    written = rows;
    std::string names;
    for (long r : rows)
      names += values[std::size_t(r)] + "\n";
    pb.declareTypes({pf::Pasteboard::kStringType}, nullptr);
    return pb.setString(names, pf::Pasteboard::kStringType);
  }
  bool tableView_writeRows_toPasteboard(pf::TableView& t, const std::vector<long>& rows,
                                        pf::Pasteboard& pb) override {
    return writeRows(t, rows, pb);
  }
  pf::DragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      pf::TableView& table, const pf::DraggingInfo& info, long row,
      pf::TableViewDropOperation op) override {
    proposed.emplace_back(row, op);
    if (info.source.get() == &table) return pf::DragOperation::None;
    if (retargetOntoRows) {
      if (row >= table.numberOfRows()) return pf::DragOperation::None;
      table.setDropRow_dropOperation(row, pf::TableViewDropOperation::On);
    }
    return pf::DragOperation::Copy;
  }
  bool tableView_acceptDrop_row_dropOperation(pf::TableView&, const pf::DraggingInfo& info,
                                              long row, pf::TableViewDropOperation op) override {
    accepted.emplace_back(row, op);
    const std::optional<std::string> text =
        info.pasteboard ? info.pasteboard->stringForType(pf::Pasteboard::kStringType)
                        : std::nullopt;
    if (!text) return false;
    values.insert(values.begin() + row, *text);
    return true;
  }
};

// The drags a display would carry.
class DragHook : public pf::RenderHook {
 public:
  std::vector<pf::View*> begun;
  void changed(const pf::Object&, pf::Change) override {}
  bool beginDraggingSession(pf::View& source, pf::Pasteboard&, const pf::Event&) override {
    begun.push_back(&source);
    return true;
  }
};

// A view that takes drops of text anywhere on it.
class TextWell : public pf::View, public pf::DraggingDestination {
 public:
  using pf::View::View;
  std::vector<std::string> heard;
  pf::DragOperation draggingEntered(const pf::DraggingInfo& info) override {
    heard.push_back("entered");
    return info.pasteboard && info.pasteboard->hasType(pf::Pasteboard::kStringType)
               ? pf::DragOperation::Copy
               : pf::DragOperation::None;
  }
  pf::DragOperation draggingUpdated(const pf::DraggingInfo& info) override {
    heard.push_back("updated");
    return draggingEntered(info);
  }
  void draggingExited(const pf::DraggingInfo&) override { heard.push_back("exited"); }
  bool performDragOperation(const pf::DraggingInfo& info) override {
    heard.push_back("dropped " +
                    info.pasteboard->stringForType(pf::Pasteboard::kStringType).value_or(""));
    return true;
  }
};

TEST_F(ScrollTableTest, RowsDragOutThroughTheDataSourceAndDropsLandOnOrAboveRows) {
  auto hook = std::make_shared<DragHook>();
  pf::test::ScopedService<pf::RenderHook> installed(hook);
  // Two windows of 200 × 200, each a table of rows 19 points apart (row 1: 19 to 38 from
  // the top); the windows are y-up.
  auto makeTable = [](pf::Window& w, DragRows& rows) {
    auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 200, 200));
    w.setContentView(table);
    table->addTableColumn(pf::make<pf::TableColumn>("a", 190));
    table->setDataSource(&rows);
    table->reloadData();
    return table;
  };
  auto from = pf::make<pf::Window>(pf::Rect(0, 0, 200, 200));
  auto to = pf::make<pf::Window>(pf::Rect(300, 0, 200, 200));
  auto fromRows = pf::make<DragRows>();
  fromRows->values = {"zero", "one", "two", "three"};
  auto toRows = pf::make<DragRows>();
  toRows->values = {"only"};
  pf::Ref<pf::TableView> source = makeTable(*from, *fromRows);
  pf::Ref<pf::TableView> target = makeTable(*to, *toRows);
  auto mouse = [&](pf::EventType type, double x, double yFromTop, std::uint64_t mods = 0) {
    pf::Event e;
    e.type = type;
    e.x = x;
    e.y = 200 - yFromTop;
    e.modifierFlags = mods;
    e.clickCount = 1;
    e.windowNumber = from->windowNumber();
    from->sendEvent(e);
  };

  // A press that moves less than the drag distance is a click.
  mouse(pf::EventType::LeftMouseDown, 10, 25);
  mouse(pf::EventType::LeftMouseDragged, 12, 26);
  mouse(pf::EventType::LeftMouseUp, 12, 26);
  EXPECT_TRUE(hook->begun.empty());
  EXPECT_EQ(source->selectedRowIndexes(), (std::set<long>{1}));
  // Rows 1 to 2 selected; a press on row 2 moved drags both.
  mouse(pf::EventType::LeftMouseDown, 10, 45, pf::ShiftKeyMask);
  mouse(pf::EventType::LeftMouseDragged, 10, 60, pf::ShiftKeyMask);
  EXPECT_EQ(fromRows->written, (std::vector<long>{1, 2}));
  ASSERT_EQ(hook->begun, std::vector<pf::View*>{source.get()});
  EXPECT_EQ(pf::Pasteboard::drag()->stringForType(pf::Pasteboard::kStringType), "one\ntwo\n");
  mouse(pf::EventType::LeftMouseDragged, 10, 90);
  EXPECT_EQ(hook->begun.size(), 1u) << "one drag per press";
  mouse(pf::EventType::LeftMouseUp, 10, 90);
  // A plain press on a row of the selection keeps the whole selection for the drag; a
  // release without a drag selects that row alone. The press gave the table the keyboard.
  EXPECT_EQ(from->firstResponder(), source.get());
  fromRows->written.clear();
  mouse(pf::EventType::LeftMouseDown, 10, 25);
  EXPECT_EQ(source->selectedRowIndexes(), (std::set<long>{1, 2}));
  mouse(pf::EventType::LeftMouseDragged, 10, 60);
  EXPECT_EQ(fromRows->written, (std::vector<long>{1, 2}));
  EXPECT_EQ(hook->begun.size(), 2u);
  mouse(pf::EventType::LeftMouseUp, 10, 60);
  EXPECT_EQ(source->selectedRowIndexes(), (std::set<long>{1, 2}));
  mouse(pf::EventType::LeftMouseDown, 10, 45);
  mouse(pf::EventType::LeftMouseUp, 10, 45);
  EXPECT_EQ(source->selectedRowIndexes(), (std::set<long>{2}));
  // A Command-press takes the row out of the selection and drags nothing.
  mouse(pf::EventType::LeftMouseDown, 10, 45, pf::CommandKeyMask);
  mouse(pf::EventType::LeftMouseDragged, 10, 90, pf::CommandKeyMask);
  EXPECT_EQ(hook->begun.size(), 2u);

  // Dropped on the other window: the row's middle half is on the row, its edges above the
  // nearer row, below the rows above the row after the last.
  pf::DraggingInfo drag{pf::Pasteboard::drag(), pf::Weak<pf::Object>(source.get()), {}};
  pf::DropDispatch dispatch;
  struct Case {
    double yFromTop;
    long row;
    pf::TableViewDropOperation op;
  };
  for (const Case& c :
       {Case{9, 0, pf::TableViewDropOperation::On}, Case{2, 0, pf::TableViewDropOperation::Above},
        Case{17, 1, pf::TableViewDropOperation::Above},
        Case{150, 1, pf::TableViewDropOperation::Above}}) {
    SCOPED_TRACE(c.yFromTop);
    drag.location = pf::Point{50, 200 - c.yFromTop};
    EXPECT_EQ(dispatch.draggingUpdated(*to, drag), pf::DragOperation::Copy);
    EXPECT_EQ(toRows->proposed.back(), std::make_pair(c.row, c.op));
    EXPECT_EQ(target->dropRow(), c.row);
  }
  dispatch.draggingExited(drag);
  EXPECT_EQ(target->dropRow(), -1) << "nothing is marked once the drag leaves";
  drag.location = pf::Point{50, 200 - 2};
  ASSERT_TRUE(dispatch.performDragOperation(*to, drag));
  EXPECT_EQ(toRows->accepted.back(), std::make_pair(0L, pf::TableViewDropOperation::Above));
  EXPECT_EQ(toRows->values, (std::vector<std::string>{"one\ntwo\n", "only"}));
  target->reloadData();
  // Onto its own table the source refuses, and nothing is accepted.
  drag.location = pf::Point{50, 200 - 9};
  EXPECT_FALSE(dispatch.performDragOperation(*from, drag));
  EXPECT_TRUE(fromRows->accepted.empty());

  // A drag from another program, which the data source retargets onto the row.
  toRows->retargetOntoRows = true;
  pf::DraggingInfo outside{pf::Pasteboard::withUniqueName(), {}, pf::Point{50, 200 - 21}};
  outside.pasteboard->setString("dropped", pf::Pasteboard::kStringType);
  EXPECT_EQ(dispatch.draggingUpdated(*to, outside), pf::DragOperation::Copy);
  EXPECT_EQ(toRows->proposed.back(), std::make_pair(1L, pf::TableViewDropOperation::Above));
  EXPECT_EQ(target->dropOperation(), pf::TableViewDropOperation::On);
  ASSERT_TRUE(dispatch.performDragOperation(*to, outside));
  EXPECT_EQ(toRows->accepted.back(), std::make_pair(1L, pf::TableViewDropOperation::On));
  outside.location = pf::Point{50, 200 - 150};
  EXPECT_FALSE(dispatch.performDragOperation(*to, outside)) << "no row to drop on";
  EXPECT_EQ(toRows->accepted.size(), 2u);

  // The end of the drag reaches its source: a later move of the same press drags nothing.
  pf::DropDispatch::draggingEnded(source.get(), {}, pf::DragOperation::Copy);
  mouse(pf::EventType::LeftMouseDown, 10, 5);
  pf::DropDispatch::draggingEnded(source.get(), {}, pf::DragOperation::None);
  mouse(pf::EventType::LeftMouseDragged, 10, 90);
  EXPECT_EQ(hook->begun.size(), 2u);
}

TEST_F(ScrollTableTest, ADragGoesToTheDeepestViewUnderItThatTakesDrops) {
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 200));
  auto content = pf::make<pf::View>(pf::Rect(0, 0, 200, 200));
  w->setContentView(content);
  auto well = pf::make<TextWell>(pf::Rect(0, 0, 100, 100));
  content->addSubview(well);
  // A view that takes no drops, inside the well: a drag over it goes to the well.
  auto label = pf::make<pf::View>(pf::Rect(10, 10, 20, 20));
  well->addSubview(label);
  pf::DraggingInfo info{pf::Pasteboard::withUniqueName(), {}, pf::Point{15, 15}};
  info.pasteboard->setString("text", pf::Pasteboard::kStringType);
  EXPECT_EQ(pf::DropDispatch::destinationViewAt(*w, info.location), well.get());
  pf::DropDispatch dispatch;
  EXPECT_EQ(dispatch.draggingUpdated(*w, info), pf::DragOperation::Copy);
  info.location = pf::Point{50, 50};
  EXPECT_EQ(dispatch.draggingUpdated(*w, info), pf::DragOperation::Copy);
  info.location = pf::Point{150, 150};
  EXPECT_EQ(dispatch.draggingUpdated(*w, info), pf::DragOperation::None) << "off the well";
  EXPECT_FALSE(dispatch.performDragOperation(*w, info));
  info.location = pf::Point{50, 50};
  EXPECT_TRUE(dispatch.performDragOperation(*w, info));
  EXPECT_EQ(well->heard,
            (std::vector<std::string>{"entered", "updated", "entered", "exited", "entered",
                                      "updated", "entered", "dropped text"}));
  // A hidden well takes nothing.
  well->setHidden(true);
  EXPECT_EQ(pf::DropDispatch::destinationViewAt(*w, info.location), nullptr);
}

TEST_F(ScrollTableTest, WhereNoViewTakesDropsAWindowThatTakesThemDoes) {
  struct DropWindow : pf::Window, pf::DraggingDestination {
    using pf::Window::Window;
    std::vector<std::string> heard;
    pf::DragOperation draggingEntered(const pf::DraggingInfo&) override {
      heard.push_back("window entered");
      return pf::DragOperation::Copy;
    }
    void draggingExited(const pf::DraggingInfo&) override { heard.push_back("window exited"); }
    bool performDragOperation(const pf::DraggingInfo&) override {
      heard.push_back("window dropped");
      return true;
    }
  };
  auto w = pf::make<DropWindow>(pf::Rect(0, 0, 200, 200));
  auto well = pf::make<TextWell>(pf::Rect(0, 0, 100, 100));
  w->contentView()->addSubview(well);
  pf::DraggingInfo info{pf::Pasteboard::withUniqueName(), {}, pf::Point{150, 150}};
  info.pasteboard->setString("text", pf::Pasteboard::kStringType);
  pf::DropDispatch dispatch;
  EXPECT_EQ(dispatch.draggingUpdated(*w, info), pf::DragOperation::Copy);
  info.location = pf::Point{50, 50};
  EXPECT_EQ(dispatch.draggingUpdated(*w, info), pf::DragOperation::Copy) << "the well's own";
  info.location = pf::Point{150, 150};
  EXPECT_TRUE(dispatch.performDragOperation(*w, info));
  EXPECT_EQ(w->heard, (std::vector<std::string>{"window entered", "window exited", "window entered",
                                                "window entered", "window dropped"}));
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

  // Views on the loop that take no focus (a plain view, a hidden field) are passed over
  // both ways; a loop of such views alone moves nothing.
  auto plain = pf::make<pf::View>(pf::Rect(0, 60, 50, 20));
  auto hidden = pf::make<pf::TextField>(pf::Rect(0, 90, 50, 20));
  hidden->setHidden(true);
  w->contentView()->addSubviews({plain, hidden});
  a->setNextKeyView(plain.get());
  plain->setNextKeyView(hidden.get());
  hidden->setNextKeyView(b.get());
  EXPECT_TRUE(w->selectNextKeyView());
  EXPECT_EQ(w->firstResponder(), b.get());
  EXPECT_TRUE(w->selectPreviousKeyView());
  EXPECT_EQ(w->firstResponder(), a.get());
  b->setNextKeyView(plain.get());
  hidden->setNextKeyView(plain.get());
  ASSERT_TRUE(w->makeFirstResponder(b.get()));
  EXPECT_FALSE(w->selectNextKeyView());
  EXPECT_EQ(w->firstResponder(), b.get());
}

// The help text of a table's row comes from a delegate that gives tool tips, with the cell
// under the pointer; a delegate without one, or a point below the rows, leaves the view's own.
class RowTips : public pf::Object, public pf::TableViewToolTipDelegate {
 public:
  std::optional<pf::String> tableView_toolTipForCell_rect_tableColumn_row_mouseLocation(
      pf::TableView&, pf::Rect& rect, pf::TableColumn* column, long row, pf::Point) override {
    asked.push_back(rect);
    if (row == 1) return std::nullopt;
    return pf::String::literal((column ? column->identifier() : "-") + "@" + std::to_string(row));
  }
  std::vector<pf::Rect> asked;
};

TEST_F(ScrollTableTest, ARowsToolTipComesFromTheDelegateWithItsCell) {
  auto rows = pf::make<Rows>();
  rows->values = {"a", "b", "c"};
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 200, 200));
  table->addTableColumn(pf::make<pf::TableColumn>("1", 100));
  table->addTableColumn(pf::make<pf::TableColumn>("2", 90));
  table->setDataSource(rows.get());
  table->reloadData();
  table->setToolTip(u"the table");
  const pf::Rect cell = table->frameOfCellAtColumn_row(1, 2);
  const pf::Point inCell{cell.minX() + 2, cell.minY() + 2};
  ASSERT_TRUE(table->toolTipAtPoint(inCell));
  EXPECT_EQ(*table->toolTipAtPoint(inCell), u"the table") << "no delegate";
  auto tips = pf::make<RowTips>();
  table->setDelegate(tips.get());
  ASSERT_TRUE(table->toolTipAtPoint(inCell));
  EXPECT_EQ(*table->toolTipAtPoint(inCell), u"2@2");
  EXPECT_EQ(tips->asked.back(), cell);
  const pf::Rect second = table->rectOfRow(1);
  EXPECT_FALSE(table->toolTipAtPoint(pf::Point{second.minX() + 2, second.minY() + 2}));
  ASSERT_TRUE(table->toolTipAtPoint(pf::Point{5, 190}));
  EXPECT_EQ(*table->toolTipAtPoint(pf::Point{5, 190}), u"the table") << "below the rows";
}

}  // namespace
