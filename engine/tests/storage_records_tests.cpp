#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "engine/src/storage/ChangeQueue.h"
#include "engine/src/storage/CommentTable.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/WordIndex.h"
#include "engine/src/storage/WordIndexBuild.h"
#include "engine/src/storage/WordIndexStructure.h"
#include "engine/tests/storage_fixture.h"

namespace fs = std::filesystem;

namespace OZ::Store::test {
namespace {

using Kind = ChangeNotice::Kind;

StyleRun look(std::uint32_t length, std::uint16_t style, std::wstring font = L"Helvetica",
              std::uint16_t size = 12) {
  StyleRun r;
  r.length = length;
  r.style = style;
  r.font = std::move(font);
  r.size = size;
  return r;
}

std::int64_t ftsHits(Library& lib, const std::string& query) {
  SqliteStatement st;
  EXPECT_TRUE(
      lib.db().prepare("SELECT count(*) FROM record_fts WHERE record_fts MATCH ?1", st).isOk());
  st.bindText(1, query);
  std::int64_t n = -1;
  EXPECT_TRUE(st.one("count", n).isOk());
  return n;
}

TEST_F(LibraryTest, RecordLifecycleSurvivesReopening) {
  RecordData r =
      sampleRecord(L"On the origin of species", L"Darwin, Charles\rWallace, Alfred", L"1859");
  r.setField(Fields::kAbstract, StyledText(L"E. coli grows", {look(7, 0x02), look(6, 0)}));
  ASSERT_TRUE(lib->records().create(r).isOk());
  EXPECT_EQ(r.recno, 1);
  EXPECT_EQ(r.added, clock);
  EXPECT_EQ(r.modified, clock);
  EXPECT_EQ(r.guid.size(), 36u);

  reopen();
  RecordData back;
  ASSERT_TRUE(lib->records().read(1, back).isOk());
  EXPECT_EQ(back.refType, 17);
  EXPECT_EQ(back.added, clock);
  EXPECT_EQ(back.guid, r.guid);
  EXPECT_EQ(back.fields, r.fields);
  EXPECT_EQ(back.field(Fields::kAbstract)->runs().size(), 2u);

  clock += 60;
  back.setField(Fields::kTitle, plain(L"On the Origin of Species"));
  back.fields.erase(Fields::kYear);
  ASSERT_TRUE(lib->records().update(back).isOk());
  ASSERT_TRUE(lib->records().moveToTrash({1}).isOk());
  reopen();
  RecordData trashed;
  ASSERT_TRUE(lib->records().read(1, trashed).isOk());
  EXPECT_TRUE(trashed.trashed);
  EXPECT_EQ(trashed.modified, clock);
  EXPECT_EQ(trashed.added, r.added);
  EXPECT_EQ(trashed.field(Fields::kTitle)->text(), L"On the Origin of Species");
  EXPECT_EQ(trashed.field(Fields::kYear), nullptr);
  std::vector<RecNo> live, bin;
  ASSERT_TRUE(lib->records().list(RecordScope::Library, live).isOk());
  ASSERT_TRUE(lib->records().list(RecordScope::Trash, bin).isOk());
  EXPECT_TRUE(live.empty());
  EXPECT_EQ(bin, std::vector<RecNo>{1});

  ASSERT_TRUE(lib->records().restore({1}).isOk());
  reopen();
  ASSERT_TRUE(lib->records().list(RecordScope::Library, live).isOk());
  EXPECT_EQ(live, std::vector<RecNo>{1});
  ASSERT_TRUE(lib->records().remove({1}).isOk());
  reopen();
  EXPECT_EQ(lib->records().read(1, back).code(), HVServices::kErrNoProperty);
  std::int64_t count = -1;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 0);
}

TEST_F(LibraryTest, RecordNumbersAreNeverReused) {
  const RecNo a = add(sampleRecord(L"A"));
  const RecNo b = add(sampleRecord(L"B"));
  ASSERT_TRUE(lib->records().remove({b}).isOk());
  reopen();
  const RecNo c = add(sampleRecord(L"C"));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  RecNo next = 0;
  ASSERT_TRUE(lib->records().nextNumber(next).isOk());
  EXPECT_EQ(next, 4);
}

TEST_F(LibraryTest, TextWithoutRunsIsStoredAsOnePlainRun) {
  RecordData r;
  r.fields[Fields::kTitle] = StyledText(L"No styles given", {});
  ASSERT_TRUE(lib->records().create(r).isOk());
  StyledText title;
  ASSERT_TRUE(lib->records().readField(r.recno, Fields::kTitle, title).isOk());
  EXPECT_EQ(title.text(), L"No styles given");
  ASSERT_EQ(title.runs().size(), 1u);
  EXPECT_EQ(title.runs()[0].length, 15u);
  EXPECT_TRUE(title.runs()[0].isPlain());
}

TEST_F(LibraryTest, BadIdsAndFieldsChangeNothing) {
  const RecNo id = add(sampleRecord(L"Keep me"));
  RecordData before;
  ASSERT_TRUE(lib->records().read(id, before).isOk());
  RecordingListener listener;
  lib->addListener(&listener);

  RecordData ghost = sampleRecord(L"Ghost");
  ghost.recno = 999;
  RecordData scratch;
  struct Case {
    const char* what;
    Status status;
    std::int16_t code;
  } cases[] = {
      {"read", lib->records().read(999, ghost), HVServices::kErrNoProperty},
      {"update", lib->records().update(ghost), HVServices::kErrNoProperty},
      {"set field", lib->records().setField(999, Fields::kTitle, plain(L"x")),
       HVServices::kErrNoProperty},
      {"trash", lib->records().moveToTrash({id, 999}), HVServices::kErrNoProperty},
      {"restore", lib->records().restore({999}), HVServices::kErrNoProperty},
      {"delete", lib->records().remove({id, 999}), HVServices::kErrNoProperty},
      {"field 0", lib->records().setField(id, 0, plain(L"x")), HVServices::kErrMemory},
      {"field 73", lib->records().setField(id, 73, plain(L"x")), HVServices::kErrMemory},
      {"field 68", lib->records().setField(id, Fields::kAdded, plain(L"x")),
       HVServices::kErrMemory},
      {"read field 20000", lib->records().readField(id, 20000, before.fields[3]),
       HVServices::kErrMemory},
      {"read fields", lib->records().readFields(999, {Fields::kTitle}, scratch),
       HVServices::kErrNoProperty},
      {"read fields 20000", lib->records().readFields(id, {Fields::kTitle, 20000}, scratch),
       HVServices::kErrMemory},
      {"set field many", lib->records().setFieldForRecords({id, 999}, 3, plain(L"x")),
       HVServices::kErrNoProperty},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.status.code(), c.code) << c.what;
    EXPECT_FALSE(c.status.message().empty()) << c.what;
  }
  RecordData badField = sampleRecord(L"x");
  badField.fields[500] = plain(L"nope");
  EXPECT_EQ(lib->records().create(badField).code(), HVServices::kErrMemory);
  EXPECT_EQ(badField.recno, 0);

  RecordData after;
  ASSERT_TRUE(lib->records().read(id, after).isOk());
  ASSERT_TRUE(lib->records().read(id, before).isOk());
  EXPECT_EQ(after.fields, before.fields);
  EXPECT_FALSE(after.trashed);
  std::int64_t count = 0;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(listener.batches.empty());
  lib->removeListener(&listener);
}

// The rows of a list in sight are read together: each record as it reads alone, in the
// order asked, whatever its number; one deleted meanwhile (or never there) is left out
// and costs the others nothing.
TEST_F(LibraryTest, RecordsReadTogetherAreEachAsReadAloneAndAGoneOneIsLeftOut) {
  RecordData styled = sampleRecord(L"Nitrate uptake", L"Okafor, Tunde");
  styled.setField(Fields::kAbstract, StyledText(L"Zea mays roots", {look(8, 0x02), look(6, 0)}));
  const RecNo a = add(styled);
  const RecNo trashed = add(sampleRecord(L"Soil crusts", L"Lindqvist, Maja"));
  const RecNo gone = add(sampleRecord(L"Gone", L"Pereira, Ana"));
  const RecNo bare = add(RecordData{});
  ASSERT_TRUE(lib->records().setForeignKey(a, {"K-17", "db-3", "s-9"}).isOk());
  ASSERT_TRUE(lib->records().moveToTrash({trashed}).isOk());
  ASSERT_TRUE(lib->records().remove({gone}).isOk());
  const std::vector<FieldId> ids{Fields::kAbstract, Fields::kTitle, Fields::kAuthor};

  std::vector<std::optional<RecordData>> together;
  const std::vector<RecNo> asked{bare, gone, a, trashed, 999, a};
  ASSERT_TRUE(lib->records().readFieldsOf(asked, ids, together).isOk());
  ASSERT_EQ(together.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    RecordData alone;
    const Status status = lib->records().readFields(asked[i], ids, alone);
    ASSERT_EQ(together[i].has_value(), status.isOk()) << "record " << asked[i];
    if (!together[i]) continue;
    const RecordData& read = *together[i];
    EXPECT_EQ(read.recno, alone.recno);
    EXPECT_EQ(read.refType, alone.refType);
    EXPECT_EQ(std::pair(read.added, read.modified), std::pair(alone.added, alone.modified));
    EXPECT_EQ(read.trashed, alone.trashed);
    EXPECT_EQ(read.guid, alone.guid);
    EXPECT_EQ(read.foreignKey, alone.foreignKey);
    EXPECT_EQ(read.fields, alone.fields) << "record " << asked[i];
  }
  EXPECT_FALSE(together[1]) << "deleted for good";
  EXPECT_FALSE(together[4]) << "never there";
  EXPECT_TRUE(together[3]->trashed);
  EXPECT_EQ(together[2]->foreignKey.key, "K-17");
  EXPECT_EQ(together[2]->field(Fields::kAbstract)->runs().size(), 2u) << "styles and all";
  EXPECT_TRUE(together[0]->fields.empty());
  EXPECT_EQ(together[5]->fields, together[2]->fields);

  // A field the store has no column of refuses the read; nothing asked reads nothing.
  EXPECT_EQ(lib->records().readFieldsOf({a}, {Fields::kTitle, 20000}, together).code(),
            HVServices::kErrMemory);
  ASSERT_TRUE(lib->records().readFieldsOf({}, ids, together).isOk());
  EXPECT_TRUE(together.empty());
  // Inside a caller's transaction, the same.
  ASSERT_TRUE(lib->read([&] {
                   return lib->records().readFieldsOf({a, gone}, ids, together);
                 })
                  .isOk());
  ASSERT_EQ(together.size(), 2u);
  EXPECT_TRUE(together[0] && !together[1]);
}

TEST_F(LibraryTest, NoticesFollowCommitsInOrderAndVanishWithRollback) {
  RecordingListener listener;
  lib->addListener(&listener);
  const RecNo a = add(sampleRecord(L"A"));
  const RecNo b = add(sampleRecord(L"B"));
  ASSERT_TRUE(lib->records().setField(a, Fields::kUrl, plain(L"https://example.org")).isOk());
  ASSERT_TRUE(lib->records().setField(a, Fields::kUrl, plain(L"https://example.org")).isOk());
  RecordData whole;
  ASSERT_TRUE(lib->records().read(b, whole).isOk());
  whole.setField(Fields::kTitle, plain(L"B2"));
  whole.setField(Fields::kYear, plain(L"1999"));
  whole.setField(Fields::kRating, plain(L"60"));
  ASSERT_TRUE(lib->records().update(whole).isOk());
  ASSERT_TRUE(lib->records().moveToTrash({a, b}).isOk());
  ASSERT_TRUE(lib->records().restore({b}).isOk());
  ASSERT_TRUE(lib->records().remove({a}).isOk());

  // A failing step inside a transaction takes the notices of earlier steps with it.
  Status failed = lib->write([&]() -> Status {
    RecordData c = sampleRecord(L"C");
    Status st = lib->records().create(c);
    if (!st) return st;
    return lib->records().setField(12345, Fields::kTitle, plain(L"nobody"));
  });
  EXPECT_EQ(failed.code(), HVServices::kErrNoProperty);

  auto notice = [](Kind k, RecNo n, std::uint32_t what = 0, FieldId f = 0, bool inTrash = false) {
    ChangeNotice c;
    c.kind = k;
    c.recno = n;
    c.what = what;
    c.field = f;
    c.inTrash = inTrash;
    return c;
  };
  const std::vector<ChangeNotice> expected = {
      notice(Kind::RecordCreated, a),
      notice(Kind::RecordCreated, b),
      notice(Kind::RecordChanged, a, ChangeNotice::kFields, Fields::kUrl),
      notice(Kind::RecordChanged, b, ChangeNotice::kFields | ChangeNotice::kRating),
      notice(Kind::RecordPutInTrash, a),
      notice(Kind::RecordPutInTrash, b),
      notice(Kind::RecordSalvagedFromTrash, b),
      notice(Kind::RecordDeleted, a, 0, 0, true),
  };
  EXPECT_EQ(listener.all(), expected);
  std::int64_t count = 0;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 1);

  // Deferred notices wait for the idle turn; close says goodbye last.
  listener.batches.clear();
  lib->setDeliveryDeferred(true);
  add(sampleRecord(L"D"));
  EXPECT_TRUE(listener.batches.empty());
  EXPECT_TRUE(lib->hasPendingNotices());
  lib->setDeliveryDeferred(false);
  lib->deliverNotices();
  ASSERT_EQ(listener.batches.size(), 1u);
  lib->close();
  ASSERT_EQ(listener.batches.size(), 2u);
  EXPECT_EQ(listener.batches[1][0].kind, Kind::DatabaseClosed);
}

// A large import's created records wait as one run of numbers; they are still handed
// out one notice each, in order, and a rollback inside the run cuts it where it began.
TEST_F(LibraryTest, ARunOfCreatedRecordsIsHandedOutOneByOneAndRollsBackInPart) {
  RecordingListener listener;
  lib->addListener(&listener);
  std::vector<RecordData> bulk;
  for (int i = 0; i < 100; ++i)
    bulk.push_back(sampleRecord(L"Bulk " + std::to_wstring(i)));
  std::vector<RecNo> made;
  RecNo later = 0;
  ASSERT_TRUE(lib->write([&]() -> Status {
                   Status st = lib->records().importRecords(bulk, &made);
                   if (!st) return st;
                   // A failing step takes its own records back, not the ones before it.
                   Status failed = lib->write([&]() -> Status {
                     add(sampleRecord(L"Gone 1"));
                     add(sampleRecord(L"Gone 2"));
                     return Status::error(HVServices::kErrGeneric, "refused");
                   });
                   EXPECT_FALSE(failed);
                   later = add(sampleRecord(L"Kept"));
                   return lib->records().setField(made[1], Fields::kUrl,
                                                  plain(L"https://example.org/1"));
                 })
                  .isOk());
  ASSERT_EQ(made.size(), 100u);
  std::vector<ChangeNotice> expected;
  for (RecNo n : made) {
    ChangeNotice c;
    c.kind = Kind::RecordCreated;
    c.recno = n;
    expected.push_back(c);
  }
  ChangeNotice kept;
  kept.kind = Kind::RecordCreated;
  kept.recno = later;
  expected.push_back(kept);
  ChangeNotice changed;
  changed.kind = Kind::RecordChanged;
  changed.recno = made[1];
  changed.what = ChangeNotice::kFields;
  changed.field = Fields::kUrl;
  expected.push_back(changed);
  EXPECT_EQ(listener.all(), expected);
  lib->removeListener(&listener);
}

// Ready notices go out a slice at a time: a slice may end inside a run of created records
// and the next begins where it stopped, across commits, each notice once and in order.
TEST(ChangeQueueTest, SlicesCutRunsAndResumeWhereTheyStopped) {
  ChangeQueue queue;
  auto created = [](RecNo n) {
    ChangeNotice c;
    c.kind = Kind::RecordCreated;
    c.recno = n;
    return c;
  };
  std::vector<ChangeNotice> expected;
  for (RecNo n = 10; n < 20; ++n) {
    queue.add(created(n));
    expected.push_back(created(n));
  }
  queue.commit();
  ChangeNotice group;
  group.kind = Kind::GroupChanged;
  group.groupId = 3;
  queue.add(group);
  expected.push_back(group);
  for (RecNo n = 40; n < 43; ++n) {
    queue.add(created(n));
    expected.push_back(created(n));
  }
  queue.commit();

  std::vector<ChangeNotice> handed;
  std::vector<std::size_t> sizes;
  while (queue.hasReady()) {
    const std::vector<ChangeNotice> slice = queue.takeReady(4);
    sizes.push_back(slice.size());
    handed.insert(handed.end(), slice.begin(), slice.end());
  }
  EXPECT_EQ(handed, expected);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 4, 2}));
  EXPECT_TRUE(queue.takeReady().empty());
}

TEST_F(LibraryTest, AListenerThatChangesTheLibraryGetsThoseNoticesNext) {
  struct Echo : ChangeListener {
    void onChanges(Library& l, const std::vector<ChangeNotice>& notices) override {
      for (const auto& n : notices) {
        seen.push_back(n);
        if (n.kind == Kind::RecordCreated && n.recno == 1) {
          EXPECT_TRUE(l.records().setField(1, Fields::kRead, StyledText(L"0")).isOk());
        }
      }
    }
    std::vector<ChangeNotice> seen;
  } echo;
  lib->addListener(&echo);
  add(sampleRecord(L"A"));
  ASSERT_EQ(echo.seen.size(), 2u);
  EXPECT_EQ(echo.seen[1].kind, Kind::RecordChanged);
  EXPECT_EQ(echo.seen[1].field, Fields::kRead);
  lib->removeListener(&echo);
}

TEST_F(LibraryTest, AListenerMayCloseTheLibraryInTheMiddleOfACall) {
  struct Closer : ChangeListener {
    void onChanges(Library& l, const std::vector<ChangeNotice>& notices) override {
      for (const auto& n : notices)
        if (n.kind == Kind::RecordCreated) l.close();
    }
  } closer;
  lib->addListener(&closer);
  RecordData r = sampleRecord(L"Last words");
  EXPECT_TRUE(lib->records().create(r).isOk());  // committed before the listener ran
  EXPECT_FALSE(lib->isOpen());
  RecordData back;
  EXPECT_EQ(lib->records().read(r.recno, back).code(), HVServices::kErrGeneric);
  EXPECT_EQ(lib->records().create(back).code(), HVServices::kErrGeneric);
  lib.reset();
  reopen();
  ASSERT_TRUE(lib->records().read(r.recno, back).isOk());
  EXPECT_EQ(back.field(Fields::kTitle)->text(), L"Last words");
}

TEST_F(LibraryTest, WordIndexFollowsEveryChange) {
  const RecNo a = add(sampleRecord(L"Caf\u00e9 culture in Vienna"));
  add(sampleRecord(L"Quantum chromodynamics"));
  EXPECT_EQ(ftsHits(*lib, "cafe"), 1);  // diacritics folded
  EXPECT_EQ(ftsHits(*lib, "chromo*"), 1);
  ASSERT_TRUE(lib->records().setField(a, Fields::kTitle, plain(L"Tea culture")).isOk());
  // A record's own edit reaches the index at the next idle turn (searches read
  // the record meanwhile).
  (void)lib->idleTurn();
  EXPECT_EQ(ftsHits(*lib, "cafe"), 0);
  EXPECT_EQ(ftsHits(*lib, "tea"), 1);
  ASSERT_TRUE(lib->records().moveToTrash({a}).isOk());
  EXPECT_EQ(ftsHits(*lib, "tea"), 1);  // the trash is searchable too
  ASSERT_TRUE(lib->records().remove({a}).isOk());
  // Its words leave the index with its row, at idle.
  while (lib->idleTurn()) {
  }
  EXPECT_EQ(ftsHits(*lib, "tea"), 0);
  std::string integrity;
  ASSERT_TRUE(lib->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
}

std::vector<std::int64_t> ftsRows(Library& lib, const std::string& query) {
  SqliteStatement st;
  EXPECT_TRUE(
      lib.db()
          .prepare("SELECT rowid FROM record_fts WHERE record_fts MATCH ?1 ORDER BY rowid", st)
          .isOk());
  st.bindText(1, query);
  std::vector<std::int64_t> out;
  EXPECT_TRUE(st.each("search", [&] { out.push_back(st.columnInt(0)); }).isOk());
  return out;
}

RecordData variedRecord(int i) {
  static const wchar_t* const kWords[] = {L"zebrafish",          L"heart",       L"caf\u00e9",
                                          L"\u738b\u5c0f\u660e", L"M\u00fcller", L"fins"};
  RecordData r =
      sampleRecord(std::wstring(kWords[i % 6]) + L" title " + std::to_wstring(i),
                   std::wstring(kWords[(i / 6) % 6]) + L", A.", std::to_wstring(1990 + i % 30));
  if (i % 3 == 0)
    r.setField(Fields::kAbstract, plain(L"An abstract on " + std::wstring(kWords[(i + 2) % 6])));
  return r;
}

TEST_F(LibraryTest, BulkImportIsIndexedBeforeItCommitsAsRowByRowWould) {
  std::vector<RecordData> batch;
  for (int i = 0; i < 300; ++i)
    batch.push_back(variedRecord(i));
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->records().importRecords(batch, &created).isOk());
  std::int64_t pending = -1;
  ASSERT_TRUE(lib->wordIndex().pendingCount(pending).isOk());
  EXPECT_EQ(pending, 0);

  // The same records added one at a time, each indexed by the trigger.
  pf::test::TempDir otherDir{"storage-test-rows"};
  std::unique_ptr<Library> rows;
  ASSERT_TRUE(Library::create(otherDir.path() / "Rows.ozk", options, rows).isOk());
  for (int i = 0; i < 300; ++i) {
    RecordData r = variedRecord(i);
    ASSERT_TRUE(rows->records().create(r).isOk());
  }
  for (const char* q : {"zebrafish", "cafe", "caf\u00e9", "muller", "\u738b\u5c0f\u660e", "title",
                        "fins AND heart", "f4:zebrafish", "f25:abstract", "2005"})
    EXPECT_EQ(ftsRows(*lib, q), ftsRows(*rows, q)) << q;
  EXPECT_FALSE(ftsRows(*lib, "zebrafish").empty());

  // The insert trigger is back: later edits, removals and new records are
  // indexed at once.
  ASSERT_TRUE(lib->records().setField(created[0], Fields::kTitle, plain(L"Axolotl")).isOk());
  ASSERT_TRUE(lib->records().remove({created[6]}).isOk());
  const RecNo single = add(sampleRecord(L"Newt"));
  (void)lib->idleTurn();  // the edit's words
  EXPECT_EQ(ftsRows(*lib, "axolotl"), (std::vector<std::int64_t>{created[0]}));
  EXPECT_EQ(ftsRows(*lib, "newt"), (std::vector<std::int64_t>{single}));
  // The same changes to the other library: both indexes still agree.
  ASSERT_TRUE(rows->records().setField(created[0], Fields::kTitle, plain(L"Axolotl")).isOk());
  ASSERT_TRUE(rows->records().remove({created[6]}).isOk());
  (void)rows->idleTurn();
  for (const char* q : {"zebrafish", "axolotl", "title", "f4:zebrafish"})
    EXPECT_EQ(ftsRows(*lib, q), ftsRows(*rows, q)) << q;
  ASSERT_TRUE(lib->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
}

// A large run of records is indexed on several threads and the segments are
// copied into the library's index: searches answer as for an index built on
// one thread, also in a connection that had read the index before, and edits
// made afterwards keep the index whole.
TEST_F(LibraryTest, ALargeRunIndexedOnSeveralThreadsAnswersAsOneBuiltOnOne) {
  const int count = static_cast<int>(WordIndexBuild::kParallelFrom) + 700;
  // The reference: the same records in runs too short to be split.
  pf::test::TempDir otherDir{"storage-test-one-thread"};
  std::unique_ptr<Library> single;
  ASSERT_TRUE(Library::create(otherDir.path() / "Single.ozk", options, single).isOk());
  const RecNo before = add(sampleRecord(L"Zebrafish fins before"));
  RecordData early = sampleRecord(L"Zebrafish fins before");
  ASSERT_TRUE(single->records().create(early).isOk());
  EXPECT_EQ(ftsRows(*lib, "zebrafish"), (std::vector<std::int64_t>{before}));

  std::vector<RecordData> batch;
  for (int i = 0; i < count; ++i)
    batch.push_back(variedRecord(i));
  bool built = false;
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->write([&]() -> Status {
                   Status st = lib->wordIndex().suspendOnInsert();
                   for (RecordData& r : batch)
                     if (st) st = lib->records().create(r);
                   // Shards in temporary files, as a run too large to keep in memory has
                   // them; the import below keeps its shards in memory.
                   if (st)
                     st = WordIndexBuild::run(*lib, batch.front().recno, batch.back().recno, built,
                                              /*inMemoryUpTo=*/0);
                   if (st) st = lib->wordIndex().resumeOnInsert();
                   return st;
                 })
                  .isOk());
  EXPECT_EQ(built, std::thread::hardware_concurrency() >= 2);
  for (int from = 0; from < count; from += 500) {
    std::vector<RecordData> part;
    for (int i = from; i < std::min(count, from + 500); ++i)
      part.push_back(variedRecord(i));
    ASSERT_TRUE(single->records().importRecords(part, nullptr).isOk());
  }
  const auto same = [&](std::initializer_list<const char*> queries) {
    for (const char* q : queries)
      EXPECT_EQ(ftsRows(*lib, q), ftsRows(*single, q)) << q;
  };
  same({"zebrafish", "caf\u00e9", "muller", "\u738b\u5c0f\u660e", "fins AND heart", "f4:zebrafish",
        "f25:abstract", "2005", "title", "\"title 7\"", "2500", "0"});
  EXPECT_EQ(ftsRows(*lib, "2500").size(), 1u);
  EXPECT_EQ(ftsHits(*lib, "title"), count);

  // Later edits go through the index as usual and find the copied segments.
  ASSERT_TRUE(lib->records().setField(batch[5].recno, Fields::kTitle, plain(L"Axolotl")).isOk());
  ASSERT_TRUE(single->records().setField(batch[5].recno, Fields::kTitle, plain(L"Axolotl")).isOk());
  ASSERT_TRUE(lib->records().remove({batch[9].recno}).isOk());
  ASSERT_TRUE(single->records().remove({batch[9].recno}).isOk());
  for (Library* each : {lib.get(), single.get()})
    (void)each->idleTurn();  // the edits' words
  same({"axolotl", "zebrafish", "title", "f4:heart"});
  for (Library* each : {lib.get(), single.get()})
    EXPECT_TRUE(each->db()
                    .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                    .isOk());
  reopen();
  same({"axolotl", "zebrafish", "title", "\"title 7\""});
  EXPECT_TRUE(lib->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
}

// A large import is word-indexed on other threads while its rows are stored:
// the index answers as one built row by row, holds no more and no fewer
// records, stays whole across edits and a reopen, and the records read back
// are the ones stored in short runs, field by field.
TEST_F(LibraryTest, ALargeImportIndexedWhileItIsStoredAnswersAsOneBuiltOnOne) {
  const int count = static_cast<int>(WordIndexBuild::kParallelFrom) * 2 + 300;
  pf::test::TempDir otherDir{"storage-test-row-by-row"};
  std::unique_ptr<Library> single;
  ASSERT_TRUE(Library::create(otherDir.path() / "Single.ozk", options, single).isOk());
  (void)add(sampleRecord(L"Zebrafish fins before"));
  RecordData early = sampleRecord(L"Zebrafish fins before");
  ASSERT_TRUE(single->records().create(early).isOk());

  std::vector<RecordData> batch;
  for (int i = 0; i < count; ++i)
    batch.push_back(variedRecord(i));
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->records().importRecords(batch, &created).isOk());
  ASSERT_EQ(created.size(), static_cast<std::size_t>(count));
  std::vector<RecNo> one;
  for (int from = 0; from < count; from += 500) {
    std::vector<RecordData> part;
    for (int i = from; i < std::min(count, from + 500); ++i)
      part.push_back(variedRecord(i));
    std::vector<RecNo> made;
    ASSERT_TRUE(single->records().importRecords(part, &made).isOk());
    one.insert(one.end(), made.begin(), made.end());
  }
  const auto same = [&](std::initializer_list<const char*> queries) {
    for (const char* q : queries)
      EXPECT_EQ(ftsRows(*lib, q), ftsRows(*single, q)) << q;
  };
  same({"zebrafish", "caf\u00e9", "muller", "\u738b\u5c0f\u660e", "fins AND heart", "f4:zebrafish",
        "f25:abstract", "2005", "title", "\"title 7\"", "4500", "0"});
  EXPECT_EQ(ftsHits(*lib, "title"), count);
  for (int i : {0, 1, 255, 256, 2047, 2048, count - 1}) {
    RecordData mine, theirs;
    ASSERT_TRUE(lib->records().read(created[static_cast<std::size_t>(i)], mine).isOk());
    ASSERT_TRUE(single->records().read(one[static_cast<std::size_t>(i)], theirs).isOk());
    EXPECT_EQ(mine.refType, theirs.refType) << i;
    EXPECT_EQ(mine.fields, theirs.fields) << i;
  }
  ASSERT_TRUE(lib->records().setField(created[5], Fields::kTitle, plain(L"Axolotl")).isOk());
  ASSERT_TRUE(single->records().setField(one[5], Fields::kTitle, plain(L"Axolotl")).isOk());
  for (Library* each : {lib.get(), single.get()})
    (void)each->idleTurn();  // the edits' words
  same({"axolotl", "zebrafish", "title"});
  reopen();
  same({"axolotl", "zebrafish", "title", "\"title 7\""});
  EXPECT_TRUE(lib->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
}

// The word index's list of segments as the library keeps it.
IndexLayout::Structure indexLayout(Library& lib) {
  SqliteStatement st;
  EXPECT_TRUE(lib.db().prepare("SELECT block FROM record_fts_data WHERE id=10", st).isOk());
  IndexLayout::Structure layout;
  Status status;
  EXPECT_TRUE(st.next(status, "read") &&
              IndexLayout::decodeStructure(std::string(st.columnBlob(0)), layout));
  return layout;
}

// Imports leave many index segments, which the idle turns merge in runs of bounded size
// (none of them, here) and then spread over the levels, a few to each, so that the
// index's own merging leaves them be. Every search answers as before, phrases, prefixes
// and the words of records edited or removed meanwhile included.
TEST_F(LibraryTest, TheIdleMergeInBoundedRunsAnswersEverySearchAsBefore) {
  struct Case {
    const char* what;
    std::size_t runSegments;  // segments of the largest size that a run may take; 0: none
  };
  for (const Case& c : {Case{"runs", 4}, Case{"spread only", 0}}) {
    SCOPED_TRACE(c.what);
    pf::test::TempDir caseDir{"storage-test-merge-runs"};
    std::unique_ptr<Library> each;
    ASSERT_TRUE(Library::create(caseDir.path() / "Runs.ozk", options, each).isOk());
    std::vector<RecNo> created;
    for (int part = 0; part < 3; ++part) {
      std::vector<RecordData> batch;
      for (int i = 0; i < static_cast<int>(WordIndexBuild::kParallelFrom); ++i)
        batch.push_back(variedRecord(part * 1000 + i));
      std::vector<RecNo> made;
      ASSERT_TRUE(each->records().importRecords(batch, &made).isOk());
      created.insert(created.end(), made.begin(), made.end());
    }
    // Newer segments that take words of older ones out, each edit's its own, indexed
    // without the idle turns' merge steps: the old words must stay out, also once those
    // segments are merged with older ones.
    for (std::size_t i : {0u, 7u, 2100u, 4500u}) {
      ASSERT_TRUE(each->records().setField(created[i], Fields::kTitle, plain(L"Axolotl")).isOk());
      ASSERT_TRUE(each->wordIndex().refreshStale(100).isOk());
    }
    ASSERT_TRUE(each->records().remove({created[1], created[3000]}).isOk());
    ASSERT_TRUE(each->records().purgeStep(100).isOk());
    // A larger one, whose merge takes several steps.
    const std::vector<RecNo> many(created.begin() + 10, created.begin() + 1500);
    ASSERT_TRUE(each->records().setFieldForRecords(many, Fields::kTitle, plain(L"Newt")).isOk());
    ASSERT_TRUE(each->wordIndex().refreshStale(5000).isOk());
    const IndexLayout::Structure before = indexLayout(*each);
    std::uint64_t runPages = 0;
    ASSERT_FALSE(before.levels.empty());
    for (const auto& segment : before.levels[0].segments)
      runPages = std::max<std::uint64_t>(runPages, c.runSegments * segment.pages());
    each->wordIndex().limitRuns(runPages);
    const std::vector<const char*> queries = {"zebrafish",
                                              "title",
                                              "axolotl",
                                              "\"zebrafish title\"",
                                              "\"title 1007\"",
                                              "zeb*",
                                              "f4:heart",
                                              "2005",
                                              "fins NOT heart",
                                              "caf\u00e9 OR muller",
                                              "f25:abstract",
                                              "\"title 0\"",
                                              "1",
                                              "newt",
                                              "\"title 1200\""};
    std::vector<std::vector<std::int64_t>> answers;
    for (const char* q : queries)
      answers.push_back(ftsRows(*each, q));
    for (int turns = 0; each->idleTurn(50000); ++turns)
      ASSERT_LT(turns, 10000);
    for (std::size_t q = 0; q < queries.size(); ++q)
      EXPECT_EQ(ftsRows(*each, queries[q]), answers[q]) << queries[q];
    EXPECT_TRUE(ftsRows(*each, "\"title 0\"").empty());
    EXPECT_TRUE(each->db()
                    .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                    .isOk());
    const IndexLayout::Structure after = indexLayout(*each);
    std::size_t segments = 0, largest = 0;
    for (const auto& level : after.levels) {
      EXPECT_EQ(level.merging, 0u);
      EXPECT_LE(level.segments.size(), 3u);
      segments += level.segments.size();
      for (const auto& segment : level.segments)
        largest = std::max<std::size_t>(largest, segment.pages());
    }
    EXPECT_GT(segments, 1u) << "runs are bounded";
    if (c.runSegments) {
      EXPECT_GE(largest, runPages / 2) << "a run was merged";
    }
    // Later edits go on as usual.
    ASSERT_TRUE(each->records().setField(created[9], Fields::kTitle, plain(L"Salamander")).isOk());
    while (each->idleTurn()) {
    }
    EXPECT_EQ(ftsRows(*each, "salamander"), (std::vector<std::int64_t>{created[9]}));
    EXPECT_TRUE(each->db()
                    .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                    .isOk());
  }
}

// Record GUIDs are time-ordered: each sorts after the one before, even many in
// one millisecond, so the unique index of them grows at its end.
TEST(UuidGenerator, EachSortsAfterTheOneBeforeAndIsAVersion7Uuid) {
  UuidGenerator uuids;
  std::string last;
  for (int i = 0; i < 20000; ++i) {
    const std::string id = uuids.next();
    ASSERT_EQ(id.size(), 36u);
    ASSERT_EQ(id[14], '7') << id;
    ASSERT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (std::size_t at : {8u, 13u, 18u, 23u})
      ASSERT_EQ(id[at], '-') << id;
    ASSERT_GT(id, last);
    last = id;
  }
}

// A large import makes its rows' text ahead of the writing, in blocks: every
// record of every block is stored as given, whatever its length, script or
// styles, and one record the store refuses, deep in the batch, refuses it whole.
TEST_F(LibraryTest, BulkImportStoresEveryRecordAsGivenAndIsRefusedWhole) {
  std::vector<RecordData> batch;
  for (int i = 0; i < 1000; ++i) {
    RecordData r = variedRecord(i);
    if (i % 7 == 0) r.setField(Fields::kKeywords, plain(std::wstring(5000 + i, L'é')));
    if (i % 11 == 0) r.setField(Fields::kNotes, StyledText(L"bold then plain", {look(4, 1)}));
    if (i % 13 == 0) r.fields.erase(Fields::kTitle);
    batch.push_back(r);
  }
  const std::vector<RecordData> given = batch;
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->records().importRecords(batch, &created).isOk());
  ASSERT_EQ(created.size(), given.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    RecordData back;
    ASSERT_TRUE(lib->records().read(created[i], back).isOk());
    EXPECT_EQ(back.fields, given[i].fields) << i;
    EXPECT_EQ(back.refType, given[i].refType) << i;
  }

  std::vector<RecordData> refused;
  for (int i = 0; i < 700; ++i)
    refused.push_back(variedRecord(i));
  refused[600].fields[Fields::kRecordNumber] = plain(L"7");
  RecNo next = 0;
  ASSERT_TRUE(lib->records().nextNumber(next).isOk());
  EXPECT_EQ(lib->records().importRecords(refused, &created).code(), HVServices::kErrMemory);
  std::int64_t count = 0;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 1000);
  RecNo after = 0;
  ASSERT_TRUE(lib->records().nextNumber(after).isOk());
  EXPECT_EQ(after, next);
  EXPECT_EQ(refused[600].recno, 0);
  ASSERT_TRUE(lib->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
}

// Cancelled once the records are stored and indexed: the rollback takes both
// back and puts the insert trigger back.
TEST_F(LibraryTest, BulkImportCancelledAtTheEndLeavesIndexAndTriggerAsTheyWere) {
  const RecNo before = add(sampleRecord(L"Settled"));
  std::vector<RecordData> batch;
  for (int i = 0; i < 100; ++i)
    batch.push_back(variedRecord(i));
  const Status status = lib->records().importRecords(
      batch, nullptr, [](std::size_t done, std::size_t total) { return done < total; });
  EXPECT_EQ(status.code(), HVServices::kErrCancelled);
  std::int64_t count = 0;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ftsHits(*lib, "zebrafish"), 0);
  EXPECT_EQ(ftsRows(*lib, "settled"), (std::vector<std::int64_t>{before}));
  const RecNo after = add(sampleRecord(L"Zebrafish"));
  EXPECT_EQ(ftsRows(*lib, "zebrafish"), (std::vector<std::int64_t>{after}));
  ASSERT_TRUE(lib->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
}

// Records a library lists as waiting for the word index (as an import made by
// an earlier version leaves them) are indexed by the idle turns, and edits made
// meanwhile are not lost.
TEST_F(LibraryTest, PendingRecordsAreIndexedAtIdleAndEditsMeanwhileAreNotLost) {
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->write([&]() -> Status {
                   Status st = lib->wordIndex().suspendOnInsert();
                   for (int i = 0; st && i < 300; ++i) {
                     RecordData r = sampleRecord(i == 7 ? L"Zebrafish heart"
                                                        : L"Plain title " + std::to_wstring(i));
                     st = lib->records().create(r);
                     created.push_back(r.recno);
                   }
                   if (st) st = lib->wordIndex().markPending(created.front(), created.back());
                   if (st) st = lib->wordIndex().resumeOnInsert();
                   return st;
                 })
                  .isOk());
  std::int64_t pending = 0;
  ASSERT_TRUE(lib->wordIndex().pendingCount(pending).isOk());
  EXPECT_EQ(pending, 300);
  EXPECT_EQ(ftsHits(*lib, "zebrafish"), 0);
  ASSERT_TRUE(lib->records().setField(created[7], Fields::kTitle, plain(L"Zebrafish fins")).isOk());
  ASSERT_TRUE(lib->records().remove({created[8]}).isOk());
  const RecNo single = add(sampleRecord(L"Axolotl"));
  EXPECT_EQ(ftsHits(*lib, "axolotl"), 1);

  // A turn whose time is up at once does one slice of each kind of the index's work: the
  // deleted record's purge, and the fewest pending records.
  lib->setIdleTurnTime(Library::IdleClock::duration::zero());
  EXPECT_TRUE(lib->idleTurn(100));
  ASSERT_TRUE(lib->wordIndex().pendingCount(pending).isOk());
  EXPECT_EQ(pending, 299 - static_cast<std::int64_t>(Library::kFewestIdleRecords));
  lib->setIdleTurnTime(Library::kIdleTurnTime);
  while (lib->idleTurn(100)) {
  }
  ASSERT_TRUE(lib->wordIndex().pendingCount(pending).isOk());
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(ftsHits(*lib, "fins"), 1);
  EXPECT_EQ(ftsHits(*lib, "heart"), 0);
  EXPECT_EQ(ftsHits(*lib, "plain"), 298);
  ASSERT_TRUE(lib->records().setField(single, Fields::kTitle, plain(L"Newt")).isOk());
  (void)lib->idleTurn();  // the edit's words
  EXPECT_EQ(ftsHits(*lib, "axolotl"), 0);
  ASSERT_TRUE(lib->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
}

// An idle turn works until its deadline and no further: with its time up at once, each turn
// does one unit of the index's work (a slice of the fewest records of each kind, or else a
// step of the merge, its own change) and answers that more is left. The turns end with the
// index as turns with time leave it.
TEST_F(LibraryTest, AnIdleTurnWhoseTimeIsUpDoesOneUnitAndSaysMoreIsLeft) {
  // Enough records for an import in parts, whose index segments the idle turns merge.
  const int count = static_cast<int>(WordIndexBuild::kParallelFrom) + 300;
  std::vector<RecordData> batch;
  for (int i = 0; i < count; ++i)
    batch.push_back(variedRecord(i));
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->records().importRecords(batch, &created).isOk());
  // More wait for the index, as an import by an earlier version leaves them.
  const std::int64_t waiting = 100;
  ASSERT_TRUE(lib->write([&]() -> Status {
                   Status st = lib->wordIndex().suspendOnInsert();
                   std::vector<RecNo> added;
                   for (int i = 0; st && i < waiting; ++i) {
                     RecordData r = variedRecord(count + i);
                     st = lib->records().create(r);
                     added.push_back(r.recno);
                   }
                   if (st) st = lib->wordIndex().markPending(added.front(), added.back());
                   if (st) st = lib->wordIndex().resumeOnInsert();
                   return st;
                 })
                  .isOk());
  const std::vector<const char*> queries = {"zebrafish", "title", "\"title 1007\"", "fins", "2005"};
  std::vector<std::vector<std::int64_t>> expected;
  {
    // The same library, its turns given their time.
    pf::test::TempDir otherDir{"storage-test-turn-time"};
    std::unique_ptr<Library> timed;
    ASSERT_TRUE(lib->checkpoint(true).isOk());
    fs::copy_file(libraryPath(), otherDir.path() / "Timed.ozk");
    fs::create_directories(otherDir.path() / "Timed.Data");
    ASSERT_TRUE(Library::open(otherDir.path() / "Timed.ozk", options, timed).isOk());
    for (int turns = 0; timed->idleTurn(); ++turns)
      ASSERT_LT(turns, 10000);
    for (const char* q : queries)
      expected.push_back(ftsRows(*timed, q));
  }
  lib->setIdleTurnTime(Library::IdleClock::duration::zero());
  const auto merging = [&] {
    std::int64_t flag = 0;
    SqliteStatement read;
    EXPECT_TRUE(
        lib->db().prepare("SELECT count(*) FROM meta WHERE key='fts_merge' AND value=1", read));
    EXPECT_TRUE(read.one("read the merge flag", flag).isOk());
    return flag == 1;
  };
  ASSERT_TRUE(merging());
  std::int64_t pending = 0;
  ASSERT_TRUE(lib->wordIndex().pendingCount(pending).isOk());
  ASSERT_EQ(pending, waiting);
  // The pending records first, a slice a turn.
  while (pending > 0) {
    const std::int64_t before = pending;
    EXPECT_TRUE(lib->idleTurn(500));
    ASSERT_TRUE(lib->wordIndex().pendingCount(pending).isOk());
    ASSERT_EQ(before - pending,
              std::min(before, static_cast<std::int64_t>(Library::kFewestIdleRecords)));
  }
  // Then the merge, a step a turn: each step is one change of the library.
  int steps = 0;
  while (merging()) {
    const std::int64_t before = lib->generation();
    const bool more = lib->idleTurn(500);
    ASSERT_EQ(lib->generation() - before, 1);
    ASSERT_LT(++steps, 100000);
    if (merging()) {
      ASSERT_TRUE(more);
    }
  }
  EXPECT_GT(steps, 1);
  for (int turns = 0; lib->idleTurn(500); ++turns)
    ASSERT_LT(turns, 10000);
  for (std::size_t q = 0; q < queries.size(); ++q)
    EXPECT_EQ(ftsRows(*lib, queries[q]), expected[q]) << queries[q];
  EXPECT_TRUE(lib->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
}

TEST_F(LibraryTest, IdleTurnsWithNothingToDoWriteNothing) {
  add(sampleRecord(L"Settled"));
  while (lib->idleTurn()) {
  }
  const auto generation = lib->generation();
  const auto walSize = [&] {
    std::error_code ec;
    auto wal = libraryPath();
    wal += "-wal";
    return std::filesystem::exists(wal, ec) ? std::filesystem::file_size(wal, ec) : 0;
  };
  const auto before = walSize();
  for (int i = 0; i < 50; ++i)
    EXPECT_FALSE(lib->idleTurn());
  EXPECT_EQ(lib->generation(), generation);
  EXPECT_EQ(walSize(), before);
}

TEST_F(LibraryTest, UpdateWritesOnlyRealChanges) {
  const RecNo id = add(sampleRecord(L"Same"));
  RecordData r;
  ASSERT_TRUE(lib->records().read(id, r).isOk());
  RecordingListener listener;
  lib->addListener(&listener);
  const auto generation = lib->generation();
  clock += 100;
  ASSERT_TRUE(lib->records().update(r).isOk());
  RecordData again;
  ASSERT_TRUE(lib->records().read(id, again).isOk());
  EXPECT_EQ(again.modified, r.modified);
  EXPECT_TRUE(listener.batches.empty());
  EXPECT_EQ(lib->generation(), generation + 1);  // an empty transaction still commits
  // Styles alone are a change.
  r.setField(Fields::kTitle, StyledText(L"Same", {look(4, 0x01)}));
  ASSERT_TRUE(lib->records().update(r).isOk());
  ASSERT_EQ(listener.all().size(), 1u);
  EXPECT_EQ(listener.all()[0].field, Fields::kTitle);
  lib->removeListener(&listener);
}

// Two connections to one library, as two running programs have: an edit saved
// by one between the other's read and save survives, field by field.
TEST_F(LibraryTest, ASaveKeepsWhatAnotherConnectionChangedSinceTheRead) {
  const RecNo id = add(sampleRecord(L"First title"));
  std::unique_ptr<Library> other;
  ASSERT_TRUE(Library::open(libraryPath(), options, other).isOk());

  RecordData base;
  ASSERT_TRUE(lib->records().read(id, base).isOk());
  ASSERT_TRUE(other->records().setField(id, Fields::kAbstract, plain(L"Their abstract")).isOk());

  RecordData mine = base;
  mine.setField(Fields::kTitle, plain(L"My title"));
  ASSERT_TRUE(lib->records().update(mine, base).isOk());
  RecordData stored;
  ASSERT_TRUE(other->records().read(id, stored).isOk());
  ASSERT_NE(stored.field(Fields::kAbstract), nullptr);
  EXPECT_EQ(stored.field(Fields::kAbstract)->text(), L"Their abstract");
  EXPECT_EQ(stored.field(Fields::kTitle)->text(), L"My title");

  // The same field changed on both sides to different values: refused, nothing written.
  base = stored;
  ASSERT_TRUE(other->records().setField(id, Fields::kTitle, plain(L"Their title")).isOk());
  mine = base;
  mine.setField(Fields::kTitle, plain(L"Another title of mine"));
  mine.setField(Fields::kYear, plain(L"1999"));
  const Status refused = lib->records().update(mine, base);
  EXPECT_EQ(refused.code(), HVServices::kErrRecordLocked);
  EXPECT_NE(refused.message().find("changed elsewhere"), std::string::npos) << refused.message();
  ASSERT_TRUE(lib->records().read(id, stored).isOk());
  EXPECT_EQ(stored.field(Fields::kTitle)->text(), L"Their title");
  EXPECT_EQ(stored.field(Fields::kYear)->text(), L"2021");

  // Both arrived at the same value, and a field cleared here: no conflict.
  base = stored;
  ASSERT_TRUE(other->records().setField(id, Fields::kYear, plain(L"2000")).isOk());
  mine = base;
  mine.setField(Fields::kYear, plain(L"2000"));
  mine.setField(Fields::kAbstract, plain(L""));
  ASSERT_TRUE(lib->records().update(mine, base).isOk());
  ASSERT_TRUE(other->records().read(id, stored).isOk());
  EXPECT_EQ(stored.field(Fields::kAbstract), nullptr);
  EXPECT_EQ(stored.field(Fields::kYear)->text(), L"2000");
  EXPECT_EQ(stored.field(Fields::kTitle)->text(), L"Their title");

  // A type changed there stays when this edit changed only a field.
  base = stored;
  ASSERT_TRUE(other->records().setType(id, 3).isOk());
  mine = base;
  mine.setField(Fields::kNotes, plain(L"My note"));
  ASSERT_TRUE(lib->records().update(mine, base).isOk());
  ASSERT_TRUE(other->records().read(id, stored).isOk());
  EXPECT_EQ(stored.refType, 3);
  EXPECT_EQ(stored.field(Fields::kNotes)->text(), L"My note");
}

TEST_F(LibraryTest, SetFieldForManyRecordsCountsRealChanges) {
  const RecNo a = add(sampleRecord(L"A"));
  const RecNo b = add(sampleRecord(L"B"));
  ASSERT_TRUE(lib->records().setField(a, Fields::kRead, plain(L"1")).isOk());
  std::size_t changed = 0;
  ASSERT_TRUE(
      lib->records().setFieldForRecords({a, b}, Fields::kRead, plain(L"1"), &changed).isOk());
  EXPECT_EQ(changed, 1u);
  ASSERT_TRUE(
      lib->records().setFieldForRecords({a, b}, Fields::kRead, StyledText(), &changed).isOk());
  EXPECT_EQ(changed, 2u);
  StyledText read;
  ASSERT_TRUE(lib->records().readField(b, Fields::kRead, read).isOk());
  EXPECT_TRUE(read.empty());
}

// A batch's slice is written by one statement per kind of change: each record
// gets its own new text, styles and type, the others keep theirs, and the
// notices come in the slice's order.
TEST_F(LibraryTest, ASliceOfEditsWritesEachRecordsOwnChange) {
  std::vector<RecordTable::Edit> edits;
  for (int i = 0; i < 6; ++i) {
    RecordData r = sampleRecord(L"Title " + std::to_wstring(i));
    if (i == 4) r.setField(Fields::kKeywords, StyledText(L"styled", {look(6, 0x02)}));
    const RecNo id = add(r);
    RecordTable::Edit e;
    ASSERT_TRUE(lib->records().read(id, e.before).isOk());
    e.after = e.before;
    edits.push_back(std::move(e));
  }
  edits[0].after.setField(Fields::kKeywords, plain(L"one"));
  edits[1].after.setField(Fields::kKeywords, plain(L"two"));
  edits[2].after.refType = 3;                                    // a kind of its own
  edits[3].after.setField(Fields::kKeywords, plain(L""));        // nothing to clear: no change
  edits[4].after.setField(Fields::kKeywords, plain(L"styled"));  // styles dropped
  edits[5].after.setField(Fields::kKeywords, StyledText(L"six", {look(3, 0x01)}));
  RecordingListener listener;
  lib->addListener(&listener);
  clock += 100;
  std::size_t changed = 0;
  ASSERT_TRUE(lib->write([&] { return lib->records().writeEdited(edits, changed); }).isOk());
  lib->removeListener(&listener);
  EXPECT_EQ(changed, 5u);
  for (const RecordTable::Edit& e : edits) {
    RecordData stored;
    ASSERT_TRUE(lib->records().read(e.after.recno, stored).isOk());
    EXPECT_EQ(stored.refType, e.after.refType);
    EXPECT_EQ(stored.fields, e.after.fields) << e.after.recno;
    EXPECT_EQ(stored.modified, e.after.recno == edits[3].after.recno ? clock - 100 : clock);
  }
  std::vector<RecNo> noticed;
  for (const ChangeNotice& n : listener.all())
    noticed.push_back(n.recno);
  EXPECT_EQ(noticed,
            (std::vector<RecNo>{edits[0].after.recno, edits[1].after.recno, edits[2].after.recno,
                                edits[4].after.recno, edits[5].after.recno}));
  EXPECT_EQ(listener.all()[2].what, ChangeNotice::kType);
  EXPECT_EQ(ftsHits(*lib, "two"), 1);

  // A slice that names a record twice is refused whole.
  std::vector<RecordTable::Edit> twice(2);
  for (RecordTable::Edit& e : twice)
    ASSERT_TRUE(lib->records().read(edits[0].after.recno, e.before).isOk());
  twice[0].after = twice[0].before;
  twice[0].after.setField(Fields::kKeywords, plain(L"first"));
  twice[1].after = twice[1].before;
  twice[1].after.setField(Fields::kKeywords, plain(L"second"));
  EXPECT_FALSE(lib->write([&] { return lib->records().writeEdited(twice, changed); }).isOk());
  StyledText kept;
  ASSERT_TRUE(lib->records().readField(edits[0].after.recno, Fields::kKeywords, kept).isOk());
  EXPECT_EQ(kept.text(), L"one");

  // The column function answers only the statement that hands it its columns.
  SqliteStatement forged;
  ASSERT_TRUE(lib->db().prepare("SELECT edited_column(1, 1, 0)", forged).isOk());
  Status refused;
  EXPECT_FALSE(forged.next(refused, "forge"));
  EXPECT_FALSE(refused.isOk());
  EXPECT_FALSE(lib->db().exec("CREATE TEMP VIEW v AS SELECT edited_column(1, 1, 0)").isOk() &&
               lib->db().exec("SELECT * FROM v").isOk());
}

TEST_F(LibraryTest, ImportIsAllOrNothingAndCancelRollsBack) {
  std::vector<RecordData> batch;
  for (int i = 0; i < 250; ++i)
    batch.push_back(sampleRecord(L"R" + std::to_wstring(i)));
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->records().importRecords(batch, &created).isOk());
  ASSERT_EQ(created.size(), 250u);
  EXPECT_EQ(created.front(), 1);
  EXPECT_EQ(created.back(), 250);

  std::vector<RecordData> second(batch.begin(), batch.begin() + 150);
  for (auto& r : second)
    r.guid.clear();
  std::size_t calls = 0;
  Status cancelled =
      lib->records().importRecords(second, &created, [&](std::size_t done, std::size_t) {
        ++calls;
        return done < 100;
      });
  EXPECT_EQ(cancelled.code(), HVServices::kErrCancelled);
  EXPECT_GE(calls, 2u);
  std::int64_t count = 0;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 250);

  // A duplicate GUID in the batch fails it as a whole.
  std::vector<RecordData> dup = {sampleRecord(L"x"), sampleRecord(L"y")};
  dup[0].guid = dup[1].guid = "11111111-2222-4333-8444-555555555555";
  EXPECT_FALSE(lib->records().importRecords(dup, nullptr).isOk());
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 250);
  RecNo next = 0;
  ASSERT_TRUE(lib->records().nextNumber(next).isOk());
  EXPECT_EQ(next, 251);
}

TEST_F(LibraryTest, CopiesBetweenLibrariesKeepTextAndStylesAndAreAllOrNothing) {
  std::vector<RecNo> source;
  for (int i = 0; i < 70; ++i) {
    RecordData r = sampleRecord(L"Copy me " + std::to_wstring(i));
    r.setField(Fields::kAbstract, StyledText(L"Bold start", {look(4, 0x01)}));
    source.push_back(add(std::move(r)));
  }
  std::unique_ptr<Library> other;
  ASSERT_TRUE(Library::create(dir.path() / "Other.ozk", options, other).isOk());
  add(sampleRecord(L"Already there"));  // numbers in the copy are the target's own
  std::vector<RecNo> created;
  ASSERT_TRUE(other->records().copyFrom(*lib, source, &created).isOk());
  ASSERT_EQ(created.size(), source.size());
  RecordData original, copy;
  ASSERT_TRUE(lib->records().read(source[5], original).isOk());
  ASSERT_TRUE(other->records().read(created[5], copy).isOk());
  EXPECT_EQ(copy.fields, original.fields);
  EXPECT_NE(copy.guid, original.guid);
  EXPECT_EQ(copy.guid.size(), 36u);
  while (other->idleTurn()) {
  }
  EXPECT_EQ(ftsHits(*other, "copy"), 70);
  ASSERT_TRUE(other->db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());

  // A missing source record or a cancel copies nothing; the source is let go each time.
  std::vector<RecNo> withGhost = source;
  withGhost.push_back(9999);
  EXPECT_EQ(other->records().copyFrom(*lib, withGhost, &created).code(),
            HVServices::kErrNoProperty);
  EXPECT_EQ(
      other->records()
          .copyFrom(*lib, source, &created, [](std::size_t done, std::size_t) { return done < 50; })
          .code(),
      HVServices::kErrCancelled);
  std::int64_t count = 0;
  ASSERT_TRUE(other->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 70);
  // Within one library too.
  ASSERT_TRUE(lib->records().copyFrom(*lib, {source[0]}, &created).isOk());
  ASSERT_TRUE(lib->records().read(created[0], copy).isOk());
  EXPECT_EQ(copy.field(Fields::kTitle)->text(), L"Copy me 0");
}

TEST_F(LibraryTest, ForeignKeysStayWithTheirRecord) {
  RecordData r = sampleRecord(L"Copied");
  r.foreignKey = {"42", "11111111-2222-4333-8444-555555555555", "1600000000"};
  ASSERT_TRUE(lib->records().create(r).isOk());
  RecordData back;
  ASSERT_TRUE(lib->records().read(r.recno, back).isOk());
  EXPECT_EQ(back.foreignKey, r.foreignKey);
  ASSERT_TRUE(lib->records().setForeignKey(r.recno, {}).isOk());
  ASSERT_TRUE(lib->records().read(r.recno, back).isOk());
  EXPECT_TRUE(back.foreignKey.empty());
  EXPECT_EQ(lib->records().setForeignKey(777, r.foreignKey).code(), HVServices::kErrNoProperty);
}

TEST_F(LibraryTest, CommentsAreKeptPerRecordAndGoWithIt) {
  const RecNo id = add(sampleRecord(L"Commented"));
  const RecNo other = add(sampleRecord(L"Other"));
  Comment c;
  c.created = 100;
  c.modified = 200;
  c.attr1 = L"alice";
  c.text = StyledText(L"Looks good", {look(5, 0x01)});
  ASSERT_TRUE(lib->comments().add(id, c).isOk());
  EXPECT_GT(c.id, 0);
  Comment back;
  ASSERT_TRUE(lib->comments().get(id, c.id, back).isOk());
  EXPECT_EQ(back.text, c.text);
  EXPECT_EQ(back.attr1, L"alice");
  EXPECT_EQ(back.created, 100u);
  EXPECT_EQ(lib->comments().get(other, c.id, back).code(), HVServices::kErrNoProperty);

  ASSERT_TRUE(lib->comments()
                  .update(id, c.id, std::nullopt, 300u, std::nullopt, std::nullopt, std::nullopt)
                  .isOk());
  ASSERT_TRUE(lib->comments().get(id, c.id, back).isOk());
  EXPECT_EQ(back.modified, 300u);
  EXPECT_EQ(back.text, c.text);
  EXPECT_EQ(back.attr1, L"alice");

  Comment empty;
  ASSERT_TRUE(lib->comments().add(id, empty).isOk());
  std::vector<std::int64_t> ids;
  ASSERT_TRUE(lib->comments().list(id, ids).isOk());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{c.id, empty.id}));
  EXPECT_EQ(lib->comments().add(999, empty).code(), HVServices::kErrNoProperty);
  EXPECT_EQ(lib->comments().remove(other, c.id).code(), HVServices::kErrNoProperty);

  ASSERT_TRUE(lib->records().remove({id}).isOk());
  EXPECT_EQ(lib->comments().list(id, ids).code(), HVServices::kErrNoProperty);
  while (lib->idleTurn()) {
  }
  SqliteStatement st;
  ASSERT_TRUE(lib->db().prepare("SELECT count(*) FROM comment", st).isOk());
  std::int64_t comments = -1;
  ASSERT_TRUE(st.one("count", comments).isOk());
  EXPECT_EQ(comments, 0);
}

}  // namespace
}  // namespace OZ::Store::test
