// The Create-from-groups dialog over a real library's groups: its grid numbers rows and
// controls, grows and shrinks its window with the rows, keeps the limits of rows, and a
// confirmed dialog writes the rows in order while a cancelled one writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/IGroup.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/search/Window/OCreateFromGroupsDlg.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

using Ovalith::CBasePtr;

// Builds a real library with four groups in two sets before each test. The engine hands out the
// group ids, so those of the groups that can be chosen are kept to compare with what the dialog
// writes.
class CreateFromGroupsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Groups.ozk", db, 1));
    OCreateFromGroupsDlg::registerNibs(pf::NibRegistry::shared());
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    // Two sets: "Reading" holds two custom groups and a combination group, "Later" a smart
    // group; a combination group is never offered.
    birds = makeGroup("Birds", 3);
    // Created after Birds but expected before it in the menu, so a list in order of creation would
    // fail.
    bees = makeGroup("Bees", 3);
    const std::string both = makeGroup("Birds and bees", 8);
    moss = makeGroup("Moss", 4);
    makeSet("Reading", {bees, birds, both});
    makeSet("Later", {moss});
  }
  void TearDown() override {
    // The groups object is released before the database it came from is closed.
    groups.reset();
    if (db) (void)db->Close();
  }

  // Returns the id the engine gave the new group. The type is 3 for a custom group, 4 for a smart
  // group and 8 for a combination. The id is copied into the returned string before the IString
  // that holds it is released.
  std::string makeGroup(const char* name, std::int32_t type) {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->CreateGroup(name, type, nullptr, group.Out()), 0);
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return id->c_str();
  }
  // A failed ASSERT leaves only this helper, not SetUp, which would go on with its next call.
  void makeSet(const char* name, const std::vector<std::string>& members) {
    CBasePtr<HVServices::IGroupSets> sets;
    ASSERT_EQ(groups->GetGroupSets(sets.Out()), 0);
    CBasePtr<HVServices::IStringList> ids(HVServices::IStringListImp::CreateInstance());
    for (const std::string& m : members)
      ids->push_back(m.c_str());
    CBasePtr<HVServices::IString> written;
    ASSERT_EQ(sets->WriteGroupSet(nullptr, name, ids.get(), written.Out()), 0);
  }

  // The dialog is initialized but not run modally, so tests work its controls directly. It writes
  // to query and name when confirmed, so both must outlive it.
  pf::Ref<OCreateFromGroupsDlg> open(Common::CSetSearchQuery* query, std::wstring* name,
                                     bool isNew) {
    auto dialog = pf::make<OCreateFromGroupsDlg>();
    EXPECT_TRUE(dialog->initWithSpec_name_isNew_database_sort(query, name, isNew, db.get(), 0));
    return dialog;
  }
  // Gives null for a row without a controller or with a delegate of another class. Most callers
  // dereference the result at once, so they must ask for a row that exists and was built from
  // CreateFromGroupsCriteria.
  static CreateFromGroupsCriteria* row(OCreateFromGroupsDlg& d, std::int64_t r) {
    OSearchCriteriaDlgRow* controller = d.criteriaView()->GetRowAt(r);
    return controller ? dynamic_cast<CreateFromGroupsCriteria*>(controller->delegate()) : nullptr;
  }
  // Chooses the group item titled `name` in a row, as a click does.
  static void chooseGroup(OCreateFromGroupsDlg& d, std::int64_t r, const char16_t* name) {
    OGroupsPopupMenu* popUp = row(d, r)->groupsPopUp();
    popUp->chooseItemAtIndex(popUp->indexOfItemWithTitle(pf::String(name)));
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::test::TempDir dir;
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  std::string birds, bees, moss;
};

TEST_F(CreateFromGroupsDialogTest, ANewDialogShowsTwoEmptyRowsAndTheGroupsUnderTheirSets) {
  Common::CSetSearchQuery query;
  std::wstring name;
  auto dialog = open(&query, &name, true);
  OSearchCriteriaView* grid = dialog->criteriaView();
  ASSERT_EQ(grid->GetRowCount(), 2);
  // Row ids step by 101: 102, 203 and then 304 for the next row added. The controls of a row are
  // numbered on from its id, so in row 203 position 1 is 203 + 1 + 1 = 205 and position 3 is 207.
  EXPECT_EQ(grid->IDFromRow(0), 102);
  EXPECT_EQ(grid->IDFromRow(1), 203);
  // There is no row 2 yet, and 0 is the answer for a row that does not exist.
  EXPECT_EQ(grid->IDFromRow(2), 0);
  // The row's own tag is its id; its controls follow.
  EXPECT_EQ(row(*dialog, 1)->groupsPopUp()->tag(), 205);
  std::int64_t part = 0, r = 0;
  // An id is split into a part code and a row index: 205 is part 4 of row 1, and the row's own id,
  // 203, is part 0. An id that no row owns, such as 405, gives false.
  EXPECT_TRUE(grid->ControlIDToParts_part_andSubpart(205, part, r));
  EXPECT_EQ(part, 4);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(grid->ControlIDToParts_part_andSubpart(203, part, r));
  EXPECT_EQ(part, 0);
  EXPECT_FALSE(grid->ControlIDToParts_part_andSubpart(405, part, r));
  EXPECT_EQ(grid->PartsToControlID_andSubpart(2, 1), 207);  // "-" at position 3
  EXPECT_EQ(grid->RowFromID(999), -1);

  EXPECT_EQ(dialog->_get_group_name(), L"New Group");
  EXPECT_FALSE(dialog->get_ok_button()->isEnabled());
  // The first row has nothing before it to be joined with, so its And/Or/Not choice is hidden.
  EXPECT_TRUE(row(*dialog, 0)->booleanPopUp()->isHidden());
  EXPECT_FALSE(row(*dialog, 1)->booleanPopUp()->isHidden());
  EXPECT_FALSE(row(*dialog, 0)->removeButton()->isEnabled());  // two rows: the least

  // The cue, then each set's heading before its groups in name order; no combination group.
  std::vector<std::pair<std::string, long>> items;
  for (const auto& item : row(*dialog, 0)->groupsPopUp()->itemArray())
    items.emplace_back(item->title().utf8().value_or(""), item->tag());
  // The tag tells the kinds of item apart: -1 is the cue, -2 a set's heading, and groups count up
  // from 0 across all sets, so Moss has 2 although it is the first in its set.
  const std::vector<std::pair<std::string, long>> expected = {
      {"Select a Group", -1}, {"Reading", -2}, {"Bees", 0},
      {"Birds", 1},           {"Later", -2},   {"Moss", 2}};
  EXPECT_EQ(items, expected);
  EXPECT_FALSE(row(*dialog, 0)->groupsPopUp()->itemAtIndex(0)->isEnabled());
  EXPECT_EQ(row(*dialog, 0)->groupsPopUp()->selectedTag(), -1);
  EXPECT_EQ(row(*dialog, 1)->booleanPopUp()->numberOfItems(), 3);
}

TEST_F(CreateFromGroupsDialogTest, RowsComeAndGoWithinTheLimitsAndTheWindowFollows) {
  Common::CSetSearchQuery query;
  std::wstring name;
  auto dialog = open(&query, &name, true);
  OSearchCriteriaView* grid = dialog->criteriaView();
  pf::Window* window = dialog->window();
  // Taken with two rows, so the growth after one click must be exactly one row height.
  const pf::Rect before = window->frame();
  const double rowHeight = CreateFromGroupsCriteria::kHeight;

  row(*dialog, 0)->addButton()->performClick();  // below row 0
  ASSERT_EQ(grid->GetRowCount(), 3);
  EXPECT_EQ(grid->IDFromRow(1), 304);  // ids are not reused
  EXPECT_DOUBLE_EQ(window->frame().height(), before.height() + rowHeight);
  EXPECT_DOUBLE_EQ(window->frame().maxY(), before.maxY());  // the top edge stays
  // Rows are laid out with y growing downward, so row 2 begins where row 1 ends, whereas in the
  // window's frame the top edge is maxY.
  EXPECT_DOUBLE_EQ(grid->GetViewAt(2)->frame().minY(), grid->GetViewAt(1)->frame().maxY());
  EXPECT_TRUE(row(*dialog, 2)->removeButton()->isEnabled());

  // Three rows and seven more make ten, the upper limit, at which the add buttons are disabled.
  for (int i = 0; i < 7; ++i)
    row(*dialog, 0)->addButton()->performClick();
  ASSERT_EQ(grid->GetRowCount(), 10);
  EXPECT_FALSE(row(*dialog, 5)->addButton()->isEnabled());
  row(*dialog, 5)->addButton()->performClick();  // disabled: nothing
  EXPECT_EQ(grid->GetRowCount(), 10);

  // The top of row 2 before row 1 is removed. That row then becomes row 1 and must have moved up
  // by one row height.
  const double thirdTop = grid->GetViewAt(2)->frame().minY();
  const double height = window->frame().height();
  row(*dialog, 1)->removeButton()->performClick();
  EXPECT_EQ(grid->GetRowCount(), 9);
  EXPECT_DOUBLE_EQ(grid->GetViewAt(1)->frame().minY(), thirdTop - rowHeight);
  EXPECT_DOUBLE_EQ(window->frame().height(), height - rowHeight);
  EXPECT_TRUE(row(*dialog, 0)->addButton()->isEnabled());

  // Removing row 0: the new first row shows no join.
  row(*dialog, 0)->removeButton()->performClick();
  EXPECT_TRUE(row(*dialog, 0)->booleanPopUp()->isHidden());
}

TEST_F(CreateFromGroupsDialogTest, ConfirmedWritesTheRowsInOrderAndCancelledWritesNothing) {
  Common::CSetSearchQuery query;
  std::wstring name;
  auto dialog = open(&query, &name, true);
  chooseGroup(*dialog, 0, u"Birds");
  // Row 1 still shows the cue; OK is enabled only once both rows have a group.
  EXPECT_FALSE(dialog->get_ok_button()->isEnabled());
  row(*dialog, 1)->booleanPopUp()->chooseItemAtIndex(2);  // NOT
  chooseGroup(*dialog, 1, u"Moss");
  EXPECT_TRUE(dialog->get_ok_button()->isEnabled());
  dialog->nameField()->setStringValue(pf::String(u"Birds without moss"));
  // Called directly, as no modal loop is running; this is the moment when query and name are
  // written.
  dialog->OnOK(nullptr);
  ASSERT_EQ(query.size(), 2u);
  EXPECT_EQ(query.items()[0].groupId, birds);
  // The hidden join of the first row is stored as 20000, And. The second row's choice at index 2
  // is stored as 20002, Not.
  EXPECT_EQ(query.items()[0].operatorId, 20000);
  EXPECT_EQ(query.items()[1].groupId, moss);
  EXPECT_EQ(query.items()[1].operatorId, 20002);
  EXPECT_EQ(name, L"Birds without moss");

  // Editing it again shows the stored rows; cancelling after changes leaves them.
  const Common::CSetSearchQuery stored = query;
  // With isNew false the dialog starts from the stored query and name instead of two empty rows
  // and "New Group".
  auto again = open(&query, &name, false);
  ASSERT_EQ(again->criteriaView()->GetRowCount(), 2);
  EXPECT_EQ(row(*again, 0)->groupsPopUp()->titleOfSelectedItem().utf8(), "Birds");
  EXPECT_EQ(row(*again, 1)->booleanPopUp()->indexOfSelectedItem(), 2);
  EXPECT_EQ(again->_get_button_name(), L"Save");
  EXPECT_EQ(again->_get_group_name(), L"Birds without moss");
  // The change stays in the dialog's controls until OnOK, so cancelling has nothing to undo in
  // query.
  chooseGroup(*again, 1, u"Bees");
  again->OnCancel(nullptr);
  EXPECT_EQ(query.items(), stored.items());
  EXPECT_EQ(name, L"Birds without moss");
}

TEST_F(CreateFromGroupsDialogTest, ARowTypeWithoutAViewOrClassGivesAnEmptyRow) {
  Common::CSetSearchQuery query;
  std::wstring name;
  auto dialog = open(&query, &name, true);
  OSearchCriteriaView* grid = dialog->criteriaView();
  EXPECT_FALSE(grid->AddRowAt_ofType(9, "CreateFromGroupsCriteria"));  // bad index
  // False does not mean that the grid is unchanged: the row is still inserted, without items, and
  // the count goes from 2 to 3.
  EXPECT_FALSE(grid->AddRowAt_ofType(1, "NoSuchRow"));                 // height 0: nothing grows
  ASSERT_EQ(grid->GetRowCount(), 3);
  EXPECT_EQ(grid->GetRowAt(1)->GetItemCount(), 0);
  EXPECT_EQ(grid->GetRowAt(1)->GetPartCodeAtPosition(0), -2);
  // Several rows that do not all succeed leave the grid as it was.
  EXPECT_FALSE(grid->AddRowsAt_ofTypes(0, {"CreateFromGroupsCriteria", ""}));
  EXPECT_EQ(grid->GetRowCount(), 3);
  // Messages with too few parameters change nothing.
  Controller::ParameterVector none;
  EXPECT_EQ(grid->handleMessage_args(Controller::GridMsg::kAddRows, &none), 0);
  // The answer for missing parameters differs by message; here it is -1, the same as RowFromID
  // gives for an unknown id.
  EXPECT_EQ(grid->handleMessage_args(Controller::GridMsg::kRowFromId, &none), -1);
  EXPECT_EQ(grid->handleMessage_args(Controller::GridMsg::kRemoveRow, &none), 0);
  EXPECT_EQ(grid->handleMessage_args(Controller::GridMsg::kAddRow, &none), 1);
}

}  // namespace
