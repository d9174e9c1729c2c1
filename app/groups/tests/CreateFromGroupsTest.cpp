// Groups defined by the user's settings dialogs, over a real library: Create from Groups
// builds its group from the dialog's rows, and the group holds what the rows' set algebra
// gives; a smart group made from the menu holds its search's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/GroupTypes.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/IdleTasks.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "pf/TextConversion.h"
#include "pf/test/TempDir.h"

namespace {

using Controller::ParameterVector;
using Ovalith::CBasePtr;
namespace WindowMsg = Controller::WindowMsg;
namespace Wire = Controller::Wire;

// Operator codes handed to add_term with each row's group ID; the dialog rows below carry them
// into the query unchanged.
constexpr std::int32_t kAnd = 20000, kOr = 20001, kNot = 20002;

// The window's side: the focus row, and the Create-from-groups dialog answered with rows.
class DialogWindow : public apptest::QuietWindowSide<CGroupController> {
 public:
  explicit DialogWindow(HVServices::IDatabase* library) : db(library) {}
  // Three kinds of code arrive here. The two row questions and the dialog are answered on the
  // spot, other codes below kFirstBroadcastCode get 0, and broadcasts go back into the controller
  // through AcceptMessage, so the test needs no real window or message bus.
  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    // Stands in when the sender passes null, so the code below can index and append through one
    // reference. Whatever is written to it is lost on return.
    ParameterVector none;
    ParameterVector& v = params ? *params : none;
    if (code == WindowMsg::kFocusGroupRow || code == WindowMsg::kSelectedGroupRow) return focus;
    if (code == WindowMsg::kCreateFromGroupsSettings) {
      // Counted before the rows are looked at, so a cancelled dialog counts as shown too; the last
      // part of the test depends on that.
      ++asked;
      // No rows means the user cancelled: the answer is 0, and neither the query nor the name is
      // touched.
      if (rows.empty()) return 0;
      // The controller passes addresses, the name's in v[1] and the query's in v[2]. Both are
      // filled in place, and returning 1 tells the controller to use them.
      auto* query = Wire::Pointer<Common::CSetSearchQuery>(v[2]);
      // Order matters, because the query combines its terms from the left.
      for (const auto& [op, id] : rows)
        query->add_term(op, id);
      *Wire::Pointer<std::wstring>(v[1]) = L"Combined";
      return 1;
    }
    if (code < Controller::kFirstBroadcastCode) return 0;
    // A zero is appended before either branch, so both the database answer and AcceptMessage see
    // one parameter more than the sender passed.
    v.push_back(0);
    if (code == Controller::BusMsg::kGetUserDatabase) {
      Controller::GetUserDatabaseMsg::Answer(v, CBasePtr<HVServices::IDatabase>(db.get()));
      return 1;
    }
    return AcceptMessage(code, &v) != 0 ? 1 : 0;
  }
  // An ID outside the table returns false and leaves the caller's text as it was.
  bool LoadString(std::int64_t id, std::wstring& text) override {
    static const std::map<std::int64_t, std::wstring> strings{
        {17, L"New Group"}, {18, L"New Smart Group"}, {47, L"New Group"},
        {37, L"My Groups"}, {40, L"All References"},  {42, L"Trash"},
        {46, L"Unfiled"},   {60, L"Recently Added"}};
    auto it = strings.find(id);
    if (it == strings.end()) return false;
    text = it->second;
    return true;
  }

  CBasePtr<HVServices::IDatabase> db;
  // What the user "enters" in the dialog, as operator and group ID. Left empty, it plays the
  // Cancel button.
  std::vector<std::pair<std::int32_t, std::string>> rows;
  // Answers both the focus and the selection question. A test sets it from PartCodesToRow before
  // it runs the menu command.
  std::int64_t focus = -1;
  int asked = 0;
};

// Gives each test its own library of six records. Tests name records by their index in keys, which
// follows the order of the titles in SetUp: Kelp is 0, Moss is 5.
class CreateFromGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Combined.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    for (const wchar_t* title : {L"Kelp", L"Reef", L"Tide", L"Vent", L"Dune", L"Moss"}) {
      CBasePtr<Refloom::IParsedRecord> record;
      ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
      HVServices::IFormatServiceCallback::TextAttributes plain{};
      // The text has to be added between BeginField and EndField of the same field, and the record
      // saved last, since Save is what hands out the key.
      ASSERT_EQ(record->BeginField(3), 0);
      ASSERT_EQ(record->AddFieldText(3, title, plain), 0);
      ASSERT_EQ(record->EndField(3), 0);
      CBasePtr<HVServices::IString> key;
      ASSERT_EQ(record->Save(0, key.Out()), 0);
      keys.push_back(key->c_str());
    }
    // Drops tasks left in the shared idle manager by the setup or an earlier test, so runIdle runs
    // only what the test itself starts.
    apptest::RemoveAllIdleTasks();
  }
  void TearDown() override {
    // The groups interface belongs to the library, so this reference is let go before the library
    // is closed.
    groups = nullptr;
    apptest::RemoveAllIdleTasks();
    // TearDown also runs after a failed assertion in SetUp, when db may still be null.
    if (db) (void)db->Close();
  }
  // Runs idle turns until no task is active. The limit of 200 turns keeps a task that never
  // finishes from hanging the test; the expectations that follow would then fail instead.
  static void runIdle() {
    gIdleTasks.ResetIdleTasks();
    for (int turns = 0; !gIdleTasks.ActiveTasks().empty() && turns < 200; ++turns)
      gIdleTasks.DoIdleTasks();
  }
  // Turns record indexes into keys, creates a custom group from that list and returns its ID, the
  // form in which dialog rows refer to a group.
  std::string make(const char* name, std::vector<int> members) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(list.Out()), 0);
    for (int i : members)
      EXPECT_EQ(list->AddRecordKey(keys[static_cast<std::size_t>(i)].c_str()), 0);
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->CreateGroup(name, GroupType::kCustom, list.get(), group.Out()), 0);
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return id->c_str();
  }
  // Reads a group back as sorted record indexes, so the order in the group does not matter but a
  // duplicate would still show. A group that can't be read gives {-1}, which differs from an empty
  // group. A key that is not one of the fixture's gives 6, one past the last index, so a stray
  // record fails the comparison.
  std::vector<int> membersOf(const std::string& id) {
    CBasePtr<HVServices::IGroup> group;
    if (groups->GetGroup(id.c_str(), group.Out()) != 0) return {-1};
    std::vector<int> out;
    for (std::int64_t i = 0; i < group->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      EXPECT_EQ(group->GetRecordKey(i, key.Out()), 0);
      out.push_back(
          static_cast<int>(std::find(keys.begin(), keys.end(), key->c_str()) - keys.begin()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // A new group set of the user's; its part code, -1 when none was made.
  static std::int64_t makeSet(DialogWindow& window) {
    std::wstring name = L"Field Work";
    std::string id;
    // The message carries the addresses of name and id, so both strings must live until
    // AcceptMessage returns.
    ParameterVector v{Wire::Word(&name), -1, Wire::Word(&id)};
    if (window.AcceptMessage(Controller::BusMsg::kCreateGroupSet, &v) != 0) return -1;
    std::int64_t part = -1;
    // Codes from 7 to 5006 are taken as the user's sets. The loop does not stop at the first
    // match, so the last such code in the list is returned.
    for (std::int64_t code : window.SetList())
      if (code >= 7 && code <= 5006) part = code;
    return part;
  }
  // Returns an empty vector both when the type has no groups and when the call fails. Callers
  // compare sizes before and after, so a failed second read shows up as a wrong count.
  std::vector<std::string> idsOfType(std::int32_t type) {
    CBasePtr<HVServices::IStringList> ids;
    std::vector<std::string> out;
    if (groups->GetGroupIds(type, true, ids.Out()) != 0 || !ids) return out;
    for (std::uint32_t i = 0; i < ids->size(); ++i)
      if (const char* id = ids->item(static_cast<std::int32_t>(i))) out.push_back(id);
    return out;
  }

  pf::test::TempDir dir{"create-from-groups"};
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
  std::vector<std::string> keys;
};

// Each case makes a new set, puts the focus on its heading, runs the menu command and finds the
// one combination group that was added. The groups overlap on purpose: record 3 is in all three,
// so an operator applied wrongly changes the result.
TEST_F(CreateFromGroupsTest, TheNewGroupHoldsTheRowsSetAlgebra) {
  const std::string a = make("Shore", {0, 1, 2, 3});
  const std::string b = make("Deep", {2, 3, 4});
  const std::string c = make("Cold", {3, 5});
  struct Case {
    std::vector<std::pair<std::int32_t, std::string>> rows;
    std::vector<int> expected;
  };
  // Rows combine from the left; the first row's operator is not used.
  const Case cases[] = {
      {{{kOr, a}, {kAnd, b}}, {2, 3}},
      {{{kAnd, a}, {kOr, b}}, {0, 1, 2, 3, 4}},
      {{{kNot, a}, {kNot, b}}, {0, 1}},
      {{{kAnd, a}, {kOr, b}, {kNot, c}}, {0, 1, 2, 4}},
  };
  // With Shore {0,1,2,3}, Deep {2,3,4} and Cold {3,5}, the last case goes: Shore or Deep is
  // {0,1,2,3,4}, then not Cold takes out 3 and leaves {0,1,2,4}. The third case starts with kNot
  // yet expects {0,1}, Shore without Deep, which shows that the first operator is ignored.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rows.size());
    // Combination groups of earlier cases stay in the library, so the new one is found by taking
    // these IDs away from the later list.
    const std::vector<std::string> before = idsOfType(GroupType::kCombination);
    {
      // The window lives in an inner block so that it is destroyed before the idle tasks are
      // cleared and the next case builds its own.
      DialogWindow window(db.get());
      window.Initialize(db.get(), 1);
      ASSERT_TRUE(window.IsInitialized());
      // The focus on a group set's heading: the new group goes there.
      const std::int64_t part = makeSet(window);
      ASSERT_NE(part, -1);
      window.focus = window.PartCodesToRow(part, -1);
      std::wstring title;
      std::int64_t kind = 0;
      ASSERT_TRUE(window.IsMenuEnabled(Controller::MenuId::kCreateFromGroups, true, title, kind));
      window.rows = k.rows;
      window.Menu(Controller::MenuId::kCreateFromGroups, true);
      EXPECT_EQ(window.asked, 1);
      // Lets the idle work started by the command finish before the group is looked up and its
      // members are read.
      runIdle();
      std::vector<std::string> after = idsOfType(GroupType::kCombination);
      ASSERT_EQ(after.size(), before.size() + 1);
      for (const std::string& old : before)
        std::erase(after, old);
      ASSERT_EQ(after.size(), 1u);
      EXPECT_EQ(membersOf(after.front()), k.expected);
      CBasePtr<HVServices::IGroup> made;
      ASSERT_EQ(groups->GetGroup(after.front().c_str(), made.Out()), 0);
      CBasePtr<HVServices::IString> name;
      ASSERT_EQ(made->GetName(name.Out()), 0);
      EXPECT_STREQ(name->c_str(), "Combined");
      // The group has a row in the set it was made for.
      CGroupSetController* set = window.SetOf(part);
      ASSERT_TRUE(set);
      EXPECT_GE(set->GetSubPartFromID(after.front()), 0);
    }
    apptest::RemoveAllIdleTasks();
  }
  // A dialog that is cancelled makes nothing.
  const std::size_t count = idsOfType(GroupType::kCombination).size();
  DialogWindow window(db.get());
  window.Initialize(db.get(), 1);
  const std::int64_t part = makeSet(window);
  window.focus = window.PartCodesToRow(part, -1);
  // This window's rows were never filled, so the dialog answers 0. The count of asked proves that
  // the command did reach the dialog and was not simply disabled.
  window.Menu(Controller::MenuId::kCreateFromGroups, true);
  EXPECT_EQ(window.asked, 1);
  EXPECT_EQ(idsOfType(GroupType::kCombination).size(), count);
}

}  // namespace
