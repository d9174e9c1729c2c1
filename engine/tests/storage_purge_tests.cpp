// Records deleted for good leave every list, search, count, group and read at
// once; their rows and words go at idle, also after the library is reopened.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/src/groups/GroupStore.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/tests/query_fixture.h"

namespace OZ::Query::test {
namespace {

using Store::Fields;
using Store::RecordScope;

// Keeps each RecordDeleted notice as the pair (recno, inTrash), in the order the notices arrive,
// and passes over the other kinds. Tests register it by address, so it has to be taken off the
// library before it goes out of scope.
class DeletedNotices : public Store::ChangeListener {
 public:
  void onChanges(Store::Library&, const std::vector<Store::ChangeNotice>& notices) override {
    for (const Store::ChangeNotice& n : notices)
      if (n.kind == Store::ChangeNotice::Kind::RecordDeleted)
        deleted.emplace_back(n.recno, n.inTrash);
  }
  std::vector<std::pair<RecNo, bool>> deleted;
};

// The helpers check with EXPECT and start their numbers at -1, so a call that fails is reported
// and its result can't pass for a true count of 0.
class PurgeTest : public QueryLibraryTest {
 protected:
  // Reads the tables directly, past the record store's own filtering. It therefore still sees the
  // rows of records deleted for good until idle turns have removed them.
  std::int64_t count(const std::string& sql) {
    Store::SqliteStatement st;
    EXPECT_TRUE(lib->db().prepare(sql, st).isOk()) << sql;
    std::int64_t n = -1;
    EXPECT_TRUE(st.one("count", n).isOk()) << sql;
    return n;
  }
  // Records deleted for good whose rows are still to be purged: 2 right after two are removed, 0
  // once the idle turns are through.
  std::int64_t waiting() {
    std::int64_t n = -1;
    EXPECT_TRUE(lib->records().purgeCount(n).isOk());
    return n;
  }
  std::vector<RecNo> listed(RecordScope scope) {
    std::vector<RecNo> out;
    EXPECT_TRUE(lib->records().list(scope, out).isOk());
    return out;
  }
  // idleTurn returns true while it wants another turn. The bound makes a purge that never finishes
  // fail instead of hanging. The ASSERT leaves this helper alone, not the test that called it, so
  // callers check waiting() or the row counts afterwards.
  void idleUntilDone(std::size_t slice = 500) {
    for (int turns = 0; lib->idleTurn(slice); ++turns)
      ASSERT_LT(turns, 1000);
  }
  // FTS5's own check: the INSERT stores nothing and returns an error when the index is
  // inconsistent. With rank 1 it also compares the index with an external content table, so words
  // left behind by a purged row would show there.
  void expectIndexSound() {
    EXPECT_TRUE(lib->db()
                    .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                    .isOk());
  }
};

TEST_F(PurgeTest, DeletedRecordsLeaveEveryListSearchCountGroupAndReadAtOnce) {
  const RecNo a = add({{{Fields::kTitle, L"Zebrafish heart"}, {Fields::kAuthor, L"Ng, A"}}});
  const RecNo b = add({{{Fields::kTitle, L"Zebrafish fins"}, {Fields::kAuthor, L"Ng, B"}}});
  const RecNo c = add({{{Fields::kTitle, L"Plain axolotl"}, {Fields::kAuthor, L"Ng, C"}}});
  Groups::GroupStore groups(*lib);
  std::int64_t group = 0;
  ASSERT_TRUE(groups.create("Fish", 3, {a, b, c}, group).isOk());
  // One record is deleted from the trash and one straight from the library, so both ways out are
  // covered. The listener is added after this, which keeps its list to the deletions alone.
  ASSERT_TRUE(lib->records().moveToTrash({b}).isOk());
  DeletedNotices notices;
  lib->addListener(&notices);

  std::vector<RecNo> removed;
  // A number given twice is deleted and reported once: {a, b, a} gives two removed records and two
  // notices, the second marked as coming from the trash.
  ASSERT_TRUE(lib->records().remove({a, b, a}, &removed).isOk());
  EXPECT_EQ(removed, (std::vector<RecNo>{a, b}));
  EXPECT_EQ(notices.deleted, (std::vector<std::pair<RecNo, bool>>{{a, false}, {b, true}}));
  EXPECT_EQ(waiting(), 2);
  // The rows of a and b are still in the table here. As a was never in the trash, its deletion
  // must itself have moved the mark away from 0, which leaves c as the one row counted.
  EXPECT_EQ(count("SELECT count(*) FROM record WHERE trashed=0"), 1)
      << "readers that go by the trash mark alone pass over them";

  // Lists, counts, reads.
  EXPECT_EQ(listed(RecordScope::Library), std::vector<RecNo>{c});
  EXPECT_TRUE(listed(RecordScope::Trash).empty());
  std::int64_t n = -1;
  ASSERT_TRUE(lib->records().count(RecordScope::Trash, n).isOk());
  EXPECT_EQ(n, 0);
  ASSERT_TRUE(lib->records().countListed({a, b, c}, RecordScope::Library, n).isOk());
  EXPECT_EQ(n, 1);
  Store::RecordData record;
  Store::StyledText text;
  // Both start as true so that the false expected below has to come from state().
  bool exists = true, trashed = true;
  for (RecNo gone : {a, b}) {
    EXPECT_EQ(lib->records().read(gone, record).code(), HVServices::kErrNoProperty);
    EXPECT_EQ(lib->records().readField(gone, Fields::kTitle, text).code(),
              HVServices::kErrNoProperty);
    EXPECT_EQ(lib->records().readFields(gone, {Fields::kTitle}, record).code(),
              HVServices::kErrNoProperty);
    // Unlike the reads around it, state() succeeds for a record that is gone and tells of it
    // through exists.
    ASSERT_TRUE(lib->records().state(gone, exists, trashed).isOk());
    EXPECT_FALSE(exists);
    // Nothing changes them or brings them back.
    EXPECT_EQ(lib->records().setField(gone, Fields::kTitle, Store::StyledText(L"x")).code(),
              HVServices::kErrNoProperty);
    EXPECT_EQ(lib->records().setType(gone, 3).code(), HVServices::kErrNoProperty);
    EXPECT_EQ(lib->records().restore({gone}).code(), HVServices::kErrNoProperty);
    EXPECT_EQ(lib->records().moveToTrash({gone}).code(), HVServices::kErrNoProperty);
    EXPECT_EQ(lib->records().remove({gone}).code(), HVServices::kErrNoProperty);
  }
  // One number that is gone refuses the whole call. Since c stands before a, a removal made record
  // by record would already have lost c by the time a was refused.
  EXPECT_EQ(lib->records().remove({c, a}).code(), HVServices::kErrNoProperty);
  EXPECT_EQ(listed(RecordScope::Library), std::vector<RecNo>{c})
      << "a refused call changes nothing";

  // Groups.
  std::vector<RecNo> members;
  // Adding to a group passes over deleted numbers and still succeeds, where the record calls above
  // return kErrNoProperty.
  ASSERT_TRUE(groups.addMembers(group, {a, b}).isOk());
  ASSERT_TRUE(groups.members(group, RecordScope::Library, members).isOk());
  EXPECT_EQ(members, std::vector<RecNo>{c});
  ASSERT_TRUE(groups.members(group, RecordScope::Trash, members).isOk());
  EXPECT_TRUE(members.empty());

  // Searches of every kind, in the library and in the trash.
  const std::string sinceFirst = "SSE-" + std::to_string(kFirstDay - 86400);
  for (const std::string& flat :
       {std::string("('Any Field' CONTAINS [zebrafish])"), std::string("('Title' CONTAINS [fins])"),
        std::string("('Author' IS [Ng, A])"), std::string("('Reference Type' CONTAINS [journal])"),
        std::string("('Record Number' IS GREATER THAN [0])"),
        "('Added to Library' IS GREATER THAN [" + sinceFirst + "])"}) {
    for (RecordScope scope : {RecordScope::Library, RecordScope::Trash}) {
      const RecSet found = search(query(flat), scope);
      // The expected result is worked out from the query text: c in the library, unless the text
      // holds "Ng", "fish" or "fins", which aim at a or b; nothing in the trash. A query added to
      // the list has to fit this test, or the condition must change with it.
      EXPECT_EQ(found, scope == RecordScope::Library && flat.find("Ng") == std::string::npos &&
                               flat.find("fish") == std::string::npos &&
                               flat.find("fins") == std::string::npos
                           ? RecSet{c}
                           : RecSet{})
          << flat;
    }
  }
  // The set to search within names the deleted records too, and all three authors match "ng"; only
  // c may come back.
  const RecSet within{a, b, c};
  EXPECT_EQ(search(query("('Any Field' CONTAINS [ng])"), RecordScope::Library, &within), RecSet{c});
  EXPECT_TRUE(search(query("('Any Field' CONTAINS [" + std::to_string(a) + "])", "r")).empty());

  // The idle turns remove their rows and words; the rest stays whole.
  idleUntilDone();
  EXPECT_EQ(waiting(), 0);
  // No condition on the trash mark this time: the rows themselves must be gone, not just hidden.
  EXPECT_EQ(count("SELECT count(*) FROM record"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM record_fts WHERE record_fts MATCH 'zebrafish'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM record_fts WHERE record_fts MATCH 'axolotl'"), 1);
  // The purge takes the memberships along with the records, leaving c's row of the three the group
  // was made with.
  EXPECT_EQ(count("SELECT count(*) FROM grp_member"), 1);
  expectIndexSound();
  EXPECT_EQ(search(query("('Any Field' CONTAINS [axolotl])")), RecSet{c});
  // Nothing is left to do: the turns end at once. A worker's step that the machine makes
  // slow ends its turn asking for another, so a loaded machine may take a few.
  int turns = 0;
  while (turns < 20 && lib->idleTurn())
    ++turns;
  EXPECT_LT(turns, 20) << "nothing is left to do";
  EXPECT_EQ(waiting(), 0);
  lib->removeListener(&notices);
}

// A group of many, as an import's group is made: in runs of consecutive numbers, the
// trashed records among them too, never one deleted for good or one that is not there.
TEST_F(PurgeTest, AGroupOfManyTakesTrashedRecordsButNeitherDeletedNorAbsentOnes) {
  std::vector<Store::RecordData> records(10050);
  for (std::size_t i = 0; i < records.size(); ++i)
    records[i].setField(Fields::kTitle, Store::StyledText(L"Tide table " + std::to_wstring(i)));
  std::vector<RecNo> made;
  ASSERT_TRUE(lib->records().importRecords(records, &made).isOk());
  // Both are taken from inside the imported run, so the run of numbers is broken in the middle and
  // not merely shortened at an end.
  const RecNo trashed = made[10], deleted = made[20];
  ASSERT_TRUE(lib->records().moveToTrash({trashed}).isOk());
  // No idle turn is run in this test, so the deleted record's row is still in the table when the
  // group is made. Leaving it out takes more than checking that a row exists.
  ASSERT_TRUE(lib->records().remove({deleted}).isOk());
  std::vector<RecNo> asked = made;
  asked.push_back(made.back() + 5);  // a number no record has
  // With this, a number without a record stands at each end of the list: one directly before the
  // first record, the other past a gap after the last.
  asked.insert(asked.begin(), made.front() - 1);
  Groups::GroupStore groups(*lib);
  std::int64_t group = 0;
  ASSERT_TRUE(groups.create("Imported", 3, asked, group).isOk());
  std::vector<RecNo> members;
  ASSERT_TRUE(groups.members(group, RecordScope::Library, members).isOk());
  std::vector<RecNo> expected = made;
  std::erase(expected, trashed);
  std::erase(expected, deleted);
  // Members are compared without regard to the order the group returns them in; expected keeps the
  // order of made, which must be ascending for this to hold.
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, expected);
  ASSERT_TRUE(groups.members(group, RecordScope::Trash, members).isOk());
  EXPECT_EQ(members, std::vector<RecNo>{trashed});
  // The trashed record keeps its membership row and the deleted one never gets any: 10050 records
  // give 10049 rows, of which the library scope lists 10048.
  EXPECT_EQ(count("SELECT count(*) FROM grp_member WHERE group_id=" + std::to_string(group)),
            static_cast<std::int64_t>(made.size()) - 1);
}

// A group of many is written without SQLite looking up each member's references (its
// statement takes them from the records themselves): they are checked again for what a
// listener of its notices writes, for every change after it, and after one that failed.
TEST_F(PurgeTest, ReferencesLeftUncheckedForAGroupOfManyAreCheckedAgainAfterIt) {
  std::vector<Store::RecordData> records(10000);
  for (std::size_t i = 0; i < records.size(); ++i)
    records[i].setField(Fields::kTitle, Store::StyledText(L"Salt marsh " + std::to_wstring(i)));
  std::vector<RecNo> made;
  ASSERT_TRUE(lib->records().importRecords(records, &made).isOk());
  const RecNo absent = made.back() + 7;
  // A member naming no record, as SQLite would let it in unchecked.
  const auto addAbsent = [&](std::int64_t group) {
    // Returns whether SQLite took the row. With references checked, the foreign key refuses it, so
    // false is the result wanted throughout this test.
    return lib->db()
        .exec("INSERT INTO grp_member(group_id, recno) VALUES(" + std::to_string(group) + ", " +
              std::to_string(absent) + ")")
        .isOk();
  };
  // Writes from inside the notice, while the call that changed the group is still running, and
  // keeps each outcome so that the test can judge them afterwards.
  struct Writer : Store::ChangeListener {
    void onChanges(Store::Library&, const std::vector<Store::ChangeNotice>& notices) override {
      for (const Store::ChangeNotice& n : notices)
        if (n.kind == Store::ChangeNotice::Kind::GroupChanged) taken.push_back(write(n.groupId));
    }
    // Has to be set before the listener is added, as calling an empty std::function throws.
    std::function<bool(std::int64_t)> write;
    std::vector<bool> taken;
  } writer;
  writer.write = addAbsent;
  lib->addListener(&writer);
  Groups::GroupStore groups(*lib);
  std::int64_t group = 0;
  ASSERT_TRUE(groups.create("Imported", 3, made, group).isOk());
  lib->removeListener(&writer);
  // Without a notice the count of true outcomes below would be 0 as well and prove nothing.
  ASSERT_FALSE(writer.taken.empty());
  EXPECT_EQ(std::count(writer.taken.begin(), writer.taken.end(), true), 0);
  EXPECT_EQ(count("SELECT count(*) FROM grp_member"), 10000);
  EXPECT_FALSE(addAbsent(group));
  // SQLite ignores a change of this setting inside a transaction, so code that switches it must do
  // so outside one. A 1 here shows that the library's connection is back to checking.
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);

  // A change of many members that fails (no such group) changes nothing, and leaves the
  // references checked.
  std::vector<RecNo> fewer(made.begin() + 1, made.end());
  EXPECT_EQ(groups.setMembers(group + 1000, fewer).code(), HVServices::kErrNoProperty);
  EXPECT_EQ(count("SELECT count(*) FROM grp_member"), 10000);
  EXPECT_FALSE(addAbsent(group));
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
  // The list leaves out the first record, so a replacement that took effect shows as 9999 rows
  // instead of 10000.
  ASSERT_TRUE(groups.setMembers(group, fewer).isOk());
  EXPECT_EQ(count("SELECT count(*) FROM grp_member"), 9999);
  EXPECT_FALSE(addAbsent(group));
}

TEST_F(PurgeTest, ThePurgeGoesOnAfterTheLibraryIsReopened) {
  std::vector<Store::RecordData> records;
  for (int i = 0; i < 250; ++i)
    records.push_back(
        toRecord({{{Fields::kTitle, (i < 240 ? L"Doomed " : L"Kept ") + std::to_wstring(i)}}}));
  std::vector<RecNo> made;
  ASSERT_TRUE(lib->records().importRecords(records, &made).isOk());
  // Finishes the work the import left for idle time, so that the single turn counted below has
  // just the purge to do.
  idleUntilDone();
  const std::vector<RecNo> doomed(made.begin(), made.begin() + 240);
  const std::vector<RecNo> kept(made.begin() + 240, made.end());
  ASSERT_TRUE(lib->records().moveToTrash(doomed).isOk());
  ASSERT_TRUE(lib->records().remove(doomed).isOk());
  // A turn whose time is up at once: one slice, of the fewest records.
  lib->setIdleTurnTime(Store::Library::IdleClock::duration::zero());
  EXPECT_TRUE(lib->idleTurn(100));
  // With no time to spend, the turn takes kFewestIdleRecords even though 100 were asked for. That
  // number has to stay below 240, or nothing would be left to carry over the reopening.
  const auto left = static_cast<std::int64_t>(240 - Store::Library::kFewestIdleRecords);
  EXPECT_EQ(waiting(), left);

  // A copy of the path, needed because the library it comes from is destroyed on the next line.
  const auto path = lib->path();
  lib.reset();
  ASSERT_TRUE(Store::Library::open(path, options, lib).isOk());
  // The same number as before closing: what is still to be purged is kept in the file, not in the
  // memory of the library that deleted it.
  EXPECT_EQ(waiting(), left);
  EXPECT_EQ(listed(RecordScope::Library), kept);
  EXPECT_TRUE(listed(RecordScope::Trash).empty());
  // The records were in the trash when they were deleted, so that is where a search would find
  // them if the reopened library went by their old place.
  EXPECT_EQ(search(query("('Title' CONTAINS [doomed])"), RecordScope::Trash), RecSet{});
  EXPECT_EQ(search(query("('Any Field' CONTAINS [kept])")).size(), kept.size());
  idleUntilDone(100);
  EXPECT_EQ(waiting(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM record"), 10);
  EXPECT_EQ(count("SELECT count(*) FROM record_fts WHERE record_fts MATCH 'doomed'"), 0);
  expectIndexSound();
}

// A library written before deletions were purged at idle: read as it is when
// it is read-only, upgraded in place otherwise.
TEST_F(PurgeTest, ALibraryOfThePreviousFormOpensAndIsUpgraded) {
  const auto path = dir.path() / "Previous.ozk";
  ASSERT_TRUE(Store::Library::createAtVersion(path, 3).isOk());
  {
    // The rows are written through plain SQLite, since the library would upgrade the file on a
    // writable open. In the empty table they get the numbers 1, 2 and 3, which the checks below
    // rely on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string title = Store::Schema::columnName(Fields::kTitle);
    const std::string sql = "INSERT INTO record(ref_type, guid, " + title +
                            ") VALUES(17, 'g1', 'Old salamander'), (17, 'g2', 'Old newt'),"
                            " (17, 'g3', 'Old frog')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  Store::LibraryOptions readOnly = options;
  readOnly.readOnly = true;
  ASSERT_TRUE(Store::Library::open(path, readOnly, lib).isOk());
  EXPECT_EQ(listed(RecordScope::Library), (std::vector<RecNo>{1, 2, 3}));
  EXPECT_EQ(search(query("('Any Field' CONTAINS [newt])")), RecSet{2});
  Store::RecordData record;
  EXPECT_TRUE(lib->records().read(2, record).isOk());
  // A library opened read-only has no idle work, so the turn asks for no other.
  EXPECT_FALSE(lib->idleTurn());
  // Lets go of the read-only library before the same file is opened for writing, which is when the
  // upgrade takes place.
  lib.reset();

  ASSERT_TRUE(Store::Library::open(path, options, lib).isOk());
  EXPECT_EQ(count("SELECT value FROM meta WHERE key='schema_version'"),
            Store::Schema::kCurrentVersion);
  // Row 2 was written before the upgrade, so its deletion and purge show that older rows, and
  // their words in the index, are handled like new ones.
  ASSERT_TRUE(lib->records().remove({2}).isOk());
  EXPECT_EQ(listed(RecordScope::Library), (std::vector<RecNo>{1, 3}));
  EXPECT_TRUE(search(query("('Any Field' CONTAINS [newt])")).empty());
  idleUntilDone();
  EXPECT_EQ(count("SELECT count(*) FROM record"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM record_fts WHERE record_fts MATCH 'newt'"), 0);
  expectIndexSound();
}

}  // namespace
}  // namespace OZ::Query::test
