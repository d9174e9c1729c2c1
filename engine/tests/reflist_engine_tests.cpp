// What the reference list asks of the engine beyond records and searches: the
// library's cached sort, sorting with progress, type-to-select and the rows of
// selected records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringImp.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/INotifyChangedRecord.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordListExtension.h"
#include "Refloom/IRecordParser.h"
#include "engine/tests/engine_test_support.h"

namespace {

using F = HVServices::Fields;

using Ovalith::CBasePtr;

const char* const kByTitle =
    "<recordlist_sort><key id=\"3\" ascending=\"true\"/></recordlist_sort>";
const char* const kByTitleDescending =
    "<recordlist_sort><key id=\"3\" ascending=\"false\"/></recordlist_sort>";

// A list of another implementation than the engine's: keys read one at a time.
class KeysList : public Ovalith::CBaseObject<HVServices::IRecordList> {
 public:
  explicit KeysList(std::vector<std::string> keys) : m_keys(std::move(keys)) {}
  std::int64_t GetCount() noexcept override { return static_cast<std::int64_t>(m_keys.size()); }
  HVServices::HVResult GetRecordKey(std::int64_t index,
                                    HVServices::IString** key) noexcept override {
    if (!key || index < 0 || index >= GetCount()) return HVServices::kErrGeneric;
    *key = HVServices::IStringImp::CreateInstance(m_keys[static_cast<std::size_t>(index)].c_str());
    (*key)->AddRef();
    return HVServices::kNoError;
  }
  HVServices::HVResult GetRecordDatabase(const char*, HVServices::IDatabase**) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult SortRecords(const char*) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult AddRecordKey(const char*) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult CopyRange(std::int64_t, std::int64_t,
                                 HVServices::IRecordList**) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult RemoveAll() noexcept override { return HVServices::kErrGeneric; }
  HVServices::HVResult AppendList(IRecordList*) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult Union(IRecordList*) noexcept override { return HVServices::kErrGeneric; }
  HVServices::HVResult Copy(IRecordList**) noexcept override { return HVServices::kErrGeneric; }
  HVServices::HVResult Intersect(IRecordList*) noexcept override { return HVServices::kErrGeneric; }
  HVServices::HVResult Difference(IRecordList*) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult RemoveList(IRecordList*) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult RemoveRecordKey(const char*) noexcept override {
    return HVServices::kErrGeneric;
  }

 private:
  std::vector<std::string> m_keys;
};

// The rows the engine reports, in order.
class Rows : public Refloom::IRecordListExtension::IDoForSelectedSink {
 public:
  bool OnSelected(std::int32_t row) noexcept override {
    seen.push_back(row);
    return true;
  }
  std::vector<std::int32_t> seen;
};

class RecordListEngineTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    lists = extensionOf<Refloom::IRecordListExtension>(HVServices::ExtensionID::kRecordList);
    ASSERT_TRUE(parser && lists);
    for (const wchar_t* title : {L"Delta", L"alpha", L"Charlie", L"Bravo"})
      keys.push_back(add(title));
  }

  std::string add(const std::wstring& title, const std::wstring& author = L"Doe, Jane") {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
    HVServices::IFormatServiceCallback::TextAttributes look;
    for (const auto& [id, text] : {std::pair<int, std::wstring>{3, title}, {4, author}}) {
      EXPECT_EQ(record->BeginField(id), 0);
      EXPECT_EQ(record->AddFieldText(id, text.c_str(), look), 0);
      EXPECT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0);
    return key ? key->c_str() : std::string();
  }
  std::vector<std::wstring> titles(HVServices::IRecordList* list) {
    std::vector<std::wstring> out;
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      CBasePtr<Refloom::IParsedRecord> record;
      CBasePtr<HVServices::IWideString> text;
      if (list->GetRecordKey(i, key.Out()) == 0 &&
          parser->OpenRecord(db.get(), key->c_str(), record.Out()) == 0 &&
          record->GetFieldText(F::kTitle, text.Out()) == 0)
        out.push_back(text->c_str());
      else
        out.push_back(L"<failed>");
    }
    return out;
  }
  CBasePtr<HVServices::IRecordList> all() {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(db->GetAllRecords(list.Out()), 0);
    return list;
  }
  std::vector<std::wstring> cachedTitles(std::string* xml = nullptr) {
    CBasePtr<HVServices::IString> spec;
    CBasePtr<HVServices::IRecordList> cached;
    const auto rc = extension->GetCachedSort(db.get(), spec.Out(), cached.Out());
    if (rc != 0) return {L"<code " + std::to_wstring(rc) + L">"};
    if (xml) *xml = spec ? spec->c_str() : "";
    return titles(cached.get());
  }

  std::vector<std::string> keysOf(HVServices::IRecordList* list) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      out.push_back(list->GetRecordKey(i, key.Out()) == 0 ? key->c_str() : "<failed>");
    }
    return out;
  }
  // The engine's list of these keys, in order, repeats kept.
  CBasePtr<HVServices::IRecordList> listOf(const std::vector<std::string>& entries) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(service->CreateRecordList(list.Out()), 0);
    for (const std::string& k : entries) {
      CBasePtr<HVServices::IRecordList> one;
      EXPECT_EQ(service->CreateRecordList(one.Out()), 0);
      EXPECT_EQ(one->AddRecordKey(k.c_str()), 0) << k;
      EXPECT_EQ(list->AppendList(one.get()), 0);
    }
    return list;
  }

  Refloom::IRecordParser* parser = nullptr;
  Refloom::IRecordListExtension* lists = nullptr;
  std::vector<std::string> keys;
};

TEST_F(RecordListEngineTest, TheLibrarysSortIsCachedAndReadBackAfterAReopen) {
  EXPECT_EQ(cachedTitles(), std::vector<std::wstring>{L"<code 23008>"});
  CBasePtr<HVServices::IRecordList> library = all();
  ASSERT_EQ(extension->SortAndCacheRecords(db.get(), kByTitle, library.get()), 0);
  const std::vector<std::wstring> sorted{L"alpha", L"Bravo", L"Charlie", L"Delta"};
  EXPECT_EQ(titles(library.get()), sorted);

  ASSERT_EQ(db->Close(), 0);
  db = nullptr;
  ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0);
  std::string xml;
  EXPECT_EQ(cachedTitles(&xml), sorted);
  EXPECT_EQ(xml, kByTitle);

  // A record added since: the cache is sorted again and takes it in its place.
  add(L"Beta");
  EXPECT_EQ(cachedTitles(),
            (std::vector<std::wstring>{L"alpha", L"Beta", L"Bravo", L"Charlie", L"Delta"}));
}

TEST_F(RecordListEngineTest, AListAsLongAsTheLibraryButNotTheLibraryIsNotCached) {
  CBasePtr<HVServices::IRecordList> library = all();
  ASSERT_EQ(extension->SortAndCacheRecords(db.get(), kByTitle, library.get()), 0);
  // Four records, as many as the library, but one of another library.
  CBasePtr<HVServices::IDatabase> second;
  ASSERT_EQ(service->CreateDatabase(path("Second").c_str(), 0, second.Out()), 0);
  CBasePtr<Refloom::IParsedRecord> stranger;
  ASSERT_EQ(parser->NewRecord(second.get(), stranger.Out()), 0);
  CBasePtr<HVServices::IString> strangerKey;
  ASSERT_EQ(stranger->Save(0, strangerKey.Out()), 0);
  CBasePtr<HVServices::IRecordList> other;
  ASSERT_EQ(service->CreateRecordList(other.Out()), 0);
  for (const std::string& k : {keys[0], keys[1], keys[2], std::string(strangerKey->c_str())})
    ASSERT_EQ(other->AddRecordKey(k.c_str()), 0);
  ASSERT_EQ(other->GetCount(), db->GetRecordCount());
  ASSERT_EQ(extension->SortAndCacheRecords(db.get(), kByTitleDescending, other.get()), 0);
  EXPECT_EQ(other->GetCount(), 4);
  std::string xml;
  EXPECT_EQ(cachedTitles(&xml),
            (std::vector<std::wstring>{L"alpha", L"Bravo", L"Charlie", L"Delta"}));
  EXPECT_EQ(xml, kByTitle);
  // The library itself, in another order, replaces the cache.
  library = all();
  ASSERT_EQ(extension->SortAndCacheRecords(db.get(), kByTitleDescending, library.get()), 0);
  EXPECT_EQ(cachedTitles(&xml),
            (std::vector<std::wstring>{L"Delta", L"Charlie", L"Bravo", L"alpha"}));
  EXPECT_EQ(xml, kByTitleDescending);
  CBasePtr<engine_test::CancellingProgress> progress(new engine_test::CancellingProgress(10));
  ASSERT_EQ(extension->RedoCachedSort(db.get(), progress.get()), 0);
  EXPECT_EQ(progress->ended, 1);
  stranger = nullptr;
  ASSERT_EQ(second->Close(), 0);
}

TEST_F(RecordListEngineTest, SortingWithProgressTypeToSelectAndSelectedRows) {
  CBasePtr<HVServices::IRecordList> list = all();
  CBasePtr<engine_test::CancellingProgress> progress(new engine_test::CancellingProgress(10));
  ASSERT_EQ(lists->SortRecordList(list.get(), kByTitle, progress.get(), 1), 0);
  EXPECT_EQ(titles(list.get()),
            (std::vector<std::wstring>{L"alpha", L"Bravo", L"Charlie", L"Delta"}));
  EXPECT_EQ(progress->begun, 1);
  EXPECT_EQ(progress->ended, 1);
  // A cancel leaves the order as it was.
  CBasePtr<engine_test::CancellingProgress> cancel(new engine_test::CancellingProgress(0));
  EXPECT_EQ(lists->SortRecordList(list.get(), kByTitleDescending, cancel.get(), 1),
            HVServices::kErrCancelled);
  EXPECT_EQ(titles(list.get()).front(), L"alpha");

  struct Case {
    const char* prefix;
    std::int64_t row;
  } cases[] = {{"c", 2}, {"BR", 1}, {"\xC3\xA1l", 0}, {"z", -1}};
  for (const Case& c : cases) {
    std::int64_t row = -2;
    const auto rc = lists->TypeToSelect(list.get(), c.prefix, kByTitle, &row);
    EXPECT_EQ(row, c.row) << c.prefix;
    EXPECT_EQ(rc, c.row < 0 ? HVServices::kErrNoProperty : 0) << c.prefix;
  }

  Rows rows;
  CBasePtr<HVServices::IRecordList> selected;
  ASSERT_EQ(service->CreateRecordList(selected.Out()), 0);
  ASSERT_EQ(selected->AddRecordKey(keys[0].c_str()), 0);  // Delta
  ASSERT_EQ(selected->AddRecordKey(keys[1].c_str()), 0);  // alpha
  ASSERT_EQ(lists->DoForSelected(list.get(), selected.get(), &rows), 0);
  EXPECT_EQ(rows.seen, (std::vector<std::int32_t>{0, 3}));
}

// The set operations give new lists in the first list's order and leave both lists as they
// were, for lists of the engine's or of another implementation, of two libraries and with a
// record twice; the rows of a selection of one and of many come in the shown list's order.
TEST_F(RecordListEngineTest, SetOperationsAndSelectedRowsReadListsWhereTheyAre) {
  CBasePtr<HVServices::IDatabase> second;
  ASSERT_EQ(service->CreateDatabase(path("Second").c_str(), 0, second.Out()), 0);
  std::vector<std::string> others;
  for (int i = 0; i < 3; ++i) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(parser->NewRecord(second.get(), record.Out()), 0);
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
    others.push_back(key->c_str());
  }
  // Records of 30 or more make the lookup of a list by bits or by hash, not by a search.
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i)
    many.push_back(add(L"Many " + std::to_wstring(i)));
  const auto& k = keys;
  const auto& o = others;
  auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<std::string> a, b;
    std::vector<std::string> both, onlyA, united;
    std::vector<std::int32_t> rows;  // of a that b holds
  } cases[] = {
      {"the first list's order",
       {k[3], k[0], k[2]},
       {k[2], k[3]},
       {k[3], k[2]},
       {k[0]},
       {k[3], k[0], k[2]},
       {0, 2}},
      {"two libraries",
       {o[0], k[0], o[1], k[1]},
       {k[1], o[1], o[2]},
       {o[1], k[1]},
       {o[0], k[0]},
       {o[0], k[0], o[1], k[1], o[2]},
       {2, 3}},
      {"the same number in another library",
       {k[0], k[1]},
       {o[0]},
       {},
       {k[0], k[1]},
       {k[0], k[1], o[0]},
       {}},
      {"a record twice",
       {k[1], k[0], k[1]},
       {k[1], k[2], k[2]},
       {k[1], k[1]},
       {k[0]},
       {k[1], k[0], k[1], k[2]},
       {0, 2}},
      {"an empty second list", {k[0], k[1]}, {}, {}, {k[0], k[1]}, {k[0], k[1]}, {}},
      {"an empty first list", {}, {k[0]}, {}, {}, {k[0]}, {}},
      {"a selection of many",
       joined({o[0]}, many),
       joined({k[2]}, many),
       many,
       {o[0]},
       joined(joined({o[0]}, many), {k[2]}),
       [] {
         std::vector<std::int32_t> r;
         for (std::int32_t i = 1; i <= 30; ++i)
           r.push_back(i);
         return r;
       }()},
      {"many, a selection of one",
       many,
       {many[17]},
       {many[17]},
       [&] {
         std::vector<std::string> rest = many;
         rest.erase(rest.begin() + 17);
         return rest;
       }(),
       many,
       {17}},
  };
  for (const Case& c : cases) {
    for (const bool foreign : {false, true}) {
      const std::string what = std::string(c.what) + (foreign ? ", another kind of list" : "");
      CBasePtr<HVServices::IRecordList> a = listOf(c.a), b;
      if (foreign)
        b = new KeysList(c.b);
      else
        b = listOf(c.b);
      CBasePtr<HVServices::IRecordList> result;
      ASSERT_EQ(lists->Intersection(a.get(), b.get(), result.Out()), 0) << what;
      EXPECT_EQ(keysOf(result.get()), c.both) << what;
      ASSERT_EQ(lists->Difference(a.get(), b.get(), result.Out()), 0) << what;
      EXPECT_EQ(keysOf(result.get()), c.onlyA) << what;
      ASSERT_EQ(lists->Union(a.get(), b.get(), result.Out()), 0) << what;
      EXPECT_EQ(keysOf(result.get()), c.united) << what;
      ASSERT_EQ(lists->Copy(a.get(), result.Out()), 0) << what;
      EXPECT_EQ(keysOf(result.get()), c.a) << what;
      Rows rows;
      ASSERT_EQ(lists->DoForSelected(a.get(), b.get(), &rows), 0) << what;
      EXPECT_EQ(rows.seen, c.rows) << what;
      // With the kinds the other way round: a foreign list shown, the engine's selected.
      if (foreign) {
        CBasePtr<HVServices::IRecordList> shown(new KeysList(c.a));
        CBasePtr<HVServices::IRecordList> chosen = listOf(c.b);
        ASSERT_EQ(lists->Intersection(shown.get(), chosen.get(), result.Out()), 0) << what;
        EXPECT_EQ(keysOf(result.get()), c.both) << what;
        Rows foreignRows;
        ASSERT_EQ(lists->DoForSelected(shown.get(), chosen.get(), &foreignRows), 0) << what;
        EXPECT_EQ(foreignRows.seen, c.rows) << what;
      }
      EXPECT_EQ(keysOf(a.get()), c.a) << what;
      EXPECT_EQ(keysOf(b.get()), c.b) << what;
    }
  }
  ASSERT_EQ(second->Close(), 0);
}

TEST_F(RecordListEngineTest, TheTextOfRecordsIsTheirTemporaryCitations) {
  const std::string dated = add(L"Echo", L"O'Brien, Pat\rDoe, Jane");
  CBasePtr<HVServices::IRecordList> list;
  ASSERT_EQ(service->CreateRecordList(list.Out()), 0);
  for (const std::string& k : {keys[1], dated})
    ASSERT_EQ(list->AddRecordKey(k.c_str()), 0);
  std::int64_t first = 0, second = 0;
  ASSERT_EQ(db->GetRecordNumber(keys[1].c_str(), &first), 0);
  ASSERT_EQ(db->GetRecordNumber(dated.c_str(), &second), 0);
  CBasePtr<HVServices::IWideString> text;
  ASSERT_EQ(lists->TextOfRecords(list.get(), text.Out(), nullptr), 0);
  EXPECT_EQ(std::wstring(text->c_str()),
            L"{Doe #" + std::to_wstring(first) + L"}{O'Brien #" + std::to_wstring(second) + L"}");
}

TEST_F(RecordListEngineTest, TheChangedRecordNoticesAnswer) {
  auto* notify =
      extensionOf<Refloom::INotifyChangedRecord>(HVServices::ExtensionID::kNotifyChangedRecord);
  ASSERT_TRUE(notify);
  int record = 0;
  EXPECT_EQ(notify->RecordShown(&record), 0);
  EXPECT_EQ(notify->RecordSaved(nullptr), 0);
}

}  // namespace
