// The confirmations asked before a group, a set or references leave the groups pane, over a
// real library: which question, with which text, and when a preference skips it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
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

// The window's side: preferences, strings, the sheet and the warning, each recorded.
class AskingController : public apptest::QuietWindowSide<CGroupController> {
 public:
  explicit AskingController(HVServices::IDatabase* library) : db(library) {}
  // The sheet question is recorded and answered here, the two counts are supplied, and broadcasts
  // are handed back to the controller as the real window would relay them.
  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    ParameterVector none;
    ParameterVector& v = params ? *params : none;
    if (code == WindowMsg::kConfirmDeletion) {
      // v[0] is the sheet's kind and v[1] the address of the finished prompt. They are joined as
      // "sheet 1: ..." so that the tests compare kind and text in one string.
      asked.push_back("sheet " + std::to_string(v[0]) + ": " +
                      pf::wideToUtf8Replacing(*Wire::Pointer<std::wstring>(v[1])));
      return sheetAnswer;
    }
    // A fixed count, which is where the 4 in "Remove 4 references" comes from.
    if (code == WindowMsg::kSelectedReferenceCount) return 4;
    if (code == WindowMsg::kLibraryReferenceCount) return db->GetRecordCount();
    if (code < Controller::kFirstBroadcastCode) return 0;
    v.push_back(0);
    if (code == Controller::BusMsg::kGetUserDatabase) {
      Controller::GetUserDatabaseMsg::Answer(v, CBasePtr<HVServices::IDatabase>(db.get()));
      return 1;
    }
    return AcceptMessage(code, &v) != 0 ? 1 : 0;
  }
  // An ID missing from prefs returns false, which plays a preference that can't be read; the case
  // table uses an empty map for that.
  bool GetPreference(std::int64_t id, std::wstring& value) override {
    auto it = prefs.find(id);
    if (it == prefs.end()) return false;
    value = it->second;
    return true;
  }
  bool LoadString(std::int64_t id, std::wstring& text) override {
    static const std::map<std::int64_t, std::wstring> strings{
        {2, L"Delete the group \u201c%s\u201d?"},
        {3, L"Remove %d references from \u201c%s\u201d?"},
        {5, L"Delete the group set \u201c%s\u201d and its groups?"},
        {6, L"Other groups are built from \u201c%s\u201d. Delete it?"},
        {7, L"Groups of \u201c%s\u201d are used by other groups. Delete the set?"},
        {8, L"\u201c%s\u201d lists your own publications. Delete it?"},
        {55, L"My Publications"},
        {120, L"Cancel"},
        {121, L"Delete"},
        {37, L"My Groups"},
        {40, L"All References"},
        {42, L"Trash"},
        {46, L"Unfiled"},
        {60, L"Recently Added"}};
    auto it = strings.find(id);
    if (it == strings.end()) return false;
    text = it->second;
    return true;
  }
  // Records the button titles in the order given, so a swapped pair would fail the comparison. It
  // returns true because the warning was shown; the user's choice goes back through result.
  bool DisplayWarningCustom(const std::wstring& text, std::int32_t& result,
                            const std::vector<std::wstring>& titles) override {
    std::string buttons;
    for (const auto& t : titles)
      buttons += "[" + pf::wideToUtf8Replacing(t) + "]";
    asked.push_back("warning " + buttons + ": " + pf::wideToUtf8Replacing(text));
    result = warningAnswer;
    return true;
  }

  CBasePtr<HVServices::IDatabase> db;
  std::map<std::int64_t, std::wstring> prefs;
  std::vector<std::string> asked;
  // 1 confirms the sheet and 0 cancels it.
  std::int64_t sheetAnswer = 1;
  // 1000 confirms the warning, whose first button is Delete, and 1001 declines it.
  std::int32_t warningAnswer = 1000;
};

class DeleteGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Delete.ozk", db));
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    apptest::RemoveAllIdleTasks();
  }
  void TearDown() override {
    groups = nullptr;
    apptest::RemoveAllIdleTasks();
    // SetUp may have failed before the library was made, so db can be null here.
    if (db) (void)db->Close();
  }
  // Creates a group without records. When setSearch is given it is stored as the group's
  // SET_SEARCH property, which makes the group one that is built from others.
  std::string make(const char* name, std::int32_t type, const std::string& setSearch = "") {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->CreateGroup(name, type, nullptr, group.Out()), 0);
    if (!setSearch.empty()) {
      EXPECT_EQ(group->SetProperty("SET_SEARCH", setSearch.c_str()), 0);
    }
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return id->c_str();
  }

  pf::test::TempDir dir{"delete-groups"};
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IGroups> groups;
};

// Runs one controller through a table of preferences and groups, comparing the exact questions
// asked. Four groups are plain ones; the fifth, Both, has a query naming Plain and Second, which
// turns Plain into a group that others are built from while Field stays an ordinary one.
TEST_F(DeleteGroupsTest, TheConfirmationCaseTable) {
  const std::string field = make("Field", 3);
  const std::string plain = make("Plain", 3);
  const std::string second = make("Second", 3);
  (void)make("My Publications", 3);
  Common::CSetSearchQuery query;
  ASSERT_TRUE(query.add_term(20000, plain));
  ASSERT_TRUE(query.add_term(20000, second));
  std::string both;
  // Serialises the query to the string form kept in SET_SEARCH, so the dependency is found through
  // stored data, as for a real combination group.
  ASSERT_TRUE(query.get_query(both));
  (void)make("Both", 8, both);
  AskingController c(db.get());
  c.Initialize(db.get(), 1);
  // Finds a group's part and sub-part codes by its label. Parts up to 5 are skipped, so a match
  // comes only from the sets above them. GetCount includes the heading, hence i + 1 < GetCount().
  // If nothing matches, the expectation fails and the pair is {-1, -1}.
  auto codes = [&](const std::string& name) {
    std::int64_t part = -1, subPart = -1;
    for (std::int64_t p : c.SetList()) {
      CGroupSetController* set = c.SetOf(p);
      for (std::int64_t i = 0; set && i + 1 < set->GetCount(); ++i) {
        std::wstring label;
        if (set->GetLabel(i, label) && pf::wideToUtf8Replacing(label) == name && p > 5) {
          part = p;
          subPart = i;
        }
      }
    }
    EXPECT_GE(part, 0) << name;
    return std::pair{part, subPart};
  };

  // One row of the table. An empty asked list means that the deletion goes ahead without a
  // question.
  struct Case {
    const char* what;
    const char* group;
    bool deleteGroup;
    std::map<std::int64_t, std::wstring> prefs;
    std::vector<std::string> asked;
  };
  // Preference 2 governs deleting a group and 3 removing references. Only the exact text "T", or
  // no readable value, brings up the sheet; "F", "t" and "TT" all skip it. The two warning cases
  // set "F" to show that the preference has no say there.
  const std::vector<Case> cases{
      {"an ordinary group is asked on the sheet",
       "Field",
       true,
       {{2, L"T"}},
       {"sheet 1: Delete the group \u201cField\u201d?"}},
      {"\"F\" skips it", "Field", true, {{2, L"F"}}, {}},
      {"a lower-case t skips it", "Field", true, {{2, L"t"}}, {}},
      {"two characters skip it", "Field", true, {{2, L"TT"}}, {}},
      {"an unreadable preference asks",
       "Field",
       true,
       {},
       {"sheet 1: Delete the group \u201cField\u201d?"}},
      {"a group others are built from always warns",
       "Plain",
       true,
       {{2, L"F"}},
       {"warning [Delete][Cancel]: Other groups are built from \u201cPlain\u201d. Delete it?"}},
      {"My Publications always warns",
       "My Publications",
       true,
       {{2, L"F"}},
       {"warning [Delete][Cancel]: \u201cMy Publications\u201d lists your own publications. "
        "Delete it?"}},
      {"removing references counts them",
       "Field",
       false,
       {{3, L"T"}, {2, L"F"}},
       {"sheet 3: Remove 4 references from \u201cField\u201d?"}},
      {"removing references has its own preference", "Field", false, {{3, L"F"}, {2, L"T"}}, {}},
  };
  // The controller is shared, so preferences and recorded questions are reset for each case. Both
  // answers still have their confirming defaults, so true is expected whether a question was asked
  // or skipped.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.prefs = k.prefs;
    c.asked.clear();
    const auto [part, subPart] = codes(k.group);
    EXPECT_TRUE(c._confirm_delete(part, subPart, k.deleteGroup));
    EXPECT_EQ(c.asked, k.asked);
  }
  // The answers pass through: a cancelled sheet or warning keeps the group.
  c.prefs = {{2, L"T"}};
  // The preference is back to "T", so the sheet is really shown and its 0 has to come through as
  // false.
  c.sheetAnswer = 0;
  EXPECT_FALSE(c._confirm_delete(codes("Field").first, codes("Field").second, true));
  c.warningAnswer = 1001;
  EXPECT_FALSE(c._confirm_delete(codes("Plain").first, codes("Plain").second, true));
  // A set whose groups others are built from warns, whatever its preference says.
  c.asked.clear();
  c.prefs = {{4, L"F"}};
  // Puts back the confirming answer after the 1001 above; without this the set's confirmation
  // would return false.
  c.warningAnswer = 1000;
  EXPECT_TRUE(c._confirm_delete_set(codes("Plain").first));
  ASSERT_EQ(c.asked.size(), 1u);
  // Only the start of the text is compared, so the test does not depend on the name of the set
  // holding Plain.
  EXPECT_EQ(c.asked[0].rfind("warning [Delete][Cancel]: Groups of", 0), 0u) << c.asked[0];
  (void)field;
}

// Calls the prompt builder directly with edge cases: the length limit, placeholders inside a
// label, missing placeholders and a count of -1.
TEST_F(DeleteGroupsTest, ThePromptTakesTheLabelCutAndTheCountInOnePass) {
  const std::wstring fifty(50, L'a');
  const std::wstring fiftyOne(51, L'b');
  EXPECT_EQ(CGroupController::FillDeletePrompt(L"<%s>", fifty, -1), L"<" + fifty + L">");
  // The limit is 50 characters. Fifty pass whole; fifty-one become the first 49 plus an ellipsis,
  // 50 in all.
  EXPECT_EQ(CGroupController::FillDeletePrompt(L"<%s>", fiftyOne, -1),
            L"<" + std::wstring(49, L'b') + L"\u2026>");
  // A label holding a placeholder is not filled again.
  EXPECT_EQ(CGroupController::FillDeletePrompt(L"%s: %d", L"50%d off", 3), L"50%d off: 3");
  EXPECT_EQ(CGroupController::FillDeletePrompt(L"No label here (%d)", L"Field", 7),
            L"No label here (7)");
  // A count of -1 means there is none, so %d stays in the text instead of becoming "-1".
  EXPECT_EQ(CGroupController::FillDeletePrompt(L"Keep %d", L"Field", -1), L"Keep %d");
  // The values 1 for 2 and 3 for 3 are the kinds seen as "sheet 1" and "sheet 3" in the case
  // table. An argument of 6 gives 0.
  EXPECT_EQ(CGroupController::SheetKindOf(1), 4);
  EXPECT_EQ(CGroupController::SheetKindOf(2), 1);
  EXPECT_EQ(CGroupController::SheetKindOf(3), 3);
  EXPECT_EQ(CGroupController::SheetKindOf(4), 6);
  EXPECT_EQ(CGroupController::SheetKindOf(6), 0);
}

}  // namespace
