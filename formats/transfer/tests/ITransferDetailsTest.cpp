#include "formats/transfer/ITransferDetails.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "HVServices/IString.h"
#include "HVServices/IStringImp.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "formats/transfer/ITransferDetailsImp.h"

namespace {

using Bag = Ovalith::CBasePtr<Transfer::ITransferDetails>;

Bag newBag() {
  return Bag(Transfer::ITransferDetailsImp::CreateInstance());
}

TEST(TransferDetailsTest, AbsentKeysAnswer14AndLeaveEveryOutputAsItWas) {
  Bag bag = newBag();
  HVServices::IString* narrow = nullptr;
  HVServices::IWideString* wide = nullptr;
  std::int64_t number = 77;
  void* pointer = &number;
  EXPECT_EQ(bag->GetInfo("keyNothing", &narrow), Transfer::errNoSuchKey);
  EXPECT_EQ(bag->GetInfo(L"keyNothing", &wide), Transfer::errNoSuchKey);
  EXPECT_EQ(bag->GetInfo(L"keyNothing", number), Transfer::errNoSuchKey);
  EXPECT_EQ(bag->GetInfo(L"keyNothing", &pointer), Transfer::errNoSuchKey);
  EXPECT_EQ(narrow, nullptr);
  EXPECT_EQ(wide, nullptr);
  EXPECT_EQ(number, 77);
  EXPECT_EQ(pointer, &number);
}

TEST(TransferDetailsTest, EveryValueIsTextAndTheLaterSetWins) {
  Bag bag = newBag();
  EXPECT_EQ(bag->SetInfo(Transfer::kGroupName, L"first"), 0);
  EXPECT_EQ(bag->SetInfo(Transfer::kGroupName, L"second"), 0);
  Ovalith::CBasePtr<HVServices::IWideString> text;
  ASSERT_EQ(bag->GetInfo(Transfer::kGroupName, text.Out()), 0);
  EXPECT_STREQ(text->c_str(), L"second");

  // Numbers and pointers are stored as decimal text, readable by every getter.
  ASSERT_EQ(bag->SetInfo(Transfer::kMaxEntries, std::int64_t{-42}), 0);
  ASSERT_EQ(bag->GetInfo(Transfer::kMaxEntries, text.Out()), 0);
  EXPECT_STREQ(text->c_str(), L"-42");
}

TEST(TransferDetailsTest, NumbersAndPointersReadBackUnchanged) {
  Bag bag = newBag();
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{3600000},
                         std::int64_t{LLONG_MIN}, std::int64_t{LLONG_MAX}}) {
    ASSERT_EQ(bag->SetInfo(Transfer::kExpiration, n), 0);
    std::int64_t back = 5;
    ASSERT_EQ(bag->GetInfo(Transfer::kExpiration, back), 0);
    EXPECT_EQ(back, n);
  }
  int target = 0;
  ASSERT_EQ(bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(&target)), 0);
  void* back = nullptr;
  ASSERT_EQ(bag->GetInfo(Transfer::kRecordMap, &back), 0);
  EXPECT_EQ(back, &target);
  ASSERT_EQ(bag->SetInfo(Transfer::kRecordMap, static_cast<void*>(nullptr)), 0);
  ASSERT_EQ(bag->GetInfo(Transfer::kRecordMap, &back), 0);
  EXPECT_EQ(back, nullptr);
}

TEST(TransferDetailsTest, NumericGettersTakeTheLeadingNumberOfAText) {
  struct Case {
    const wchar_t* text;
    std::int64_t number;
  } cases[] = {
      {L"letters", 0},
      {L"", 0},
      {L"12abc", 12},
      {L"  -7 days", -7},
      {L"+15", 15},
      {L"x12", 0},
      {L"1733925600123", 1733925600123},
  };
  Bag bag = newBag();
  for (const Case& c : cases) {
    ASSERT_EQ(bag->SetInfo(Transfer::kExpiration, c.text), 0);
    std::int64_t n = -99;
    EXPECT_EQ(bag->GetInfo(Transfer::kExpiration, n), 0) << c.text;
    EXPECT_EQ(n, c.number) << c.text;
  }
}

TEST(TransferDetailsTest, NarrowAndWideFormsAddressTheSameEntry) {
  Bag bag = newBag();
  const char* utf8 = "Zo\xc3\xab \xe2\x80\x94 \xf0\x9f\x93\x9a";
  ASSERT_EQ(bag->SetInfo(Transfer::akGroupName, utf8), 0);
  Ovalith::CBasePtr<HVServices::IString> narrow;
  ASSERT_EQ(bag->GetInfo(Transfer::akGroupName, narrow.Out()), 0);
  EXPECT_EQ(std::string(narrow->c_str()), utf8);
  Ovalith::CBasePtr<HVServices::IWideString> wide;
  ASSERT_EQ(bag->GetInfo(Transfer::kGroupName, wide.Out()), 0);
  EXPECT_EQ(std::wstring(wide->c_str()), L"Zo\u00eb \u2014 \U0001F4DA");
}

TEST(TransferDetailsTest, AStringSlotReleasesWhatItHeldAndKeepsOneReference) {
  Bag bag = newBag();
  ASSERT_EQ(bag->SetInfo(Transfer::akGUID, "g-1"), 0);
  HVServices::IStringImp* old = HVServices::IStringImp::CreateInstance("old");
  old->AddRef();
  old->AddRef();  // the test's own reference, to watch the count
  HVServices::IString* slot = old;
  ASSERT_EQ(bag->GetInfo(Transfer::akGUID, &slot), 0);
  EXPECT_NE(slot, old);
  EXPECT_EQ(old->RefCount(), 1);
  EXPECT_STREQ(slot->c_str(), "g-1");
  EXPECT_EQ(slot->Release(), 0);
  old->Release();
}

TEST(TransferDetailsTest, KeyNamesFollowTheRule) {
  EXPECT_STREQ(Transfer::kServer, L"keyServerRecordTransfer");
  EXPECT_STREQ(Transfer::akServer, "keyServerRecordTransfer");
  EXPECT_STREQ(Transfer::kExpiration, L"keyExpirationRecordTransfer");
  EXPECT_STREQ(Transfer::kMessage, L"keyMessageRecordTransfer");
  EXPECT_STREQ(Transfer::kFileAttachmentsXRPCServiceUrl, L"keyFileAttachmentsXRPCServiceUrl");
  EXPECT_STREQ(Transfer::kServerErrorCode, L"keyServerErrorCode");
  EXPECT_STREQ(Transfer::akGroupSetID, "keyGroupSetID");
  EXPECT_STREQ(Transfer::akOZRecID, "keyOZRecID");
  EXPECT_STREQ(Transfer::kCurrentTime, L"keyCurrentTime");
  EXPECT_STREQ(Transfer::RetractionWatch::kRetractionWatchTotal, L"keyRetractionWatchTotal");
}

}  // namespace
