// The word list behind searches for pieces of words: kept in the library at
// idle and taken from there after the library opens while it still fits the
// word index, read from the index again whenever it may not (changes made
// while nothing kept them, another connection's writes, damage), and read a
// slice at a time at idle.

#include <sqlite3.h>

#include "HVServices/FieldIds.h"
#include "engine/src/query/QueryContext.h"
#include "engine/src/storage/SqliteStatement.h"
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
