// The sync tracking of a library through the engine's interface, on a real
// library: what is new, known, changed, deleted here, and what the server's
// own changes leave alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseSync.h"
#include "Refloom/IDbSyncActivity.h"
#include "Refloom/IGroupSetStorage.h"
#include "Refloom/IGroupsExtension.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/CommentTable.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/query_fixture.h"

using Ovalith::CBasePtr;
using Sync = Refloom::IDatabaseSync;

namespace {

using F = HVServices::Fields;

// The program's side of a local identity.
class ItemId : public Ovalith::CBaseObject<Sync::ISyncItemID> {
 public:
  // Three parts, because kinds differ in what names them: a reference or group goes by its number
  // alone, a file or comment by its reference's number plus text such as L"ozdata:1/survey.pdf",
  // and a group set by the number 0 plus its text id.
  ItemId(std::uint32_t kind, std::uint64_t id, std::wstring id2)
      : m_kind(kind), m_id(id), m_id2(std::move(id2)) {}
  std::uint32_t GetType() noexcept override { return m_kind; }
  std::uint64_t GetID() noexcept override { return m_id; }
  // The pointer goes into m_id2, which no method changes after construction, so it holds as long
  // as this object does.
  const wchar_t* GetID2() noexcept override { return m_id2.c_str(); }

 private:
  std::uint32_t m_kind;
  std::uint64_t m_id;
  std::wstring m_id2;
};

// The program's side of a set's group ids.
class TrackingGroupIdList : public Ovalith::CBaseObject<HVServices::IStringList> {
 public:
  // text must not be null, since a std::string is built from it.
  void push_back(const char* text) noexcept override { m_items.emplace_back(text); }
  std::uint32_t size() noexcept override { return static_cast<std::uint32_t>(m_items.size()); }
  // A negative or too large index answers null. The pointer handed out holds until the next
  // push_back, which may move the strings.
  const char* item(std::int32_t index) noexcept override {
    return index >= 0 && static_cast<std::size_t>(index) < m_items.size()
               ? m_items[static_cast<std::size_t>(index)].c_str()
               : nullptr;
  }

 private:
  std::vector<std::string> m_items;
};

// A plain copy of what ISyncItem::Get hands out, so that a test can compare values after the
// cursor and the interface pointers are gone.
struct Seen {
  std::uint32_t kind = 0;
  std::uint64_t id = 0;
  std::wstring id2;
  std::string guid;
  std::uint64_t usn = 0;
  // Both are bit sets. An item can carry several pending actions at once, so tests compare with
  // constants joined by |.
  std::uint32_t status = 0, actions = 0;
  // One time for each action that keeps one, in the seconds of wallClock(). Zero means that no
  // such change is pending.
  std::int64_t tGroup = 0, tRead = 0, tRating = 0, tTrash = 0;
};

// The fraction is cut off, so a change made within the same second as a reading compares equal to
// it. The tests therefore bound times with GE and LE, not GT and LT.
std::int64_t wallClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each test starts with three records that carry no tracking yet. Tests change the library through
// lib() or the group interfaces and then look at the effect through sync, so both sides must work
// on the same open db.
class SyncTrackingTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone. Without this test the
    // code below would go on with a database that may not be open.
    if (HasFatalFailure()) return;
    // The order matters: tests name records by position, so recnos[0] is "Tidal rhythms" and
    // recnos[2] is "Reef sounds".
    for (const wchar_t* title : {L"Tidal rhythms", L"Kelp forests", L"Reef sounds"}) {
      OZ::Store::RecordData r = OZ::Query::test::toRecord({{{F::kTitle, title}}});
      ASSERT_TRUE(lib().records().create(r).isOk());
      recnos.push_back(r.recno);
    }
    ASSERT_EQ(extension->GetDatabaseSync(db.get(), sync.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  }
  void TearDown() override {
    // The interfaces got from the database are let go before it is closed. db can be null here
    // when SetUp stopped early.
    sync = nullptr;
    groups = nullptr;
    if (db) (void)db->Close();
    EngineLibraryTest::TearDown();
  }

  // Goes beneath the interface to the store of the open database, which is how the tests make the
  // edits a user would. The cast is unchecked and holds because db is the engine's own CDatabase.
  // Tests ask for it at each use, so a reopen() in between needs no care.
  OZ::Store::Library& lib() {
    OZ::Store::Library* l = nullptr;
    EXPECT_EQ(static_cast<ozcore::CDatabase*>(db.get())->Store(l), 0);
    return *l;
  }
  // Closes the library and opens the same path again, so what is read afterwards comes from the
  // file. Items a test got earlier belong to the closed database and must be looked up again. An
  // ASSERT in here ends this helper, not the calling test.
  void reopen() {
    sync = nullptr;
    groups = nullptr;
    ASSERT_EQ(db->Close(), 0);
    db = nullptr;
    ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0);
    ASSERT_EQ(extension->GetDatabaseSync(db.get(), sync.Out()), 0);
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  }

  // A null cursor gives an empty list. Each row is reached with an explicit MoveTo, so the result
  // does not depend on where the cursor stood.
  static std::vector<Seen> read(Sync::ISyncItemCursor* cursor) {
    std::vector<Seen> out;
    for (std::uint32_t i = 0; cursor && i < cursor->GetCount(); ++i) {
      EXPECT_EQ(cursor->MoveTo(i), 0);
      CBasePtr<Sync::ISyncItem> item;
      EXPECT_EQ(cursor->GetItem(item.Out()), 0);
      out.push_back(seen(item.get()));
    }
    return out;
  }
  // item must not be null; callers that are unsure check it first. An item that the server does
  // not know yet has an empty GUID and no error.
  static Seen seen(Sync::ISyncItem* item) {
    Seen s;
    CBasePtr<Sync::ISyncItemID> id;
    CBasePtr<HVServices::IString> guid;
    EXPECT_EQ(item->Get(id.Out(), guid.Out(), &s.usn, &s.status, &s.actions, &s.tGroup, &s.tRead,
                        &s.tRating, &s.tTrash),
              0);
    s.kind = id->GetType();
    s.id = id->GetID();
    s.id2 = id->GetID2();
    s.guid = guid->c_str();
    return s;
  }
  using Query = HVServices::HVResult (Sync::*)(std::uint32_t, Sync::ISyncItemCursor**);
  // Takes the query as a pointer to member, so one helper serves GetNewItems, GetChangedItems and
  // the others of that signature. kinds is a mask: kItemFigure | kItemFile asks for both in one
  // list.
  std::vector<Seen> items(Query query, std::uint32_t kinds = Sync::kItemAll) {
    CBasePtr<Sync::ISyncItemCursor> cursor;
    EXPECT_EQ((sync.get()->*query)(kinds, cursor.Out()), 0) << ozcore::CEngineCall::LastMessage();
    return read(cursor.get());
  }
  // Kind and numeric id of each, for comparing.
  static std::vector<std::pair<std::uint32_t, std::uint64_t>> ids(const std::vector<Seen>& list) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
    for (const Seen& s : list)
      out.emplace_back(s.kind, s.id);
    return out;
  }
  // Finds an item by identity and gives null unless exactly one matches. The cursor is not moved,
  // so this relies on a new cursor standing on its first item. It also works for an item without
  // tracking, which is how known() gets hold of one.
  CBasePtr<Sync::ISyncItem> item(std::uint32_t kind, std::uint64_t id, std::wstring id2 = L"") {
    CBasePtr<ItemId> key(new ItemId(kind, id, std::move(id2)));
    CBasePtr<Sync::ISyncItemCursor> cursor;
    EXPECT_EQ(sync->GetItemsByID(key.get(), cursor.Out()), 0);
    CBasePtr<Sync::ISyncItem> out;
    if (cursor && cursor->GetCount() == 1) {
      EXPECT_EQ(cursor->GetItem(out.Out()), 0);
    }
    return out;
  }
  // Plays the sync that has sent an item and got its GUID and usn back: from here on the item is
  // known, no longer new. What the identity names must already exist in the library, or item()
  // finds nothing. The null status leaves the status bits alone.
  void known(std::uint32_t kind, std::uint64_t id, const char* guid, std::uint64_t usn,
             std::wstring id2 = L"") {
    auto it = item(kind, id, std::move(id2));
    ASSERT_TRUE(it);
    ASSERT_EQ(it->Set(guid, &usn, nullptr), 0) << ozcore::CEngineCall::LastMessage();
  }
  // i is a position in recnos, not a record number.
  void setField(std::size_t i, OZ::Store::FieldId field, const wchar_t* text) {
    ASSERT_TRUE(lib().records().setField(recnos[i], field, OZ::Store::StyledText(text)).isOk());
  }
  // The interface gives a group's id as text. DeleteGroup and the member lists of sets take it in
  // that form, while a sync identity needs the number, so tests convert it with std::stoull.
  std::string groupId(HVServices::IGroup* group) {
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return id->c_str();
  }

  // Record numbers in order of creation. Tests that delete a record leave its number here, since
  // they go on to ask for its tracking.
  std::vector<OZ::Store::RecNo> recnos;
  CBasePtr<Sync> sync;
  CBasePtr<HVServices::IGroups> groups;
};

using Kinds = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

TEST_F(SyncTrackingTest, ReferencesGoFromNewToKnownToChangedAndServerChangesAreNotLocalOnes) {
  // The 1 in each pair is kItemReference. The three come in the order of their record numbers.
  EXPECT_EQ(ids(items(&Sync::GetNewItems)),
            (Kinds{{1, recnos[0]}, {1, recnos[1]}, {1, recnos[2]}}));
  EXPECT_TRUE(items(&Sync::GetUnconfirmedItems).empty());

  known(Sync::kItemReference, recnos[0], "G-0", 7);
  known(Sync::kItemReference, recnos[1], "G-1", 8);
  // Giving an item its GUID moves it from one query to the other: recnos[2], which has none, is
  // all that stays new.
  EXPECT_EQ(ids(items(&Sync::GetNewItems)), (Kinds{{1, recnos[2]}}));
  EXPECT_EQ(ids(items(&Sync::GetUnconfirmedItems)), (Kinds{{1, recnos[0]}, {1, recnos[1]}}));
  EXPECT_TRUE(items(&Sync::GetChangedItems).empty());

  // Local edits: content, then read status and rating with their times.
  const std::int64_t before = wallClock();
  setField(0, F::kTitle, L"Tidal rhythms, revised");
  // The first argument is a position even where a field constant is written: F::kType picks
  // recnos[1] here, which is G-1 in the expectations below, and F::kRecordNumber further down
  // picks recnos[2].
  setField(F::kType, 71, L"1");
  setField(F::kType, 72, L"4");
  // before and after enclose the edits, so the recorded times can be checked without knowing the
  // exact second.
  const std::int64_t after = wallClock();
  auto changed = items(&Sync::GetChangedItems);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].guid, "G-0");
  // A title edit sets the content bit alone and leaves the read time at zero.
  EXPECT_EQ(changed[0].actions, Sync::kActionContent);
  EXPECT_EQ(changed[0].tRead, 0);
  // Two edits of one reference gather in one item. Field 71 sets the read status bit and field 72
  // the rating bit, and neither counts as content.
  EXPECT_EQ(changed[1].actions, Sync::kActionReadStatus | Sync::kActionRating);
  EXPECT_GE(changed[1].tRead, before);
  EXPECT_LE(changed[1].tRating, after);
  EXPECT_EQ(changed[1].usn, 8u);

  // The server's changes, applied, are no local change; nor is writing a value again.
  ASSERT_EQ(sync->SetApplyingServerChanges(true), 0);
  setField(0, F::kTitle, L"Tidal rhythms, server");
  ASSERT_EQ(sync->SetApplyingServerChanges(false), 0);
  auto first = item(Sync::kItemReference, recnos[0]);
  // G-0 still carries the content bit of the local edit, so the server's first edit could not show
  // anything yet. With the bit cleared, the second one does: had it been taken for a local change,
  // G-0 would be back in the list below.
  ASSERT_EQ(first->ClearActions(Sync::kActionAll), 0);
  ASSERT_EQ(sync->SetApplyingServerChanges(true), 0);
  setField(0, F::kTitle, L"Tidal rhythms, server again");
  ASSERT_EQ(sync->SetApplyingServerChanges(false), 0);
  EXPECT_EQ(ids(items(&Sync::GetChangedItems)), (Kinds{{1, recnos[1]}}));

  // Clearing only some bits keeps the rest, and their times.
  auto second = item(Sync::kItemReference, recnos[1]);
  ASSERT_EQ(second->ClearActions(Sync::kActionReadStatus), 0);
  Seen s = seen(second.get());
  EXPECT_EQ(s.actions, Sync::kActionRating);
  // A cleared bit takes its own time with it, while the rating keeps both.
  EXPECT_EQ(s.tRead, 0);
  EXPECT_GE(s.tRating, before);

  // Trash is a change of its own; the tracking survives reopening.
  ASSERT_TRUE(lib().records().moveToTrash({recnos[0]}).isOk());
  reopen();
  s = seen(item(Sync::kItemReference, recnos[0]).get());
  // Trash is the whole value: the content bit cleared above has not come back, and the server's
  // edits added none.
  EXPECT_EQ(s.actions, Sync::kActionTrash);
  EXPECT_GE(s.tTrash, before);
  setField(F::kRecordNumber, 3, L"After reopening");  // new: nothing to mark
  known(Sync::kItemReference, recnos[2], "G-2", 9);
  setField(F::kRecordNumber, 3, L"After reopening, known");
  // The first of the two edits fell before known() and left no mark. The bit comes from the
  // second.
  EXPECT_EQ(seen(item(Sync::kItemReference, recnos[2]).get()).actions, Sync::kActionContent);

  // Changes marked by the program, as an edit would: bits and times; a new item takes none.
  auto third = item(Sync::kItemReference, recnos[2]);
  // Marking adds to what is there: the content bit stays beside the two new ones, and just the
  // times of the two marked actions are set.
  ASSERT_EQ(third->MarkActions(Sync::kActionTrash | Sync::kActionGroups), 0);
  s = seen(third.get());
  EXPECT_EQ(s.actions, Sync::kActionContent | Sync::kActionTrash | Sync::kActionGroups);
  EXPECT_GE(s.tTrash, before);
  EXPECT_GE(s.tGroup, before);
  EXPECT_EQ(s.tRead, 0);
  OZ::Store::RecordData fresh = OZ::Query::test::toRecord({{{F::kTitle, L"Not yet sent"}}});
  ASSERT_TRUE(lib().records().create(fresh).isOk());
  auto unsent = item(Sync::kItemReference, fresh.recno);
  ASSERT_TRUE(unsent);
  ASSERT_EQ(unsent->MarkActions(Sync::kActionAll), 0);
  // Looked up again, so that this reads what was stored and not what the object in hand may
  // remember. The call above succeeded and yet left no bits, as an item without a GUID has nobody
  // to report changes to.
  EXPECT_EQ(seen(item(Sync::kItemReference, fresh.recno).get()).actions, 0u);
}

TEST_F(SyncTrackingTest, DeletionsAreKeptForKnownItemsOnlyAndTheServersDropTheTracking) {
  known(Sync::kItemReference, recnos[0], "G-0", 7);
  known(Sync::kItemReference, recnos[1], "G-1", 8);
  // One call deletes a known reference and one that was never sent. The server has to hear of the
  // first alone, so that one keeps its tracking.
  ASSERT_TRUE(lib().records().remove({recnos[0], recnos[2]}).isOk());
  auto expunged = items(&Sync::GetExpungedItems);
  ASSERT_EQ(ids(expunged), (Kinds{{1, recnos[0]}}));
  EXPECT_EQ(expunged[0].guid, "G-0");
  EXPECT_EQ(expunged[0].status, Sync::kStatusExpunged);
  // An expunged item leaves the unconfirmed ones, so a deleted reference does not turn up in both
  // lists.
  EXPECT_EQ(ids(items(&Sync::GetUnconfirmedItems)), (Kinds{{1, recnos[1]}}));
  EXPECT_TRUE(items(&Sync::GetNewItems).empty());  // the unknown one left nothing behind

  // Deleted by the server's changes: its tracking goes with it.
  ASSERT_EQ(sync->SetApplyingServerChanges(true), 0);
  // G-1 was known, just as G-0 was. What differs is that the server already knows of this
  // deletion, so there is nothing left to report.
  ASSERT_TRUE(lib().records().remove({recnos[1]}).isOk());
  ASSERT_EQ(sync->SetApplyingServerChanges(false), 0);
  CBasePtr<Sync::ISyncItem> none;
  EXPECT_EQ(sync->GetItemByGUID("G-1", none.Out()), HVServices::kErrNoProperty);
  // Still kept after the rows are purged at idle, until the sync removes it.
  while (lib().idleTurn()) {
  }
  CBasePtr<Sync::ISyncItem> gone;
  ASSERT_EQ(sync->GetItemByGUID("G-0", gone.Out()), 0);
  // What a sync does once the server has taken the deletion: the record is long gone, and this
  // drops the last trace of it.
  ASSERT_EQ(gone->Remove(), 0);
  EXPECT_TRUE(items(&Sync::GetExpungedItems).empty());
}

TEST_F(SyncTrackingTest, OneGuidNamesOneItemAndStatusBitsSelectTheirQueries) {
  known(Sync::kItemReference, recnos[0], "G-0", 7);
  auto other = item(Sync::kItemReference, recnos[1]);
  std::uint64_t usn = 3;
  // G-0 already names recnos[0]. The second item is refused and keeps its empty GUID, so a GUID
  // lookup cannot become ambiguous.
  EXPECT_NE(other->Set("G-0", &usn, nullptr), 0);
  EXPECT_EQ(seen(other.get()).guid, "");

  std::uint32_t bits = Sync::kStatusConflict | Sync::kStatusResourcePending;
  auto first = item(Sync::kItemReference, recnos[0]);
  // The two null arguments leave the GUID and the usn as they are. The usn of 7 is checked further
  // down.
  ASSERT_EQ(first->Set(nullptr, nullptr, &bits), 0);
  EXPECT_EQ(ids(items(&Sync::GetConflictItems)), (Kinds{{1, recnos[0]}}));
  EXPECT_EQ(ids(items(&Sync::GetResourcePendingItems)), (Kinds{{1, recnos[0]}}));
  // The kind mask and the status work together: the item in conflict is a reference, so asking for
  // groups finds nothing.
  EXPECT_TRUE(items(&Sync::GetConflictItems, Sync::kItemGroup).empty());
  // Takes away just the bit given; kStatusResourcePending was set in the same call and stays.
  ASSERT_EQ(first->ClearStatus(Sync::kStatusConflict), 0);
  EXPECT_TRUE(items(&Sync::GetConflictItems).empty());
  Seen s = seen(first.get());
  EXPECT_EQ(s.status, Sync::kStatusResourcePending);
  EXPECT_EQ(s.usn, 7u);  // a null value stays

  // Forgetting all tracking makes everything new again.
  ASSERT_EQ(sync->PurgeTracking(), 0);
  // Three, because the record that had a GUID counts as new again. The records themselves are
  // untouched.
  EXPECT_EQ(items(&Sync::GetNewItems).size(), 3u);
  EXPECT_TRUE(items(&Sync::GetResourcePendingItems).empty());
  CBasePtr<Sync::ISyncItem> none;
  EXPECT_EQ(sync->GetItemByGUID("G-0", none.Out()), HVServices::kErrNoProperty);
  // An identity that names nothing finds nothing.
  CBasePtr<ItemId> missing(new ItemId(Sync::kItemReference, 999, L""));
  CBasePtr<Sync::ISyncItemCursor> cursor;
  // A miss here is a success with an empty cursor, unlike GetItemByGUID, which answers
  // kErrNoProperty.
  ASSERT_EQ(sync->GetItemsByID(missing.get(), cursor.Out()), 0);
  EXPECT_TRUE(cursor->IsEnd());
}

TEST_F(SyncTrackingTest, FiguresAndFilesAreItemsOfTheirReferences) {
  // The field holds one link per line, parted by \r, and each link is an item of its own. With the
  // figure in field 55 of the second record that makes the three new items below.
  setField(0, F::kFileAttachments, L"ozdata:1/survey.pdf\rfile:///srv/papers/kelp.pdf");
  setField(F::kType, 55, L"ozdata:2/figure.png");
  auto fresh = items(&Sync::GetNewItems, Sync::kItemFigure | Sync::kItemFile);
  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_EQ(fresh[0].kind, Sync::kItemFigure);
  EXPECT_EQ(fresh[1].id2, L"ozdata:1/survey.pdf");
  EXPECT_EQ(fresh[2].id2, L"file:///srv/papers/kelp.pdf");

  // A file needs its link in the identity, because one reference can have several. A figure goes
  // by the reference number alone.
  known(Sync::kItemFile, recnos[0], "F-1", 4, L"ozdata:1/survey.pdf");
  known(Sync::kItemFigure, recnos[1], "P-1", 5);
  // The one still new is kelp.pdf, which was given no GUID.
  EXPECT_EQ(items(&Sync::GetNewItems, Sync::kItemFigure | Sync::kItemFile).size(), 1u);

  // A file whose link left the field, and a figure removed, are deleted here.
  setField(0, F::kFileAttachments, L"file:///srv/papers/kelp.pdf");
  setField(F::kType, 55, L"");
  auto expunged = items(&Sync::GetExpungedItems);
  ASSERT_EQ(expunged.size(), 2u);
  // The figure comes first though its reference has the higher number, so the list goes by kind
  // before number.
  EXPECT_EQ(expunged[0].guid, "P-1");
  EXPECT_EQ(expunged[1].guid, "F-1");
  // A figure put back is a change of the same item.
  setField(F::kType, 55, L"ozdata:3/figure2.png");
  EXPECT_TRUE(items(&Sync::GetExpungedItems, Sync::kItemFigure).empty());
  // The link is not part of a figure's identity. figure2.png is therefore the old P-1 with new
  // content, and the item goes from expunged to changed.
  EXPECT_EQ(items(&Sync::GetChangedItems, Sync::kItemFigure).size(), 1u);
  // Deleting the reference deletes its files too.
  ASSERT_TRUE(lib().records().remove({recnos[0]}).isOk());
  // 4 is kItemFile. The one entry is F-1: the other file, kelp.pdf, was never known and leaves
  // nothing behind.
  EXPECT_EQ(ids(items(&Sync::GetExpungedItems)), (Kinds{{4, recnos[0]}}));

  // Only its own: not those of a reference whose number begins with its number.
  OZ::Store::RecNo longer = 0;
  // Adds records until one has the number of recnos[2] with a digit after it. Were that number 3,
  // the loop would end at 30, since 30 / 10 is 3. It needs record numbers that rise one by one.
  while (longer / 10 != recnos[2]) {
    OZ::Store::RecordData r = OZ::Query::test::toRecord({{{F::kTitle, L"Tide pools"}}});
    ASSERT_TRUE(lib().records().create(r).isOk());
    longer = r.recno;
  }
  ASSERT_TRUE(
      lib().records().setField(longer, 34, OZ::Store::StyledText(L"ozdata:9/pools.pdf")).isOk());
  // Field 34 takes file links too, and the position is recnos[2] again. Now both references own a
  // known file.
  setField(F::kRecordNumber, 34, L"ozdata:8/reef.pdf");
  known(Sync::kItemFile, recnos[2], "F-2", 6, L"ozdata:8/reef.pdf");
  known(Sync::kItemFile, longer, "F-3", 7, L"ozdata:9/pools.pdf");
  ASSERT_TRUE(lib().records().remove({recnos[2]}).isOk());
  // Matching on the leading digits of the number would mark F-3 as deleted as well, though its
  // reference is still there.
  const std::pair<const char*, std::uint32_t> expected[] = {{"F-2", Sync::kStatusExpunged},
                                                            {"F-3", 0}};
  for (const auto& [guid, status] : expected) {
    CBasePtr<Sync::ISyncItem> file;
    ASSERT_EQ(sync->GetItemByGUID(guid, file.Out()), 0) << guid;
    EXPECT_EQ(seen(file.get()).status, status) << guid;
  }
}

TEST_F(SyncTrackingTest, CommentsAreItemsOfTheirReferences) {
  // add() fills in the new comment's id, which the tests need afterwards for the identity. The
  // fixed times keep the run independent of the clock.
  auto comment = [&](std::size_t i, const wchar_t* text) {
    OZ::Store::Comment c;
    c.created = c.modified = 1700000000;
    c.text = OZ::Store::StyledText(text);
    EXPECT_TRUE(lib().comments().add(recnos[i], c).isOk());
    return c.id;
  };
  const std::int64_t kept = comment(0, L"Check the transect"), gone = comment(0, L"Recount"),
                     other = comment(1, L"Compare with 2019");
  auto fresh = items(&Sync::GetNewItems, Sync::kItemComment);
  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_EQ(fresh[0].id, recnos[0]);
  // A comment's identity is its reference's number plus the comment's own id as decimal text.
  EXPECT_EQ(fresh[0].id2, std::to_wstring(kept));
  EXPECT_EQ(fresh[2].id2, std::to_wstring(other));
  // The comments of every kind count among all new items.
  EXPECT_EQ(items(&Sync::GetNewItems).size(), 6u);

  known(Sync::kItemComment, recnos[0], "C-1", 7, std::to_wstring(kept));
  known(Sync::kItemComment, recnos[0], "C-2", 8, std::to_wstring(gone));
  known(Sync::kItemComment, recnos[1], "C-3", 9, std::to_wstring(other));
  EXPECT_TRUE(items(&Sync::GetNewItems, Sync::kItemComment).empty());

  // A changed text is a change; the server's edit is not.
  ASSERT_TRUE(
      lib()
          .comments()
          .update(recnos[0], kept, {}, {}, {}, {}, OZ::Store::StyledText(L"Transect redone"))
          .isOk());
  // The edit of C-3 is made between these two calls, as the sync makes it. Without them it would
  // be listed beside C-1 below.
  ASSERT_EQ(sync->SetApplyingServerChanges(true), 0);
  ASSERT_TRUE(
      lib()
          .comments()
          .update(recnos[1], other, {}, {}, {}, {}, OZ::Store::StyledText(L"Compare with 2020"))
          .isOk());
  ASSERT_EQ(sync->SetApplyingServerChanges(false), 0);
  auto changed = items(&Sync::GetChangedItems, Sync::kItemComment);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].guid, "C-1");

  // A comment deleted here is kept as deleted; a reference deleted takes its comments'
  // tracking with it, since the server deletes them with the reference.
  ASSERT_TRUE(lib().comments().remove(recnos[0], gone).isOk());
  auto expunged = items(&Sync::GetExpungedItems, Sync::kItemComment);
  ASSERT_EQ(expunged.size(), 1u);
  EXPECT_EQ(expunged[0].guid, "C-2");
  ASSERT_TRUE(lib().records().remove({recnos[1]}).isOk());
  CBasePtr<Sync::ISyncItem> byGuid;
  EXPECT_NE(sync->GetItemByGUID("C-3", byGuid.Out()), 0);
  // Of the three comments C-1 remains: C-2 is kept as expunged, and C-3 went with its reference.
  EXPECT_EQ(items(&Sync::GetUnconfirmedItems, Sync::kItemComment).size(), 1u);
}

// A server item, its local copy and its tracking land together when the application ends:
// a run killed before would leave nothing, not a local item without tracking that the
// next run would send back as new. Read as another process would read the file.
TEST_F(SyncTrackingTest, TheServersItemsAndTheirTrackingLandTogether) {
  // Runs a count over a second, read-only connection, which sees what has been committed and
  // nothing of an open transaction. The -1 stands for any failure, so a query that could not run
  // is not taken for a count of zero.
  const auto outside = [this](const char* sql) {
    sqlite3* other = nullptr;
    sqlite3_stmt* st = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(path().c_str(), &other, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(other, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    // Finalized before closing, because sqlite3_close refuses while a statement is open. Both
    // calls accept null, so they also serve when opening or preparing failed.
    sqlite3_finalize(st);
    sqlite3_close(other);
    return n;
  };
  const char* recordCount = "SELECT count(*) FROM record";
  const char* groupCount = "SELECT count(*) FROM grp WHERE name='Shared kelp'";
  const char* trackedCount = "SELECT count(*) FROM sync_item WHERE guid IN ('G-9', 'GR-9')";
  // The number to compare with later. The three records of SetUp are already in the file at this
  // point.
  const std::int64_t records = outside(recordCount);
  ASSERT_GE(records, 3);

  ASSERT_EQ(sync->SetApplyingServerChanges(true), 0);
  OZ::Store::RecordData fresh = OZ::Query::test::toRecord({{{F::kTitle, L"From the service"}}});
  ASSERT_TRUE(lib().records().create(fresh).isOk());
  // The lookup inside known() goes through the library's own connection, so it finds the record
  // although the other connection does not see it yet.
  known(Sync::kItemReference, fresh.recno, "G-9", 20);
  CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(groups->CreateGroup("Shared kelp", 3, nullptr, group.Out()), 0);
  known(Sync::kItemGroup, std::stoull(groupId(group.get())), "GR-9", 21);
  // Nothing may show outside before the application ends. A record without its tracking row is the
  // state this guards against.
  EXPECT_EQ(outside(recordCount), records);
  EXPECT_EQ(outside(groupCount), 0);
  EXPECT_EQ(outside(trackedCount), 0);
  ASSERT_EQ(sync->SetApplyingServerChanges(false), 0);

  // Ending the application makes all three kinds of rows visible at once: the record, the group
  // and the two tracking rows G-9 and GR-9.
  EXPECT_EQ(outside(recordCount), records + 1);
  EXPECT_EQ(outside(groupCount), 1);
  EXPECT_EQ(outside(trackedCount), 2);
  // Only this library's own references are new.
  EXPECT_EQ(ids(items(&Sync::GetNewItems, Sync::kItemReference | Sync::kItemGroup)),
            (Kinds{{1, recnos[0]}, {1, recnos[1]}, {1, recnos[2]}}));
}

TEST_F(SyncTrackingTest, GroupsTheirRulesMembershipAndGroupSets) {
  CBasePtr<HVServices::IGroup> custom, smart, automatic;
  // The second argument chooses the kind of group. Of the three made here, the kinds 3 and 4 are
  // synced and kind 2 is not.
  ASSERT_EQ(groups->CreateGroup("Fieldwork", 3, nullptr, custom.Out()), 0);
  ASSERT_EQ(groups->CreateGroup("Recent kelp", 4, nullptr, smart.Out()), 0);
  ASSERT_EQ(groups->CreateGroup("Automatic", 2, nullptr, automatic.Out()), 0);
  auto* groupsExt = extensionOf<Refloom::IGroupsExtension>(HVServices::ExtensionID::kGroups);
  CBasePtr<Refloom::IGroupSetWriter> writer;
  ASSERT_EQ(groupsExt->GetSetWriter(groups.get(), writer.Out()), 0);
  ASSERT_EQ(writer->WriteSet("SET-A", "Projects", 1, nullptr, true), 0);

  const std::uint64_t customId = std::stoull(groupId(custom.get()));
  const std::uint64_t smartId = std::stoull(groupId(smart.get()));
  auto fresh = items(&Sync::GetNewItems, Sync::kItemGroup | Sync::kItemGroupSet);
  ASSERT_EQ(fresh.size(), 3u);  // the automatic group stays on this computer
  // 8 is kItemGroup and 16 is kItemGroupSet. A set has no number, hence the 0; its text id is in
  // id2.
  EXPECT_EQ(ids(fresh), (Kinds{{8, customId}, {8, smartId}, {16, 0}}));
  EXPECT_EQ(fresh[2].id2, L"SET-A");

  known(Sync::kItemGroup, customId, "GR-1", 10);
  known(Sync::kItemGroup, smartId, "GR-2", 11);
  known(Sync::kItemGroupSet, 0, "GS-1", 12, L"SET-A");
  known(Sync::kItemReference, recnos[0], "G-0", 13);

  // Membership of a custom group changes the reference, with its time.
  CBasePtr<HVServices::IString> key;
  ASSERT_EQ(db->GetRecordKey(recnos[0], key.Out()), 0);
  ASSERT_EQ(custom->AddRecordKey(key->c_str()), 0);
  Seen ref = seen(item(Sync::kItemReference, recnos[0]).get());
  // Joining a group is no content change of the reference; it has a bit and a time of its own.
  EXPECT_EQ(ref.actions, Sync::kActionGroups);
  EXPECT_GT(ref.tGroup, 0);

  // A rename, a rule and a set's members are content changes; other properties are not.
  ASSERT_EQ(custom->SetName("Fieldwork 2024"), 0);
  ASSERT_EQ(smart->SetProperty("ICON", "1063"), 0);
  // The rename counts and the ICON property does not, so the smart group joins the list only after
  // SEARCH is set.
  EXPECT_EQ(ids(items(&Sync::GetChangedItems, Sync::kItemGroup)), (Kinds{{8, customId}}));
  ASSERT_EQ(smart->SetProperty("SEARCH", "<query/>"), 0);
  EXPECT_EQ(items(&Sync::GetChangedItems, Sync::kItemGroup).size(), 2u);
  ASSERT_EQ(writer->WriteSet("SET-A", "Projects", 1, nullptr, false), 0);  // as it was
  EXPECT_TRUE(items(&Sync::GetChangedItems, Sync::kItemGroupSet).empty());
  ASSERT_EQ(writer->WriteSet("SET-A", "Projects 2", 1, nullptr, true), 0);
  EXPECT_EQ(items(&Sync::GetChangedItems, Sync::kItemGroupSet).size(), 1u);

  // A group that joins or leaves a set has changed too: its set travels with it.
  for (std::uint64_t id : {customId, smartId})
    ASSERT_EQ(item(Sync::kItemGroup, id)->ClearActions(255), 0);
  // Starts from no pending changes, so that the list below shows the effect of the new members
  // alone.
  ASSERT_EQ(item(Sync::kItemGroupSet, 0, L"SET-A")->ClearActions(255), 0);
  CBasePtr<TrackingGroupIdList> members(new TrackingGroupIdList);
  members->push_back(groupId(custom.get()).c_str());
  // The name stays the same, so the marks come from the member list: the set has changed and so
  // has the group that joined. The smart group is in neither version of the set and stays
  // unmarked.
  ASSERT_EQ(writer->WriteSet("SET-A", "Projects 2", 1, members.get(), false), 0);
  EXPECT_EQ(ids(items(&Sync::GetChangedItems, Sync::kItemGroup | Sync::kItemGroupSet)),
            (Kinds{{8, customId}, {16, 0}}));
  ASSERT_EQ(item(Sync::kItemGroup, customId)->ClearActions(255), 0);
  // A null list leaves the set without members, so the custom group leaves it and is marked once
  // more.
  ASSERT_EQ(writer->WriteSet("SET-A", "Projects 2", 1, nullptr, false), 0);
  EXPECT_EQ(ids(items(&Sync::GetChangedItems, Sync::kItemGroup)), (Kinds{{8, customId}}));

  // Deleting a known group keeps it as deleted; deleting the set too.
  ASSERT_EQ(groups->DeleteGroup(groupId(smart.get()).c_str()), 0);
  ASSERT_EQ(writer->RemoveSet("SET-A"), 0);
  auto expunged = items(&Sync::GetExpungedItems, Sync::kItemGroup | Sync::kItemGroupSet);
  EXPECT_EQ(ids(expunged), (Kinds{{8, smartId}, {16, 0}}));
  // Repair before a full sync keeps what is consistent.
  ASSERT_EQ(sync->RepairTrackingInfo(), 0);
  // The group and the set no longer exist, yet their tracking is no leftover: the server has still
  // to be told, so the repair must keep both.
  EXPECT_EQ(items(&Sync::GetExpungedItems, Sync::kItemGroup | Sync::kItemGroupSet).size(), 2u);
  EXPECT_EQ(items(&Sync::GetUnconfirmedItems).size(), 2u);  // the custom group and the reference
}

// ---- the activity feed a library keeps

using Activity = Refloom::IDbSyncActivity;

// The arguments of one AddActivity call. The texts are literals, so the table owns nothing.
struct FeedLine {
  const char* guid;
  Activity::ActivityItemType type;
  Activity::ActivityItemAction action;
  std::uint64_t date;
  const char* user;
  std::uint64_t usn;
  const char* name;
};

// One entry can stand for several objects, hence the lists. count is the number of different
// objects in it, not of the calls that reported them.
struct KeptEntry {
  std::vector<std::string> guids, names;
  std::uint32_t type = 0, action = 0;
  std::uint64_t date = 0, count = 0, usn = 0;
  std::string user;
};

// A null list reads as an empty one.
std::vector<std::string> textsOf(HVServices::IStringList* list) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; list && i < list->size(); ++i)
    out.emplace_back(list->item(static_cast<std::int32_t>(i)));
  return out;
}

// The default masks let through the kinds and actions that the test stores. Entries come in the
// order the list gives them, which the test relies on.
std::vector<KeptEntry> keptEntries(Activity* activity, std::uint32_t types = 255,
                                   std::uint32_t actions = 63) {
  CBasePtr<Activity::ISyncActivityList> list;
  EXPECT_EQ(activity->QueryActivity(types, actions, list.Out()), 0);
  std::vector<KeptEntry> out;
  for (std::int64_t i = 0; list && i < list->Count(); ++i) {
    KeptEntry e;
    CBasePtr<HVServices::IStringList> guids, names;
    CBasePtr<HVServices::IString> user;
    Activity::ActivityItemType type{};
    Activity::ActivityItemAction action{};
    EXPECT_EQ(list->GetItem(i, guids.Out(), &type, &action, &e.date, user.Out(), &e.count,
                            names.Out(), &e.usn),
              0);
    e.type = type;
    e.action = action;
    e.guids = textsOf(guids.get());
    e.names = textsOf(names.get());
    e.user = user->c_str();
    out.push_back(e);
  }
  return out;
}

// An entry is made up of user, date, kind and action. The six lines below thus become four
// entries: Ada's two new references, her group, her later deletion, and Bo's reference.
TEST_F(SyncTrackingTest, TheActivityFeedKeepsOneEntryPerMembersSyncKindAndActionAcrossReopening) {
  CBasePtr<Activity> activity;
  ASSERT_EQ(sync->GetActivity(activity.Out()), 0);
  CBasePtr<Activity::ISyncActivityList> feed;
  ASSERT_EQ(activity->CreateActivityList(feed.Out()), 0);
  // The date tells one sync from another; a later date is a later sync, and it sorts first when
  // read.
  const std::uint64_t first = 1700000000000, second = 1700000600000;
  const FeedLine lines[] = {
      {"r-1", Activity::kActivityReference, Activity::kActionCreate, first, "Ada Quill", 3, ""},
      {"g-1", Activity::kActivityGroup, Activity::kActionCreate, first, "Ada Quill", 4, "Kelp"},
      {"r-2", Activity::kActivityReference, Activity::kActionCreate, first, "Ada Quill", 5, ""},
      // The same object twice in one sync counts once.
      {"r-2", Activity::kActivityReference, Activity::kActionCreate, first, "Ada Quill", 6, ""},
      {"r-1", Activity::kActivityReference, Activity::kActionDelete, second, "Ada Quill", 9, ""},
      {"r-3", Activity::kActivityReference, Activity::kActionCreate, first, "Bo Reed", 7, ""},
  };
  for (const FeedLine& l : lines)
    ASSERT_EQ(feed->AddActivity("u", l.guid, l.type, l.action, l.date, l.user, l.usn, 1, l.name),
              0);
  ASSERT_EQ(activity->AddActivities(feed.get()), 0) << ozcore::CEngineCall::LastMessage();
  // Let go before reopen(), since it came from the sync object that reopen() drops.
  activity = nullptr;
  reopen();
  ASSERT_EQ(sync->GetActivity(activity.Out()), 0);
  std::vector<KeptEntry> kept = keptEntries(activity.get());
  // The newest sync first; one sync's entries in the order they came.
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0].date, second);
  EXPECT_EQ(kept[0].guids, (std::vector<std::string>{"r-1"}));
  EXPECT_EQ(kept[0].action, Activity::kActionDelete);
  EXPECT_EQ(kept[1].guids, (std::vector<std::string>{"r-1", "r-2"}));
  // Three lines went into this entry, for r-1, r-2 and r-2 again, and they count as two objects.
  // The usn is 6, from the last of them.
  EXPECT_EQ(kept[1].count, 2u);
  EXPECT_EQ(kept[1].usn, 6u);
  EXPECT_EQ(kept[1].user, "Ada Quill");
  EXPECT_EQ(kept[2].type, Activity::kActivityGroup);
  EXPECT_EQ(kept[2].names, (std::vector<std::string>{"Kelp"}));
  EXPECT_EQ(kept[3].user, "Bo Reed");
  // An object reported with an empty name adds no name, so names can be shorter than guids and
  // must not be matched to them by position.
  EXPECT_TRUE(kept[3].names.empty());

  // The masks choose kinds and actions.
  EXPECT_EQ(keptEntries(activity.get(), Activity::kActivityGroup).size(), 1u);
  EXPECT_EQ(keptEntries(activity.get(), 255, Activity::kActionDelete).size(), 1u);

  // A later page of the same sync joins its entry.
  CBasePtr<Activity::ISyncActivityList> more;
  ASSERT_EQ(activity->CreateActivityList(more.Out()), 0);
  ASSERT_EQ(more->AddActivity("u", "g-2", Activity::kActivityGroup, Activity::kActionCreate, first,
                              "Ada Quill", 12, 1, "Reef"),
            0);
  ASSERT_EQ(activity->AddActivities(more.get()), 0);
  // g-2 has the same user, date, kind and action as g-1, so it joins that entry, although the
  // library was closed and reopened after g-1 was stored.
  kept = keptEntries(activity.get(), Activity::kActivityGroup);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].count, 2u);
  EXPECT_EQ(kept[0].names, (std::vector<std::string>{"Kelp", "Reef"}));

  // Trimming keeps the newest.
  ASSERT_EQ(activity->Trim(1), 0);
  // The limit counts entries. The one left is the deletion, which has the latest date.
  kept = keptEntries(activity.get());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].date, second);
}

}  // namespace
