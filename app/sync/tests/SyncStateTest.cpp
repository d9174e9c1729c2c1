/*
 * Checks the numbers a library keeps about its last sync, and the parameters that an account
 * dialog exchanges with its caller. A stub controller plays the library: it answers property reads
 * from a map and puts writes back into it, so a second container can load what the first one
 * wrote. A container takes its numbers from the properties in Initialize and from then on answers
 * from memory. No service is needed for either part.
 */
#include "app/sync/COZWParams.h"
#include "app/sync/SyncUsnContainer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/StubController.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/transfer/ITransferDetailsImp.h"

namespace {

namespace P = Controller::DatabaseProperty;

// A library controller's answers to the property messages, from a map; every write
// is recorded in order.
class PropertyController : public apptest::StubController<> {
 public:
  std::map<std::int32_t, std::string> properties;
  // Holds accepted writes only. Unlike the map it keeps order and repeats, so a write that should
  // not have happened shows up even if it left the value unchanged.
  std::vector<std::pair<std::int32_t, std::string>> writes;
  bool refuseWrites = false;
  Controller::CBaseController* base() { return this; }

  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params, bool) override {
    if (auto get = Controller::GetDatabasePropertyMsg::Unpack(params);
        get && code == Controller::GetDatabasePropertyMsg::kCode) {
      auto it = properties.find(get->property);
      // A property that was never set is answered with 0 and leaves the value alone, which the
      // container reads as number 0.
      if (it == properties.end()) return 0;
      *get->value = it->second;
      return 1;
    }
    if (auto set = Controller::SetDatabasePropertyMsg::Unpack(params);
        set && code == Controller::SetDatabasePropertyMsg::kCode) {
      // A refused write returns before it is recorded, so neither the list nor the map changes.
      if (refuseWrites) return 0;
      writes.emplace_back(set->property, *set->value);
      properties[set->property] = *set->value;
      return 1;
    }
    return 0;
  }
};

TEST(SyncUsnContainerTest, LoadsEachKeyFromItsOwnPropertyAndWritesOnlyGrowingReferences) {
  PropertyController controller;
  SyncUsnContainer never(controller.base());
  never.Initialize();
  for (const wchar_t* key : SyncUsnContainer::vsn)
    EXPECT_EQ(never.GetUSN(key), 0);

  controller.properties = {
      {P::kReferencesUSN, "120"}, {P::kGroupSetsUSN, "95"}, {P::kGroupsUSN, "not a number"}};
  SyncUsnContainer usns(controller.base());
  usns.Initialize();
  EXPECT_EQ(usns.GetUSN(L"16"), 120);
  EXPECT_EQ(usns.GetUSN(L"17"), 95);
  // Text that is no number loads as 0 and does not fail the loading of the other keys.
  EXPECT_EQ(usns.GetUSN(L"17.1"), 0);
  // Loading stores "16" as any change does: written through as it grows from 0.
  EXPECT_EQ(controller.writes,
            (std::vector<std::pair<std::int32_t, std::string>>{{P::kReferencesUSN, "120"}}));
  controller.writes.clear();

  // "16" is written through only when it grows; the others stay in memory.
  EXPECT_TRUE(usns.SetUSN(L"16", 100));
  EXPECT_TRUE(usns.SetUSN(L"17", 140));
  // Of the three changes only this one reaches the controller: 100 is below the 120 already
  // loaded, 140 belongs to "17", and 130 is above 120.
  EXPECT_TRUE(usns.SetUSN(L"16", 130));
  EXPECT_EQ(controller.writes,
            (std::vector<std::pair<std::int32_t, std::string>>{{P::kReferencesUSN, "130"}}));
  EXPECT_EQ(usns.GetUSN(L"16"), 130);
  controller.refuseWrites = true;
  EXPECT_FALSE(usns.SetUSN(L"16", 131));
  // The result tells only whether the property was written. The number in memory has moved to 131
  // although the write was refused.
  EXPECT_EQ(usns.GetUSN(L"16"), 131);
  controller.refuseWrites = false;

  // After a complete run the three are equal; clearing empties the properties.
  Ovalith::CBasePtr<Transfer::ITransferDetails> bag(
      Transfer::ITransferDetailsImp::CreateInstance());
  // Without an update count in the bag there is nothing to take over, and Update gives false. With
  // the text 200 it sets all three keys, including "17" and "17.1", and writes them out.
  EXPECT_FALSE(usns.Update(bag.get()));
  (void)bag->SetInfo(Transfer::kUpdateCount, L"200");
  EXPECT_TRUE(usns.Update(bag.get()));
  for (const wchar_t* key : SyncUsnContainer::vsn)
    EXPECT_EQ(usns.GetUSN(key), 200);
  EXPECT_EQ(controller.properties[P::kGroupsUSN], "200");
  EXPECT_TRUE(usns.Clear());
  // A new container on the same controller shows that the properties were emptied, and not just
  // the first container's memory.
  SyncUsnContainer again(controller.base());
  again.Initialize();
  for (const wchar_t* key : SyncUsnContainer::vsn)
    EXPECT_EQ(again.GetUSN(key), 0);

  // With no controller a write has nowhere to go and gives false, and Clear passes that on.
  SyncUsnContainer alone(nullptr);
  EXPECT_FALSE(alone.send_set_database_property(P::kReferencesUSN, "1"));
  EXPECT_FALSE(alone.Clear());
}

TEST(COZWParamsTest, ANewExchangeIsInvalidAndLinksToTheSitesPages) {
  // Stands before the parameters so that the temporary home is in place when their constructor
  // runs.
  apptest::ScopedHome home;
  COZWParams params;
  EXPECT_FALSE(params.isValid());
  EXPECT_TRUE(params.m_userName.empty());
  EXPECT_TRUE(params.m_password.empty());
  EXPECT_FALSE(params.m_fromSyncButton);
  EXPECT_EQ(params.m_serviceUrl, L"https://sync.refloom.example/ozwservices/xrpc");
  EXPECT_EQ(params.m_registrationUrl, L"https://my.refloom.example/register");
  EXPECT_EQ(params.m_signUpUrl, L"https://my.refloom.example/activate");
  EXPECT_FALSE(params.m_forgotPasswordUrl.empty());
  params.SetUsername(L"quill@example.org");
  params.SetPassword(L"tidewater-42");
  params.SetFromSyncButton(true);
  EXPECT_EQ(params.m_userName, L"quill@example.org");
  EXPECT_TRUE(params.m_fromSyncButton);
  // Filling in a user name and a password does not make the exchange valid; that takes m_valid.
  EXPECT_FALSE(params.isValid());
}

}  // namespace
