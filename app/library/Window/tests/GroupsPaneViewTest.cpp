/*
 * Checks the groups outline of a library window: its layout, expansion notices, context menu,
 * printing, row drawing and the engine's group-set requests. The outline gets its rows from a
 * small tree of nodes through a data source that is also its delegate. A right click is turned
 * into part codes by that source, then offered to the group controller, and a menu is built only
 * if the controller agrees. Expansion notices wait in the run loop, so a test must run the driver
 * before it looks for them. Engine requests take another way, through a callback found by the
 * outline's proxy key, and reach the same controller as messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupWindowCallback.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/OZProxy.h"
#include "app/core/Controllers/OZProxyRegistry.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/library/Window/Groups/GroupsTableCellView.h"
#include "app/library/Window/Groups/GroupsTableRowView.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/testsupport/core/StubController.h"
#include "pf/MethodTable.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"

namespace {

// The outline hands items back as plain object pointers, which the data source casts to this
// class, so no other kind of object may be put in the tree.
class GroupNode : public pf::Object {
 public:
  explicit GroupNode(std::string n) : name(std::move(n)) {}
  std::string name;
  std::vector<pf::Ref<GroupNode>> children;
};

// Group sets and groups, with the part codes of each row: part = row + 1, subpart = 7.
class FakeGroupsController : public pf::Object,
                             public pf::OutlineViewDataSource,
                             public GroupsViewDataSource,
                             public GroupsViewDelegate {
 public:
  std::vector<pf::Ref<GroupNode>> sets;
  std::vector<std::string> notices;

  // A null item stands for the root, whose children are the group sets.
  long outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) override {
    return long(item ? static_cast<GroupNode*>(item)->children.size() : sets.size());
  }
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView&, long i,
                                               pf::Object* item) override {
    return item ? static_cast<GroupNode*>(item)->children[size_t(i)] : sets[size_t(i)];
  }
  bool outlineView_isItemExpandable(pf::OutlineView&, pf::Object* item) override {
    return item && !static_cast<GroupNode*>(item)->children.empty();
  }
  // A negative row, as for a click that hits no row, has no codes and is refused. Row 1 gives part
  // 2 and subpart 7.
  bool rowToPartCodes_part_subpart(long row, std::int64_t& part, std::int64_t& subpart) override {
    if (row < 0) return false;
    part = row + 1;
    subpart = 7;
    return true;
  }
  // The notices are kept as text in the order they arrive, so a test can compare both what was
  // told and how often.
  void outlineView_didExpandItem_expandChildren(GroupsView&, pf::Object* item, bool) override {
    notices.push_back("expanded " + static_cast<GroupNode*>(item)->name);
  }
  void outlineView_didCollapseItem_collapseChildren(GroupsView&, pf::Object* item, bool) override {
    notices.push_back("collapsed " + static_cast<GroupNode*>(item)->name);
  }
};

// Notes the codes of the last right click and answers as the test tells it to; the answer decides
// whether a menu is built.
class RightClickController : public apptest::StubController<> {
 public:
  bool answer = true;
  std::vector<std::int64_t> clicked;
  bool RightClick(std::int64_t part, std::int64_t subpart, bool) override {
    clicked = {part, subpart};
    return answer;
  }
  Controller::CBaseController* base() { return this; }
};

class PrintingDocument : public pf::Object {
 public:
  int printed = 0;
  void print(pf::Object*) { ++printed; }
  // The outline reaches print: by its name through this table, which is built once and extends
  // that of pf::Object.
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<PrintingDocument>(pf::Object::classMethods())
                              .action("print:", &PrintingDocument::print);
    return t;
  }
};

class GroupsPaneView : public ::testing::Test {
 protected:
  // Order matters here: groups is declared before view, so it is destroyed after the view that
  // uses it as data source and delegate.
  pf::test::TestRuntime runtime;
  pf::Ref<FakeGroupsController> groups = pf::make<FakeGroupsController>();
  pf::Ref<GroupsView> view = pf::make<GroupsView>(pf::Rect(0, 0, 220, 400));
  pf::Ref<GroupNode> mine = pf::make<GroupNode>("My Groups");
  pf::Ref<GroupNode> topics = pf::make<GroupNode>("Topics");

  // The tree is My Groups, holding Topics (with Leaf) and Reading, followed by Online. Nothing is
  // expanded yet, so only My Groups and Online have rows at the start.
  void SetUp() override {
    OZColorExtensions::appAppearanceChanged();
    topics->children = {pf::make<GroupNode>("Leaf")};
    mine->children = {topics, pf::make<GroupNode>("Reading")};
    groups->sets = {mine, pf::make<GroupNode>("Online")};
    view->setOutlineDataSource(groups.get());
    view->setDelegate(groups.get());
  }
  // The coordinates are the window's, with y growing upwards from the bottom of the 400-point
  // view.
  static pf::Event rightClickAt(double x, double y) {
    pf::Event e;
    e.type = pf::EventType::RightMouseDown;
    e.x = x;
    e.y = y;
    return e;
  }
};

TEST_F(GroupsPaneView, DisclosureTrianglesIndent24PointsALevelAndCentre) {
  view->expandItem_expandChildren(mine.get(), true);
  ASSERT_EQ(view->numberOfRows(), 5);  // My Groups, Topics, Leaf, Reading, Online
  // The distance from one row's top to the next is the row height plus the gap between rows, and
  // every expected position is worked out from it.
  const double step = view->rowHeight() + view->intercellSpacing().height;
  // The triangle is 16 points square and centred in the step. With a step of 24, for example, its
  // y would be 4 in row 0 and 24 + 4 = 28 in row 1, while x goes from 16 to 16 + 24 = 40.
  EXPECT_EQ(view->frameOfOutlineCellAtRow(0), pf::Rect(16, (step - 16) / 2, 16, 16));
  EXPECT_EQ(view->frameOfOutlineCellAtRow(1), pf::Rect(40, step + (step - 16) / 2, 16, 16));
  // A level-2 row starts at 64; a row that does not expand keeps its empty frame.
  EXPECT_EQ(view->levelForRow(2), 2);
  EXPECT_EQ(view->frameOfOutlineCellAtRow(2), pf::Rect());
  // With a child of its own, Leaf can now be expanded. Its triangle appears without a reload, at
  // 16 + 2 * 24 = 64.
  topics->children[0]->children = {pf::make<GroupNode>("Deeper")};
  EXPECT_EQ(view->frameOfOutlineCellAtRow(2).minX(), 64);
}

TEST_F(GroupsPaneView, ExpansionNoticesComeOnALaterTurnAndOnlyWhenTheyStillHold) {
  // Only My Groups itself is expanded, so a single notice is due, and it must not come before the
  // driver has run.
  view->expandItem_expandChildren(mine.get(), false);
  EXPECT_TRUE(groups->notices.empty());
  runtime.driver().runUntilIdle();
  EXPECT_EQ(groups->notices, std::vector<std::string>{"expanded My Groups"});
  groups->notices.clear();
  // Expanded and collapsed again before the queue runs: no expansion notice.
  view->expandItem_expandChildren(topics.get(), false);
  view->collapseItem_collapseChildren(topics.get(), false);
  runtime.driver().runUntilIdle();
  // The state is looked at when the queue runs: Topics is closed by then, so only the collapse is
  // reported.
  EXPECT_EQ(groups->notices, std::vector<std::string>{"collapsed Topics"});
}

TEST_F(GroupsPaneView, TheContextMenuComesFromTheGroupController) {
  RightClickController controller;
  view->setGroupController(controller.base());
  std::vector<std::int64_t> built;
  // The builder keeps the codes it is given, to show that they are the same ones the controller
  // was asked about.
  view->setDynamicMenuBuilder(
      [&](Controller::CBaseController*, std::int64_t part, std::int64_t subpart) {
        built = {part, subpart};
        return pf::make<pf::Menu>(u"Group");
      });
  const double step = view->rowHeight() + view->intercellSpacing().height;
  // The view is flipped: its top row is at the top of the window's coordinates.
  auto clickOnRow = [&](long row) { return rightClickAt(20, 400 - (double(row) + 0.5) * step); };
  // The click is at the middle of row 1: with a step of 24, y would be 400 - 1.5 * 24 = 364. That
  // row is Online, since nothing is expanded, and its part is 1 + 1 = 2.
  pf::Ref<pf::Menu> menu = view->menuForEvent(clickOnRow(1));
  ASSERT_TRUE(menu);
  EXPECT_EQ(view->menu(), menu.get());
  EXPECT_EQ(controller.clicked, (std::vector<std::int64_t>{2, 7}));
  EXPECT_EQ(built, (std::vector<std::int64_t>{2, 7}));
  // Empty space below the last row: no menu.
  EXPECT_FALSE(view->menuForEvent(rightClickAt(20, 10)));
  // The menu of the earlier click is dropped as well, so a click on empty space cannot bring it up
  // again.
  EXPECT_EQ(view->menu(), nullptr);
  // When the controller declines the click there is no menu, even on a row that has part codes.
  controller.answer = false;
  EXPECT_FALSE(view->menuForEvent(clickOnRow(0)));
  view->setOutlineDataSource(nullptr);
  EXPECT_FALSE(view->menuForEvent(clickOnRow(0)));
}

TEST_F(GroupsPaneView, PrintingGoesToTheDocumentAndTheDisclosureIsTheLightTriangle) {
  auto document = pf::make<PrintingDocument>();
  view->setLibraryDocument(document.get());
  view->print(nullptr);
  EXPECT_EQ(document->printed, 1);
  pf::Ref<pf::View> disclosure =
      view->makeViewWithIdentifier_owner(pf::OutlineView::DisclosureButtonKey, nullptr);
  ASSERT_TRUE(dynamic_cast<pf::Button*>(disclosure.get()));
  EXPECT_EQ(disclosure->identifier(), pf::OutlineView::DisclosureButtonKey);
  // An identifier the outline does not know gives null, not an empty view.
  EXPECT_FALSE(view->makeViewWithIdentifier_owner("NoSuchCell", nullptr));
}

TEST_F(GroupsPaneView, RowsHoverAndDrawTheirSelectionInThePaletteColours) {
  // The first argument decides whether the row follows the mouse. With true the tracking area
  // covers the whole row; with false, as further down, there is none and so no hover colour.
  GroupsTableRowView row(true, pf::Rect(0, 0, 220, 24));
  EXPECT_TRUE(row.hasTrackingArea());
  EXPECT_EQ(row.trackingRect(), pf::Rect(0, 0, 220, 24));
  row.mouseEntered();
  EXPECT_EQ(row.backgroundColor(), OZColorExtensions::ozGroupHoverBackgroundColor().get());
  row.mouseExited();
  // Leaving the row puts back the clear colour, so no hover background stays behind.
  EXPECT_EQ(row.backgroundColor(), pf::Color::clearColor().get());
  EXPECT_FALSE(GroupsTableRowView(false).hasTrackingArea());

  pf::GraphicsContext g;
  row.drawSelectionInRect(g, row.bounds());
  // A selection is drawn in two steps. The colours change from the selected pair to the focused
  // one once the row is emphasized.
  ASSERT_EQ(g.drawList().size(), 2u);
  EXPECT_EQ(g.drawList()[0].color, OZColorExtensions::ozSelectedGroupTextBackgroundColor());
  row.setEmphasized(true);
  // The draw list keeps growing until it is cleared, so each drawing is checked on its own.
  g.clear();
  row.drawSelectionInRect(g, row.bounds());
  EXPECT_EQ(g.drawList()[1].color, OZColorExtensions::ozFocusedGroupTextBackgroundColor());
  row.setSelectionHighlightStyle(GroupsTableRowView::kSelectionHighlightNone);
  g.clear();
  row.drawSelectionInRect(g, row.bounds());
  EXPECT_TRUE(g.drawList().empty());
}

TEST_F(GroupsPaneView, DividerCellsDrawOneLine) {
  GroupsTableTopBorderCellView top(pf::Rect(0, 0, 200, 10));
  GroupsTableRowSeparatorCellView middle(pf::Rect(0, 0, 200, 10));
  pf::GraphicsContext g;
  top.drawRect(g, top.bounds());
  middle.drawRect(g, middle.bounds());
  ASSERT_EQ(g.drawList().size(), 2u);
  // In bounds 10 points high the top border's line lies at y = 10 and the separator's at the
  // middle, y = 5; both run the full width of 200.
  EXPECT_EQ(g.drawList()[0].points, (std::vector<pf::Point>{{0, 10}, {200, 10}}));
  EXPECT_EQ(g.drawList()[1].points, (std::vector<pf::Point>{{0, 5}, {200, 5}}));
  EXPECT_EQ(g.drawList()[0].color, OZColorExtensions::ozSidebarDividingLineColor());
}

}  // namespace

namespace {

// The engine's group-set requests: a callback made for the outline's proxy key carries
// each to the group controller as its message and answers the controller's result, and
// answers for itself once the controller or the outline has gone.
TEST_F(GroupsPaneView, GroupRequestsReachTheControllerThroughACallbackFoundByItsKey) {
  RightClickController controller;
  // The count gets an answer different from every other message, so a result of 12 or 7 shows
  // which message the controller was sent.
  controller.onMessage = [](std::int64_t code, Controller::ParameterVector*) {
    return code == Controller::BusMsg::kGroupSetCount ? 12 : 7;
  };
  view->setGroupController(controller.base());
  auto proxy = pf::make<Refloom::OZProxy>(view.get());
  // getCallback() finds the callback by the proxy's key, so the proxy must be registered and given
  // to the view before it is called.
  Refloom::OZProxyRegistry::registerProxy(*proxy);
  view->setOzProxy(proxy);
  Ovalith::CBasePtr<Refloom::IWindowCallback> made;
  ASSERT_TRUE(view->getCallback(made.Out()));
  // This is a plain pointer into the callback that made holds. It stays usable to the end of the
  // test, even after the view is gone.
  auto* requests = dynamic_cast<Refloom::IGroupWindowCallback*>(made.get());
  ASSERT_TRUE(requests);
  EXPECT_EQ(requests->GetType(), 4);

  // Each request as its message, its arguments by address or by value, in order.
  const std::string id = "17";
  std::vector<std::string> members;
  EXPECT_EQ(requests->GetMembers(id, members), 7);
  EXPECT_EQ(controller.received.back(), Controller::BusMsg::kGroupSetMembers);
  // The strings travel as addresses, so the controller can write its result directly into members.
  // They must therefore live until the call returns.
  EXPECT_EQ(controller.lastParams, (Controller::ParameterVector{Controller::Wire::Word(&id),
                                                                Controller::Wire::Word(&members)}));
  const char* groupId = "5";
  EXPECT_EQ(requests->AddMember(id, groupId), 7);
  EXPECT_EQ(controller.received.back(), Controller::BusMsg::kAddGroupSetMember);
  EXPECT_EQ(controller.lastParams, (Controller::ParameterVector{Controller::Wire::Word(&id),
                                                                Controller::Wire::Word(groupId)}));
  std::string setId;
  EXPECT_EQ(requests->Create(L"Field notes", -2, setId), 7);
  ASSERT_EQ(controller.lastParams.size(), 3u);
  EXPECT_EQ(controller.lastParams[1], -2) << "a negative position reaches the controller";
  EXPECT_EQ(requests->GetCount(), 12) << "the controller's count, unchanged";
  const std::size_t asked = controller.received.size();
  // Both dates are answered with 23004 by the callback itself; the number of messages the
  // controller has received stays the same.
  EXPECT_EQ(requests->GetCreated(id), 23004);
  EXPECT_EQ(requests->GetModified(id), 23004);
  EXPECT_EQ(controller.received.size(), asked) << "dates are not asked of the controller";

  // Without a controller: 23008, the count -1.
  view->setGroupController(nullptr);
  std::wstring name;
  // The outline is still there but has no controller to ask. The dates go on answering 23004,
  // since they never needed one.
  EXPECT_EQ(requests->GetName(id, name), 23008);
  EXPECT_EQ(requests->GetCount(), -1);
  EXPECT_EQ(requests->GetCreated(id), 23004);

  // The outline gone: the callback answers for itself.
  view = nullptr;
  // The test's own reference to the proxy is given up too, so it cannot keep alive what the
  // callback looks for.
  proxy = nullptr;
  EXPECT_EQ(requests->GetType(), 0);
  EXPECT_EQ(requests->GetMembers(id, members), 23008);
  EXPECT_EQ(requests->AddMember(id, groupId), 23008);
  EXPECT_EQ(requests->Remove(groupId), 23008);
  EXPECT_EQ(requests->GetCount(), -1);
  // With the outline gone the dates change from 23004 to -1, and the type from 4 to 0, which lets
  // a caller tell this state from a missing controller.
  EXPECT_EQ(requests->GetCreated(id), -1);
  EXPECT_EQ(requests->GetModified(id), -1);
}

}  // namespace
