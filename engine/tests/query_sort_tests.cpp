// Sorting record lists: the "recordlist_sort" form as the engine reads it, the
// order of each kind of key, the user's locale, and the collation keys the
// library keeps.

#include <chrono>
#include <cstdlib>
#include <optional>

#include "HVServices/FieldIds.h"
#include "engine/src/query/IdleSortKeys.h"
#include "engine/src/query/RecordSorter.h"
#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/query/SortOrder.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/tests/query_fixture.h"
#include "pf/test/ScopedEnv.h"

namespace OZ::Query::test {
namespace {

using F = HVServices::Fields;

std::string sortXml(std::initializer_list<std::pair<int, bool>> keys,
                    const std::string& locale = "") {
  std::string xml = "<recordlist_sort>";
  if (!locale.empty()) xml += "<locale id=\"" + locale + "\"/>";
  for (auto [id, ascending] : keys)
    xml += "<key id=\"" + std::to_string(id) + "\" ascending=\"" + (ascending ? "true" : "false") +
           "\"/>";
  return xml + "</recordlist_sort>";
}

class QuerySortTest : public QueryLibraryTest {
 protected:
  std::vector<RecNo> sorted(const std::string& xml, std::vector<RecNo> recnos = {}) {
    if (recnos.empty()) {
      EXPECT_TRUE(lib->records().list(Store::RecordScope::Library, recnos).isOk());
    }
    SortOrder order;
    Store::Status status = SortOrder::parse(xml, order);
    EXPECT_TRUE(status.isOk()) << status.message();
    RecordSorter sorter(order, nullptr);
    status = sorter.sort(*lib, recnos);
    EXPECT_TRUE(status.isOk()) << status.message();
    lastMade = sorter.keysMade();
    return recnos;
  }
  std::int64_t storedKeys() {
    Store::SqliteStatement st;
    EXPECT_TRUE(lib->db().prepare("SELECT count(*) FROM sort_key", st).isOk());
    std::int64_t n = -1;
    EXPECT_TRUE(st.one("count", n).isOk());
    return n;
  }
  std::size_t lastMade = 0;
};

TEST(SortOrder, Reading) {
  SortOrder order;
  ASSERT_TRUE(
      SortOrder::parse("<recordlist_sort><key id=\"4\" ascending=\"false\"/><key id=\"41\"/>"
                       "<key id=\"4\"/><key id=\"x\"/><locale id=\"de_DE\"/></recordlist_sort>",
                       order)
          .isOk());
  EXPECT_EQ(order.locale, "de_DE");
  EXPECT_EQ(order.keys, (std::vector<SortOrder::Key>{{F::kAuthor, false}, {F::kYear, true}}));
  // The application writes an order without a locale without the element.
  ASSERT_TRUE(SortOrder::parse(
                  "<recordlist_sort><key id=\"3\" ascending=\"true\"/></recordlist_sort>", order)
                  .isOk());
  EXPECT_EQ(order.locale, "");
  EXPECT_EQ(order.keys.size(), 1u);
  for (const char* bad : {"", "<sort/>", "<recordlist_sort>", "garbage"})
    EXPECT_EQ(SortOrder::parse(bad, order).code(), HVServices::kErrMemory) << bad;
}

TEST_F(QuerySortTest, AuthorYearTitleWithTies) {
  const RecNo a = add({{{F::kAuthor, L"Zimmer, A"}, {F::kYear, L"1999"}, {F::kTitle, L"b"}}});
  const RecNo b =
      add({{{F::kAuthor, L"adams, K\rZimmer, A"}, {F::kYear, L"2001"}, {F::kTitle, L"a"}}});
  const RecNo c = add({{{F::kAuthor, L"Adams, K"}, {F::kYear, L"2001"}, {F::kTitle, L"z"}}});
  const RecNo d = add({{{F::kAuthor, L"Adams, K"}, {F::kYear, L"999"}, {F::kTitle, L"x"}}});
  const RecNo e = add({{{F::kAuthor, L"Adams, K"}, {F::kYear, L"2001"}, {F::kTitle, L"a"}}});
  const RecNo none = add({{{F::kTitle, L"no author"}}});
  const std::string byAuthor =
      sortXml({{F::kAuthor, true}, {F::kYear, true}, {F::kTitle, true}}, "en_US");
  // Years by value (999 before 2001), one author before two, case after letters.
  EXPECT_EQ(sorted(byAuthor), (std::vector<RecNo>{none, d, e, c, b, a}));
  EXPECT_EQ(sorted(sortXml({{F::kAuthor, false}, {F::kYear, true}, {F::kTitle, true}}, "en_US")),
            (std::vector<RecNo>{a, b, d, e, c, none}));
  EXPECT_EQ(sorted(sortXml({{F::kYear, false}, {F::kRecordNumber, false}}, "en_US")),
            (std::vector<RecNo>{e, c, b, a, d, none}));
  // A sort of some records only.
  EXPECT_EQ(sorted(byAuthor, {a, c, none}), (std::vector<RecNo>{none, c, a}));
  // No key at all: record numbers.
  EXPECT_EQ(sorted("<recordlist_sort/>", {e, a, c}), (std::vector<RecNo>{a, c, e}));
}

TEST_F(QuerySortTest, TypeDatesAndUnknownFields) {
  const RecNo generic = add({{{F::kTitle, L"one"}}, 13});
  const RecNo book = add({{{F::kTitle, L"two"}}, 1});
  const RecNo article = add({{{F::kTitle, L"three"}}, 17});
  Store::RecordData r;
  ASSERT_TRUE(lib->records().read(generic, r).isOk());
  clock += 1000;
  r.setField(F::kTitle, Store::StyledText(L"changed"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  // By type name: Book, Generic, Journal Article.
  std::vector<RecNo> byType = sorted(sortXml({{F::kType, true}}, "en_US"));
  std::vector<std::string> names;
  for (RecNo n : byType) {
    Store::RecordData x;
    ASSERT_TRUE(lib->records().read(n, x).isOk());
    names.push_back(std::to_string(x.refType));
  }
  EXPECT_EQ(byType.front(), book);
  EXPECT_EQ(byType.back(), article);
  EXPECT_EQ(sorted(sortXml({{F::kAdded, false}})), (std::vector<RecNo>{article, book, generic}));
  EXPECT_EQ(sorted(sortXml({{F::kModified, false}})), (std::vector<RecNo>{generic, article, book}));
  EXPECT_EQ(sorted(sortXml({{20000, true}, {F::kRecordNumber, false}})),
            (std::vector<RecNo>{article, book, generic}));
}

TEST_F(QuerySortTest, FollowsTheLocale) {
  const RecNo zebra = add({{{F::kTitle, L"Zebra"}}});
  const RecNo arger = add({{{F::kTitle, L"\u00C4rger"}}});
  const RecNo apfel = add({{{F::kTitle, L"Apfel"}}});
  // Swedish puts Ä after Z; German sorts it with A.
  EXPECT_EQ(sorted(sortXml({{F::kTitle, true}}, "sv_SE")),
            (std::vector<RecNo>{apfel, zebra, arger}));
  EXPECT_EQ(sorted(sortXml({{F::kTitle, true}}, "de_DE")),
            (std::vector<RecNo>{apfel, arger, zebra}));
  // Without a locale in the order, the user's locale decides.
  {
    pf::test::ScopedEnv all("LC_ALL", "sv_SE.UTF-8");
    EXPECT_EQ(sorted(sortXml({{F::kTitle, true}})), (std::vector<RecNo>{apfel, zebra, arger}));
  }
  {
    pf::test::ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(sorted(sortXml({{F::kTitle, true}})), (std::vector<RecNo>{apfel, arger, zebra}));
  }
}

TEST_F(QuerySortTest, KeysAreKeptAndRenewed) {
  std::vector<RecNo> recnos;
  for (int i = 0; i < 40; ++i)
    recnos.push_back(
        add({{{F::kTitle, L"Title " + std::to_wstring(40 - i)}, {F::kAuthor, L"Author"}}}));
  const std::string xml = sortXml({{F::kTitle, true}, {F::kAuthor, true}}, "en_US");
  std::vector<RecNo> first = sorted(xml);
  EXPECT_EQ(lastMade, 80u);
  EXPECT_EQ(storedKeys(), 80);
  EXPECT_EQ(first.front(), recnos.back());  // "Title 1"
  // The second sort only reads.
  EXPECT_EQ(sorted(xml), first);
  EXPECT_EQ(lastMade, 0u);
  // A changed record gets new keys, and the order follows the change.
  Store::RecordData r;
  ASSERT_TRUE(lib->records().read(recnos.front(), r).isOk());
  r.setField(F::kTitle, Store::StyledText(L"Title 0"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  std::vector<RecNo> again = sorted(xml);
  EXPECT_EQ(lastMade, 2u);
  EXPECT_EQ(again.front(), recnos.front());
  // Another locale starts the kept keys again.
  (void)sorted(sortXml({{F::kTitle, true}}, "sv_SE"));
  EXPECT_EQ(lastMade, 40u);
  EXPECT_EQ(storedKeys(), 40);
  // Sorting does not count as a change of the library.
  const std::int64_t generation = lib->generation();
  (void)sorted(sortXml({{F::kAuthor, true}}, "sv_SE"));
  EXPECT_EQ(lib->generation(), generation);
}

// The idle turns of a large library keep the keys of author, year and title
// in the user's locale, as a sort would; a sort then makes none and orders as
// a sort with nothing kept does. A change drops its run's keys; the next pass
// keeps them again.
TEST_F(QuerySortTest, IdleTurnsKeepTheKeysASortUses) {
  const wchar_t* authors[] = {L"Zimmer, A", L"adams, K\rZimmer, A", L"\u00C5berg, L", L"",
                              L"Aberg, L",  L"\u00D6berg, N"};
  std::vector<RecNo> recnos;
  for (int i = 0; i < 300; ++i) {
    std::map<FieldId, std::wstring> fields{{4, authors[i % 6]},
                                           {3, L"Title " + std::to_wstring(i % 41)}};
    if (i % 7 != 0) fields[41] = std::to_wstring(1990 + i % 13);
    recnos.push_back(add({fields}));
  }
  pf::test::ScopedEnv locale("LC_ALL", "sv_SE.UTF-8");
  IdleSortKeys keeper;
  keeper.setFrom(100);
  auto idle = [&] {
    while (keeper.idleStep(*lib)) {
    }
  };
  const std::string xml = sortXml({{F::kAuthor, true}, {F::kYear, false}, {F::kTitle, true}});
  auto cold = [&] {
    EXPECT_TRUE(lib->db()
                    .exec("DELETE FROM sort_key; DELETE FROM sort_key_block;"
                          " DELETE FROM meta WHERE key='sort_key_version'")
                    .isOk());
    std::vector<RecNo> order = sorted(xml);
    EXPECT_GT(lastMade, 0u);
    return order;
  };
  idle();
  const std::vector<RecNo> kept = sorted(xml);
  EXPECT_EQ(lastMade, 0u);
  EXPECT_EQ(kept, cold());

  idle();
  Store::RecordData r;
  ASSERT_TRUE(lib->records().read(recnos[250], r).isOk());
  r.setField(F::kAuthor, Store::StyledText(L"Abbott, B"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  idle();
  const std::vector<RecNo> changed = sorted(xml);
  EXPECT_EQ(lastMade, 0u);
  EXPECT_NE(changed, kept);
  EXPECT_EQ(changed, cold());
}

// Turns too short for a whole run of records make its keys over several turns; a record
// changed in the part of a run already read starts the run again, so no key of the old
// text is kept.
TEST_F(QuerySortTest, IdleTurnsCutARunAndAChangeInItsReadPartStartsItAgain) {
  std::vector<RecNo> recnos;
  for (int i = 0; i < 600; ++i)
    recnos.push_back(add({{{4, L"Author " + std::to_wstring((i * 37) % 101)},
                           {3, L"Title " + std::to_wstring(i % 41)}}}));
  IdleSortKeys keeper;
  keeper.setFrom(100);
  keeper.setSliceTime(std::chrono::steady_clock::duration::zero());
  const std::string xml = sortXml({{F::kAuthor, true}, {F::kYear, false}, {F::kTitle, true}});
  // One record a turn: the first run is half read after 100 turns.
  for (int turn = 0; turn < 100; ++turn)
    ASSERT_TRUE(keeper.idleStep(*lib));
  {
    Store::SqliteStatement st;
    ASSERT_TRUE(lib->db().prepare("SELECT count(*) FROM sort_key_block", st).isOk());
    std::int64_t runs = -1;
    ASSERT_TRUE(st.one("count", runs).isOk());
    EXPECT_EQ(runs, 0);
  }
  Store::RecordData r;
  ASSERT_TRUE(lib->records().read(recnos[10], r).isOk());
  r.setField(F::kAuthor, Store::StyledText(L"Zuber, Q"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  int turns = 100;
  while (keeper.idleStep(*lib))
    ++turns;
  EXPECT_GT(turns, 600);
  const std::vector<RecNo> kept = sorted(xml);
  EXPECT_EQ(lastMade, 0u);
  EXPECT_EQ(kept.back(), recnos[10]);
  ASSERT_TRUE(lib->db()
                  .exec("DELETE FROM sort_key; DELETE FROM sort_key_block;"
                        " DELETE FROM meta WHERE key='sort_key_version'")
                  .isOk());
  EXPECT_EQ(sorted(xml), kept);
  EXPECT_GT(lastMade, 0u);
}

TEST(SortKeyMaker, NumbersKeepTheirOrder) {
  const std::int64_t values[] = {INT64_MIN, -1000, -1, 0, 1, 127, 128, 1'600'000'000, INT64_MAX};
  for (std::size_t i = 1; i < std::size(values); ++i) {
    const std::string a = SortKeyMaker::numberKey(values[i - 1]);
    const std::string b = SortKeyMaker::numberKey(values[i]);
    EXPECT_LT(a, b) << values[i];
    EXPECT_EQ(a.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace OZ::Query::test
