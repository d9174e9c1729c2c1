// Record lists formatted again and again, as a subject bibliography formats a reference under
// each of its terms: the entries kept from one list serve the next only where they read as
// the list would make them, in every style that ships, and never once a reference changed.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "engine/src/format/FormatJob.h"
#include "engine/src/format/ListEntryCache.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/tests/format_fixture.h"
#include "formats/stylefile/StyleFile.h"
#include "pf/XmlEscaping.h"

namespace {

using namespace OZ::Format;

// The styles whose entries or citations show the running number: nothing of them is kept.
bool Numbers(const std::string& style) {
  return style == "Numbered" || style == "Vancouver";
}

std::filesystem::path Fixture() {
  return std::filesystem::path(REFLOOM_TEST_DATA_DIR) / "format" / "fixture-library.txt";
}

// Record lists over the fixture's 32 references ("1:1" is the first): the pairs that cite
// alike together and apart, works of the same authors in a row and apart, a reference
// listed twice, overlapping runs, the whole list both ways and lists drawn at random, each again
// later.
struct List {
  std::vector<int> references;
  std::int64_t start = 1;
};

std::vector<List> Lists() {
  std::vector<List> lists = {
      {{13, 14, 1, 2, 17}}, {{13, 15, 16}, 4},  {{14}},         {{2, 17, 9, 10}},
      {{19, 20, 21}},       {{20, 19, 21, 20}}, {{21, 19}, 30}, {{1, 13, 20, 14}},
      {{5, 11, 12, 30, 3}}, {{15}, 2},          {{16, 15}},     {{19, 20}},
      {{16, 13}},           {{13, 16, 14}},     {{1, 16}},      {{16}},
  };
  List all, reversed{{}, 100};
  for (int i = 1; i <= 32; ++i) {
    all.references.push_back(i);
    reversed.references.insert(reversed.references.begin(), i);
  }
  lists.push_back(all);
  lists.push_back(reversed);
  // The same generator everywhere: the lists are the same on every machine.
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int n = 0; n < 40; ++n) {
    List list{{}, next(3) == 0 ? 1 + static_cast<std::int64_t>(next(50)) : 1};
    const std::uint32_t size = 1 + next(12);
    for (std::uint32_t k = 0; k < size; ++k)
      list.references.push_back(1 + static_cast<int>(next(32)));
    lists.push_back(list);
  }
  const std::vector<List> once = lists;
  lists.insert(lists.end(), once.begin(), once.end());
  return lists;
}

std::string Shown(const std::vector<FormattedItem>& items) {
  std::string out;
  for (const FormattedItem& item : items) {
    out += std::to_string(static_cast<int>(item.kind)) + (item.hangingIndent ? "h " : " ");
    out += OZ::Store::TextCodec::toUtf8(Ovalith::StyleMarkup::Format(item.text)) + "\n";
  }
  return out;
}

bool Same(const std::vector<FormattedItem>& a, const std::vector<FormattedItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].hangingIndent != b[i].hangingIndent ||
        a[i].alignment != b[i].alignment || a[i].text != b[i].text ||
        a[i].text.runs.GetSize() != b[i].text.runs.GetSize())
      return false;
  return true;
}

// The fixture's references in memory, read as the engine reads a library's.
class ListEntryCacheTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const OZ::Store::RefTypeTable& types = OZ::Store::RefTypeTable::defaults();
    int n = 0;
    for (const format_test::FixtureReference& reference : format_test::ReadFixture(Fixture())) {
      const OZ::Store::RefTypeEntry* type = types.byName(reference.type);
      ASSERT_TRUE(type) << reference.type;
      OZ::Store::RecordData data;
      data.recno = ++n;
      data.refType = type->id;
      for (const auto& [id, text] : reference.fields)
        data.setField(id, OZ::Store::StyledText(text));
      records["1:" + std::to_string(n)] = data;
    }
    ASSERT_EQ(records.size(), 32u);
  }

  FormatJob Job(ListEntryCache* cache) {
    FormatJob job(styles, [this](const std::string& key, std::string& error) {
      ++reads;
      auto at = records.find(key);
      if (at == records.end()) {
        error = "no record " + key;
        return std::unique_ptr<FormatRecord>();
      }
      const OZ::Store::RefTypeTable& types = OZ::Store::RefTypeTable::defaults();
      const OZ::Store::RefTypeEntry* type = types.byId(at->second.refType);
      return std::make_unique<FormatRecord>(key, at->second,
                                            types.globalToLocal(at->second.refType),
                                            OZ::Store::TextCodec::toWide(type->name));
    });
    job.SetListCache(cache);
    return job;
  }

  std::vector<FormattedItem> Run(const List& list, ListEntryCache* cache) {
    FormatRequest request;
    request.listRequest = true;
    request.style = OZ::Store::TextCodec::toWide(format_test::StyleFilePath(GetParam()));
    request.startingNumber = list.start;
    std::vector<std::string> keys;
    for (int i : list.references)
      keys.push_back("1:" + std::to_string(i));
    std::vector<FormattedItem> out;
    std::string error;
    EXPECT_TRUE(Job(cache).RunList(request, keys, out, error)) << error;
    return out;
  }

  StyleStore styles;
  std::map<std::string, OZ::Store::RecordData> records;
  int reads = 0;
};

// Every list reads as formatted afresh: with the entries kept whole, and with so little
// room that they keep going and coming.
TEST_P(ListEntryCacheTest, ListsReadAsFormattedAfreshWhateverWasKept) {
  for (const std::size_t budget : {ListEntryCache::kDefaultBudget, std::size_t{3000}}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    ListEntryCache cache(budget);
    for (const List& list : Lists()) {
      const std::vector<FormattedItem> afresh = Run(list, nullptr);
      const std::vector<FormattedItem> reused = Run(list, &cache);
      EXPECT_TRUE(Same(afresh, reused)) << "afresh:\n"
                                        << Shown(afresh) << "reused:\n"
                                        << Shown(reused);
    }
    if (budget == ListEntryCache::kDefaultBudget) {
      EXPECT_EQ(cache.size() == 0, Numbers(GetParam()));
    } else {
      EXPECT_LE(cache.bytes(), budget + 2048);
    }
  }
}

// A list formatted again reads only the references it has to tell apart; a style that
// numbers its entries reads them all each time.
TEST_P(ListEntryCacheTest, AListFormattedAgainReadsOnlyWhatItTellsApart) {
  ListEntryCache cache;
  const List distinct{{3, 4, 6, 7, 8, 19, 21, 30}};
  (void)Run(distinct, &cache);
  reads = 0;
  (void)Run(distinct, &cache);
  EXPECT_EQ(reads, Numbers(GetParam()) ? 8 : 0);
}

INSTANTIATE_TEST_SUITE_P(BuiltInStyles, ListEntryCacheTest,
                         ::testing::ValuesIn(format_test::kBuiltInStyles),
                         format_test::StyleTestName);

// Through the record-list service over a library: an edited reference and a changed style
// are formatted anew.
class ListEntryCacheServiceTest : public format_test::FormatLibraryTest {
 protected:
  std::vector<std::string> FormatList(const std::vector<std::string>& keys,
                                      const std::string& style) {
    Ovalith::CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(service->CreateRecordList(list.Out()), 0);
    for (const std::string& key : keys)
      EXPECT_EQ(list->AddRecordKey(key.c_str()), 0);
    auto* formatter =
        extensionOf<Refloom::IFormatRecordListService>(HVServices::ExtensionID::kFormatRecordList);
    Ovalith::CBasePtr<format_test::RecordingCallback> callback(new format_test::RecordingCallback);
    const std::string xml =
        "<format_reflist><style>" + pf::xmlEscaped(style) + "</style></format_reflist>";
    EXPECT_EQ(formatter->FormatRecordList(list.get(), xml.c_str(), callback.get(), nullptr), 0);
    return callback->Lines();
  }

  void SetTitle(const std::string& key, const std::wstring& title) {
    auto* parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    Ovalith::CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(parser->OpenRecord(db.get(), key.c_str(), record.Out()), 0);
    HVServices::IFormatServiceCallback::TextAttributes plain;
    ASSERT_EQ(record->BeginField(HVServices::Fields::kTitle), 0);
    ASSERT_EQ(record->AddFieldText(HVServices::Fields::kTitle, title.c_str(), plain), 0);
    ASSERT_EQ(record->EndField(HVServices::Fields::kTitle), 0);
    Ovalith::CBasePtr<HVServices::IString> saved;
    ASSERT_EQ(record->Save(0, saved.Out()), 0);
  }
};

TEST_F(ListEntryCacheServiceTest, AnEditedReferenceAndAChangedStyleAreFormattedAnew) {
  const std::vector<std::string> keys = LoadFixture(Fixture());
  const std::vector<std::string> list = {keys[2], keys[0]};
  const std::string style = StylePath("Author-Date");
  const std::vector<std::string> first = FormatList(list, style);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[1].find("Tide-driven sediment transport"), std::string::npos) << first[1];
  EXPECT_EQ(FormatList(list, style), first);

  SetTitle(keys[0], L"Sediment of the outer estuary");
  const std::vector<std::string> edited = FormatList(list, style);
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_EQ(edited[0], first[0]);
  EXPECT_NE(edited[1].find("Sediment of the outer estuary"), std::string::npos) << edited[1];

  // A copy of the style with another text before each entry, written over the first.
  const std::filesystem::path copy = dir.path() / "Subject layout.ozs";
  std::filesystem::copy_file(style, copy);
  ASSERT_EQ(FormatList(list, copy.string()), edited);
  Ovalith::BibStyleRec layout;
  ASSERT_TRUE(Ovalith::StyleFile::ReadStyle(copy, layout, Ovalith::StyleFile::Codes::kStyleOnly));
  Ovalith::GroupRec mark;
  mark.prefix = CStyledString(L"\u2022 ");
  layout.bibliography.startWith = {mark};
  ASSERT_TRUE(Ovalith::StyleFile::SaveStyle(copy, layout));
  std::filesystem::last_write_time(
      copy, std::filesystem::last_write_time(copy) + std::chrono::seconds(2));
  const std::vector<std::string> marked = FormatList(list, copy.string());
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_NE(marked[1].find("\u2022 "), std::string::npos) << marked[1];
  EXPECT_EQ(edited[1].find("\u2022 "), std::string::npos) << edited[1];
}

}  // namespace
