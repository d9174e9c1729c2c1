// What the groups pane relies on of the engine, through the interfaces only,
// against a real library in a temporary folder: the group store, stored sets
// and the pane's set list (extension 117), record stamps (extension 116), the
// record-list algebra, library properties and the change notices.

#include <functional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseNotifyCallback2.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupRecordStamps.h"
#include "Refloom/IGroupSetStorage.h"
#include "Refloom/IGroupsExtension.h"
#include "Refloom/LibraryPropertyIds.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/query_fixture.h"

namespace {

using F = HVServices::Fields;

using Ovalith::CBasePtr;
using OZ::Query::test::query;
using OZ::Query::test::toRecord;

// Keeps group notices in arrival order, as "changed <id>" or "deleted <id>". Record and close
// notices are swallowed, so a test can compare the whole log without record traffic getting into
// it.
class GroupNoticeLog : public Ovalith::CBaseObject<HVServices::IDatabaseNotifyCallback2> {
 public:
  void OnRecordCreated(const char*, bool) noexcept override {}
  void OnRecordChanged(const char*, bool) noexcept override {}
  void OnRecordDeleted(const char*, bool) noexcept override {}
  void OnDatabaseClosed(bool) noexcept override {}
  void OnGroupChanged(const char* id, bool) noexcept override {
    log.push_back("changed " + std::string(id));
  }
  void OnGroupDeleted(const char* id, bool) noexcept override {
    log.push_back("deleted " + std::string(id));
  }
  void OnRecordPutInTrash(const char*, bool) noexcept override {}
  void OnRecordSalvagedFromTrash(const char*, bool) noexcept override {}
  void OnRecordChangedEx(const char*, bool,
                         const HVServices::RecordChangedHint&) noexcept override {}
  std::vector<std::string> log;
};

// Stands in for the pane as the flush callback: it counts the calls and can run a test's own
// action inside each one.
class CountingFlush : public Ovalith::CBaseObject<Refloom::IGroupSetListFlush> {
 public:
  void Flush() noexcept override {
    // The count goes up before the action runs, so the action sees the number of its own flush: 1
    // during the first, 2 during the second.
    ++flushes;
    if (onFlush) onFlush();
  }
  int flushes = 0;
  // May stay empty, in which case a flush is only counted.
  std::function<void()> onFlush;
};

// A null string reads as an empty one, so a check that must tell the two apart has to look at the
// call's result code instead.
std::string text(HVServices::IString* s) {
  return s ? s->c_str() : "";
}

// A null list reads as an empty one. The cast is there because size() is unsigned while item()
// takes a signed index.
std::vector<std::string> items(HVServices::IStringList* list) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; list && i < list->size(); ++i)
    out.emplace_back(list->item(static_cast<std::int32_t>(i)));
  return out;
}

CBasePtr<HVServices::IStringList> listOfIds(std::vector<std::string> ids) {
  return CBasePtr<HVServices::IStringList>(ozcore::CGroupIdList::Create(std::move(ids)));
}

// Every test starts with five records and refers to them by index, 0 to 4. The helpers turn
// indexes into record keys and back, so expectations can be written as short index lists whatever
// keys the library gives out.
class GroupsContractTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only. Without this check
    // the lines below would go on with a library that was never opened.
    if (HasFatalFailure()) return;
    groupsExt = extensionOf<Refloom::IGroupsExtension>(HVServices::ExtensionID::kGroups);
    stamps = extensionOf<Refloom::IGroupRecordStamps>(HVServices::ExtensionID::kGroupStamps);
    ASSERT_TRUE(groupsExt && stamps);
    // The titles matter: only indexes 0 and 2 contain "Tidal", and the smart group's search relies
    // on exactly those two matching.
    for (const wchar_t* title :
         {L"Tidal rhythms", L"Kelp forests", L"Tidal pools", L"Reef sounds", L"Deep vents"}) {
      OZ::Store::RecordData r = toRecord({{{F::kTitle, title}}});
      ASSERT_TRUE(lib().records().create(r).isOk());
      // create() fills in the record number, and numbers are kept in creation order, so recnos[i]
      // belongs to the i-th title above.
      recnos.push_back(r.recno);
    }
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  }
  void TearDown() override {
    // The group store is let go before the database it came from is closed.
    groups = nullptr;
    // A test may have closed the database or set db to null already, hence the null check and the
    // ignored result.
    if (db) (void)db->Close();
    EngineLibraryTest::TearDown();
  }

  // Reaches the store beneath the interfaces, for record changes the tests make directly, such as
  // trashing and restoring. The cast holds because db is the engine's own CDatabase. The library
  // is asked for on each call, so after reopen() the answer comes from the new database.
  OZ::Store::Library& lib() {
    OZ::Store::Library* l = nullptr;
    EXPECT_EQ(static_cast<ozcore::CDatabase*>(db.get())->Store(l), 0);
    return *l;
  }
  // Closes the library and opens it again from the same path, replacing db and groups. Groups,
  // readers and writers obtained earlier came from the closed store, so tests fetch them again
  // afterwards; recnos stays usable because it holds plain numbers.
  void reopen() {
    // The store stays held through the close, as the pane holds it.
    ASSERT_EQ(db->Close(), 0);
    groups = nullptr;
    db = nullptr;
    ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  }
  // Asks the current database for the key on each call, so it also works after reopen().
  std::string key(std::size_t i) {
    CBasePtr<HVServices::IString> k;
    EXPECT_EQ(db->GetRecordKey(recnos[i], k.Out()), 0);
    return text(k.get());
  }
  // A list of the records of those indexes, in that order.
  CBasePtr<HVServices::IRecordList> listOf(const std::vector<std::size_t>& which) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(service->CreateRecordList(list.Out()), 0);
    // Indexes are added just as given, repeats included: {0, 1, 0, 2} makes a list of four
    // entries.
    for (std::size_t i : which)
      EXPECT_EQ(list->AddRecordKey(key(i).c_str()), 0);
    return list;
  }
  // The indexes of a list's records, in its order.
  std::vector<std::size_t> indexesOf(HVServices::IRecordList* list) {
    // Compares each entry's key with the keys of the five known records. Order and repeats are
    // kept, so a list of records 0, 1, 1 gives {0, 1, 1}. A record outside recnos, such as one a
    // test creates later, adds nothing, so check GetCount() where strays matter.
    std::vector<std::size_t> out;
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> k;
      EXPECT_EQ(list->GetRecordKey(i, k.Out()), 0);
      for (std::size_t r = 0; r < recnos.size(); ++r)
        if (key(r) == text(k.get())) out.push_back(r);
    }
    return out;
  }
  std::string groupId(HVServices::IGroup* group) {
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return text(id.get());
  }
  // Creates a group through the store. With no members it passes an empty list, not null. A failed
  // create is reported but does not stop the test, so the pointer returned may then be null.
  CBasePtr<HVServices::IGroup> make(const char* name, std::int32_t type,
                                    const std::vector<std::size_t>& members) {
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->CreateGroup(name, type, listOf(members).get(), group.Out()), 0);
    return group;
  }
  // Gets a new writer on each call. List entries wait in a writer until its Commit(), so a test
  // that adds entries keeps one writer from the first AddEntry to the commit.
  CBasePtr<Refloom::IGroupSetWriter> writer() {
    CBasePtr<Refloom::IGroupSetWriter> w;
    EXPECT_EQ(groupsExt->GetSetWriter(groups.get(), w.Out()), 0);
    return w;
  }
  // Gets a new reader on each call. A reader holds the list as it was when it was read, so
  // checking a later state needs a new one.
  CBasePtr<Refloom::IGroupSetReader> reader() {
    CBasePtr<Refloom::IGroupSetReader> r;
    EXPECT_EQ(groupsExt->GetSetReader(groups.get(), r.Out()), 0);
    return r;
  }
  // Reads the stored list as pairs of id and collapsed flag. One reader serves the whole loop, so
  // the count and the entries come from the same list.
  std::vector<std::pair<std::string, bool>> storedList() {
    std::vector<std::pair<std::string, bool>> out;
    auto r = reader();
    for (std::int64_t i = 0; r && i < r->GetCount(); ++i) {
      bool collapsed = false;
      CBasePtr<HVServices::IString> id;
      EXPECT_EQ(r->GetEntry(i, &collapsed, id.Out()), 0);
      out.emplace_back(text(id.get()), collapsed);
    }
    return out;
  }
  bool stampCurrent(const std::string& id) {
    // Starts as true, so a call that never wrote its answer would fail the tests that expect a
    // stale stamp.
    bool current = true;
    EXPECT_EQ(stamps->IsStampCurrent(groups.get(), id.c_str(), &current), 0);
    return current;
  }

  // Plain pointers that the fixture does not own, so TearDown does not release them.
  Refloom::IGroupsExtension* groupsExt = nullptr;
  Refloom::IGroupRecordStamps* stamps = nullptr;
  CBasePtr<HVServices::IGroups> groups;
  std::vector<OZ::Store::RecNo> recnos;
};

TEST_F(GroupsContractTest, ALibraryReopenedGivesBackGroupsSetsPropertiesAndSmartGroups) {
  const std::string smartSearch = query("('Title' CONTAINS [tidal])");
  // The three groups have different types, and their creation order differs from their name order.
  // The listing after the reopen can therefore show which of the two orders is used.
  auto custom = make("Field notes", 3, {1, 3});
  auto smart = make("Tides", 4, {0, 2});
  auto rule = make("Recently Added", 2, {});
  const std::string customId = groupId(custom.get()), smartId = groupId(smart.get()),
                    ruleId = groupId(rule.get());
  ASSERT_EQ(smart->SetProperty("SEARCH", smartSearch.c_str()), 0);
  ASSERT_EQ(custom->SetProperty("ICON", "1063"), 0);
  ASSERT_EQ(rule->SetProperty("RuleCallback", "14142B96-E1E1-4C4A-A6BE-BDFB64F1DF1B"), 0);
  // Stamped after the records are in place. No record changes between here and the reopen, so the
  // stamp should still be current when it is read back.
  ASSERT_EQ(stamps->UpdateStamp(groups.get(), smartId.c_str()), 0);

  const std::string setId = "5C0F2E8A-1B2C-4D5E-8F90-A1B2C3D4E5F6";
  auto w = writer();
  // The name has two-byte UTF-8 letters to show that text outside ASCII survives storage. The id
  // 99999 belongs to no group; the write still succeeds and simply leaves it out.
  ASSERT_EQ(w->WriteSet(setId.c_str(), "Fieldwork \xc3\xa9t\xc3\xa9", 1,
                        listOfIds({smartId, customId, "99999"}).get(), true),
            0);
  ASSERT_EQ(w->AddEntry(setId.c_str(), true), 0);
  // No set was written under this id, yet the entry is accepted and kept: the list stores ids and
  // flags without requiring a stored set for each.
  ASSERT_EQ(w->AddEntry("74168338-F48B-4470-A04D-087A80E25C18", false), 0);
  ASSERT_EQ(w->Commit(), 0);
  ASSERT_EQ(extension->SetDatabaseProperty(db.get(),
                                           Refloom::LibraryProperties::kUnfiledIncludesSmart, "1"),
            0);
  ASSERT_EQ(extension->SetDatabaseProperty(db.get(),
                                           Refloom::LibraryProperties::kRecentlyAddedRange, "14"),
            0);

  // The group pointers above belong to the closed store from here on, so everything below is
  // fetched again by id.
  reopen();

  CBasePtr<HVServices::IStringList> all;
  ASSERT_EQ(groups->GetGroupIds(0, true, all.Out()), 0);
  // Type 0 covers every type, and the order is that of creation. By name, Recently Added would
  // come before Tides.
  EXPECT_EQ(items(all.get()), (std::vector<std::string>{customId, smartId, ruleId}));
  CBasePtr<HVServices::IGroup> back;
  ASSERT_EQ(groups->GetGroup(smartId.c_str(), back.Out()), 0);
  std::int32_t type = 0;
  ASSERT_EQ(back->GetType(&type), 0);
  EXPECT_EQ(type, 4);
  CBasePtr<HVServices::IString> value;
  ASSERT_EQ(back->GetProperty("SEARCH", value.Out()), 0);
  EXPECT_EQ(text(value.get()), smartSearch);
  EXPECT_EQ(indexesOf(back.get()), (std::vector<std::size_t>{0, 2}));
  // The stored search still finds what the group holds.
  CBasePtr<HVServices::IRecordList> found;
  // Runs the search text as read back from the group. The lower-case word in it matches the
  // capitalised titles of records 0 and 2.
  ASSERT_EQ(db->Search(text(value.get()).c_str(), nullptr, found.Out()), 0);
  EXPECT_EQ(indexesOf(found.get()), (std::vector<std::size_t>{0, 2}));
  // The stamp is stored with the library, so closing and reopening does not make it stale.
  EXPECT_TRUE(stampCurrent(smartId));

  ASSERT_EQ(groups->GetGroup(customId.c_str(), back.Out()), 0);
  EXPECT_EQ(indexesOf(back.get()), (std::vector<std::size_t>{1, 3}));
  ASSERT_EQ(back->GetProperty("ICON", value.Out()), 0);
  EXPECT_EQ(text(value.get()), "1063");
  ASSERT_EQ(groups->GetGroup(ruleId.c_str(), back.Out()), 0);
  ASSERT_EQ(back->GetProperty("RuleCallback", value.Out()), 0);
  EXPECT_EQ(text(value.get()), "14142B96-E1E1-4C4A-A6BE-BDFB64F1DF1B");

  EXPECT_EQ(storedList(), (std::vector<std::pair<std::string, bool>>{
                              {setId, true}, {"74168338-F48B-4470-A04D-087A80E25C18", false}}));
  CBasePtr<Refloom::IGroupSetRead> set;
  // The reader is a temporary that is gone after this statement, while the opened set goes on
  // being used below.
  ASSERT_EQ(reader()->OpenSet(setId.c_str(), set.Out()), 0);
  CBasePtr<HVServices::IString> name;
  ASSERT_EQ(set->GetName(name.Out()), 0);
  EXPECT_EQ(text(name.get()), "Fieldwork \xc3\xa9t\xc3\xa9");
  CBasePtr<HVServices::IStringList> members;
  ASSERT_EQ(set->GetGroupIds(members.Out()), 0);
  // A group that does not exist is not stored.
  EXPECT_EQ(items(members.get()), (std::vector<std::string>{smartId, customId}));
  // The same set through the group store's own view of its sets.
  CBasePtr<HVServices::IRecordList> setRecords;
  ASSERT_EQ(groups->GetGroupSetRecordList(setId.c_str(), setRecords.Out()), 0);
  // The set lists the smart group {0, 2} before the custom one {1, 3}, yet the records come as 0,
  // 1, 2, 3 and not joined group by group.
  EXPECT_EQ(indexesOf(setRecords.get()), (std::vector<std::size_t>{0, 1, 2, 3}));

  for (auto [id, expected] : {std::pair{Refloom::LibraryProperties::kUnfiledIncludesSmart, "1"},
                              std::pair{Refloom::LibraryProperties::kRecentlyAddedRange, "14"}}) {
    ASSERT_EQ(extension->GetDatabaseProperty(db.get(), id, value.Out()), 0);
    EXPECT_EQ(text(value.get()), expected);
  }
}

TEST_F(GroupsContractTest, TheSetListIsReplacedOnlyByACommitAndRefusesBadIds) {
  EXPECT_EQ(reader()->GetCount(), 0);
  CBasePtr<HVServices::IString> id;
  bool collapsed = true;
  // With a count of 0, index 0 is already past the end, and is refused with an error.
  EXPECT_EQ(reader()->GetEntry(0, &collapsed, id.Out()), HVServices::kErrMemory);

  auto w = writer();
  ASSERT_EQ(w->AddEntry("1", false), 0);
  ASSERT_EQ(w->AddEntry("2", true), 0);
  // Taken between the added entries and the commit, so this one reader shows both that waiting
  // entries are invisible and that a commit does not alter a list already read.
  auto before = reader();
  EXPECT_EQ(before->GetCount(), 0);  // nothing is written before the commit
  ASSERT_EQ(w->Commit(), 0);
  EXPECT_EQ(before->GetCount(), 0);  // a reader keeps the list it read
  EXPECT_EQ(storedList(), (std::vector<std::pair<std::string, bool>>{{"1", false}, {"2", true}}));

  // The entries after a commit make the next list whole; an empty commit empties it.
  ASSERT_EQ(w->AddEntry("2", false), 0);
  // The writer begins afresh after a commit. Had it kept its earlier entries, the list would now
  // hold 1, 2 and 2 again instead of the single 2.
  ASSERT_EQ(w->Commit(), 0);
  EXPECT_EQ(storedList(), (std::vector<std::pair<std::string, bool>>{{"2", false}}));
  // Line breaks and tabs inside an id are refused, and an empty id gets a different error code.
  EXPECT_EQ(w->AddEntry("bad\nid", false), HVServices::kErrMemory);
  EXPECT_EQ(w->AddEntry("bad\tid", false), HVServices::kErrMemory);
  EXPECT_EQ(w->AddEntry("", false), HVServices::kErrNullParameter);
  // The three refused entries left nothing waiting, so this commit is an empty one and clears the
  // list that held "2".
  ASSERT_EQ(w->Commit(), 0);
  EXPECT_TRUE(storedList().empty());

  CBasePtr<Refloom::IGroupSetRead> set;
  EXPECT_EQ(reader()->OpenSet("no-such-set", set.Out()), HVServices::kErrNoProperty);
  EXPECT_EQ(w->RemoveSet("no-such-set"), HVServices::kErrNoProperty);
  // A null id list is accepted and makes a set without groups.
  ASSERT_EQ(w->WriteSet("S", "Old", 1, nullptr, false), 0);
  // Writing under an id in use replaces the set. No commit follows before it is read, because sets
  // are stored by WriteSet itself; Commit() is for the list.
  ASSERT_EQ(w->WriteSet("S", "New", 1, nullptr, true), 0);
  ASSERT_EQ(reader()->OpenSet("S", set.Out()), 0);
  CBasePtr<HVServices::IString> name;
  ASSERT_EQ(set->GetName(name.Out()), 0);
  EXPECT_EQ(text(name.get()), "New");
  ASSERT_EQ(w->RemoveSet("S"), 0);
  EXPECT_EQ(reader()->OpenSet("S", set.Out()), HVServices::kErrNoProperty);
}

TEST_F(GroupsContractTest, TheFlushCallbackRunsAtEveryFlushAndOnceBeforeClosing) {
  CBasePtr<CountingFlush> flush(new CountingFlush);
  // What the pane does in its flush: writes the list, which the close must keep.
  flush->onFlush = [&] {
    CBasePtr<Refloom::IGroupSetWriter> w;
    // Uses the fixture's groups pointer at the time of the flush. It must still be set when the
    // flush comes from a close, which is why reopen() closes first and drops groups afterwards.
    ASSERT_EQ(groupsExt->GetSetWriter(groups.get(), w.Out()), 0);
    ASSERT_EQ(w->AddEntry(("flushed-" + std::to_string(flush->flushes)).c_str(), false), 0);
    ASSERT_EQ(w->Commit(), 0);
  };
  ASSERT_EQ(writer()->SetFlushCallback(flush.get()), 0);
  // One reference is the test's own pointer, the other the registration. The writer it was made
  // through is already gone, so the registration does not depend on that writer.
  EXPECT_EQ(flush->RefCount(), 2);
  ASSERT_EQ(db->Flush(), 0);
  EXPECT_EQ(flush->flushes, 1);

  // A later registration replaces it, and null removes it.
  CBasePtr<CountingFlush> other(new CountingFlush);
  ASSERT_EQ(writer()->SetFlushCallback(other.get()), 0);
  // Back to the test's own reference, since replacing a callback releases the earlier one.
  EXPECT_EQ(flush->RefCount(), 1);
  ASSERT_EQ(writer()->SetFlushCallback(nullptr), 0);
  ASSERT_EQ(db->Flush(), 0);
  // The second callback was registered and removed with no flush in between, so a count of 0 shows
  // that null really took it out.
  EXPECT_EQ(other->flushes, 0);

  ASSERT_EQ(writer()->SetFlushCallback(flush.get()), 0);
  reopen();
  // One flush came from db->Flush() and one from the close. A third would mean the close ran the
  // callback twice.
  EXPECT_EQ(flush->flushes, 2);
  EXPECT_EQ(flush->RefCount(), 1);  // let go at the close
  // The entry written during the close is in the reopened library, and "flushed-1" is gone because
  // each commit replaces the whole list.
  EXPECT_EQ(storedList(), (std::vector<std::pair<std::string, bool>>{{"flushed-2", false}}));
}

TEST_F(GroupsContractTest, StampsFollowRecordChangesNotGroupChanges) {
  auto smart = make("Tides", 4, {});
  auto other = make("Other", 3, {});
  const std::string id = groupId(smart.get());
  EXPECT_FALSE(stampCurrent(id));  // a new group was never computed
  ASSERT_EQ(stamps->UpdateStamp(groups.get(), id.c_str()), 0);
  EXPECT_TRUE(stampCurrent(id));

  // Work on groups, properties and the group itself leaves it current.
  ASSERT_EQ(smart->AddRecordKey(key(0).c_str()), 0);
  // Renaming or setting properties on another group, or setting a library property, must not mark
  // derived groups for recomputing; only record changes do.
  ASSERT_EQ(other->SetName("Renamed"), 0);
  ASSERT_EQ(other->SetProperty("Hint", "x"), 0);
  ASSERT_EQ(extension->SetDatabaseProperty(db.get(), Refloom::LibraryProperties::kWindowFrame,
                                           "0 0 10 10"),
            0);
  EXPECT_TRUE(stampCurrent(id));

  // The rows run in order and build on each other: the record brought back is the one the row
  // before it put in the trash.
  const std::vector<std::pair<const char*, std::function<void()>>> recordChanges = {
      {"a record changed",
       [&] {
         // Reads the whole record first, so the update changes the title and keeps the other
         // fields.
         OZ::Store::RecordData r;
         ASSERT_TRUE(lib().records().read(recnos[1], r).isOk());
         r.setField(F::kTitle, OZ::Store::StyledText(L"Kelp forests, revised"));
         ASSERT_TRUE(lib().records().update(r).isOk());
       }},
      {"a record was created",
       [&] {
         OZ::Store::RecordData r = toRecord({{{F::kTitle, L"New arrival"}}});
         ASSERT_TRUE(lib().records().create(r).isOk());
       }},
      {"a record went to the trash",
       [&] { ASSERT_TRUE(lib().records().moveToTrash({recnos[4]}).isOk()); }},
      {"a record came back", [&] { ASSERT_TRUE(lib().records().restore({recnos[4]}).isOk()); }},
      {"a record was deleted", [&] { ASSERT_TRUE(lib().records().remove({recnos[3]}).isOk()); }},
  };
  for (const auto& [what, change] : recordChanges) {
    SCOPED_TRACE(what);
    // The stamp is renewed before each row. Otherwise it would still be stale from the row before,
    // and the check after the change would prove nothing.
    ASSERT_EQ(stamps->UpdateStamp(groups.get(), id.c_str()), 0);
    ASSERT_TRUE(stampCurrent(id));
    change();
    EXPECT_FALSE(stampCurrent(id));
  }

  // A failed change leaves the stamp as it was.
  ASSERT_EQ(stamps->UpdateStamp(groups.get(), id.c_str()), 0);
  (void)lib().write([&]() -> OZ::Store::Status {
    // The create itself succeeds. The error returned below is what makes write() undo it, and the
    // stamp must then count as untouched.
    OZ::Store::RecordData r = toRecord({{{F::kTitle, L"Rolled back"}}});
    EXPECT_TRUE(lib().records().create(r).isOk());
    return OZ::Store::Status::error(HVServices::kErrGeneric, "undone");
  });
  EXPECT_TRUE(stampCurrent(id));

  // Makes the stamp stale on request, with no record change involved.
  ASSERT_EQ(stamps->InvalidateStamp(groups.get(), id.c_str()), 0);
  EXPECT_FALSE(stampCurrent(id));
  bool current = true;
  // An id of no group and an id that is not a number give the same error, while a null store gives
  // another.
  EXPECT_EQ(stamps->IsStampCurrent(groups.get(), "9999", &current), HVServices::kErrNoProperty);
  EXPECT_EQ(stamps->UpdateStamp(groups.get(), "x"), HVServices::kErrNoProperty);
  EXPECT_EQ(stamps->UpdateStamp(nullptr, id.c_str()), HVServices::kErrNullParameter);
}

TEST_F(GroupsContractTest, HeldRecordsAreThoseAGroupOfTheTypeHolds) {
  (void)make("Field", 3, {0, 1});
  (void)make("Other field", 3, {1, 4});
  (void)make("Tides", 4, {2});
  // Passes the records to look among and returns those that a group of the given type holds.
  auto held = [&](std::int32_t type, const std::vector<std::size_t>& within) {
    CBasePtr<HVServices::IRecordList> out;
    EXPECT_EQ(groupsExt->GetHeldRecords(groups.get(), type, listOf(within).get(), out.Out()), 0);
    return indexesOf(out.get());
  };
  // In the order asked, each group type alone; a record in two groups comes once.
  EXPECT_EQ(held(3, {4, 3, 2, 1, 0}), (std::vector<std::size_t>{4, 1, 0}));
  // Type 4 has only Tides, which holds record 2; records 0 and 1 are in groups of type 3 and do
  // not count here.
  EXPECT_EQ(held(4, {0, 1, 2, 3}), (std::vector<std::size_t>{2}));
  // With no group of type 2 the call succeeds and gives an empty list.
  EXPECT_EQ(held(2, {0, 1, 2}), (std::vector<std::size_t>{}));
  // A trashed member is not held in the library's view of its groups.
  auto asked = listOf({4, 0});
  // The key and the list above are taken while all five records are still in place. The result is
  // then compared by key, because indexesOf() would ask for the key of the trashed record as well.
  const std::string first = key(0);
  ASSERT_TRUE(lib().records().moveToTrash({recnos[4]}).isOk());
  CBasePtr<HVServices::IRecordList> kept;
  CBasePtr<HVServices::IString> keptKey;
  ASSERT_EQ(groupsExt->GetHeldRecords(groups.get(), 3, asked.get(), kept.Out()), 0);
  ASSERT_EQ(kept->GetCount(), 1);
  ASSERT_EQ(kept->GetRecordKey(0, keptKey.Out()), 0);
  EXPECT_EQ(text(keptKey.get()), first);
  CBasePtr<HVServices::IRecordList> out;
  EXPECT_EQ(groupsExt->GetHeldRecords(groups.get(), 3, nullptr, out.Out()),
            HVServices::kErrNullParameter);
  EXPECT_EQ(groupsExt->GetHeldRecords(nullptr, 3, listOf({0}).get(), out.Out()),
            HVServices::kErrNullParameter);
}

TEST_F(GroupsContractTest, ARecordsGroupsOfATypeComeFromItsMembershipsInTheirOrder) {
  const std::string field = groupId(make("Field", 3, {0, 1}).get());
  const std::string tides = groupId(make("Tides", 4, {1}).get());
  const std::string other = groupId(make("Other field", 3, {1, 4}).get());
  // Takes a key instead of an index, so that a key obtained before a record was trashed can still
  // be asked about afterwards.
  auto groupsOf = [&](const std::string& record, std::int32_t type) {
    CBasePtr<HVServices::IStringList> ids;
    EXPECT_EQ(groups->GetGroupIdsOfRecord(record.c_str(), type, ids.Out()), 0);
    std::vector<std::string> out;
    for (std::uint32_t i = 0; ids && i < ids->size(); ++i)
      out.push_back(ids->item(static_cast<std::int32_t>(i)));
    return out;
  };
  // Record 1 is in all three groups. Type 3 leaves out Tides, and type 0 gives all three in the
  // order they were created.
  EXPECT_EQ(groupsOf(key(1), 3), (std::vector<std::string>{field, other}));
  EXPECT_EQ(groupsOf(key(1), 0), (std::vector<std::string>{field, tides, other}));
  EXPECT_EQ(groupsOf(key(2), 3), (std::vector<std::string>{}));
  // A trashed member is in no group of the library's view; a key of no record is refused.
  const std::string trashed = key(4);
  ASSERT_TRUE(lib().records().moveToTrash({recnos[4]}).isOk());
  // The key of a trashed record is still accepted, and the answer is an empty list, not an error.
  EXPECT_EQ(groupsOf(trashed, 3), (std::vector<std::string>{}));
  CBasePtr<HVServices::IStringList> ids;
  EXPECT_NE(groups->GetGroupIdsOfRecord("not a key", 3, ids.Out()), 0);
  EXPECT_EQ(groups->GetGroupIdsOfRecord(nullptr, 3, ids.Out()), HVServices::kErrNullParameter);
}

TEST_F(GroupsContractTest, APassTakesTheLibrarysRecordsABatchAtATimeInNumberOrder) {
  ASSERT_TRUE(lib().records().moveToTrash({recnos[2]}).isOk());
  std::vector<std::int64_t> seen;
  std::int64_t from = 1;
  int batches = 0;
  // A returned start of 0 ends the pass. The limit of 10 keeps the test from running forever if
  // the start never reaches 0.
  while (from != 0 && batches < 10) {
    CBasePtr<HVServices::IRecordList> batch;
    // The start is both input and output: each call replaces it with the number the next batch
    // begins from.
    ASSERT_EQ(db->GetRecordsFrom(from, 2, batch.Out(), &from), 0);
    for (std::int64_t i = 0; i < batch->GetCount(); ++i) {
      CBasePtr<HVServices::IString> k;
      std::int64_t number = 0;
      ASSERT_EQ(batch->GetRecordKey(i, k.Out()), 0);
      ASSERT_EQ(db->GetRecordNumber(k->c_str(), &number), 0);
      seen.push_back(number);
    }
    ++batches;
  }
  // The trashed record is not the library's; the last batch is short, and ends the pass.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{recnos[0], recnos[1], recnos[3], recnos[4]}));
  // Four records would fit in two batches of two, but it takes a third call before the returned
  // start is 0.
  EXPECT_EQ(batches, 3);
  CBasePtr<HVServices::IRecordList> none;
  // Set to -1 so that the 0 expected below must have been written by the call. Starting past the
  // last record is no error.
  std::int64_t next = -1;
  ASSERT_EQ(db->GetRecordsFrom(recnos[4] + 1, 2, none.Out(), &next), 0);
  EXPECT_EQ(none->GetCount(), 0);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(db->GetRecordsFrom(1, 2, nullptr, &next), HVServices::kErrNullParameter);
}

TEST_F(GroupsContractTest, RecordListAlgebra) {
  using Op = std::function<HVServices::HVResult(HVServices::IRecordList*, HVServices::IRecordList*,
                                                CBasePtr<HVServices::IRecordList>&)>;
  // Wraps a method that changes its own list. Handing a back as the result lets the loop check
  // these operations and the copying ones in the same way.
  auto inPlace = [](HVServices::HVResult (HVServices::IRecordList::*op)(HVServices::IRecordList*)) {
    return Op([op](HVServices::IRecordList* a, HVServices::IRecordList* b,
                   CBasePtr<HVServices::IRecordList>& out) {
      out = a;
      return (a->*op)(b);
    });
  };
  // Takes a zero-based start and a count, not an end: range(1, 3) on {0, 1, 2, 3, 4} gives {1, 2,
  // 3}. The second list is ignored.
  auto range = [](std::int64_t first, std::int64_t count) {
    return Op([=](HVServices::IRecordList* a, HVServices::IRecordList*,
                  CBasePtr<HVServices::IRecordList>& out) {
      return a->CopyRange(first, count, out.Out());
    });
  };
  const Op copy = [](HVServices::IRecordList* a, HVServices::IRecordList*,
                     CBasePtr<HVServices::IRecordList>& out) { return a->Copy(out.Out()); };
  // Lists are given as record indexes, and expected is compared in order, so a right set of
  // records in the wrong order fails.
  struct Case {
    const char* name;
    std::vector<std::size_t> a, b;
    Op op;
    HVServices::HVResult result;
    std::vector<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {"union keeps a's order, adds b's new ones in theirs",
       {3, 1},
       {0, 1, 4},
       inPlace(&HVServices::IRecordList::Union),
       0,
       {3, 1, 0, 4}},
      {"union with an empty list", {2}, {}, inPlace(&HVServices::IRecordList::Union), 0, {2}},
      {"union into an empty list", {}, {4, 0}, inPlace(&HVServices::IRecordList::Union), 0, {4, 0}},
      {"intersection keeps a's order",
       {4, 0, 2, 1},
       {1, 4},
       inPlace(&HVServices::IRecordList::Intersect),
       0,
       {4, 1}},
      {"intersection with nothing in common",
       {0, 1},
       {2},
       inPlace(&HVServices::IRecordList::Intersect),
       0,
       {}},
      {"difference",
       {0, 1, 2, 3},
       {1, 3, 4},
       inPlace(&HVServices::IRecordList::Difference),
       0,
       {0, 2}},
      {"difference with itself",
       {0, 1},
       {1, 0},
       inPlace(&HVServices::IRecordList::Difference),
       0,
       {}},
      {"remove a list takes every entry of its records",
       {0, 1, 0, 2},
       {0},
       inPlace(&HVServices::IRecordList::RemoveList),
       0,
       {1, 2}},
      {"append keeps duplicates",
       {0, 1},
       {1},
       inPlace(&HVServices::IRecordList::AppendList),
       0,
       {0, 1, 1}},
      {"copy", {2, 0, 4}, {}, copy, 0, {2, 0, 4}},
      {"range in the middle", {0, 1, 2, 3, 4}, {}, range(1, 3), 0, {1, 2, 3}},
      {"range to the end", {0, 1, 2, 3, 4}, {}, range(3, 2), 0, {3, 4}},
      {"empty range", {0, 1}, {}, range(1, 0), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lists are built anew for each case, since the in-place operations change a.
    auto a = listOf(c.a);
    auto b = listOf(c.b);
    CBasePtr<HVServices::IRecordList> out;
    ASSERT_EQ(c.op(a.get(), b.get(), out), c.result);
    EXPECT_EQ(indexesOf(out.get()), c.expected);
    // Differs only for the operations that make a new list; the in-place ones return a itself,
    // which is meant to have changed.
    if (out.get() != a.get()) {
      EXPECT_EQ(indexesOf(a.get()), c.a);  // copies leave a alone
    }
  }
  // A copy is its own list.
  auto a = listOf({0, 1});
  CBasePtr<HVServices::IRecordList> copied;
  ASSERT_EQ(a->Copy(copied.Out()), 0);
  ASSERT_EQ(copied->RemoveAll(), 0);
  EXPECT_EQ(a->GetCount(), 2);
  // A group is a record list too: algebra on it changes nothing stored.
  auto group = make("Algebra", 3, {0, 1, 2});
  // Copying a group gives a separate list, so the intersection below cuts the copy to record 1 and
  // the group keeps its three.
  ASSERT_EQ(group->Copy(copied.Out()), 0);
  ASSERT_EQ(copied->Intersect(listOf({1}).get()), 0);
  EXPECT_EQ(indexesOf(copied.get()), (std::vector<std::size_t>{1}));
  EXPECT_EQ(indexesOf(group.get()), (std::vector<std::size_t>{0, 1, 2}));
}

TEST_F(GroupsContractTest, TypeListsNameOrderCountsAndDeletedNotices) {
  CBasePtr<GroupNoticeLog> notices(new GroupNoticeLog);
  // Registered by the library's path, not on the database object.
  ASSERT_EQ(service->RegisterNotifyCallback(path().c_str(), notices.get()), 0);
  auto b = make("beta", 3, {});
  auto smart = make("Alpha smart", 4, {});
  auto a = make("Alpha", 3, {});
  auto c = make("\xc3\x89t\xc3\xa9", 3, {});  // sorts with the E's
  const std::string idA = groupId(a.get()), idB = groupId(b.get()), idC = groupId(c.get()),
                    idS = groupId(smart.get());

  std::int64_t count = 0;
  ASSERT_EQ(groups->GetGroupCount(3, &count), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(groups->GetGroupCount(4, &count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(groups->GetGroupCount(0, &count), 0);
  // Three groups of type 3 and one of type 4; type 0 counts them together.
  EXPECT_EQ(count, 4);

  CBasePtr<HVServices::IStringList> ids;
  ASSERT_EQ(groups->GetGroupIds(3, true, ids.Out()), 0);
  // With true, the ids come in creation order: beta was made before Alpha. With false, below, that
  // order is reversed; names play no part.
  EXPECT_EQ(items(ids.get()), (std::vector<std::string>{idB, idA, idC}));
  ASSERT_EQ(groups->GetGroupIds(3, false, ids.Out()), 0);
  EXPECT_EQ(items(ids.get()), (std::vector<std::string>{idC, idA, idB}));
  CBasePtr<HVServices::IStringList> sorted;
  // The flag works the other way round from GetGroupIds: here false sorts names upwards and true
  // downwards. An id of no group is kept and goes to the end of the upward order.
  ASSERT_EQ(groups->SortGroupIds(listOfIds({idB, idC, "junk", idA}).get(), false, sorted.Out()), 0);
  EXPECT_EQ(items(sorted.get()), (std::vector<std::string>{idA, idB, idC, "junk"}));
  ASSERT_EQ(groups->SortGroupIds(listOfIds({idB, idC, idA}).get(), true, sorted.Out()), 0);
  EXPECT_EQ(items(sorted.get()), (std::vector<std::string>{idC, idB, idA}));
  ASSERT_EQ(groups->GetGroupIdsByName("Alpha", 3, ids.Out()), 0);
  EXPECT_EQ(items(ids.get()), (std::vector<std::string>{idA}));
  // Type 0 finds the name in a group of type 4 as well.
  ASSERT_EQ(groups->GetGroupIdsByName("Alpha smart", 0, ids.Out()), 0);
  EXPECT_EQ(items(ids.get()), (std::vector<std::string>{idS}));

  // Properties: absent answers 23008, null clears.
  CBasePtr<HVServices::IString> value;
  EXPECT_EQ(a->GetProperty("AutoHide", value.Out()), HVServices::kErrNoProperty);
  ASSERT_EQ(a->SetProperty("AutoHide", "1"), 0);
  ASSERT_EQ(a->GetProperty("AutoHide", value.Out()), 0);
  EXPECT_EQ(text(value.get()), "1");
  ASSERT_EQ(a->SetProperty("AutoHide", nullptr), 0);
  EXPECT_EQ(a->GetProperty("AutoHide", value.Out()), HVServices::kErrNoProperty);

  // Membership notices answer for groups the store has.
  EXPECT_EQ(groupsExt->NoteSetMembership(groups.get(), idA.c_str()), 0);
  EXPECT_EQ(groupsExt->NoteSetMembership(groups.get(), "12345"), HVServices::kErrNoProperty);
  EXPECT_EQ(groupsExt->NoteSetMembership(nullptr, idA.c_str()), HVServices::kErrNullParameter);

  // A deleted group leaves its stored sets and is announced once.
  ASSERT_EQ(writer()->WriteSet("S", "Set", 1, listOfIds({idA, idB}).get(), false), 0);
  // Drops the notices from the setup above, so that the log holds only what the delete causes.
  notices->log.clear();
  ASSERT_EQ(groups->DeleteGroup(idA.c_str()), 0);
  // Compares the whole log, so an extra "changed" notice for the deleted group or for the set
  // would fail here too.
  EXPECT_EQ(notices->log, (std::vector<std::string>{"deleted " + idA}));
  EXPECT_EQ(groups->DeleteGroup(idA.c_str()), HVServices::kErrNoProperty);
  CBasePtr<Refloom::IGroupSetRead> set;
  ASSERT_EQ(reader()->OpenSet("S", set.Out()), 0);
  ASSERT_EQ(set->GetGroupIds(ids.Out()), 0);
  // The set was written with both groups; the delete took out the first and left the set itself in
  // place.
  EXPECT_EQ(items(ids.get()), (std::vector<std::string>{idB}));
  // Ids are never given out twice.
  auto later = make("Later", 3, {});
  EXPECT_NE(groupId(later.get()), idA);
}

TEST_F(GroupsContractTest, DerivedGroupsWaitWhileAChangeIsUnderWay) {
  bool ready = false;
  ASSERT_EQ(extension->IsReadyForSmartRecalc(db.get(), &ready), 0);
  EXPECT_TRUE(ready);
  (void)lib().write([&]() -> OZ::Store::Status {
    bool inside = true;
    // Asked from inside an open write, where the answer must be no. The variable starts as true,
    // so the false has to come from the call.
    EXPECT_EQ(extension->IsReadyForSmartRecalc(db.get(), &inside), 0);
    EXPECT_FALSE(inside);
    return OZ::Store::Status::ok();
  });
  EXPECT_EQ(extension->IsReadyForSmartRecalc(nullptr, &ready), HVServices::kErrNullParameter);
  ASSERT_EQ(db->Close(), 0);
  EXPECT_NE(extension->IsReadyForSmartRecalc(db.get(), &ready), 0);
  // On a closed database the call fails and also sets the answer to false, so a caller that reads
  // only the flag does not start a recalculation.
  EXPECT_FALSE(ready);
  // Tells TearDown that there is nothing left to close.
  db = nullptr;
}

}  // namespace
