// The word list behind searches for pieces of words: kept in the library at
// idle and taken from there after the library opens while it still fits the
// word index, read from the index again whenever it may not (changes made
// while nothing kept them, another connection's writes, damage), and read a
// slice at a time at idle.

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "HVServices/FieldIds.h"
#include "engine/src/query/QueryContext.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/WordIndexStructure.h"
#include "engine/tests/query_fixture.h"

namespace OZ::Query::test {
namespace {

using F = HVServices::Fields;

std::string piece(const std::string& text) {
  return query("('Any Field' CONTAINS [" + text + "])");
}

class WordListTest : public QueryLibraryTest {
 protected:
  void SetUp() override {
    QueryLibraryTest::SetUp();
    bobcat = add({{{F::kTitle, L"Bobcat habits"}, {F::kAuthor, L"Lynx, A"}}});
    wildcat = add({{{F::kTitle, L"The wildcat"}, {F::kAbstract, L"Scattered notes on cats"}}});
    other = add({{{F::kTitle, L"Dogs"}, {F::kKeywords, L"kennel\rleash"}}});
  }

  // As the engine does for every library it opens: the word list is read and
  // kept by the idle turns.
  void idle() {
    (void)QueryContext::of(*lib);
    int turns = 0;
    while (lib->idleTurn() && ++turns < 10000) {
    }
  }

  void reopen() {
    const std::filesystem::path path = lib->path();
    lib.reset();
    ASSERT_TRUE(Store::Library::open(path, options, lib).isOk());
  }

  // Terms the last searches read from the word index rather than from the kept list.
  std::size_t termsRead() { return QueryContext::of(*lib).vocabulary()->termsRead(); }

  std::int64_t count(const std::string& sql) {
    Store::SqliteStatement st;
    EXPECT_TRUE(lib->db().prepare(sql, st).isOk()) << sql;
    std::int64_t n = -1;
    EXPECT_TRUE(st.one("count", n).isOk());
    return n;
  }

  RecNo bobcat = 0, wildcat = 0, other = 0;
};

TEST_F(WordListTest, TheKeptListServesTheFirstSearchAfterOpening) {
  idle();
  EXPECT_GT(count("SELECT count(*) FROM fts_words"), 0);
  reopen();
  EXPECT_EQ(search(piece("cat")), (RecSet{bobcat, wildcat}));
  EXPECT_EQ(search(piece("enne")), (RecSet{other}));
  EXPECT_EQ(termsRead(), 0u);

  // Words written in this session are found at once, and kept at idle.
  const RecNo zanzibar = add({{{F::kTitle, L"Zanzibar spice"}}});
  EXPECT_EQ(search(piece("nzib")), (RecSet{zanzibar}));
  idle();
  reopen();
  EXPECT_EQ(search(piece("nzib")), (RecSet{zanzibar}));
  EXPECT_EQ(search(piece("cat")), (RecSet{bobcat, wildcat}));
  EXPECT_EQ(termsRead(), 0u);

  // Written, then closed before any idle turn: the kept list no longer fits
  // the index, which is read instead.
  const RecNo quokka = add({{{F::kTitle, L"Quokka"}}});
  reopen();
  EXPECT_EQ(search(piece("okk")), (RecSet{quokka}));
  EXPECT_GT(termsRead(), 0u);
  // Imported in bulk and indexed at idle: found before, during and after.
  std::vector<Store::RecordData> batch;
  for (int i = 0; i < 100; ++i)
    batch.push_back(toRecord({{{F::kTitle, L"Imported ocelot " + std::to_wstring(i)}}}));
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->records().importRecords(batch, &created).isOk());
  const RecSet ocelots(created.begin(), created.end());
  EXPECT_EQ(search(piece("celo")), ocelots);
  idle();
  EXPECT_EQ(search(piece("celo")), ocelots);
  reopen();
  EXPECT_EQ(search(piece("celo")), ocelots);
  EXPECT_EQ(search(piece("okk")), (RecSet{quokka}));
  EXPECT_EQ(termsRead(), 0u);
}

TEST_F(WordListTest, AnotherConnectionsWritesAreFound) {
  EXPECT_EQ(search(piece("ylopho")), RecSet{});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(lib->path().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO record(ref_type, f3) VALUES(17, 'Xylophone concert')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const RecNo xylophone = sqlite3_last_insert_rowid(db);
  sqlite3_close(db);
  EXPECT_EQ(search(piece("ylopho")), (RecSet{xylophone}));
  // Nor is the list kept at idle taken for one that fits.
  idle();
  reopen();
  EXPECT_EQ(search(piece("ylopho")), (RecSet{xylophone}));
  EXPECT_EQ(termsRead(), 0u);
}

// New records are known by their numbers; an undone change gives its numbers
// to the next records, whose words must count all the same.
TEST_F(WordListTest, NumbersGivenAgainAfterAnUndoneChangeAreFound) {
  EXPECT_EQ(search(piece("cat")), (RecSet{bobcat, wildcat}));
  RecNo undone = 0;
  const Store::Status status = lib->write([&]() -> Store::Status {
    undone = add({{{F::kTitle, L"Capybara"}}});
    EXPECT_EQ(search(piece("pybar")), (RecSet{undone}));
    return Store::Status::error(HVServices::kErrGeneric, "undo");
  });
  EXPECT_EQ(status.code(), HVServices::kErrGeneric);
  EXPECT_EQ(search(piece("pybar")), RecSet{});
  const RecNo narwhal = add({{{F::kTitle, L"Narwhal"}}});
  EXPECT_EQ(narwhal, undone);
  EXPECT_EQ(search(piece("rwha")), (RecSet{narwhal}));
  // Kept at idle, the list holds it too.
  idle();
  reopen();
  EXPECT_EQ(search(piece("rwha")), (RecSet{narwhal}));
  EXPECT_EQ(termsRead(), 0u);
}

TEST_F(WordListTest, ADamagedKeptListIsReadFromTheIndexAndKeptAgain) {
  idle();
  ASSERT_TRUE(lib->db().exec("UPDATE fts_words SET words='bobc'").isOk());
  reopen();
  EXPECT_EQ(search(piece("cat")), (RecSet{bobcat, wildcat}));
  EXPECT_GT(termsRead(), 0u);
  idle();
  reopen();
  EXPECT_EQ(search(piece("cat")), (RecSet{bobcat, wildcat}));
  EXPECT_EQ(termsRead(), 0u);
}

// The list is read straight from the word index's pages: over the segments of several
// imports, a merge the index left under way, edits and records removed, it holds every
// word the index lists, each once, and pieces of words find what the index finds.
TEST_F(WordListTest, TheListHoldsEveryWordTheIndexListsWhateverItsSegments) {
  std::vector<RecNo> made;
  for (int part = 0; part < 3; ++part) {
    std::vector<Store::RecordData> batch;
    for (int i = 0; i < 2500; ++i) {
      const std::wstring n = std::to_wstring(part * 2500 + i);
      // A word in every record, whose list of records runs over many pages.
      batch.push_back(toRecord({{{F::kTitle, L"Commonplace q" + n + L"x t" + n},
                                 {F::kAbstract, L"commonplace notes on voles and v" + n}}}));
    }
    std::vector<RecNo> part_made;
    ASSERT_TRUE(lib->records().importRecords(batch, &part_made).isOk());
    made.insert(made.end(), part_made.begin(), part_made.end());
  }
  const RecNo edited = made[17];
  ASSERT_TRUE(lib->records()
                  .setField(edited, Store::Fields::kTitle, Store::StyledText(L"Quagga stripes"))
                  .isOk());
  ASSERT_TRUE(lib->records().remove({made[3], made[4000]}).isOk());
  while (lib->idleTurn()) {
  }
  // Single records, each its own segment, whose words the larger segments hold too.
  for (int i = 0; i < 4; ++i)
    (void)add({{{F::kTitle, L"Commonplace voles q12x"}, {F::kAbstract, L"notes on voles"}}});
  // The index's own merge stopped after a few pages: its inputs are cut where it stopped.
  ASSERT_TRUE(
      lib->db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('merge', -2)").isOk());
  {
    Store::SqliteStatement st;
    ASSERT_TRUE(lib->db().prepare("SELECT block FROM record_fts_data WHERE id=10", st).isOk());
    Store::Status status;
    Store::IndexLayout::Structure layout;
    ASSERT_TRUE(st.next(status, "read") &&
                Store::IndexLayout::decodeStructure(std::string(st.columnBlob(0)), layout));
    ASSERT_TRUE(std::any_of(layout.levels.begin(), layout.levels.end(),
                            [](const auto& level) { return level.merging > 0; }));
  }
  ASSERT_TRUE(lib->db()
                  .exec("CREATE VIRTUAL TABLE temp.listed USING fts5vocab(main, record_fts, row)")
                  .isOk());
  // Read by the first search for a piece of a word.
  EXPECT_EQ(search(piece("uagg")), (RecSet{edited}));
  const Vocabulary* words = QueryContext::of(*lib).vocabulary();
  ASSERT_NE(words, nullptr);
  // The words only the two records removed and the edited title held may stay listed
  // (eight), harmlessly; no other.
  const std::int64_t listedCount = count("SELECT count(*) FROM temp.listed");
  EXPECT_GE(static_cast<std::int64_t>(words->size()), listedCount);
  EXPECT_LE(static_cast<std::int64_t>(words->size()), listedCount + 8);
  for (const std::string piece : {"q12", "x", "oles", "ommonpla", "agg", "t74"}) {
    std::vector<std::string> found, listed;
    ASSERT_TRUE(words->find(piece, Vocabulary::Match::Infix, 100000, found)) << piece;
    Store::SqliteStatement st;
    ASSERT_TRUE(lib->db()
                    .prepare("SELECT term FROM temp.listed WHERE instr(term, ?1) ORDER BY term", st)
                    .isOk());
    st.bindText(1, piece);
    ASSERT_TRUE(st.each("list", [&] { listed.emplace_back(st.columnText(0)); }).isOk());
    const std::set<std::string> once(found.begin(), found.end());
    EXPECT_EQ(once.size(), found.size()) << piece;
    EXPECT_TRUE(std::includes(once.begin(), once.end(), listed.begin(), listed.end())) << piece;
    EXPECT_LE(found.size(), listed.size() + 8) << piece;
  }
  EXPECT_EQ(search(piece("ommonpla")).size(), made.size() - 2 + 4);
  EXPECT_EQ(search(piece("uagg")), (RecSet{edited}));
}

// A large list is kept over several idle turns, and names the state of the index it
// fits only once the last part is written: a library closed half-way (as by a kill
// between two turns) reads its list from the index again, and keeps it whole later.
TEST_F(WordListTest, AListKeptHalfWayIsNeverTakenAndIsKeptWholeLater) {
  // Some megabytes of words.
  std::vector<Store::RecordData> batch;
  for (int i = 0; i < 30000; ++i) {
    std::wstring title;
    for (int k = 0; k < 10; ++k)
      title += L"kw" + std::to_wstring(i * 10 + k) + L"zz ";
    batch.push_back(toRecord({{{F::kTitle, title}}}));
  }
  ASSERT_TRUE(lib->records().importRecords(batch, nullptr).isOk());
  while (lib->idleTurn()) {
  }
  (void)QueryContext::of(*lib);
  int turns = 0;
  while (count("SELECT count(*) FROM fts_words") == 0 && ++turns < 100000)
    ASSERT_TRUE(lib->idleTurn());
  EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key='fts_words_stamp'"), 0);
  reopen();
  EXPECT_EQ(search(piece("w123456z")).size(), 1u);
  EXPECT_GT(termsRead(), 0u);
  idle();
  EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key='fts_words_stamp'"), 1);
  reopen();
  EXPECT_EQ(search(piece("w239999z")).size(), 1u);
  EXPECT_EQ(search(piece("bcat")), (RecSet{bobcat}));
  EXPECT_EQ(termsRead(), 0u);
}

TEST_F(WordListTest, IdleTurnsReadTheListInSlicesAndMissNothingWrittenMeanwhile) {
  // More words than two slices take.
  std::vector<Store::RecordData> batch;
  for (std::size_t i = 0; i < Vocabulary::kSliceTerms / 2 + 10; ++i) {
    std::wstring title;
    for (int k = 0; k < 5; ++k)
      title += L"w" + std::to_wstring(i * 5 + k) + L"x ";
    batch.push_back(toRecord({{{F::kTitle, title}}}));
  }
  ASSERT_TRUE(lib->records().importRecords(batch, nullptr).isOk());
  while (lib->idleTurn()) {
  }
  (void)QueryContext::of(*lib);
  ASSERT_TRUE(lib->idleTurn());  // the first slice
  // Written between slices, before and after the words read so far.
  const RecNo early = add({{{F::kTitle, L"Aardwolf"}}});
  const RecNo late = add({{{F::kTitle, L"Zorilla"}}});
  int turns = 1;
  while (lib->idleTurn())
    ++turns;
  EXPECT_GE(turns, 3);
  EXPECT_EQ(search(piece("rdwol")), (RecSet{early}));
  EXPECT_EQ(search(piece("rill")), (RecSet{late}));
  EXPECT_EQ(search(piece("1234x")).size(), 1u);
  reopen();
  EXPECT_EQ(search(piece("rdwol")), (RecSet{early}));
  EXPECT_EQ(search(piece("1234x")).size(), 1u);
  EXPECT_EQ(termsRead(), 0u);
}

}  // namespace
}  // namespace OZ::Query::test
