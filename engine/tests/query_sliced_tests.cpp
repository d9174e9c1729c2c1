// A search run a range of records at a time answers what one run over the whole library
// answers, for every kind of criterion, in the trash and within lists, with records
// deleted for good; a change to the records between slices starts it again, and the
// library's idle work does not. Its walk through the word index, open from slice to slice,
// gives way to every write, checkpoint and close of the library.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "HVServices/FieldIds.h"
#include "engine/src/query/QueryContext.h"
#include "engine/src/query/SlicedSearch.h"
#include "engine/tests/query_fixture.h"
#include "pf/test/TestRuntime.h"

namespace OZ::Query::test {
namespace {

using F = HVServices::Fields;

std::string slicedTerm(const std::string& field, const std::string& comparison,
                       const std::string& value) {
  return "'" + field + "' " + comparison + " [" + value + "]";
}

std::string slicedOne(const std::string& field, const std::string& comparison,
                      const std::string& value, const std::string& options = "") {
  return query("(" + slicedTerm(field, comparison, value) + ")", options);
}

class SlicedSearchTest : public QueryLibraryTest {
 protected:
  void SetUp() override {
    QueryLibraryTest::SetUp();
    const wchar_t* surnames[] = {L"Kowalski", L"Nowak", L"Smith", L"M\u00FCller", L"Okafor"};
    const wchar_t* words[] = {L"kinetics",  L"island",    L"erosion", L"gene flow",
                              L"catalysis", L"knowledge", L"birds",   L"rock"};
    for (int i = 0; i < 260; ++i) {
      Ref ref;
      ref.fields[4] = std::wstring(surnames[i % 5]) + L", A.";
      ref.fields[3] =
          std::wstring(words[i % 8]) + L" of " + words[(i / 8) % 8] + L" " + std::to_wstring(i);
      ref.fields[41] = std::to_wstring(1990 + i % 30);
      if (i % 3 == 0) ref.fields[7] = L"keyword " + std::to_wstring(i % 11);
      if (i % 17 == 0) ref.type = 13;
      recnos.push_back(add(ref));
    }
    // Some in the trash, some deleted for good (rows not yet removed), and a bulk import.
    ASSERT_TRUE(lib->records().moveToTrash({recnos[3], recnos[40], recnos[200]}).isOk());
    ASSERT_TRUE(lib->records().remove({recnos[5], recnos[41]}).isOk());
    std::vector<Store::RecordData> batch;
    for (int i = 0; i < 150; ++i)
      batch.push_back(toRecord({{{F::kTitle, L"imported kinetics " + std::to_wstring(i)},
                                 {F::kAuthor, L"Kowalczyk, B."}}}));
    ASSERT_TRUE(lib->records().importRecords(batch, nullptr).isOk());
  }

  // The sliced search, stepped to its end.
  RecSet sliced(const std::string& xml, std::int64_t range,
                Store::RecordScope scope = Store::RecordScope::Library,
                const RecSet* within = nullptr, int* steps = nullptr) {
    SlicedSearch search(scope, within ? std::optional<RecSet>(*within) : std::nullopt);
    if (range > 0) search.setFixedRange(range);
    Store::Status status = search.start(xml);
    EXPECT_TRUE(status.isOk()) << status.message();
    bool done = false;
    int count = 0;
    while (status && !done && count < 100000) {
      status = search.step(*lib, nullptr, std::chrono::microseconds(0), done);
      ++count;
    }
    EXPECT_TRUE(status.isOk()) << status.message();
    if (steps) *steps = count;
    return search.found();
  }

  // The fixture's library made again, for another case in the same test.
  void freshLibrary() {
    lib.reset();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(entry.path());
    recnos.clear();
    clock = kFirstDay;
    SetUp();
  }

  std::vector<RecNo> recnos;
};

TEST_F(SlicedSearchTest, EveryRangeSizeAnswersAsOneRun) {
  const std::string queries[] = {
      slicedOne("Any Field", "CONTAINS", "k"),
      slicedOne("Any Field", "CONTAINS", "k", "r"),
      slicedOne("Any Field", "CONTAINS", "kow"),
      slicedOne("Any Field", "CONTAINS", "Kowalski", "w"),
      slicedOne("Any Field", "CONTAINS", "gene flow"),
      slicedOne("Any Field", "CONTAINS", "12", "r"),
      slicedOne("Title", "WORD BEGINS WITH", "isl"),
      slicedOne("Title", "FIELD BEGINS WITH", "rock"),
      slicedOne("Keywords", "IS", ""),
      slicedOne("Year", "IS LESS THAN", "1995"),
      slicedOne("Reference Type", "IS", "Generic"),
      slicedOne("Record Number", "IS GREATER THAN", "250"),
      slicedOne("Added to Library", "IS GREATER THAN OR EQUAL TO",
                "SSE-" + std::to_string(kFirstDay + 100 * 86400)),
      query("((" + slicedTerm("Author", "CONTAINS", "smith") + ") OR (" +
            slicedTerm("Title", "CONTAINS", "birds") + "))"),
      query("((" + slicedTerm("Any Field", "CONTAINS", "k") + ") NOT (" +
            slicedTerm("Title", "CONTAINS", "kinetics") + "))"),
      query("((" + slicedTerm("Any Field", "CONTAINS", "o") + ") AND (" +
            slicedTerm("Year", "IS", "2001") + "))"),
  };
  const RecSet within{recnos[0],  recnos[1],   recnos[3],   recnos[5], recnos[64],
                      recnos[65], recnos[130], recnos[259], 100000};
  for (const std::string& xml : queries) {
    SCOPED_TRACE(xml);
    const RecSet whole = search(xml);
    for (std::int64_t range : {1, 7, 64, 5000, 0}) {
      SCOPED_TRACE(range);
      EXPECT_EQ(sliced(xml, range), whole);
      EXPECT_EQ(sliced(xml, range, Store::RecordScope::Trash),
                search(xml, Store::RecordScope::Trash));
      EXPECT_EQ(sliced(xml, range, Store::RecordScope::Library, &within),
                search(xml, Store::RecordScope::Library, &within));
    }
  }
  // Small ranges take many steps; the answer of a long search is not a short one's.
  int steps = 0;
  EXPECT_EQ(sliced(queries[0], 16, Store::RecordScope::Library, nullptr, &steps),
            search(queries[0]));
  EXPECT_GT(steps, 15);
  EXPECT_GT(search(queries[0]).size(), 100u);
}

TEST_F(SlicedSearchTest, ASliceLastsItsBudgetOnTheRuntimesClock) {
  // More records than the first range takes.
  std::vector<Store::RecordData> batch;
  for (int i = 0; i < 1500; ++i)
    batch.push_back(toRecord({{{F::kTitle, L"tidal flats " + std::to_wstring(i)}}}));
  ASSERT_TRUE(lib->records().importRecords(batch, nullptr).isOk());
  const std::string xml = slicedOne("Title", "CONTAINS", "tidal");
  const RecSet whole = search(xml);
  // The test runtime's clock stands still while a slice runs: a slice of a microsecond is
  // the whole search in ranges, however slow the machine.
  pf::test::TestRuntime rt;
  SlicedSearch run(Store::RecordScope::Library, std::nullopt);
  ASSERT_TRUE(run.start(xml).isOk());
  bool done = false;
  ASSERT_TRUE(run.step(*lib, nullptr, std::chrono::microseconds(1), done).isOk());
  EXPECT_TRUE(done);
  EXPECT_GT(run.ranges(), 1);
  EXPECT_EQ(run.found(), whole);
}

TEST_F(SlicedSearchTest, AChangeBetweenSlicesStartsAgainAndIndexingDoesNot) {
  const std::string xml = slicedOne("Any Field", "CONTAINS", "zebrafish");
  SlicedSearch search(Store::RecordScope::Library, std::nullopt);
  search.setFixedRange(50);
  ASSERT_TRUE(search.start(xml).isOk());
  bool done = false;
  ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  ASSERT_FALSE(done);
  // The library's idle work (indexing, the word list, the log) changes no answer: the
  // search goes on.
  (void)lib->idleTurn();
  ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_EQ(search.starts(), 1);
  // A record already searched now matches: the search starts again and finds it.
  ASSERT_TRUE(lib->records().setField(recnos[2], 3, Store::StyledText(L"zebrafish fins")).isOk());
  while (!done)
    ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_EQ(search.starts(), 2);
  EXPECT_EQ(search.found(), (RecSet{recnos[2]}));
  EXPECT_EQ(search.found(), this->search(xml));
}

// A search whose answer is not taken yet when the records change is no longer done at its
// next step, and then finds what the library holds now.
TEST_F(SlicedSearchTest, ADoneSearchSearchesAgainAfterAChange) {
  const std::string xml = slicedOne("Any Field", "CONTAINS", "zebrafish");
  SlicedSearch search(Store::RecordScope::Library, std::nullopt);
  ASSERT_TRUE(search.start(xml).isOk());
  bool done = false;
  while (!done)
    ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_TRUE(search.found().empty());
  // Unchanged, a step answers done at once and searches nothing more.
  const int ranges = search.ranges();
  ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_TRUE(done);
  EXPECT_EQ(search.ranges(), ranges);
  ASSERT_TRUE(lib->records().setField(recnos[7], 3, Store::StyledText(L"zebrafish gills")).isOk());
  ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_EQ(search.starts(), 2);
  while (!done)
    ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_EQ(search.found(), (RecSet{recnos[7]}));
  EXPECT_EQ(search.found(), this->search(xml));
}

// A search that starts before the word list is read reads it first, in steps of its own,
// rather than all of it within one range.
TEST_F(SlicedSearchTest, TheWordListIsReadInStepsBeforeTheFirstRange) {
  ASSERT_FALSE(QueryContext::exists(*lib) && QueryContext::of(*lib).vocabularyReady());
  const std::string xml = slicedOne("Any Field", "CONTAINS", "owal");
  SlicedSearch search(Store::RecordScope::Library, std::nullopt);
  ASSERT_TRUE(search.start(xml).isOk());
  bool done = false;
  ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_EQ(search.ranges(), 0);
  while (!done)
    ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_TRUE(QueryContext::of(*lib).vocabularyReady());
  EXPECT_EQ(search.found(), this->search(xml));
  EXPECT_FALSE(search.found().empty());
}

// Another connection's write, on a thread of its own as a worker's would be.
void writeAside(const std::filesystem::path& library, const std::string& sql) {
  std::thread aside([&] {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(library.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  });
  aside.join();
}

// The walk through the word index stays open from slice to slice and is opened once for the
// whole search; a change between two slices (this connection's, or another's that this
// connection then writes after) gives the hits one run over the library now finds.
TEST_F(SlicedSearchTest, AWalkThroughTheIndexGivesWayToEveryChangeBetweenSlices) {
  const std::string xml = slicedOne("Any Field", "CONTAINS", "owal");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool startsAgain;  // the records changed: the search starts from the first range
    bool letGo;        // this connection wrote: the walk let its read go first
  };
  const Store::FieldId title = 3, author = 4;
  const Case cases[] = {
      {"an edit makes a searched record match",
       [&] {
         ASSERT_TRUE(lib->records()
                         .setField(recnos[2], title, Store::StyledText(L"Kowalski river"))
                         .isOk());
       },
       true, true},
      {"an edit makes a record not searched yet stop matching",
       [&] {
         ASSERT_TRUE(
             lib->records().setField(recnos[250], author, Store::StyledText(L"Nowak, A.")).isOk());
       },
       true, true},
      {"a new record matches",
       [&] {
         (void)add({{{author, L"Kowalski, Z."}}});
       },
       true, true},
      {"a matching record is deleted",
       [&] { ASSERT_TRUE(lib->records().remove({recnos[10]}).isOk()); }, true, true},
      {"a matching record goes to the trash",
       [&] { ASSERT_TRUE(lib->records().moveToTrash({recnos[15]}).isOk()); }, true, true},
      {"a write that changes no record",
       [&] { ASSERT_TRUE(lib->setProperty(51, "Field notes").isOk()); }, false, true},
      {"the log copied into the file", [&] { ASSERT_TRUE(lib->checkpoint(true).isOk()); }, false,
       true},
      // What the search read before its first range names them as not indexed yet.
      {"idle turns index the imported records",
       [&] {
         while (lib->idleTurn()) {
         }
       },
       false, true},
      {"another connection adds a matching record",
       [&] {
         writeAside(lib->path(), "INSERT INTO record(ref_type, f4) VALUES(17, 'Kowalski, Q.')");
       },
       true, false},
      {"another connection commits, then an edit here",
       [&] {
         writeAside(lib->path(), "INSERT INTO record(ref_type, f3) VALUES(17, 'Salt marsh')");
         // The walk's snapshot is older than that commit: the edit could not be written on it.
         ASSERT_TRUE(
             lib->records().setField(recnos[20], author, Store::StyledText(L"Smith, A.")).isOk());
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshLibrary();
    SlicedSearch search(Store::RecordScope::Library, std::nullopt);
    search.setFixedRange(50);
    ASSERT_TRUE(search.start(xml).isOk());
    bool done = false;
    while (search.ranges() < 3)
      ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
    ASSERT_FALSE(done);
    EXPECT_TRUE(search.walks().holding());
    c.change();
    EXPECT_EQ(search.walks().holding(), !c.letGo);
    while (!done)
      ASSERT_TRUE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
    EXPECT_FALSE(search.walks().holding());
    EXPECT_EQ(search.starts(), c.startsAgain ? 2 : 1);
    // Let go without a change of records, the walk opened again where it stopped.
    EXPECT_EQ(search.walks().opened(), c.startsAgain ? 2 : (c.letGo ? 2 : 1));
    EXPECT_EQ(search.found(), this->search(xml));
    EXPECT_FALSE(search.found().empty());
  }
}

// A library that closes while a search's walk is open closes for good: nothing of it stays
// open (its log goes with the last connection), and the search can go after it.
TEST_F(SlicedSearchTest, ALibraryClosesUnderAnOpenWalk) {
  const std::filesystem::path path = lib->path();
  auto search = std::make_unique<SlicedSearch>(Store::RecordScope::Library, std::nullopt);
  search->setFixedRange(50);
  ASSERT_TRUE(search->start(slicedOne("Any Field", "CONTAINS", "owal")).isOk());
  bool done = false;
  while (search->ranges() < 2)
    ASSERT_TRUE(search->step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  ASSERT_TRUE(search->walks().holding());
  ASSERT_TRUE(std::filesystem::exists(path.string() + "-wal"));
  lib->close();
  EXPECT_FALSE(search->walks().holding());
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
  lib.reset();
  search.reset();
}

// The ranges as the search sizes them, each costing what `cost` says, over a million
// records in slices of 3 ms: how many ranges it takes and the longest slice.
struct SizedRun {
  int ranges = 0;
  double longestSlice = 0;
};

template <class Cost>
SizedRun sizeRanges(Cost cost) {
  SizedRun run;
  SlicedSearch::RangeCost estimate;
  std::int64_t last = 0;
  double took = 0;
  std::int64_t left = 1000000;
  const double budget = 3000;
  while (left > 0 && run.ranges < 100000) {
    double slice = 0;
    for (bool first = true; left > 0; first = false) {
      if (!first && estimate.fixedMicroseconds > budget - slice) break;
      const std::int64_t records = std::min(
          left, SlicedSearch::rangeFor(estimate, last,
                                       std::chrono::microseconds(std::int64_t(budget - slice))));
      const double t = cost(records);
      estimate = SlicedSearch::costAfter(estimate, last, took, records, t);
      last = records;
      took = t;
      left -= records;
      slice += t;
      ++run.ranges;
      if (slice >= budget) break;
    }
    run.longestSlice = std::max(run.longestSlice, slice);
  }
  return run;
}

// A range's cost is part fixed (the index's answer, the word list's expansion of a piece of a
// word) and part by record: the ranges grow until the fixed part no longer sets the pace, and
// a cost by record alone keeps each slice near its budget.
TEST(SlicedSearchRanges, RangesGrowPastAFixedCostAndKeepToTheBudgetOtherwise) {
  struct Case {
    const char* what;
    double fixed;      // microseconds a range
    double perRecord;  // microseconds
    int mostRanges;
    double longestSlice;  // microseconds
  };
  const Case cases[] = {
      // The word index answers: about what one range over the whole library costs.
      {"fixed cost of a slice, records nearly free", 3000, 0.002, 12, 6000},
      {"fixed cost of half a slice", 1500, 0.05, 60, 6000},
      // Every record read (5 s in all): ranges of what a slice holds.
      {"records read one by one", 0, 5, 7000, 6000},
      {"records read, small fixed cost", 100, 2, 3500, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SizedRun run =
        sizeRanges([&](std::int64_t records) { return c.fixed + c.perRecord * double(records); });
    EXPECT_LE(run.ranges, c.mostRanges);
    EXPECT_LE(run.longestSlice, c.longestSlice);
  }
}

// One slow range on a busy machine can leave the estimate holding the fixed part as a cost
// by record: the ranges shrink to the least and, each as slow as the fixed part, would stay
// there for the rest of the library (thousands of slices at a million records). A range of
// the least size again is taken as fixed cost, and the next one grows.
TEST(SlicedSearchRanges, RangesThatShrankToTheLeastGrowAgain) {
  const std::chrono::microseconds slice(2000);
  // What a search at a million records was left with: 687 us fixed, 13 us a record, while
  // every range of 64 records took 1.5 ms.
  SlicedSearch::RangeCost cost{687, 13};
  ASSERT_EQ(SlicedSearch::rangeFor(cost, SlicedSearch::kLeastRange, slice),
            SlicedSearch::kLeastRange);
  cost = SlicedSearch::costAfter(cost, SlicedSearch::kLeastRange, 1500, SlicedSearch::kLeastRange,
                                 1500);
  const std::int64_t next = SlicedSearch::rangeFor(cost, SlicedSearch::kLeastRange, slice);
  EXPECT_GT(next, SlicedSearch::kLeastRange);
  // The two sizes then give the records their own small cost, and the ranges go on growing.
  cost = SlicedSearch::costAfter(cost, SlicedSearch::kLeastRange, 1500, next, 1502);
  EXPECT_GT(SlicedSearch::rangeFor(cost, next, slice), next);
}

// Two uneven times (the larger range relatively quicker, as a busy machine gives them) put the
// line through them far above zero records. Taken as it stands, that much fixed cost leaves the
// records nearly free and sizes the next range at several times the slice; no range of the
// search took that long, so the rest is cost by record.
TEST(SlicedSearchRanges, UnevenTimesDoNotMakeTheRecordsSeemFree) {
  const std::chrono::microseconds slice(2000);
  // Ranges of a search at a million records walking the word index, about 9 ns a record.
  SlicedSearch::RangeCost cost;
  cost = SlicedSearch::costAfter(cost, 0, 0, 916, 17);
  cost = SlicedSearch::costAfter(cost, 916, 17, 106516, 770);
  cost = SlicedSearch::costAfter(cost, 106516, 770, 77326, 695);
  const std::int64_t next = SlicedSearch::rangeFor(cost, 77326, slice);
  EXPECT_LE(static_cast<double>(next) * 0.009, 2000.0);
  EXPECT_GT(next, 77326);
}

TEST_F(SlicedSearchTest, ABadQueryFailsBeforeAnySlice) {
  SlicedSearch search(Store::RecordScope::Library, std::nullopt);
  EXPECT_FALSE(search.start("<OZQuery><FlatQuery></FlatQuery></OZQuery>").isOk());
  bool done = true;
  EXPECT_FALSE(search.step(*lib, nullptr, std::chrono::microseconds(0), done).isOk());
  EXPECT_FALSE(done);
}

}  // namespace
}  // namespace OZ::Query::test
