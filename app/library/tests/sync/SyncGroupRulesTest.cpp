// The rules of smart and combined groups on the wire (SyncGroupRules): the document a group is
// sent with, and a server's rules set on a group, with the groups and sets a rule names by
// GUID on the wire and by local id here.
#include "app/library/controllers/sync/SyncGroupRules.h"

#include "HVServices/IGroup.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/library/tests/SyncControllerTestSupport.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "pf/XmlEscaping.h"

namespace {

using namespace synclib;
using Sync = Refloom::IDatabaseSync;

constexpr char kRulesHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><group version=\"1\">";

class SyncGroupRulesTest : public SyncControllerTest {};

TEST_F(SyncGroupRulesTest, AGroupIsSentWithItsRuleAndTheGroupsAndSetsItNamesByGuid) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string fieldwork = a.MakeGroup("Fieldwork", 3);
  const std::string coast = a.WriteSet("", "Coast", {fieldwork});
  ASSERT_FALSE(coast.empty());
  (void)Run(a);
  SyncLibrary& library = a.sync->Library();
  std::string fieldworkGuid, coastGuid;
  ASSERT_TRUE(library.GroupGuid(fieldwork, Sync::kItemGroup, fieldworkGuid));
  ASSERT_TRUE(library.GroupGuid(coast, Sync::kItemGroupSet, coastGuid));
  const std::string unknown = a.MakeGroup("Not yet sent", 3);
  const auto combined = [&](const std::string& group, const std::string& set) {
    return "<set_search><group>" + group + "</group><groupset>" + set + "</groupset><group>" +
           unknown + "</group></set_search>";
  };
  const struct {
    const char* what;
    std::string groupId;
    std::string rule;  // as the document carries it, unescaped
  } rows[] = {
      {"a group of listed members", a.MakeGroup("Listed", 3), ""},
      {"a smart group", a.MakeGroup("Smart", 4, "SEARCH", "a < b & c"), "SEARCH;a < b & c"},
      {"a smart group whose rule was never written", a.MakeGroup("Bare", 4), ""},
      {"a combined group", a.MakeGroup("All", 8, "SET_SEARCH", combined(fieldwork, coast)),
       "SET_SEARCH;" + combined(fieldworkGuid, coastGuid)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string spec;
    ASSERT_TRUE(a.sync->GroupRules().Spec(row.groupId, spec));
    EXPECT_EQ(spec, std::string(kRulesHeader) + "<rules><rule>" + pf::xmlEscaped(row.rule) +
                        "</rule></rules></group>");
  }
  std::string spec;
  EXPECT_FALSE(a.sync->GroupRules().Spec("99999", spec));
}

TEST_F(SyncGroupRulesTest, AServersRuleNamesTheLibrarysOwnGroupsAndSets) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  const std::string fieldwork = a.MakeGroup("Fieldwork", 3);
  const std::string coast = a.WriteSet("", "Coast", {fieldwork});
  (void)Run(a);
  std::string fieldworkGuid, coastGuid;
  ASSERT_TRUE(a.sync->Library().GroupGuid(fieldwork, Sync::kItemGroup, fieldworkGuid));
  ASSERT_TRUE(a.sync->Library().GroupGuid(coast, Sync::kItemGroupSet, coastGuid));
  // A set's GUID becomes the set's id; a group's GUID where a set belongs stays as it is.
  const std::string rule = "<set_search><groupset>" + coastGuid + "</groupset><groupset>" +
                           fieldworkGuid + "</groupset><group>" + fieldworkGuid +
                           "</group></set_search>";
  CGetRecordData item;
  item.SetSpec(std::string(kRulesHeader) + "<rules><rule>" + pf::xmlEscaped("SET_SEARCH;" + rule) +
               "</rule></rules></group>");
  const std::string target = a.MakeGroup("Target", 8);
  Ovalith::CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(a.Groups()->GetGroup(target.c_str(), group.Out()), 0);
  EXPECT_TRUE(a.sync->GroupRules().SetRules(item, group.get()));
  EXPECT_EQ(a.Rule("Target", "SET_SEARCH").second,
            "<set_search><groupset>" + coast + "</groupset><groupset>" + fieldworkGuid +
                "</groupset><group>" + fieldwork + "</group></set_search>");
  // Without a rules document nothing is set.
  EXPECT_FALSE(a.sync->GroupRules().SetRules(CGetRecordData(), group.get()));
  EXPECT_FALSE(a.sync->GroupRules().SetRules(item, nullptr));
}

TEST(SyncGroupRules, OnlySmartAndCombinedGroupsHaveARule) {
  const struct {
    std::int32_t kind;
    const char* name;
  } rows[] = {{1, ""}, {3, ""}, {4, "SEARCH"}, {8, "SET_SEARCH"}};
  for (const auto& row : rows)
    EXPECT_EQ(SyncGroupRules::RuleName(row.kind), row.name) << row.kind;
}

}  // namespace
