// The clip source over a real pasteboard: what controllers put is what they get
// back, short or foreign data gives nothing, and groups replace the pasteboard
// while a drag source adds to it.
#include "app/library/Window/Document/MacClipSourceImp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "HVServices/IString.h"
#include "HVServices/IWideStringList.h"
#include "Ovalith/CBasePtr.h"
#include "app/library/DragSourceRegistry.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "pf/test/TestRuntime.h"

namespace {

using Words = std::vector<std::int64_t>;

// Words carry pointers as 64-bit integers. The cast goes through intptr_t, the integer type sized
// for a pointer, and is then widened. What the words point at differs by direction: Put is handed
// the addresses of std::string objects here, while Get hands back IString objects that text()
// unpacks.
template <class T>
std::int64_t addr(const T* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

// Takes over the string objects a Get handed out.
std::string text(std::int64_t word) {
  // Writing through Out() hands the reference to s, which releases it when the function ends. Each
  // word may therefore go through text() once only.
  Ovalith::CBasePtr<HVServices::IString> s;
  *s.Out() = reinterpret_cast<HVServices::IString*>(static_cast<std::intptr_t>(word));
  // The characters are copied into the returned std::string before s lets go of the object that
  // owns them.
  return s->c_str();
}

// Each test works on its own uniquely named pasteboard, so neither the user's pasteboard nor
// another test can change what is read back.
class ClipSource : public ::testing::Test {
 protected:
  void SetUp() override {
    InitRecordListHelpers();
    pasteboard = pf::Pasteboard::withUniqueName();
    clip = MacClipSourceImp::CreateInstance(pasteboard.get());
    // A new clip source starts with a count of zero, so the AddRef below takes the first reference
    // and the Release in TearDown balances it.
    ASSERT_EQ(clip->RefCount(), 0);
    clip->AddRef();
  }
  void TearDown() override { clip->Release(); }

  pf::test::TestRuntime runtime;
  pf::Ref<pf::Pasteboard> pasteboard;
  MacClipSourceImp* clip = nullptr;
};

TEST_F(ClipSource, GroupsAndGroupSetsRoundTripAndNeedTheirElements) {
  const std::string set = "set-1", group = "gr\xC3\xBCn";
  // Kind 5 is a group: number, set name, group name. This one stops after the set name.
  Words tooShort{9, addr(&set)};
  EXPECT_FALSE(clip->Put(5, &tooShort)) << "a group needs three elements";
  Words oneElement{9};
  EXPECT_FALSE(clip->Put(6, &oneElement)) << "a group set needs two";
  EXPECT_FALSE(clip->Put(5, nullptr));
  EXPECT_FALSE(clip->Put(9, &tooShort));

  // The group name holds a two-byte UTF-8 character, so the round trip also covers text outside
  // ASCII.
  Words g{42, addr(&set), addr(&group)};
  ASSERT_TRUE(clip->Put(5, &g));
  EXPECT_TRUE(clip->IsAvailable(5));
  EXPECT_FALSE(clip->IsAvailable(6));
  Words got;
  ASSERT_TRUE(clip->Get(5, &got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], 42);
  EXPECT_EQ(text(got[1]), set);
  EXPECT_EQ(text(got[2]), group);

  Words s{-7, addr(&set)};
  ASSERT_TRUE(clip->Put(6, &s));
  EXPECT_FALSE(clip->IsAvailable(5)) << "writing a group set replaced the group";
  got.clear();
  ASSERT_TRUE(clip->Get(6, &got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], -7);
  EXPECT_EQ(text(got[1]), set);
}

TEST_F(ClipSource, ShortOrZeroDataGivesNothing) {
  // A group whose second text runs past the end.
  pf::Value::Data bytes(8, 0);
  // After eight bytes for the number come a little-endian length of 3 with its text "abc", then a
  // length of 200 with nothing behind it: 27 bytes in all. The first text could be read, yet Get
  // has to fail as a whole and leave the output empty.
  bytes.insert(bytes.end(), {3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 200, 0, 0, 0, 0, 0, 0, 0});
  pasteboard->declareTypes({"Refloom.Group"}, nullptr);
  pasteboard->setData(bytes, "Refloom.Group");
  Words got;
  EXPECT_FALSE(clip->Get(5, &got));
  EXPECT_TRUE(got.empty());

  // Put takes a drag source whose first word is zero; it is Get that turns it down.
  Words zero{0, 5};
  ASSERT_TRUE(clip->Put(7, &zero));
  EXPECT_FALSE(clip->Get(7, &got));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(clip->Get(3, &got));
}

TEST_F(ClipSource, ADragSourceAddsToTheDeclaredTypesAndOnlyThisProcessReadsIt) {
  pasteboard->declareTypes({"Refloom.RecordIDs"}, nullptr);
  const int controller = 0, view = 0;
  Words source{addr(&controller), addr(&view)};
  ASSERT_TRUE(clip->Put(7, &source));
  EXPECT_TRUE(pasteboard->hasType("Refloom.RecordIDs"));
  // The source was written as kind 7, and asking for kind 8 also finds it.
  EXPECT_TRUE(clip->IsAvailable(8));
  Words got;
  ASSERT_TRUE(clip->Get(7, &got));
  EXPECT_EQ(got, source);

  // What another running copy put there is under another type name.
  auto other = pf::Pasteboard::withUniqueName();
  other->setData(pf::Value::Data(16, 1), "Refloom.RecordListCachedData.another-process");
  Ovalith::CBasePtr<MacClipSourceImp> foreign(MacClipSourceImp::CreateInstance(other.get()));
  got.clear();
  EXPECT_FALSE(foreign->IsAvailable(8));
  EXPECT_FALSE(foreign->Get(7, &got));
}

TEST_F(ClipSource, ADragSourceTravelsAsATokenThatOnlyALiveDragResolves) {
  const int controller = 0, view = 0;
  Words source{addr(&controller), addr(&view)};
  ASSERT_TRUE(clip->Put(7, &source));
  const std::string type = MacClipSourceImp::PasteboardType(7);
  const auto bytes = pasteboard->dataForType(type);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 16u);
  for (std::int64_t address : source) {
    // The address is spelled out low byte first, so 0x1234 becomes 34 12 and six zero bytes. The
    // search then looks for that run at every offset, not just at 0 and 8.
    pf::Value::Data word;
    for (int i = 0; i < 8; ++i)
      word.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    EXPECT_EQ(std::search(bytes->begin(), bytes->end(), word.begin(), word.end()), bytes->end())
        << "no address is on the pasteboard";
  }

  // Sixteen bytes that some other program wrote under the type name.
  auto written = pf::Pasteboard::withUniqueName();
  // These bytes have the right type name and the right length of sixteen, so only their content
  // can make Get refuse them.
  pf::Value::Data forged;
  for (std::int64_t address : source)
    for (int i = 0; i < 8; ++i)
      forged.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
  written->setData(forged, type);
  Ovalith::CBasePtr<MacClipSourceImp> forgedSource(MacClipSourceImp::CreateInstance(written.get()));
  Words got;
  EXPECT_FALSE(forgedSource->Get(7, &got));
  EXPECT_TRUE(got.empty());

  // Once the list that started the drag goes, its token resolves no more.
  ASSERT_TRUE(clip->Get(7, &got));
  // The Get above filled the output, so it is emptied first; otherwise the last check would see
  // old words.
  got.clear();
  // Forget is given the address of the view, the second word of the source. The pasteboard still
  // holds the same bytes, so the failure that follows comes from the registry alone.
  DragSourceRegistry::Forget(addr(&view));
  EXPECT_FALSE(clip->Get(7, &got));
  EXPECT_TRUE(got.empty());
}

TEST_F(ClipSource, DroppedFileNamesComeAsOneListInOrder) {
  EXPECT_FALSE(clip->Get(4, nullptr));
  Words got;
  EXPECT_FALSE(clip->Get(4, &got)) << "no file names on the pasteboard";
  pasteboard->setPropertyList(pf::Value::array({"/tmp/a.pdf", "/tmp/\xC3\xA9t\xC3\xA9.ris"}),
                              pf::Pasteboard::kFileNamesType);
  ASSERT_TRUE(clip->Get(4, &got));
  // One word stands for the whole list, however many files were dropped; the names are read from
  // the list object it points to.
  ASSERT_EQ(got.size(), 1u);
  Ovalith::CBasePtr<HVServices::IWideStringList> list;
  *list.Out() = reinterpret_cast<HVServices::IWideStringList*>(static_cast<std::intptr_t>(got[0]));
  ASSERT_EQ(list->size(), 2u);
  EXPECT_STREQ(list->item(0), L"/tmp/a.pdf");
  EXPECT_STREQ(list->item(1), L"/tmp/\u00e9t\u00e9.ris");
}

}  // namespace
