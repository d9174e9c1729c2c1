// Collation keys made in bulk: the same keys however they are made (one by
// one, in a batch over several threads, read on several connections at once),
// kept a run of records to a value and read back, dropped for exactly the
// fields a change touches, and an older library's kept keys after its upgrade.

#include <sqlite3.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>

#include "HVServices/FieldIds.h"
#include "engine/src/query/RecordSorter.h"
#include "engine/src/query/SortKeyBatch.h"
#include "engine/src/query/SortKeyBlock.h"
#include "engine/src/query/SortKeyCache.h"
#include "engine/src/query/SortKeyKeeper.h"
#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/query/SortOrder.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/tests/query_fixture.h"
#include "engine/tests/storage_fixture.h"
#include "pf/Unicode.h"

namespace OZ::Query::test {
namespace {

using F = HVServices::Fields;

// Keys as the engine first made them: a string object per text and per line,
// lines merged level by level. Keys kept by older libraries were made so; any
// faster way must give the very same bytes.
std::string plainKey(const icu::Collator& collator, std::wstring_view text) {
  auto lineKey = [&](std::wstring_view line) {
    icu::UnicodeString u;
    for (wchar_t c : line) {
      const auto v = static_cast<std::uint32_t>(c);
      u.append(pf::isUnicodeScalar(v) ? static_cast<UChar32>(v) : static_cast<UChar32>(0xFFFD));
    }
    std::vector<uint8_t> buffer(static_cast<std::size_t>(collator.getSortKey(u, nullptr, 0)));
    const int32_t length =
        collator.getSortKey(u, buffer.data(), static_cast<int32_t>(buffer.size()));
    return std::string(reinterpret_cast<const char*>(buffer.data()),
                       static_cast<std::size_t>(length - 1));
  };
  if (text.size() > SortKeyMaker::kMaxKeyText) text = text.substr(0, SortKeyMaker::kMaxKeyText);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) end = text.size();
    if (end > start) lines.push_back(lineKey(text.substr(start, end - start)));
    start = end + 1;
  }
  if (lines.size() < 2) return lines.empty() ? std::string() : lines.front();
  std::string merged;
  std::vector<std::size_t> at(lines.size(), 0);
  bool more = true;
  while (more) {
    more = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      while (at[i] < lines[i].size() && lines[i][at[i]] != '\x01')
        merged += lines[i][at[i]++];
      if (i + 1 < lines.size()) merged += '\x02';
    }
    bool anyLevel = false;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (at[i] < lines[i].size()) {
        ++at[i];
        anyLevel = true;
      }
    if (anyLevel) {
      merged += '\x01';
      more = true;
    }
  }
  return merged;
}

std::unique_ptr<icu::Collator> plainCollator(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(locale), status));
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  EXPECT_TRUE(U_SUCCESS(status));
  return collator;
}

// Texts of every shape a field holds: lines, numbers, accents, characters
// beyond the first plane, values that are no character, texts past the length
// a key covers.
std::vector<std::wstring> shapes() {
  std::wstring longTitle;
  for (int i = 0; i < 40; ++i)
    longTitle += L"word" + std::to_wstring(i) + L" ";
  return {L"",
          L"Smith, J",
          L"smith, j",
          L"Adams, K\rZimmer, A",
          L"Adams, K\r\nZimmer, A\n\nBrown, B",
          L"\r\rOnly line\r",
          L"Chapter 9",
          L"Chapter 10",
          L"\u00C4rger \u00FCber \u0141\u00F3d\u017A",
          L"\U0001D49C\U0001F600 astral",
          std::wstring(1, static_cast<wchar_t>(0xD800)) + L" lone surrogate",
          std::wstring(1, static_cast<wchar_t>(0x110000)) + L" beyond Unicode",
          longTitle,
          longTitle + L"\rSecond, Author"};
}

TEST(SortKeys, EveryWayOfMakingThemGivesTheFirstKeys) {
  std::unique_ptr<SortKeyMaker> maker;
  ASSERT_TRUE(SortKeyMaker::create("en_US", maker).isOk());
  const auto collator = plainCollator("en_US");
  const std::vector<std::wstring> texts = shapes();
  for (const std::wstring& text : texts)
    EXPECT_EQ(maker->textKey(text), plainKey(*collator, text)) << Store::TextCodec::toUtf8(text);

  // Straight from UTF-8, bytes that are no character among them.
  std::vector<std::string> stored;
  for (const std::wstring& text : texts)
    stored.push_back(Store::TextCodec::toUtf8(text));
  for (const char* tricky :
       {"\xFF\xFE not UTF-8", "cut \xC3", "\xED\xA0\x80 encoded surrogate", "\xC0\xAF overlong",
        "O'Neil, A.\rONeil, A.\ro'neil, a.", "-- 2nd, 10th, 9th --", "co\xC2\xADop\rco-op\rcoop",
        "zero\xE2\x80\x8Bwidth\r\xC3\x85str\xC3\xB6m, A.\rAstrom, A.", "\r\n\r\n", " ", "1999",
        "1999\r2000",
        "Stra\xC3\x9F"
        "e\rStrasse"})
    stored.emplace_back(tricky);
  std::wstring astral;
  for (int i = 0; i < 200; ++i)
    astral += L"\U0001F600";
  stored.push_back(Store::TextCodec::toUtf8(astral));
  for (const std::string& text : stored) {
    std::string key = "prefix";
    maker->appendUtf8Key(text, key);
    const std::string whole = plainKey(*collator, Store::TextCodec::toWide(text));
    EXPECT_EQ(key, "prefix" + whole) << text;
    // The first bytes only: the start of the same key, at least as long as
    // asked, or all of it.
    for (std::size_t bytes : {1, 2, 3, 7, 16, 17, 32, 48, 200}) {
      key = "prefix";
      const bool all = maker->appendUtf8KeyPrefix(text, bytes, key);
      const std::string_view prefix = std::string_view(key).substr(6);
      if (all) {
        EXPECT_EQ(prefix, whole) << text << " " << bytes;
      } else {
        EXPECT_GE(prefix.size(), bytes) << text;
        EXPECT_LT(prefix.size(), whole.size()) << text;
        EXPECT_EQ(whole.substr(0, prefix.size()), prefix) << text << " " << bytes;
      }
    }
  }

  // A batch long enough for helper threads, each with its own collator.
  std::vector<std::string> utf8;
  for (std::size_t i = 0; i < 3 * SortKeyBatch::kChunk + 17; ++i)
    utf8.push_back(Store::TextCodec::toUtf8(texts[i % texts.size()] + L" " + std::to_wstring(i)));
  utf8.push_back("\xFF\xFE not UTF-8");
  SortKeyBatch batch(*maker);
  for (const std::string& text : utf8)
    batch.add(text);
  ASSERT_TRUE(batch.finish().isOk());
  for (std::size_t i = 0; i < utf8.size(); ++i)
    ASSERT_EQ(batch.key(i), plainKey(*collator, Store::TextCodec::toWide(utf8[i]))) << i;

  // A batch given up before it finishes lets its helpers go.
  {
    SortKeyBatch dropped(*maker);
    for (std::size_t i = 0; i < 2 * SortKeyBatch::kChunk + 1; ++i)
      dropped.add(utf8[i]);
  }
}

TEST(SortKeys, RunValuesReadBackAndDamageIsRefused) {
  const std::string a = "\x2A\x05\x01\x05", b(300, '\x7F');
  const std::vector<SortKeyBlock::Entry> entries{{0, a}, {1, ""}, {17, b}, {255, "z"}};
  const std::string value = SortKeyBlock::encode(entries);
  std::vector<SortKeyBlock::Entry> back;
  ASSERT_TRUE(SortKeyBlock::decode(value, back));
  EXPECT_EQ(back, entries);
  EXPECT_TRUE(SortKeyBlock::decode(SortKeyBlock::encode({}), back));
  EXPECT_TRUE(back.empty());
  // Cut short anywhere, a wrong version, places out of order: refused.
  for (std::size_t length = 0; length < value.size(); ++length) {
    const bool whole = SortKeyBlock::decode(value.substr(0, length), back);
    // Only a cut between two entries leaves a valid value, of fewer entries.
    if (whole) {
      EXPECT_LT(back.size(), entries.size()) << length;
    }
  }
  std::string wrongVersion = value;
  wrongVersion[0] = 9;
  EXPECT_FALSE(SortKeyBlock::decode(wrongVersion, back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(SortKeyBlock::decode(
      SortKeyBlock::encode({{5, "x"}}) + SortKeyBlock::encode({{5, "y"}}).substr(1), back));
  EXPECT_EQ(SortKeyBlock::blockOf(255), 0);
  EXPECT_EQ(SortKeyBlock::blockOf(256), 1);
  EXPECT_EQ(SortKeyBlock::firstOf(2), 512);
}

class SortKeyStoreTest : public QueryLibraryTest {
 protected:
  static constexpr int kRecords = 300;  // one full run, and the start of a second

  void SetUp() override {
    QueryLibraryTest::SetUp();
    std::vector<Store::RecordData> batch;
    const wchar_t* surnames[] = {L"Zimmer", L"adams", L"\u00C5str\u00F6m", L"Brown", L"O'Neil"};
    for (int i = 0; i < kRecords; ++i) {
      Ref ref;
      ref.fields[4] = std::wstring(surnames[i % 5]) + L", " + wchar_t(L'A' + i % 7) +
                      (i % 3 ? L"" : L"\rSecond, Author");
      ref.fields[41] = std::to_wstring(1990 + (i * 7) % 23);
      if (i % 11) ref.fields[3] = L"Title " + std::to_wstring((i * 37) % 101);
      batch.push_back(toRecord(ref));
    }
    ASSERT_TRUE(lib->records().importRecords(batch, &all).isOk());
  }

  std::vector<RecNo> sortBy(const std::string& xml, std::vector<RecNo> recnos,
                            Store::Library* library = nullptr) {
    SortOrder order;
    EXPECT_TRUE(SortOrder::parse(xml, order).isOk());
    RecordSorter sorter(order, nullptr);
    const Store::Status status = sorter.sort(library ? *library : *lib, recnos);
    EXPECT_TRUE(status.isOk()) << status.message();
    made = sorter.keysMade();
    return recnos;
  }

  std::int64_t count(const std::string& sql) {
    Store::SqliteStatement st;
    EXPECT_TRUE(lib->db().prepare(sql, st).isOk()) << sql;
    std::int64_t n = -1;
    EXPECT_TRUE(st.one("count", n).isOk());
    return n;
  }

  // The order by keys made straight from the texts; ties by record number.
  std::vector<RecNo> expected(const std::vector<std::pair<FieldId, bool>>& keys,
                              std::vector<RecNo> recnos) {
    std::unique_ptr<SortKeyMaker> maker;
    EXPECT_TRUE(SortKeyMaker::create("en_US", maker).isOk());
    std::map<RecNo, std::vector<std::string>> keysOf;
    for (RecNo recno : recnos) {
      Store::RecordData r;
      EXPECT_TRUE(lib->records().read(recno, r).isOk());
      for (const auto& [field, ascending] : keys)
        keysOf[recno].push_back(r.field(field) ? maker->textKey(r.field(field)->text()) : "");
    }
    std::sort(recnos.begin(), recnos.end(), [&](RecNo a, RecNo b) {
      for (std::size_t k = 0; k < keys.size(); ++k) {
        const int c = keysOf[a][k].compare(keysOf[b][k]);
        if (c != 0) return keys[k].second ? c < 0 : c > 0;
      }
      return a < b;
    });
    return recnos;
  }

  void setTitle(RecNo recno, const std::wstring& title) {
    Store::RecordData r;
    ASSERT_TRUE(lib->records().read(recno, r).isOk());
    r.setField(F::kTitle, Store::StyledText(title));
    ASSERT_TRUE(lib->records().update(r).isOk());
  }

  const std::string byAuthorYearTitle =
      "<recordlist_sort><locale id=\"en_US\"/><key id=\"4\"/><key id=\"41\"/><key id=\"3\"/>"
      "</recordlist_sort>";
  const std::vector<std::pair<FieldId, bool>> authorYearTitle{
      {F::kAuthor, true}, {F::kYear, true}, {F::kTitle, true}};
  std::vector<RecNo> all;
  std::size_t made = 0;
};

TEST_F(SortKeyStoreTest, KeysKeptInRunsSortAsKeysMadeAtOnce) {
  const std::vector<RecNo> want = expected(authorYearTitle, all);
  EXPECT_EQ(sortBy(byAuthorYearTitle, all), want);
  EXPECT_EQ(made, 3u * kRecords);
  // The full run went into one value per field, the rest of the records into rows.
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM sort_key"), 3 * (kRecords - 255));
  // Read back, whole or for some records only, the order is the same.
  EXPECT_EQ(sortBy(byAuthorYearTitle, all), want);
  EXPECT_EQ(made, 0u);
  std::vector<RecNo> some, someWanted;
  std::copy_if(all.begin(), all.end(), std::back_inserter(some),
               [](RecNo r) { return r % 9 == 0; });
  std::copy_if(want.begin(), want.end(), std::back_inserter(someWanted),
               [](RecNo r) { return r % 9 == 0; });
  EXPECT_EQ(sortBy(byAuthorYearTitle, some), someWanted);
  EXPECT_EQ(made, 0u);
  // Descending, by one of the kept fields: no key made.
  EXPECT_EQ(sortBy("<recordlist_sort><locale id=\"en_US\"/><key id=\"3\" ascending=\"false\"/>"
                   "<key id=\"4\"/></recordlist_sort>",
                   all),
            expected({{F::kTitle, false}, {F::kAuthor, true}}, all));
  EXPECT_EQ(made, 0u);
  // A library open for reading only makes its keys each time, to the same order.
  std::unique_ptr<Store::Library> reader;
  Store::LibraryOptions readOnly;
  readOnly.readOnly = true;
  ASSERT_TRUE(Store::Library::open(lib->path(), readOnly, reader).isOk());
  EXPECT_EQ(sortBy(byAuthorYearTitle, all, reader.get()), want);
  EXPECT_EQ(made, 3u * kRecords);
  // Sorting changes nothing of the library's data.
  EXPECT_EQ(lib->generation(), 1);
}

TEST_F(SortKeyStoreTest, AChangeDropsTheKeysOfTheFieldsItTouches) {
  (void)sortBy(byAuthorYearTitle, all);
  // The read status and the rating are no sort keys of these fields: the runs
  // stay whole.
  ASSERT_TRUE(
      lib->records().setField(all[10], Store::Fields::kRead, Store::StyledText(L"1")).isOk());
  ASSERT_TRUE(
      lib->records().setField(all[100], Store::Fields::kRating, Store::StyledText(L"3")).isOk());
  EXPECT_EQ(sortBy(byAuthorYearTitle, all), expected(authorYearTitle, all));
  EXPECT_EQ(made, 0u);
  // A new title in the full run: the titles of that run are made again, the
  // authors and years are not; in the rest, the record's own keys.
  setTitle(all[10], L"A brand new title");
  setTitle(all[280], L"Another new title");
  std::vector<RecNo> want = expected(authorYearTitle, all);
  EXPECT_EQ(sortBy(byAuthorYearTitle, all), want);
  EXPECT_EQ(made, 255u + 3u);
  EXPECT_EQ(sortBy(byAuthorYearTitle, all), want);
  EXPECT_EQ(made, 0u);
  // New records get their keys; a deleted record takes its run's kept keys
  // with it, so that none outlives its record.
  const RecNo added = add({{{F::kAuthor, L"aardvark, A"}, {F::kTitle, L"Zebra"}}});
  ASSERT_TRUE(lib->records().remove({all[0], all[299]}).isOk());
  std::vector<RecNo> now;
  ASSERT_TRUE(lib->records().list(Store::RecordScope::Library, now).isOk());
  want = expected(authorYearTitle, now);
  EXPECT_EQ(want.front(), added);
  EXPECT_EQ(sortBy(byAuthorYearTitle, now), want);
  EXPECT_EQ(made, 3u + 3u * 254u);
  // A damaged kept value counts as no keys: they are made again, and kept again.
  ASSERT_TRUE(lib->db().exec("UPDATE sort_key_block SET keys=x'01ff' WHERE field_id=4").isOk());
  EXPECT_EQ(sortBy(byAuthorYearTitle, now), want);
  EXPECT_EQ(made, 254u);
  EXPECT_EQ(sortBy(byAuthorYearTitle, now), want);
  EXPECT_EQ(made, 0u);
  // Another locale starts the kept keys again.
  (void)sortBy("<recordlist_sort><locale id=\"sv_SE\"/><key id=\"3\"/></recordlist_sort>", now);
  EXPECT_EQ(made, now.size());
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block WHERE field_id<>3"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sort_key WHERE field_id<>3"), 0);
}

// A library of the previous form, with keys kept as rows and their ordering
// index: opening it upgrades it in place; its keys still serve.
TEST_F(SortKeyStoreTest, AnUpgradedLibrarySortsTheSameFromItsKeptKeys) {
  std::vector<RecNo> few(all.begin(), all.begin() + 40);
  const std::vector<RecNo> want = expected(authorYearTitle, few);
  EXPECT_EQ(sortBy(byAuthorYearTitle, few), want);
  ASSERT_EQ(count("SELECT count(*) FROM sort_key"), 120);
  const std::filesystem::path path = lib->path();
  lib.reset();
  Store::test::takeBackToVersion4(path);
  {
    // The previous form, as that version of the engine made it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TRIGGER record_purge_frozen; DROP TRIGGER record_purge_no_member;"
                           " DROP TABLE record_purge;"
                           " DROP TRIGGER sort_key_block_stale; DROP TRIGGER sort_key_block_gone;"
                           " DROP TABLE sort_key_block;"
                           " DROP TABLE fts_words;"
                           " CREATE INDEX sort_key_order ON sort_key(field_id, key);"
                           " UPDATE meta SET value=2 WHERE key='schema_version'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // Read-only, it is read as it is.
  Store::LibraryOptions readOnly;
  readOnly.readOnly = true;
  ASSERT_TRUE(Store::Library::open(path, readOnly, lib).isOk());
  EXPECT_EQ(sortBy(byAuthorYearTitle, few), want);
  EXPECT_EQ(search(query("('Any Field' CONTAINS [imme])")).size(), all.size() / 5);
  lib.reset();
  ASSERT_TRUE(Store::Library::open(path, options, lib).isOk());
  EXPECT_EQ(count("SELECT value FROM meta WHERE key='schema_version'"),
            Store::Schema::kCurrentVersion);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name='sort_key_order'"), 0);
  EXPECT_EQ(sortBy(byAuthorYearTitle, few), want);
  EXPECT_EQ(made, 0u);
  // Its records sort as in a new library, and changes drop the keys as there.
  setTitle(few[3], L"Changed after the upgrade");
  EXPECT_EQ(sortBy(byAuthorYearTitle, all), expected(authorYearTitle, all));
  EXPECT_EQ(sortBy(byAuthorYearTitle, few), expected(authorYearTitle, few));
  EXPECT_EQ(made, 0u);
}

// Records of many scripts and shapes, enough for the keys to be read on
// several connections at once when the cache is told to from a few on.
class SortKeyScanTest : public QueryLibraryTest {
 protected:
  static constexpr int kRecords = 3000;

  void SetUp() override {
    QueryLibraryTest::SetUp();
    const wchar_t* surnames[] = {
        L"M\u00FCller",
        L"Muller",
        L"\u0418\u0432\u0430\u043D\u043E\u0432",
        L"\u039A\u03C9\u03BD\u03C3\u03C4\u03B1\u03BD\u03C4\u03AF\u03BD\u03BF\u03C5",
        L"\u5C71\u7530",
        L"\uAE40",
        L"\u0627\u0644\u062D\u0633\u0646",
        L"van der Berg",
        L"O'Neil",
        L"\u00C5str\u00F6m",
        L"\u0141\u00F3d\u017A"};
    std::vector<Store::RecordData> batch;
    for (int i = 0; i < kRecords; ++i) {
      Ref ref;
      const std::wstring surname = surnames[(i * 7) % std::size(surnames)];
      if (i % 13) {
        ref.fields[4] = surname + L", " + wchar_t(L'A' + i % 5);
        if (i % 3 == 0) ref.fields[4] += L"\r" + std::wstring(surnames[i % 4]) + L", B";
      }
      ref.fields[41] = std::to_wstring(1950 + (i * 31) % 70);
      // Long shared beginnings: the order is settled far into the keys.
      if (i % 17)
        ref.fields[3] = L"Proceedings of the International Conference on " + surname +
                        L" Studies, volume " + std::to_wstring((i * 13) % 50);
      batch.push_back(toRecord(ref));
    }
    ASSERT_TRUE(lib->records().importRecords(batch, &all).isOk());
    ASSERT_TRUE(SortKeyMaker::create("en_US", maker).isOk());
  }

  // The keys of the fields for the records, as the cache gives them.
  std::vector<std::vector<std::string>> keysOf(Store::Library& library,
                                               const std::vector<RecNo>& recnos,
                                               std::size_t scanFrom,
                                               std::size_t keepAtIdleFrom = SIZE_MAX,
                                               const SortKeyMaker* with = nullptr) {
    SortKeyCache cache(library, with ? *with : *maker);
    cache.setScanFrom(scanFrom);
    cache.setKeepAtIdleFrom(keepAtIdleFrom);
    std::vector<SortKeyColumn> columns(fields.size());
    std::vector<SortKeyColumn*> outs;
    for (SortKeyColumn& column : columns)
      outs.push_back(&column);
    const Store::Status status = cache.keys(fields, recnos, outs);
    EXPECT_TRUE(status.isOk()) << status.message();
    made = cache.made();
    std::vector<std::vector<std::string>> out(recnos.size());
    for (std::size_t i = 0; i < recnos.size(); ++i)
      for (const SortKeyColumn& column : columns)
        out[i].emplace_back(column.at(i));
    return out;
  }

  // The same keys made one by one from the records' texts.
  std::vector<std::vector<std::string>> oneByOne(const std::vector<RecNo>& recnos) {
    std::vector<std::vector<std::string>> out;
    for (RecNo recno : recnos) {
      Store::RecordData r;
      EXPECT_TRUE(lib->records().read(recno, r).isOk());
      out.emplace_back();
      for (FieldId field : fields)
        out.back().push_back(r.field(field) ? maker->textKey(r.field(field)->text()) : "");
    }
    return out;
  }

  std::int64_t count(const std::string& sql) {
    Store::SqliteStatement st;
    EXPECT_TRUE(lib->db().prepare(sql, st).isOk()) << sql;
    std::int64_t n = -1;
    EXPECT_TRUE(st.one("count", n).isOk());
    return n;
  }

  void idle() {
    while (lib->idleTurn()) {
    }
  }

  const std::vector<FieldId> fields{F::kAuthor, F::kYear, F::kTitle};
  std::unique_ptr<SortKeyMaker> maker;
  std::vector<RecNo> all;
  std::size_t made = 0;
};

TEST_F(SortKeyScanTest, KeysReadOnSeveralConnectionsAreTheKeysMadeOnOne) {
  // In no particular order, one record listed twice.
  std::vector<RecNo> recnos = all;
  std::reverse(recnos.begin(), recnos.begin() + kRecords / 2);
  recnos.push_back(all[5]);
  const auto want = oneByOne(recnos);
  // One thread, on a library that keeps nothing.
  std::unique_ptr<Store::Library> reader;
  Store::LibraryOptions readOnly;
  readOnly.readOnly = true;
  ASSERT_TRUE(Store::Library::open(lib->path(), readOnly, reader).isOk());
  EXPECT_EQ(keysOf(*reader, recnos, SIZE_MAX), want);
  EXPECT_EQ(made, fields.size() * kRecords);
  // Several connections at once, on both libraries; the kept ones read back.
  EXPECT_EQ(keysOf(*reader, recnos, 1), want);
  EXPECT_EQ(made, fields.size() * kRecords);
  EXPECT_EQ(keysOf(*lib, recnos, 1), want);
  EXPECT_EQ(made, fields.size() * kRecords);
  EXPECT_EQ(keysOf(*lib, recnos, 1), want);
  EXPECT_EQ(made, 0u);
  // A change drops the titles of its run (records 1 to 255), which are read
  // again on several connections.
  Store::RecordData r;
  ASSERT_TRUE(lib->records().read(all[100], r).isOk());
  r.setField(F::kTitle, Store::StyledText(L"\u00C9tudes"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  EXPECT_EQ(keysOf(*lib, recnos, 1), oneByOne(recnos));
  EXPECT_EQ(made, 255u);
}

TEST_F(SortKeyScanTest, AChangeUnderWayIsSortedAsTheChangingConnectionSeesIt) {
  const std::vector<RecNo> recnos = all;
  const Store::Status status = lib->write([&]() -> Store::Status {
    Store::RecordData r;
    EXPECT_TRUE(lib->records().read(all[7], r).isOk());
    r.setField(F::kTitle, Store::StyledText(L"Not yet committed"));
    EXPECT_TRUE(lib->records().update(r).isOk());
    // Other connections do not see the new title: the keys are read here.
    EXPECT_EQ(keysOf(*lib, recnos, 1)[7][2], maker->textKey(L"Not yet committed"));
    return Store::Status::ok();
  });
  ASSERT_TRUE(status.isOk());
  EXPECT_EQ(keysOf(*lib, recnos, 1), oneByOne(recnos));
}

TEST_F(SortKeyScanTest, ManyKeysAreKeptAtIdleUnlessTheLibraryChangesFirst) {
  const std::vector<RecNo> recnos = all;
  const auto want = oneByOne(recnos);
  // Held until the idle turns, then kept as keys made at once are.
  EXPECT_EQ(keysOf(*lib, recnos, 1, 1), want);
  EXPECT_TRUE(SortKeyKeeper::holds(*lib));
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block"), 0);
  idle();
  EXPECT_FALSE(SortKeyKeeper::holds(*lib));
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block"), 3 * (kRecords / 256 + 1));
  EXPECT_EQ(keysOf(*lib, recnos, 1, 1), want);
  EXPECT_EQ(made, 0u);

  // A record changed before the idle turn: its held keys go, the others are kept.
  ASSERT_TRUE(lib->db().exec("DELETE FROM sort_key_block; DELETE FROM sort_key").isOk());
  EXPECT_EQ(keysOf(*lib, recnos, 1, 1), want);
  Store::RecordData r;
  ASSERT_TRUE(lib->records().read(all[2000], r).isOk());
  r.setField(F::kAuthor, Store::StyledText(L"Changed, Meanwhile"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  idle();
  EXPECT_FALSE(SortKeyKeeper::holds(*lib));
  EXPECT_EQ(keysOf(*lib, recnos, 1, SIZE_MAX), oneByOne(recnos));
  EXPECT_EQ(made, fields.size());

  // Many records changed, the last first: the held keys of each one go.
  ASSERT_TRUE(lib->db().exec("DELETE FROM sort_key_block; DELETE FROM sort_key").isOk());
  (void)keysOf(*lib, recnos, 1, 1);
  std::size_t changed = 0;
  for (int i = kRecords - 1; i >= 0; i -= 50, ++changed) {
    ASSERT_TRUE(lib->records().read(all[static_cast<std::size_t>(i)], r).isOk());
    r.setField(F::kTitle, Store::StyledText(L"Changed " + std::to_wstring(i)));
    ASSERT_TRUE(lib->records().update(r).isOk());
  }
  idle();
  EXPECT_EQ(keysOf(*lib, recnos, 1, SIZE_MAX), oneByOne(recnos));
  EXPECT_EQ(made, fields.size() * changed);

  // Another program changed the library: none is kept.
  ASSERT_TRUE(lib->db().exec("DELETE FROM sort_key_block; DELETE FROM sort_key").isOk());
  (void)keysOf(*lib, recnos, 1, 1);
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(lib->path().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE meta SET value=value+1 WHERE key='generation'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
  }
  idle();
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block") + count("SELECT count(*) FROM sort_key"),
            0);

  // Keys of another collator started meanwhile: the held ones are not kept
  // under its name.
  ASSERT_TRUE(lib->db().exec("DELETE FROM sort_key_block; DELETE FROM sort_key").isOk());
  (void)keysOf(*lib, recnos, 1, 1);
  std::unique_ptr<SortKeyMaker> swedish;
  ASSERT_TRUE(SortKeyMaker::create("sv_SE", swedish).isOk());
  (void)keysOf(*lib, {all[0]}, 1, SIZE_MAX, swedish.get());
  idle();
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block") + count("SELECT count(*) FROM sort_key"),
            3);

  // A library closed with keys held closes as usual and keeps none of them.
  ASSERT_TRUE(lib->db().exec("DELETE FROM sort_key_block; DELETE FROM sort_key").isOk());
  (void)keysOf(*lib, recnos, 1, 1);
  EXPECT_TRUE(SortKeyKeeper::holds(*lib));
  const std::filesystem::path path = lib->path();
  lib.reset();
  ASSERT_TRUE(Store::Library::open(path, options, lib).isOk());
  EXPECT_FALSE(SortKeyKeeper::holds(*lib));
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block"), 0);
}

TEST_F(SortKeyScanTest, AFirstSortMakesTheStartOfMostKeysAndTheirWholeKeysAtIdle) {
  // Titles share long beginnings: most of their ties are settled past the
  // bytes made at first.
  const std::vector<std::pair<std::string, std::vector<std::pair<std::size_t, bool>>>> orders{
      {"<key id=\"4\"/><key id=\"41\"/><key id=\"3\"/>", {{0, true}, {1, true}, {2, true}}},
      {"<key id=\"3\" ascending=\"false\"/><key id=\"4\"/>", {{2, false}, {0, true}}},
      {"<key id=\"41\" ascending=\"false\"/><key id=\"3\"/><key id=\"4\" ascending=\"false\"/>",
       {{1, false}, {2, true}, {0, false}}}};
  std::vector<RecNo> listed = all;
  std::reverse(listed.begin(), listed.begin() + kRecords / 3);
  listed.push_back(all[9]);
  auto sorted = [&](const std::string& keys, std::size_t& madeBySort) {
    SortOrder order;
    EXPECT_TRUE(SortOrder::parse(
                    "<recordlist_sort><locale id=\"en_US\"/>" + keys + "</recordlist_sort>", order)
                    .isOk());
    RecordSorter sorter(order, nullptr);
    sorter.setScanFrom(1);
    std::vector<RecNo> out = listed;
    EXPECT_TRUE(sorter.sort(*lib, out).isOk());
    madeBySort = sorter.keysMade();
    return out;
  };
  auto expectedBy = [&](const std::vector<std::pair<std::size_t, bool>>& keys) {
    const auto keysOf = oneByOne(listed);
    std::vector<std::size_t> index(listed.size());
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
      for (const auto& [column, ascending] : keys) {
        const int c = keysOf[a][column].compare(keysOf[b][column]);
        if (c != 0) return ascending ? c < 0 : c > 0;
      }
      return listed[a] < listed[b];
    });
    std::vector<RecNo> out;
    for (std::size_t i : index)
      out.push_back(listed[i]);
    return out;
  };
  // At the idle turns' own pace, and with each turn's time up at once: a turn then makes
  // the keys of one run of records, and the next goes on where it ended.
  for (const std::chrono::steady_clock::duration makeTime :
       {std::chrono::steady_clock::duration(SortKeyKeeper::kMakeTime),
        std::chrono::steady_clock::duration::zero()}) {
    SortKeyKeeper::setMakeTime(makeTime);
    for (const auto& [keys, columns] : orders) {
      ASSERT_TRUE(lib->db().exec("DELETE FROM sort_key_block; DELETE FROM sort_key").isOk());
      std::size_t madeBySort = 0;
      EXPECT_EQ(sorted(keys, madeBySort), expectedBy(columns)) << keys;
      EXPECT_EQ(madeBySort, columns.size() * kRecords);
      // Nothing kept yet: the whole keys are made at the idle turns.
      EXPECT_TRUE(SortKeyKeeper::holds(*lib));
      EXPECT_EQ(
          count("SELECT count(*) FROM sort_key_block") + count("SELECT count(*) FROM sort_key"), 0);
      int turns = 0;
      while (lib->idleTurn())
        ++turns;
      // The runs of 256 records, each a turn of its own, and the turns that follow them.
      if (makeTime == std::chrono::steady_clock::duration::zero()) EXPECT_GE(turns, kRecords / 256);
      EXPECT_FALSE(SortKeyKeeper::holds(*lib));
      EXPECT_EQ(sorted(keys, madeBySort), expectedBy(columns)) << keys;
      EXPECT_EQ(madeBySort, 0u);
    }
    EXPECT_EQ(keysOf(*lib, all, SIZE_MAX), oneByOne(all)) << makeTime.count();
    EXPECT_EQ(made, 0u);
  }
  SortKeyKeeper::setMakeTime(SortKeyKeeper::kMakeTime);

  // A record changed before the idle turns gets the keys of its new texts.
  ASSERT_TRUE(lib->db().exec("DELETE FROM sort_key_block; DELETE FROM sort_key").isOk());
  std::size_t madeBySort = 0;
  (void)sorted(orders[0].first, madeBySort);
  Store::RecordData r;
  ASSERT_TRUE(lib->records().read(all[1234], r).isOk());
  r.setField(F::kAuthor, Store::StyledText(L"Aaron, A\rChanged, Meanwhile"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  idle();
  EXPECT_EQ(keysOf(*lib, all, SIZE_MAX), oneByOne(all));
  EXPECT_EQ(made, 0u);
  EXPECT_EQ(sorted(orders[0].first, madeBySort), expectedBy(orders[0].second));
  EXPECT_EQ(madeBySort, 0u);
}

TEST_F(SortKeyScanTest, ManyScriptsSortAsTheirKeysCompare) {
  SortOrder order;
  ASSERT_TRUE(SortOrder::parse("<recordlist_sort><locale id=\"en_US\"/><key id=\"3\"/>"
                               "<key id=\"4\" ascending=\"false\"/><key id=\"41\"/>"
                               "</recordlist_sort>",
                               order)
                  .isOk());
  // By the keys made one by one; ties by record number.
  const auto keys = oneByOne(all);
  std::vector<std::size_t> index(all.size());
  std::iota(index.begin(), index.end(), 0);
  std::sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
    const int title = keys[a][2].compare(keys[b][2]);
    if (title != 0) return title < 0;
    const int author = keys[a][0].compare(keys[b][0]);
    if (author != 0) return author > 0;
    const int year = keys[a][1].compare(keys[b][1]);
    if (year != 0) return year < 0;
    return all[a] < all[b];
  });
  std::vector<RecNo> want;
  for (std::size_t i : index)
    want.push_back(all[i]);
  // On one thread; on several, from the kept keys and from keys made anew,
  // in reverse order and with a record listed twice.
  const struct {
    std::size_t scanFrom;
    bool keptKeys;
  } runs[] = {{0, true}, {1, true}, {1, false}};
  for (const auto& run : runs) {
    if (!run.keptKeys) {
      ASSERT_TRUE(lib->db().exec("DELETE FROM sort_key_block; DELETE FROM sort_key").isOk());
    }
    RecordSorter sorter(order, nullptr);
    if (run.scanFrom) sorter.setScanFrom(run.scanFrom);
    std::vector<RecNo> sorted(all.rbegin(), all.rend());
    sorted.push_back(all[42]);
    ASSERT_TRUE(sorter.sort(*lib, sorted).isOk());
    std::vector<RecNo> wantTwice = want;
    wantTwice.insert(std::find(wantTwice.begin(), wantTwice.end(), all[42]), all[42]);
    EXPECT_EQ(sorted, wantTwice) << run.scanFrom << " " << run.keptKeys;
  }
}

}  // namespace
}  // namespace OZ::Query::test
