/*
 * Covers the lookup helpers of the controllers and the way a message travels from a controller to
 * its owner. The first tests follow an error code to a resource id, and an id to its key and its
 * text, and turn menu actions into menu ids. The ControllerMessages tests send codes through a
 * ProbeBridge and read what the ProbeOwner recorded. An immediate message returns the owner's
 * answer, while a deferred one waits until the test runs the loop, so those tests need the runtime
 * and a call to runUntilIdle.
 */
#include <gtest/gtest.h>

#include <string_view>

#include <cstdlib>
#include <memory>
#include <string>

#include "HVServices/ResultCodes.h"
#include "app/core/Controllers/ControllerMenuTable.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/ControllerResources.h"
#include "app/core/Controllers/ErrorToResource.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/tests/ControllerTestSupport.h"
#include "pf/Selector.h"
#include "pf/test/TestRuntime.h"

namespace {

// Codes of no message: the bus is tested with whatever it carries.
constexpr std::int64_t kAnyWindowCode = Controller::kFirstBroadcastCode - 100;
// The two codes lie 100 to either side of the boundary: the lower one is addressed to the owner,
// this one to the bus.
constexpr std::int64_t kAnyBroadcast = Controller::kFirstBroadcastCode + 100;

TEST(ControllerUtilities, ErrorToResourceTable) {
  // The distance between code and id is not constant: 23011 gives 1012, 23012 gives 1015, and
  // 23043 goes back to 1025. The rows sit on both sides of such jumps. Codes 0 and 23000 give 0,
  // while 23052 and 23055 share 1001.
  struct Case {
    std::int16_t code;
    std::int64_t id;
  } cases[] = {
      {0, 0},        {23000, 0},    {23001, 1002}, {23011, 1012}, {23012, 1015},
      {23020, 1023}, {23021, 1024}, {23022, 1030}, {23039, 1047}, {23040, 1049},
      {23042, 1051}, {23043, 1025}, {23044, 1026}, {23046, 1028}, {23047, 1013},
      {23048, 1053}, {23051, 1056}, {23052, 1001}, {23055, 1001},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorToResource(c.code), c.id) << c.code;
}

TEST(ControllerUtilities, EveryErrorResourceHasAText) {
  pf::test::TestRuntime runtime;
  for (int code = 23001; code <= 23060; ++code) {
    const std::int64_t id = ErrorToResource(static_cast<std::int16_t>(code));
    // Has to stop the test here, because building a std::string from a null key is undefined.
    ASSERT_NE(ControllerResourceKey(id), nullptr) << "code " << code << " id " << id;
    const std::string key = ControllerResourceKey(id);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    if (key.rfind("IDS_", 0) == 0) continue;  // its text comes from the string table
    std::wstring text;
    // Success alone proves little: GCU_LoadString also returns true for an id without a key and
    // then gives the placeholder. Hence the comparison of the text.
    ASSERT_TRUE(GCU_LoadString(id, text));
    EXPECT_NE(text, L"THIS IS NOT DEFINED") << "code " << code;
  }
  std::wstring text;
  ASSERT_TRUE(GCU_LoadString(ErrorToResource(23045), text));
  EXPECT_EQ(text, L"Service Error: Database Is Busy");
  ASSERT_TRUE(GCU_LoadString(ErrorToResource(23009), text));
  EXPECT_EQ(text, L"Service Error: Generic");
}

// Menu titles, group headings and prompts: none may show as the placeholder.
TEST(ControllerUtilities, EveryControllerStringHasAText) {
  pf::test::TestRuntime runtime;
  int checked = 0;
  for (std::int64_t id = 1; id < 1000; ++id) {
    const char* key = ControllerResourceKey(id);
    // The null test must come first, since a string_view cannot be made from a null pointer. Keys
    // that do not start with "ID" are left out of the count.
    if (!key || std::string_view(key).rfind("ID", 0) != 0) continue;
    std::wstring text;
    ASSERT_TRUE(GCU_LoadString(id, text));
    EXPECT_NE(text, L"THIS IS NOT DEFINED") << id << " " << key;
    ++checked;
  }
  // The loop skips ids without a fitting key, so it would also pass if it checked nothing. The
  // count rules that out.
  EXPECT_GT(checked, 150) << "the table's string ids were not reached";
}

TEST(ControllerUtilities, StringsAndResourceNames) {
  pf::test::TestRuntime runtime;
  std::wstring text = L"old";
  EXPECT_TRUE(GCU_LoadString(30, text));  // between two ranges: no key
  EXPECT_EQ(text, L"THIS IS NOT DEFINED");
  EXPECT_EQ(GCU_GetPlatformResourceID(1091), L"MissingSmartGroup16");
  EXPECT_EQ(GCU_GetPlatformResourceID(1092), L"MissingSmartGroup16");
  EXPECT_EQ(GCU_GetPlatformResourceID(1060), L"BrokenLink16");
  // The answer is the table's entry as it stands: a string key for 84, but readable text for 1018.
  // An id without an entry gives an empty string here, while GCU_LoadString gives the placeholder
  // for the same id 30.
  EXPECT_EQ(GCU_GetPlatformResourceID(84), L"IDS_MENU_DELETE_REFERENCES");
  EXPECT_EQ(GCU_GetPlatformResourceID(1018), L"Service Error: Sharing Violation");
  EXPECT_EQ(GCU_GetPlatformResourceID(30), L"");
  EXPECT_EQ(GCU_GetPlatformResourceID(1057), L"");
}

TEST(ControllerUtilities, MenuActionsBecomeMenuIds) {
  namespace MenuId = Controller::MenuId;
  EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector("delete:"))), MenuId::kDelete);
  EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector("onTransferToWeb:"))),
            MenuId::kTransferToWeb);
  EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector("OnSync:"))), MenuId::kSync);
  EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector("copy:"))), MenuId::kCopy);
  // An action of a window's own, outside the table.
  EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector("closeTab:"))), MenuId::kNone);
  // A handle of 0 and an action outside the table give the same answer, so a caller cannot tell
  // them apart by the result.
  EXPECT_EQ(GCU_ConvertMenuID(0), MenuId::kNone);
}

class ControllerMessages : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
  ProbeOwner owner;
};

TEST_F(ControllerMessages, ImmediateMessageReachesTheOwnerAndAnswers) {
  ProbeBridge controller(&owner);
  Controller::ParameterVector params = {1, 2};
  // The 7 is the default answer of ProbeOwner, handed back through Message. This shows that the
  // owner ran before the call returned.
  EXPECT_EQ(controller.Message(Controller::WindowMsg::kGetShowingList, &params, false), 7);
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].code, Controller::WindowMsg::kGetShowingList);
  // Unlike a broadcast, a message to the owner does not get the sender's address added to its
  // parameters; the sender travels separately.
  EXPECT_EQ(owner.messages[0].params, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(owner.messages[0].sender, controller.AsBaseController());
  EXPECT_EQ(controller.Message(Controller::WindowMsg::kConvertSubpart, nullptr, false), 7);
  // A null vector reaches the owner as no parameters at all, which differs from an empty list.
  EXPECT_FALSE(owner.messages[1].hadParams);
}

TEST_F(ControllerMessages, DeferredMessageCarriesACopyOfItsParameters) {
  ProbeBridge controller(&owner);
  {
    auto params = std::make_unique<Controller::ParameterVector>(Controller::ParameterVector{5, 6});
    // A deferred call returns 0 because the owner has not answered yet. The values 5 and 6 must be
    // copied now, since the vector is changed and then freed before delivery.
    EXPECT_EQ(controller.Message(Controller::WindowMsg::kRefreshRecords, params.get(), true), 0);
    (*params)[0] = 99;  // the sender changes and frees its vector before delivery
  }
  EXPECT_TRUE(owner.messages.empty());  // not during the current event
  runtime.driver().runUntilIdle();
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].code, Controller::WindowMsg::kRefreshRecords);
  EXPECT_EQ(owner.messages[0].params, (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(owner.messages[0].sender, controller.AsBaseController());
}

TEST_F(ControllerMessages, DeferredMessageOfADestroyedControllerNamesNoSender) {
  auto controller = std::make_unique<ProbeBridge>(&owner);
  EXPECT_EQ(controller->Message(Controller::WindowMsg::kRefreshRecords, nullptr, true), 0);
  // The message is already queued. It is still delivered, but its sender must read as null and not
  // as a pointer to the destroyed controller.
  controller.reset();
  runtime.driver().runUntilIdle();
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].sender, nullptr);
}

TEST_F(ControllerMessages, OwnerThatIsGoneOrDeafGetsNothing) {
  auto gone = std::make_unique<ProbeOwner>();
  ProbeBridge orphan(gone.get());
  EXPECT_NE(orphan.GetBroadcaster(), 0);
  EXPECT_EQ(orphan.Message(kAnyWindowCode, nullptr, true), 0);
  gone.reset();
  // The bridge does not keep its owner alive. Once the owner is destroyed its broadcaster reads 0,
  // and both immediate and queued messages go nowhere.
  EXPECT_EQ(orphan.GetBroadcaster(), 0);
  EXPECT_EQ(orphan.Message(Controller::WindowMsg::kGetShowingList, nullptr, false), 0);
  runtime.driver().runUntilIdle();  // the deferred one finds no owner

  // An owner that exists but lacks the method is treated like a missing one: the call returns 0
  // and does not fail.
  pf::Object deaf;  // answers no handleControllerMessage:
  ProbeBridge toDeaf(&deaf);
  EXPECT_EQ(toDeaf.Message(Controller::WindowMsg::kGetShowingList, nullptr, false), 0);
  ProbeBridge noOwner(nullptr);
  EXPECT_EQ(noOwner.Message(Controller::WindowMsg::kGetShowingList, nullptr, false), 0);
}

TEST_F(ControllerMessages, ControllersOfOneOwnerShareABusDomain) {
  ProbeOwner otherOwner;
  // The broadcaster comes from the owner, so two bridges built on the same owner hear each other.
  // The sender does not listen itself, which leaves a count of one.
  ProbeBridge sender(&owner);
  ProbeBridge sameWindow(&owner);
  ProbeBridge otherWindow(&otherOwner);
  ASSERT_TRUE(sameWindow.Listen(kAnyBroadcast));
  ASSERT_TRUE(otherWindow.Listen(kAnyBroadcast));
  EXPECT_EQ(sender.Message(kAnyBroadcast, nullptr, false), 1);
  EXPECT_EQ(sameWindow.received, (std::vector<std::int64_t>{kAnyBroadcast}));
  EXPECT_TRUE(otherWindow.received.empty());
  EXPECT_TRUE(owner.messages.empty());  // broadcasts never reach the window
}

}  // namespace
