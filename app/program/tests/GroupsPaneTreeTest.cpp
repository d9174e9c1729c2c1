// The groups pane's mirror tree against the program's own group controller over a real
// library: after every change the controller makes (groups added, renamed in place, deleted
// in the engine, sets collapsed, expanded and moved) the tree kept row by row equals a tree
// built from scratch, each node's value is its row, and each set shows the store's groups.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CStandardGroupSet.h"
#include "app/groups/GroupPaneMessages.h"
#include "app/groups/GroupTypes.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/IdleTasks.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "pf/TextConversion.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/Pasteboard.h"

namespace {

using Controller::ParameterVector;
using Ovalith::CBasePtr;
namespace WindowMsg = Controller::WindowMsg;

// The group controller with the library window's side: the pane's codes go to the pane.
class PaneSideController : public apptest::QuietWindowSide<CGroupController> {
 public:
  explicit PaneSideController(HVServices::IDatabase* database) : db(database) {}
  // Stands in for the window. Counting comes first, then the answers the window owes, then the
  // pane's range of codes, then the broadcast codes. A broadcast that no branch here answers falls
  // through to the controller's own AcceptMessage, so the order of the branches decides who
  // answers.
  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    // Counted before any branch can return, so a code answered with 0 or sent before the pane
    // exists is in the map too.
    ++sent[code];
    // A resize of no rows, or a redraw of everything, makes the pane read all rows again.
    if (params && params->size() >= 2 &&
        ((code == WindowMsg::kPartSizeChanged && (*params)[1] == 0) ||
         (code == WindowMsg::kRedrawPart && (*params)[1] != 0)))
      ++fullReloads;
    // The window answers for its reference list, the pane for its rows.
    if (code == WindowMsg::kSelectedReferenceCount) return selection ? selection->GetCount() : 0;
    // Answers through the pointer the caller packed. With no pointer or no displayed group it
    // returns 0 and writes nothing, which stands for a list that shows no group.
    if (code == Controller::GetDisplayedGroupMsg::kCode) {
      auto asked = Controller::GetDisplayedGroupMsg::Unpack(params);
      if (!asked || !asked->id || displayedId.empty()) return 0;
      *asked->id = displayedId;
      return 1;
    }
    // This range is tested before the broadcast limit below. While no pane is attached, as during
    // Initialize and the library-opened message, these codes get 0.
    if (code >= WindowMsg::kFirstGroupsPaneCode && code <= WindowMsg::kLastGroupsPaneCode)
      return pane ? pane->handleMessage(code, params) : 0;
    // What is left below the broadcast range gets 0 and does not reach the controller.
    if (code < Controller::kFirstBroadcastCode) return 0;
    // A caller may pass no parameters. The empty local vector lets the branches below push and
    // unpack without a null check, and whatever is pushed into it is lost on return.
    ParameterVector none;
    ParameterVector& v = params ? *params : none;
    // Without a selection this branch is skipped and the request goes on to AcceptMessage at the
    // end.
    if (code == Controller::BusMsg::kGetSelectedList && selection) {
      // The vector gets its extra element before Answer is called on it.
      v.push_back(0);
      Controller::GetSelectedListMsg::Answer(v, selection);
      return 1;
    }
    // Only adds up how many references were sent. The records themselves are not touched here, so
    // a test can look at the count and still use the same keys.
    if (code == Controller::BusMsg::kAddToTrash) {
      if (auto moved = Controller::AddToTrashMsg::Unpack(&v); moved && moved->list)
        trashed += moved->list->GetCount();
      return 1;
    }
    if (code == Controller::BusMsg::kDoOpenRecordLink) {
      auto asked = Controller::DoOpenRecordLinkMsg::Unpack(&v);
      if (!asked || !asked->list) return 0;
      // A request whose open flag is not set is answered with 1 but leaves no entry, so the list
      // holds just the reports that were to be opened.
      if (asked->open) reported.push_back(asked->list->GetCount());
      return 1;
    }
    if (code == Controller::BusMsg::kDoVenuefit) {
      auto asked = Controller::DoVenuefitMsg::Unpack(&v);
      // A request without a list is noted as -1, which keeps it apart from a list of 0 references
      // when a test compares the whole vector.
      matched.push_back(asked && asked->list ? asked->list->GetCount() : -1);
      return 0;
    }
    if (code == Controller::BusMsg::kGetUserDatabase) {
      v.push_back(0);
      Controller::GetUserDatabaseMsg::Answer(v, CBasePtr<HVServices::IDatabase>(db.get()));
      return 1;
    }
    return AcceptMessage(code, &v);
  }
  // An id missing from the map returns false and leaves the text as the caller had it. A test that
  // reaches a new message or menu title needs its id added here.
  bool LoadString(std::int64_t id, std::wstring& text) override {
    static const std::map<std::int64_t, std::wstring> strings{
        {2, L"Delete the group \u201c%s\u201d?"},
        {5, L"Delete the group set \u201c%s\u201d and its groups?"},
        {13, L"The library holds as many groups as it can."},
        {74, L"The last group set stays."},
        {103, L"Delete Group Set"},
        {17, L"New Group"},
        {37, L"My Groups"},
        {40, L"All References"},
        {42, L"Trash"},
        {46, L"Unfiled"},
        {60, L"Recently Added"},
        {12, L"Custom Group"},
        {105, L"Include Smart Groups"},
        {106, L"Exclude Smart Groups"},
        {111, L"1 Day"},
        {112, L"7 Days"},
        {113, L"14 Days"},
        {114, L"30 Days"}};
    auto it = strings.find(id);
    if (it == strings.end()) return false;
    text = it->second;
    return true;
  }
  // Counts the warning in place of showing it and leaves the answer parameter unwritten, so the
  // caller goes on with the value it passed in.
  bool DisplayWarning(const std::wstring&, std::int32_t&, std::int32_t) override {
    ++warnings;
    return true;
  }

  CBasePtr<HVServices::IDatabase> db;
  // Null until a test attaches its pane, which it can do only after building the pane from this
  // controller.
  GroupsPaneController* pane = nullptr;
  // Null means nothing is selected: the count is then answered as 0.
  CBasePtr<HVServices::IRecordList> selection;
  // The group the list shows (its id), none when empty.
  std::string displayedId;
  // References sent to the Trash; counts of the references of each citation report opened.
  std::int64_t trashed = 0;
  std::vector<std::int64_t> reported;
  // The counts of the references each journal matching was asked for.
  std::vector<std::int64_t> matched;
  // Keyed by message code. Reading a code that was not sent with the index operator adds it with
  // the value 0, which the checks for no reload rely on.
  std::map<std::int64_t, int> sent;
  int warnings = 0;
  // Raised in Message for a resize to 0 rows or a redraw with a nonzero flag, whether or not a
  // pane is attached yet.
  int fullReloads = 0;
};

// The tree as text: each node's row, text and children, indented.
void dumpNode(const GroupsTreeNode& node, int depth, std::ostringstream& out) {
  // The node passed in is not printed itself, only what is below it, so the root leaves no line
  // and its children start at depth 0 without indent.
  for (const auto& child : node.children) {
    // The row number is part of the line. Two trees with the same texts but shifted rows therefore
    // differ, which is how a missed renumbering shows.
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << child->value() << " "
        << pf::wideToUtf8Replacing(child->text->string().wide().value_or(L"")) << "\n";
    dumpNode(*child, depth + 1, out);
  }
}

// A pane without a root node gives an empty string.
std::string dumpTree(const GroupsPaneController& pane) {
  std::ostringstream out;
  if (pane.rootNode()) dumpNode(*pane.rootNode(), 0, out);
  return out.str();
}

// Every failure gives "?" instead of a crash: the name is asked for only after the group was
// found, and a null name counts as a failure as well. The comparison in the test then fails with a
// readable value.
std::string nameOf(HVServices::IGroups* groups, const std::string& id) {
  CBasePtr<HVServices::IGroup> group;
  CBasePtr<HVServices::IString> name;
  if (groups->GetGroup(id.c_str(), group.Out()) != 0 || group->GetName(name.Out()) != 0 || !name)
    return "?";
  return name->c_str();
}

// Gives each test its own new library in a temporary directory, with the group store opened on it
// directly. The tests use that store to check what the controller really wrote.
class GroupsPaneTreeTest : public ::testing::Test {
 protected:
  // A failed assertion here ends SetUp, and the test body does not run. TearDown still does, so it
  // must cope with a library that was not made.
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Tree.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    // Idle tasks live outside the fixture. They are removed before and after each test so that
    // none left by one test runs in the next.
    apptest::RemoveAllIdleTasks();
  }
  void TearDown() override {
    // The store pointer is let go before its library is closed.
    groups = nullptr;
    apptest::RemoveAllIdleTasks();
    // Null when SetUp stopped before the library was created.
    if (db) (void)db->Close();
  }
  // The user sets, in the order of the set list.
  static std::vector<std::int64_t> userSets(CGroupController& c) {
    // Returned by value, so a test can hold the list while the controller reorders or deletes
    // sets.
    std::vector<std::int64_t> parts;
    for (std::int64_t part : c.SetList())
      if (part >= CGroupSetWrangler::kFirstUserPartCode &&
          part <= CGroupSetWrangler::kLastUserPartCode)
        parts.push_back(part);
    return parts;
  }

  // Members are destroyed in reverse order, so the library pointers declared last go before the
  // directory that holds the library file.
  pf::test::TestRuntime rt;
  pf::test::TempDir dir{"groups-pane-tree"};
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
};

// Runs 160 random steps on three user sets. Each step makes one change through the controller or
// the pane, then compares the kept tree with a new pane's tree, the view's row count and the names
// in the store.
TEST_F(GroupsPaneTreeTest, TheKeptTreeEqualsARebuiltOneAfterEveryRandomChange) {
  PaneSideController c(db.get());
  c.Initialize(db.get(), 1);
  ParameterVector opened;
  (void)c.AcceptMessage(Controller::BusMsg::kLibraryOpened, &opened);
  auto outline = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
  auto pane = pf::make<GroupsPaneController>(*outline, c);
  // From here on the pane's messages reach it. Changes made before this line are seen by the pane
  // only through what it read when it was built.
  c.pane = pane.get();
  // Three user sets under My Groups, so groups have places to go and sets to pass.
  for (const wchar_t* title : {L"Field Work", L"Archive", L"Reading"}) {
    std::wstring name = title;
    std::string id;
    // The message takes the name, a number and a place for the new set's id. The id is not needed
    // in this test, but the message has a slot for it.
    ParameterVector v{Controller::Wire::Word(&name), -1, Controller::Wire::Word(&id)};
    ASSERT_EQ(c.AcceptMessage(Controller::BusMsg::kCreateGroupSet, &v), 0);
  }
  ASSERT_EQ(userSets(c).size(), 3u) << dumpTree(*pane);

  // A fixed seed makes a failure repeat with the same standard library. The distribution's results
  // may differ between libraries, which is why the counts at the end are lower limits and not
  // exact numbers.
  std::mt19937 random(4711);
  // Gives an index from 0 to n - 1. n must not be 0, because n - 1 would wrap to the largest
  // value; the empty set is caught below before a group is picked.
  auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
  };
  int added = 0, renamed = 0, deleted = 0, moved = 0, folded = 0;
  for (int step = 0; step < 160; ++step) {
    // Read again at every step, since moving a set changes the order.
    const std::vector<std::int64_t> sets = userSets(c);
    const std::int64_t part = sets[pick(sets.size())];
    CGroupSetController* set = c.SetOf(part);
    ASSERT_TRUE(set);
    // GetCount includes the heading row. A count of 3 means two groups, with subparts 0 and 1.
    const std::int64_t groupCount = set->GetCount() - 1;
    const bool collapsed = c.Wrangler()._get_set(part)->collapsed;
    // Out of ten values, 0 to 3 add, 4 and 5 rename, 6 and 7 delete, 8 folds and 9 moves. An empty
    // set gets a group whatever the value is, and a collapsed set that draws 4 or 5 falls through
    // to the delete branch.
    const int what = static_cast<int>(pick(10));
    std::string did;
    if (what < 4 || groupCount == 0) {
      // The step number makes each name different, so the name order has no ties and a failing
      // dump shows which group is out of place.
      const std::wstring name = L"Group " + std::to_wstring(step);
      EXPECT_GE(c.post_group_to_set(set, GroupType::kCustom, &name, false, nullptr, false), 0);
      did = "add to " + std::to_string(part);
      ++added;
    } else if (what < 6 && !collapsed) {
      // Renamed in place, as the user does: the row's field, then the focus leaves it.
      const auto sub = static_cast<std::int64_t>(pick(static_cast<std::size_t>(groupCount)));
      // Renaming needs a row with a field in it, and the groups of a collapsed set have none,
      // hence the test for collapsed above.
      const long row = pane->PartCodesToViewRow_subpart(part, sub);
      ASSERT_GE(row, 0) << dumpTree(*pane);
      std::string id;
      // The id is taken before the rename. Afterwards the same subpart may belong to another
      // group, so the group is looked up by its id.
      ASSERT_TRUE(set->get_group_id(sub, id));
      pane->editRow(row);
      pane->setEditedText(L"Renamed " + std::to_wstring(step));
      // Ending the edit is what applies the new name; setting the text alone only fills the field.
      pane->controlTextDidEndEditing();
      // The set's rows follow the name order again: the group may have moved.
      std::wstring label;
      ASSERT_TRUE(set->GetLabel(set->GetSubPartFromID(id), label));
      EXPECT_EQ(label, L"Renamed " + std::to_wstring(step));
      // -1 means that no row is being edited any more.
      EXPECT_EQ(pane->editedRow(), -1);
      did = "rename " + std::to_string(part) + "/" + std::to_string(sub);
      ++renamed;
    } else if (what < 8) {
      const auto sub = static_cast<std::int64_t>(pick(static_cast<std::size_t>(groupCount)));
      // Works for a collapsed set too, where the store and the row numbers of the controller
      // change while the pane shows no row for the group.
      ASSERT_TRUE(c._delete_group(part, sub, false));
      did = "delete " + std::to_string(part) + "/" + std::to_string(sub);
      ++deleted;
    } else if (what < 9) {
      ASSERT_TRUE(c.set_collapsed(part, !collapsed));
      did = std::string(collapsed ? "expand " : "collapse ") + std::to_string(part);
      ++folded;
    } else {
      // Positions count all sets in the list, not just the user's, so the index is looked up here
      // and not taken from userSets. The set moves one place down, or one place up when it is
      // last: in a list of 6, index 4 goes to 5 and index 5 goes to 4.
      const std::vector<std::int64_t>& list = c.SetList();
      const auto at = std::find(list.begin(), list.end(), part) - list.begin();
      ASSERT_TRUE(
          c.move_set(part, at == static_cast<std::ptrdiff_t>(list.size()) - 1 ? at - 1 : at + 1));
      did = "move " + std::to_string(part);
      ++moved;
    }
    // Put after the change, because the text names what was done. It is added to each failure
    // reported in the rest of this step.
    SCOPED_TRACE("step " + std::to_string(step) + ": " + did);

    // Every node's value is its row, and rows the tree holds are the controller's.
    const auto& nodes = pane->treeNodes();
    // The list has one entry for every row of the controller. An entry may be null where the tree
    // holds no node for that row.
    ASSERT_EQ(static_cast<std::int64_t>(nodes.size()), c.RowCount());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i]) {
        ASSERT_EQ(nodes[i]->value(), static_cast<std::int64_t>(i));
      }
    }
    // The same tree as one built from the controller's rows now.
    auto fresh = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
    // Building the second pane reads the rows from the same controller. The controller's pane
    // pointer still names the first one, so later messages keep going to the tree under test.
    auto rebuilt = pf::make<GroupsPaneController>(*fresh, c);
    ASSERT_EQ(dumpTree(*pane), dumpTree(*rebuilt));
    // The dump reads the nodes and not the view, so the number of rows the outline shows is
    // compared separately.
    ASSERT_EQ(outline->numberOfRows(), fresh->numberOfRows());
    // Each expanded user set shows the store's groups, by name, in the set's order.
    for (const std::int64_t p : userSets(c)) {
      GroupsTreeNode* heading = pane->partCodesToItem_subpart(p, CGroupSetController::kHeading);
      ASSERT_TRUE(heading);
      // Members belongs to the standard set class, not to the base class that SetOf returns.
      auto* user = dynamic_cast<CStandardGroupSet*>(c.SetOf(p));
      ASSERT_TRUE(user);
      std::vector<std::string> store, shown;
      // For a collapsed set the expected list stays empty, so its heading must have no child nodes
      // either.
      if (!c.Wrangler()._get_set(p)->collapsed)
        for (const std::string& id : user->Members())
          store.push_back(nameOf(groups.get(), id) + " (0)");
      for (const auto& child : heading->children)
        shown.push_back(pf::wideToUtf8Replacing(child->text->string().wide().value_or(L"")));
      ASSERT_EQ(shown, store);
    }
  }
  // The sequence did each kind of change more than once, and none by a full reload.
  EXPECT_GT(added, 10);
  EXPECT_GT(renamed, 5);
  EXPECT_GT(deleted, 5);
  EXPECT_GT(moved, 3);
  EXPECT_GT(folded, 3);
  // Both counters run from the start of the test, so the three sets created at the beginning must
  // also have reached the pane without a full reload.
  EXPECT_EQ(c.sent[WindowMsg::kReloadGroups], 0);
  EXPECT_EQ(c.fullReloads, 0);
  // Shows that changes of order went out as row moves, which the tree has to follow by itself.
  EXPECT_GT(c.sent[WindowMsg::kMoveGroupRows], 3);
}

}  // namespace

namespace {

// Drives the menu commands as the window would: select a row, ask whether the item is enabled,
// then run it. Each result is checked in the set, in the pane and in the store.
TEST_F(GroupsPaneTreeTest, CreateGroupFromTheMenuIsRenamedInPlaceAndDeleteGroupAsksFirst) {
  PaneSideController c(db.get());
  c.Initialize(db.get(), 1);
  ParameterVector opened;
  (void)c.AcceptMessage(Controller::BusMsg::kLibraryOpened, &opened);
  auto outline = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
  auto pane = pf::make<GroupsPaneController>(*outline, c);
  c.pane = pane.get();
  std::wstring setName = L"Field Work";
  std::string setId;
  ParameterVector made{Controller::Wire::Word(&setName), -1, Controller::Wire::Word(&setId)};
  ASSERT_EQ(c.AcceptMessage(Controller::BusMsg::kCreateGroupSet, &made), 0);
  const std::int64_t part = userSets(c).front();

  // Nothing selected: no row to act on, so Create Group is disabled.
  std::wstring title;
  // Both title and kind are filled by IsMenuEnabled. -1 is a starting value that the check for 569
  // below cannot mistake for an answer.
  std::int64_t kind = -1;
  EXPECT_FALSE(c.IsMenuEnabled(Controller::MenuId::kCreateGroup, true, title, kind));
  EXPECT_TRUE(c.IsMenuEnabled(Controller::MenuId::kAddReferencesTo, true, title, kind));
  EXPECT_EQ(kind, 569);
  pane->userSelectsRow(pane->PartCodesToViewRow_subpart(part, CGroupSetController::kHeading));
  ASSERT_TRUE(c.IsMenuEnabled(Controller::MenuId::kCreateGroup, true, title, kind));
  // With a heading selected a group can be created in that set, but there is no group to rename.
  EXPECT_FALSE(c.IsMenuEnabled(Controller::MenuId::kRenameGroup, true, title, kind));

  // The new group is the set's last row and its name is in the field at once.
  c.Menu(Controller::MenuId::kCreateGroup, true);
  CGroupSetController* set = c.SetOf(part);
  // The heading and the one new group.
  ASSERT_EQ(set->GetCount(), 2);
  const long row = pane->PartCodesToViewRow_subpart(part, 0);
  ASSERT_GE(row, 0);
  EXPECT_EQ(pane->editedRow(), row);
  // The field holds the bare name. The count in brackets belongs to the row text and comes back
  // once the edit ends.
  EXPECT_EQ(pane->editedName(), L"New Group");
  pane->setEditedText(L"Lagoon Surveys");
  pane->controlTextDidEndEditing();
  EXPECT_EQ(pane->rowText(row), L"Lagoon Surveys (0)");
  std::string id;
  // The id is kept for the check after the deletion, when the set can no longer give it.
  ASSERT_TRUE(set->get_group_id(0, id));
  EXPECT_EQ(nameOf(groups.get(), id), "Lagoon Surveys");

  // Delete Group on the selected group: the sheet asks (the pane's confirmation), and the
  // answer decides.
  pane->userSelectsRow(row);
  ASSERT_TRUE(c.IsMenuEnabled(Controller::MenuId::kDeleteGroup, true, title, kind));
  EXPECT_TRUE(c.IsMenuEnabled(Controller::MenuId::kRenameGroup, true, title, kind));
  // The second argument tells whether the pane has the keyboard. Without it the selected group is
  // not what Delete Group would act on.
  EXPECT_FALSE(c.IsMenuEnabled(Controller::MenuId::kDeleteGroup, false, title, kind));
  pf::test::ScriptedUserAgent agent;
  pf::test::ScopedPreferences prefs;
  // The answer has to be scripted before the command, since the question is asked and answered
  // inside the call to Menu.
  agent.expect(pf::test::Ask::alert()).click("No");
  c.Menu(Controller::MenuId::kDeleteGroup, true);
  EXPECT_EQ(set->GetCount(), 2);
  // Stops the test before back() is called on an empty list.
  ASSERT_FALSE(agent.asked().empty());
  const pf::Question& asked = agent.asked().back();
  // The name may stand in either part of the alert, so both are searched together.
  EXPECT_NE((asked.messageText + asked.informativeText).find("Lagoon Surveys"), std::string::npos);
  agent.expect(pf::test::Ask::alert()).click("Yes");
  c.Menu(Controller::MenuId::kDeleteGroup, true);
  agent.verify();
  EXPECT_EQ(set->GetCount(), 1);
  // -1 is the answer for a group that has no row.
  EXPECT_EQ(pane->PartCodesToViewRow_subpart(part, 0), -1);
  CBasePtr<HVServices::IGroup> gone;
  // Asks the store itself: any nonzero result means that the id is no longer found.
  EXPECT_NE(groups->GetGroup(id.c_str(), gone.Out()), 0);

  // Delete Group Set on a second set with two groups: asked once, then the groups and the
  // set leave the store and the pane, row by row.
  std::wstring secondName = L"Archive";
  std::string secondId;
  ParameterVector second{Controller::Wire::Word(&secondName), -1,
                         Controller::Wire::Word(&secondId)};
  ASSERT_EQ(c.AcceptMessage(Controller::BusMsg::kCreateGroupSet, &second), 0);
  // New sets go to the end of the list, so the last one is the set just made.
  const std::int64_t archive = userSets(c).back();
  std::vector<std::string> archived;
  for (const wchar_t* name : {L"Old letters", L"Old maps"}) {
    std::wstring text = name;
    ASSERT_GE(
        c.post_group_to_set(c.SetOf(archive), GroupType::kCustom, &text, false, nullptr, false), 0);
    std::string groupId;
    // The number of ids collected so far is the subpart of the group just added. That holds
    // because "Old letters" sorts before "Old maps", giving 0 and then 1.
    ASSERT_TRUE(
        c.SetOf(archive)->get_group_id(static_cast<std::int64_t>(archived.size()), groupId));
    archived.push_back(groupId);
  }
  pane->userSelectsRow(pane->PartCodesToViewRow_subpart(archive, CGroupSetController::kHeading));
  ASSERT_TRUE(c.IsMenuEnabled(Controller::MenuId::kDeleteGroupSet, true, title, kind));
  EXPECT_EQ(title, L"Delete Group Set");
  // Taken right before the command, so the comparison below covers the deletion alone.
  const int reloadsBefore = c.fullReloads;
  agent.expect(pf::test::Ask::alert()).click("Yes");
  c.Menu(Controller::MenuId::kDeleteGroupSet, true);
  agent.verify();
  // Only the first set is left, and it still has the same part code.
  EXPECT_EQ(userSets(c), std::vector<std::int64_t>{part});
  for (const std::string& groupId : archived) {
    CBasePtr<HVServices::IGroup> deletedGroup;
    EXPECT_NE(groups->GetGroup(groupId.c_str(), deletedGroup.Out()), 0);
  }
  EXPECT_EQ(c.fullReloads, reloadsBefore);
  auto fresh = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
  auto rebuilt = pf::make<GroupsPaneController>(*fresh, c);
  EXPECT_EQ(dumpTree(*pane), dumpTree(*rebuilt));
  // The last user set is not deleted.
  pane->userSelectsRow(pane->PartCodesToViewRow_subpart(part, CGroupSetController::kHeading));
  // No answer is scripted for this command: the refusal must not depend on a question.
  c.Menu(Controller::MenuId::kDeleteGroupSet, true);
  EXPECT_EQ(userSets(c), std::vector<std::int64_t>{part});
}

// Drags first a group and then a whole set through the outline's data source calls, then has a
// second controller load the result from the library.
TEST_F(GroupsPaneTreeTest, GroupsAndSetsDraggedInTheOutlineMoveAndAreStored) {
  // These two outlive the inner block. The first controller and its pane end with the block, so
  // what the second controller shows can come only from the library.
  std::vector<std::int64_t> order;
  std::string kelpId;
  {
    PaneSideController c(db.get());
    c.Initialize(db.get(), 1);
    ParameterVector opened;
    (void)c.AcceptMessage(Controller::BusMsg::kLibraryOpened, &opened);
    auto outline = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
    auto pane = pf::make<GroupsPaneController>(*outline, c);
    c.pane = pane.get();
    std::vector<std::int64_t> made;
    for (const wchar_t* name : {L"Field Work", L"Archive"}) {
      std::wstring setName = name;
      std::string setId;
      ParameterVector v{Controller::Wire::Word(&setName), -1, Controller::Wire::Word(&setId)};
      ASSERT_EQ(c.AcceptMessage(Controller::BusMsg::kCreateGroupSet, &v), 0);
      made.push_back(userSets(c).back());
    }
    const std::int64_t field = made[0], archive = made[1];
    // Both pairs have the same type, since the string literals decay to pointers; a braced list in
    // a range loop needs that.
    for (const auto& [part, name] :
         {std::pair{field, L"Kelp beds"}, std::pair{archive, L"Old maps"}}) {
      std::wstring text = name;
      ASSERT_GE(
          c.post_group_to_set(c.SetOf(part), GroupType::kCustom, &text, false, nullptr, false), 0);
    }
    // The id stays the same when the group changes sets, while its part and subpart do not.
    ASSERT_TRUE(c.SetOf(field)->get_group_id(0, kelpId));

    // The group's row drags out; dropped on the other set's heading it moves there.
    pf::Ref<pf::Pasteboard> board = pf::Pasteboard::withUniqueName();
    // A pasteboard of its own keeps the test away from the one shared by the user's programs.
    GroupsTreeNode* kelp = pane->partCodesToItem_subpart(field, 0);
    ASSERT_TRUE(kelp);
    ASSERT_TRUE(pane->outlineView_writeItems_toPasteboard(*outline, {kelp}, *board));
    pf::DraggingInfo info;
    info.pasteboard = board;
    // Subpart -1 is the heading.
    GroupsTreeNode* fieldHeading = pane->partCodesToItem_subpart(field, -1);
    GroupsTreeNode* archiveHeading = pane->partCodesToItem_subpart(archive, -1);
    // The group is already in this set, so a drop on its heading is refused.
    EXPECT_EQ(pane->outlineView_validateDrop_proposedItem_proposedChildIndex(*outline, info,
                                                                             fieldHeading, -1),
              pf::DragOperation::None);
    // The drag operation is Copy although the group moves: after the drop the first set has
    // nothing but its heading.
    ASSERT_EQ(pane->outlineView_validateDrop_proposedItem_proposedChildIndex(*outline, info,
                                                                             archiveHeading, -1),
              pf::DragOperation::Copy);
    ASSERT_TRUE(pane->outlineView_acceptDrop_item_childIndex(*outline, info, archiveHeading, -1));
    EXPECT_EQ(c.SetOf(field)->GetCount(), 1);
    EXPECT_EQ(c.SetOf(archive)->GetSubPartFromID(kelpId), 0);  // "Kelp beds" sorts first
    auto fresh = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
    // The temporary pane lives to the end of the full expression, long enough for dumpTree to read
    // it.
    EXPECT_EQ(dumpTree(*pane), dumpTree(*pf::make<GroupsPaneController>(*fresh, c)));

    // The first set's heading drags; dropped on the second set's heading, it follows that set.
    pf::Ref<pf::Pasteboard> setBoard = pf::Pasteboard::withUniqueName();
    // The set goes onto a second pasteboard, so the group written earlier cannot be mistaken for
    // it.
    ASSERT_TRUE(pane->outlineView_writeItems_toPasteboard(
        *outline, {pane->partCodesToItem_subpart(field, -1)}, *setBoard));
    info.pasteboard = setBoard;
    ASSERT_TRUE(pane->outlineView_acceptDrop_item_childIndex(
        *outline, info, pane->partCodesToItem_subpart(archive, -1), -1));
    // The dragged set now follows the second one and so is the last.
    EXPECT_EQ(userSets(c).back(), field);
    auto again = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
    EXPECT_EQ(dumpTree(*pane), dumpTree(*pf::make<GroupsPaneController>(*again, c)));
    // The first three sets do not drag.
    EXPECT_FALSE(pane->outlineView_writeItems_toPasteboard(
        *outline, {pane->partCodesToItem_subpart(CGroupController::kAutoSet, -1)},
        *pf::Pasteboard::withUniqueName()));
    // Has the library write its changes before the second controller reads them.
    ASSERT_EQ(db->Flush(), 0);
    order = userSets(c);
  }
  // Read back from the library: the group stays in its new set and the sets in their order.
  PaneSideController back(db.get());
  // No library-opened message and no pane here: Initialize alone must bring back the sets and
  // their groups.
  back.Initialize(db.get(), 1);
  const std::vector<std::int64_t> sets = userSets(back);
  // Just the number of sets is compared with the saved order. Which set is which is then told by
  // the label of the last one and by the group found in the one before it.
  ASSERT_EQ(sets.size(), order.size());
  std::wstring label;
  ASSERT_TRUE(back.GetLabel(sets.back(), -1, label));
  EXPECT_EQ(label, L"Field Work");
  // The dragged group is still the first group of the second set.
  EXPECT_EQ(back.SetOf(sets[sets.size() - 2])->GetSubPartFromID(kelpId), 0);
}

// Fills the store to one below the limit, then checks the last group that fits, the first that
// does not, and a kind that the limit leaves out.
TEST_F(GroupsPaneTreeTest, TheLibraryHoldsAtMost5000OfTheUsersGroups) {
  PaneSideController c(db.get());
  c.Initialize(db.get(), 1);
  // 4999 of the three kinds that count, made straight in the store.
  for (int i = 0; i < 4999; ++i) {
    CBasePtr<HVServices::IGroup> group;
    // The kinds take turns, which gives 1667 custom, 1666 smart and 1666 combination groups. A
    // limit that left out one of the three kinds would not be reached.
    const std::int32_t type = i % 3 == 0   ? GroupType::kCustom
                              : i % 3 == 1 ? GroupType::kSmart
                                           : GroupType::kCombination;
    // Goes round the controller, so neither its limit nor its warning is involved while the store
    // is filled.
    ASSERT_EQ(groups->CreateGroup(("G" + std::to_string(i)).c_str(), type, nullptr, group.Out()),
              0);
  }
  CBasePtr<HVServices::IGroup> made;
  // -1 is the result for a group that was made, this being number 5000.
  EXPECT_EQ(c.create_group(GroupType::kCustom, L"The last one", nullptr, made), -1);
  EXPECT_EQ(c.warnings, 0);
  CBasePtr<HVServices::IGroup> refused;
  // With 5000 groups in place the next one gets -3 and one warning, and the pointer stays null.
  EXPECT_EQ(c.create_group(GroupType::kSmart, L"One too many", nullptr, refused), -3);
  EXPECT_FALSE(refused);
  EXPECT_EQ(c.warnings, 1);
  // Automatic groups are neither counted nor limited.
  CBasePtr<HVServices::IGroup> automatic;
  // Succeeds although the library is full, and the number of warnings does not change.
  EXPECT_EQ(c.create_group(GroupType::kRule, L"Imported", nullptr, automatic), -1);
  EXPECT_EQ(c.warnings, 1);
  // A name of blanks takes the new group's default name; a tab is a name.
  EXPECT_FALSE(CGroupController::_is_valid_name(L"   "));
  EXPECT_FALSE(CGroupController::_is_valid_name(L""));
  EXPECT_TRUE(CGroupController::_is_valid_name(L"\t"));
}

}  // namespace

namespace {

// Builds the submenu that lists the groups, then uses the ids of its items to check that each one
// leads to the right group and that no other group receives the references.
TEST_F(GroupsPaneTreeTest, AddReferencesToListsEachSetsCustomGroupsAndItsIdsNameThem) {
  std::vector<std::string> keys;
  for (const wchar_t* title : {L"Kelp margins", L"Reef terraces"}) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
    HVServices::IFormatServiceCallback::TextAttributes plain{};
    // A field is opened, filled and closed before the record is saved. Save hands back the key by
    // which the record is put into lists.
    ASSERT_EQ(record->BeginField(3), 0);
    ASSERT_EQ(record->AddFieldText(3, title, plain), 0);
    ASSERT_EQ(record->EndField(3), 0);
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
    keys.push_back(key->c_str());
  }
  PaneSideController c(db.get());
  c.Initialize(db.get(), 1);
  ParameterVector opened;
  (void)c.AcceptMessage(Controller::BusMsg::kLibraryOpened, &opened);
  auto outline = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
  auto pane = pf::make<GroupsPaneController>(*outline, c);
  c.pane = pane.get();
  for (const wchar_t* title : {L"Field Work", L"Empty", L"Reading"}) {
    std::wstring name = title;
    std::string id;
    ParameterVector v{Controller::Wire::Word(&name), -1, Controller::Wire::Word(&id)};
    ASSERT_EQ(c.AcceptMessage(Controller::BusMsg::kCreateGroupSet, &v), 0);
  }
  const std::vector<std::int64_t> sets = userSets(c);
  ASSERT_EQ(sets.size(), 3u);
  // The type is a parameter and any result from -1 up is accepted, so the helper fails only on the
  // lower codes.
  auto post = [&](std::int64_t part, const wchar_t* name, std::int32_t type) {
    std::wstring text = name;
    EXPECT_GE(c.post_group_to_set(c.SetOf(part), type, &text, false, nullptr, false), -1);
  };
  post(sets[0], L"Alpha", GroupType::kCustom);
  post(sets[0], L"Beta", GroupType::kCustom);
  post(sets[2], L"Gamma", GroupType::kCustom);

  std::vector<Controller::dynamic_menu_item> items;
  // The controller fills the list of items; the ids and titles are compared as one text per item
  // so that a failure shows the whole menu.
  ASSERT_TRUE(
      c.DynamicMenu(CGroupController::kElement, Controller::MenuId::kAddReferencesTo, items));
  std::vector<std::string> shown;
  for (const auto& item : items)
    shown.push_back(std::to_string(item.id) + " " + pf::wideToUtf8Replacing(item.title));
  // The set without groups leaves no title and takes no id.
  EXPECT_EQ(shown, (std::vector<std::string>{"570 ", "1 ", "2 Field Work", "590    Alpha",
                                             "591    Beta", "1 ", "2 Reading", "593    Gamma"}));

  // The item's id names its group; a section title's id names no group.
  std::wstring title;
  std::int64_t kind = -1;
  // The groups submenu numbers its groups from kAddReferencesAddToGroup on.
  constexpr std::int64_t kBetaItem = Controller::MenuId::kAddReferencesAddToGroup + 2;
  // Section titles use up a number too. Field Work takes the first, Alpha and Beta follow at 1 and
  // 2, Reading takes 3 and Gamma is at 4. This is why the ids above jump from 591 to 593.
  constexpr std::int64_t kGammaItem = Controller::MenuId::kAddReferencesAddToGroup + 4;
  // Without references to add, even an id that names a group is disabled.
  EXPECT_FALSE(c.IsMenuEnabled(kBetaItem, true, title, kind)) << "nothing selected";
  CBasePtr<HVServices::IRecordList> chosen;
  ASSERT_EQ(GetDatabaseService()->CreateRecordList(chosen.Out()), 0);
  for (const std::string& key : keys)
    ASSERT_EQ(chosen->AddRecordKey(key.c_str()), 0);
  c.selection = chosen;
  EXPECT_TRUE(c.IsMenuEnabled(kBetaItem, true, title, kind));
  EXPECT_FALSE(c.IsMenuEnabled(Controller::MenuId::kAddReferencesAddToGroup, true, title, kind));
  // One past the last group: an id outside the list names nothing.
  EXPECT_FALSE(c.IsMenuEnabled(kGammaItem + 1, true, title, kind));
  c.Menu(kGammaItem, true);
  std::string gamma, beta;
  ASSERT_TRUE(c.SetOf(sets[2])->get_group_id(0, gamma));
  // Beta is the second group of its set, after Alpha.
  ASSERT_TRUE(c.SetOf(sets[0])->get_group_id(1, beta));
  CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(groups->GetGroup(gamma.c_str(), group.Out()), 0);
  EXPECT_EQ(group->GetCount(), 2);
  ASSERT_EQ(groups->GetGroup(beta.c_str(), group.Out()), 0);
  // The count of 0 shows that the references went to the group named by the id and not to the set
  // listed first.
  EXPECT_EQ(group->GetCount(), 0);
  // The pane shows the new count.
  EXPECT_EQ(pane->rowText(pane->PartCodesToViewRow_subpart(sets[2], 0)), L"Gamma (2)");
}

}  // namespace

namespace {

// Runs the reference commands with one group displayed and two references selected. The steps
// build on each other: later checks depend on which groups were emptied before.
TEST_F(GroupsPaneTreeTest, TheCommandsOnReferencesActOnTheDisplayedGroupAndTheAutomaticSet) {
  CBasePtr<HVServices::IRecordList> chosen;
  ASSERT_EQ(GetDatabaseService()->CreateRecordList(chosen.Out()), 0);
  for (const wchar_t* title : {L"Tidal flats", L"Estuary silts"}) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
    HVServices::IFormatServiceCallback::TextAttributes plain{};
    ASSERT_EQ(record->BeginField(3), 0);
    ASSERT_EQ(record->AddFieldText(3, title, plain), 0);
    ASSERT_EQ(record->EndField(3), 0);
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
    ASSERT_EQ(chosen->AddRecordKey(key->c_str()), 0);
  }
  PaneSideController c(db.get());
  c.Initialize(db.get(), 1);
  ParameterVector opened;
  (void)c.AcceptMessage(Controller::BusMsg::kLibraryOpened, &opened);
  auto outline = pf::make<GroupsView>(pf::Rect(0, 0, 220, 600));
  auto pane = pf::make<GroupsPaneController>(*outline, c);
  c.pane = pane.get();
  std::wstring setName = L"Field Work";
  std::string setId;
  ParameterVector made{Controller::Wire::Word(&setName), -1, Controller::Wire::Word(&setId)};
  ASSERT_EQ(c.AcceptMessage(Controller::BusMsg::kCreateGroupSet, &made), 0);
  const std::int64_t part = userSets(c).front();
  CGroupSetController* set = c.SetOf(part);
  const std::wstring name = L"Shore Notes";
  // The group starts with both selected references.
  ASSERT_EQ(c.post_group_to_set(set, GroupType::kCustom, &name, false, chosen.get(), false), 0);
  // The controller asks the window which group is displayed, and Message answers with this id.
  ASSERT_TRUE(set->get_group_id(0, c.displayedId));
  c.selection = chosen;
  pane->userSelectsRow(pane->PartCodesToViewRow_subpart(part, 0));

  // Which commands are enabled with the group shown, two references selected and the pane
  // (focus) or the list (no focus) holding the keyboard.
  struct Case {
    std::int64_t id;
    bool focus;
    bool enabled;
  };
  namespace M = Controller::MenuId;
  // The same command can differ by focus, as Remove References does. For the Recently Added items
  // a false with focus marks the range in force, here One Day, while without focus they are all
  // disabled, as Thirty Days shows.
  const Case cases[] = {{M::kDeleteReferences, false, true},
                        {M::kDeleteReferencesContext, true, true},
                        {M::kDeleteKey, true, true},
                        {M::kRemoveReferences, false, true},
                        {M::kRemoveReferences, true, false},
                        {M::kEmptyTrash, true, false},
                        {M::kAddReferencesCreateGroup, true, true},
                        {M::kExcludeSmartGroups, true, true},
                        {M::kIncludeSmartGroups, false, false},
                        {M::kGroupCitationReport, true, true},
                        {M::kResolveSyncConflicts, true, false},
                        {M::kResolveConflictsContext, true, false},
                        {M::kShareGroup, true, false},
                        {M::kShareGroupStatus, true, false},
                        {M::kGroupVenuefit, true, true},
                        {M::kGroupVenuefit, false, false},
                        {M::kRecentlyAddedOneDay, true, false},
                        {M::kRecentlyAddedSevenDays, true, true},
                        {M::kRecentlyAddedThirtyDays, false, false}};
  for (const Case& k : cases) {
    std::wstring title;
    std::int64_t kind = -1;
    // An expectation and not an assertion, so one wrong entry does not hide the rest of the table.
    EXPECT_EQ(c.IsMenuEnabled(k.id, k.focus, title, kind), k.enabled)
        << k.id << (k.focus ? " with focus" : " without focus");
  }

  // Create Custom Group from the selection: a new group with both.
  c.Menu(Controller::MenuId::kAddReferencesCreateGroup, true);
  // The heading, Shore Notes and the new group.
  ASSERT_EQ(set->GetCount(), 3);
  CBasePtr<HVServices::IRecordList> held;
  // The new group is at subpart 1 and the displayed one stays at 0. The removals below rely on
  // these positions.
  ASSERT_TRUE(set->GetRecords(1, held.Out()));
  EXPECT_EQ(held->GetCount(), 2);
  c.Menu(Controller::MenuId::kGroupCitationReport, true);
  EXPECT_EQ(c.reported, std::vector<std::int64_t>{2});
  // Journal matching hands the library the displayed group's references.
  c.Menu(Controller::MenuId::kGroupVenuefit, true);
  EXPECT_EQ(c.matched, std::vector<std::int64_t>{2});

  // Remove References from Group asks; No keeps them, Yes removes them from this group only.
  pf::test::ScriptedUserAgent agent;
  pf::test::ScopedPreferences prefs;
  agent.expect(pf::test::Ask::alert()).click("No");
  // The command runs without the pane's focus, as it acts on the references selected in the list.
  c.Menu(Controller::MenuId::kRemoveReferences, false);
  ASSERT_TRUE(set->GetRecords(0, held.Out()));
  EXPECT_EQ(held->GetCount(), 2);
  agent.expect(pf::test::Ask::alert()).click("Yes");
  // From the list the Delete key does the same as Remove References, including the question.
  c.Menu(Controller::MenuId::kDeleteKey, false);
  agent.verify();
  ASSERT_TRUE(set->GetRecords(0, held.Out()));
  EXPECT_EQ(held->GetCount(), 0);
  // The second group holds the same two references and must keep them.
  ASSERT_TRUE(set->GetRecords(1, held.Out()));
  EXPECT_EQ(held->GetCount(), 2);
  c.Menu(Controller::MenuId::kRemoveReferences, true);
  ASSERT_TRUE(set->GetRecords(1, held.Out()));
  EXPECT_EQ(held->GetCount(), 2) << "with the pane's focus the list's references stay";

  // Removed from a set shown whole: from that set's groups, not from another set's.
  std::wstring otherName = L"Archive";
  std::string otherId;
  ParameterVector other{Controller::Wire::Word(&otherName), -1, Controller::Wire::Word(&otherId)};
  ASSERT_EQ(c.AcceptMessage(Controller::BusMsg::kCreateGroupSet, &other), 0);
  CGroupSetController* archive = c.SetOf(userSets(c).back());
  // Makes sure that the last set is the new one before it serves as the set that must not change.
  ASSERT_NE(archive, set);
  const std::wstring keptName = L"Kept";
  ASSERT_EQ(c.post_group_to_set(archive, GroupType::kCustom, &keptName, false, chosen.get(), false),
            0);
  // The id of a set in place of a group's: the list now shows the whole set.
  c.displayedId = setId;
  agent.expect(pf::test::Ask::alert()).click("Yes");
  c.Menu(Controller::MenuId::kRemoveReferences, false);
  agent.verify();
  // Subpart 0 was emptied earlier, so the group at 1 is the one that shows the removal.
  ASSERT_TRUE(set->GetRecords(1, held.Out()));
  EXPECT_EQ(held->GetCount(), 0);
  ASSERT_TRUE(archive->GetRecords(0, held.Out()));
  EXPECT_EQ(held->GetCount(), 2);
  // Displays a single group again for the command that follows.
  ASSERT_TRUE(set->get_group_id(0, c.displayedId));

  // Delete References sends the selection to the Trash.
  c.Menu(Controller::MenuId::kDeleteReferences, false);
  EXPECT_EQ(c.trashed, 2);

  // Recently Added: the chosen range is the one item answered 0 (the window marks it).
  c.Menu(Controller::MenuId::kRecentlyAddedFourteenDays, true);
  // Goes through every id of the range, so it also shows that the earlier choice, One Day, is no
  // longer marked.
  for (std::int64_t id = Controller::MenuId::kFirstCheckedItem;
       id <= Controller::MenuId::kLastCheckedItem; ++id) {
    std::wstring title;
    std::int64_t kind = -1;
    EXPECT_EQ(c.IsMenuEnabled(id, true, title, kind),
              id != Controller::MenuId::kRecentlyAddedFourteenDays)
        << id;
  }
}

}  // namespace
