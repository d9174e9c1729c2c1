#include <gtest/gtest.h>

#include <map>
#include <string>

#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/IRetractionWatchListImp.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/core/Controllers/IWideStringListImp.h"
#include "app/core/Controllers/IWideStyledStringImp.h"
#include "foundation/Common/CStyledString.h"

namespace {

using Controller::PrivateToControllerImplementations::IRetractionWatchListImp;
using Transfer::RetractionWatch::NoticeList;

TEST(ValueObjects, StringListsKeepCopiesInOrder) {
  Ovalith::CBasePtr<HVServices::IStringList> list(HVServices::IStringListImp::CreateInstance());
  std::string first = "first";
  list->push_back(first.c_str());
  list->push_back("zweite \xc3\xa4");
  first = "changed";
  EXPECT_EQ(list->size(), 2u);
  EXPECT_STREQ(list->item(0), "first");
  EXPECT_STREQ(list->item(1), "zweite \xc3\xa4");
  EXPECT_EQ(list->item(2), nullptr);
  EXPECT_EQ(list->item(-1), nullptr);

  Ovalith::CBasePtr<HVServices::IWideStringList> wide(
      HVServices::IWideStringListImp::CreateInstance());
  wide->push_back(L"a.pdf");
  wide->push_back(nullptr);
  EXPECT_EQ(wide->size(), 2u);
  EXPECT_STREQ(wide->item(0), L"a.pdf");
  EXPECT_STREQ(wide->item(1), L"");
}

TEST(ValueObjects, StyledStringReportsRunsAsTheEngineReadsThem) {
  Ovalith::CBasePtr<Refloom::IWideStyledString> plain(
      Refloom::IWideStyledStringImp::CreateInstance(nullptr));
  Refloom::IWideStyledString::RunAttributes a;
  EXPECT_EQ(plain->length(), 0);
  EXPECT_EQ(plain->count_style_runs(), 0);
  a.length = 9;
  EXPECT_TRUE(plain->get_style_run(0, &a));  // one default run
  EXPECT_EQ(a.length, 0);
  EXPECT_EQ(a.fontName[0], 0);
  EXPECT_FALSE(plain->get_style_run(1, &a));
  EXPECT_FALSE(plain->get_style_run(-1, &a));

  CStyledString text(L"ab");
  CStyleRunElement run;
  run.face = 0xFF;  // bits 0x08, 0x10 and 0x80 do not reach the engine
  run.size = 12;
  run.length = 3;
  run.SetFontName(std::wstring(100, L'x'));  // kept to 63 characters
  text.AddStyledText(L"cde", 3, run);
  Ovalith::CBasePtr<Refloom::IWideStyledString> styled(
      Refloom::IWideStyledStringImp::CreateInstance(&text));
  text.text = L"changed";  // the object holds a copy
  EXPECT_STREQ(styled->c_str(), L"abcde");
  EXPECT_EQ(styled->length(), 5);
  ASSERT_EQ(styled->count_style_runs(), 2);
  ASSERT_TRUE(styled->get_style_run(1, &a));
  EXPECT_EQ(a.length, 3);
  EXPECT_EQ(a.style, 0x67);
  EXPECT_EQ(a.size, 12);
  EXPECT_EQ(std::wstring(a.fontName), std::wstring(63, L'x'));

  // assign copies runs one by one, without merging neighbours of the same style.
  CStyledString twoPlain;
  twoPlain.text = L"aabb";
  CStyleRunElement plainRun;
  plainRun.length = 2;
  twoPlain.runs.Add(plainRun);
  twoPlain.runs.Add(plainRun);
  styled->assign(twoPlain);
  EXPECT_EQ(styled->count_style_runs(), 2);
  EXPECT_STREQ(styled->c_str(), L"aabb");
}

// Details as the sync client fills them: the notice list held by address.
class FakeDetails : public Ovalith::CBaseObject<Transfer::ITransferDetails> {
 public:
  explicit FakeDetails(NoticeList* notices, int* deaths) : m_notices(notices), m_deaths(deaths) {}
  ~FakeDetails() override { ++*m_deaths; }
  std::int32_t GetInfo(const char*, HVServices::IString**) noexcept override { return 14; }
  std::int32_t GetInfo(const wchar_t*, HVServices::IWideString**) noexcept override { return 14; }
  std::int32_t GetInfo(const wchar_t*, std::int64_t&) noexcept override { return 14; }
  std::int32_t GetInfo(const wchar_t* key, void** value) noexcept override {
    if (!m_notices || std::wstring(key) != Transfer::RetractionWatch::kRetractions) return 14;
    *value = m_notices;
    return 0;
  }
  std::int32_t SetInfo(const char*, const char*) noexcept override { return 0; }
  std::int32_t SetInfo(const wchar_t*, const wchar_t*) noexcept override { return 0; }
  std::int32_t SetInfo(const wchar_t*, void*) noexcept override { return 0; }
  std::int32_t SetInfo(const wchar_t*, std::int64_t) noexcept override { return 0; }

 private:
  NoticeList* m_notices;
  int* m_deaths;
};

TEST(ValueObjects, RetractionNoticesAreReadFromTheDetails) {
  NoticeList notices = {
      {{"id", "101"},
       {"originalPaperDoi", "10.1/x"},
       {"reason", "Data fabrication"},
       {"urls", "https://a;https://b"}},
      {{"id", "102"}},        // no reason: empty texts
      {{"id", "10x"}},        // not a number
      {{"reason", "no id"}},  // no id at all
  };
  int deaths = 0;
  {
    Ovalith::CBasePtr<Refloom::IRetractionWatchList> list(
        IRetractionWatchListImp::CreateInstance(new FakeDetails(&notices, &deaths)));
    EXPECT_EQ(list->GetCount(), 4u);

    std::uint32_t id = 0;
    HVServices::IString* doi = nullptr;
    HVServices::IString* pmid = nullptr;
    HVServices::IString* reason = nullptr;
    HVServices::IString* urls = nullptr;
    ASSERT_EQ(list->GetItem(0, &id, &doi, &pmid, &reason, &urls), 0);
    EXPECT_EQ(id, 101u);
    EXPECT_STREQ(doi->c_str(), "10.1/x");
    EXPECT_STREQ(pmid->c_str(), "");
    EXPECT_STREQ(reason->c_str(), "Data fabrication");
    EXPECT_STREQ(urls->c_str(), "https://a;https://b");
    // A second read releases the strings of the first.
    ASSERT_EQ(list->GetItem(1, &id, &doi, &pmid, &reason, &urls), 0);
    EXPECT_EQ(id, 102u);
    EXPECT_STREQ(reason->c_str(), "");

    EXPECT_EQ(list->GetItem(2, &id, &doi, &pmid, &reason, &urls), HVServices::kErrMemory);
    EXPECT_EQ(list->GetItem(3, &id, &doi, &pmid, &reason, &urls), HVServices::kErrMemory);
    EXPECT_EQ(list->GetItem(4, &id, &doi, &pmid, &reason, &urls), HVServices::kErrMemory);
    EXPECT_EQ(id, 102u);  // failures write nothing
    for (auto* s : {doi, pmid, reason, urls})
      s->Release();
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);  // the list held the details' only reference
}

TEST(ValueObjects, RetractionListWithoutNotices) {
  int deaths = 0;
  Ovalith::CBasePtr<Refloom::IRetractionWatchList> none(
      IRetractionWatchListImp::CreateInstance(nullptr));
  EXPECT_EQ(none->GetCount(), 0u);
  std::uint32_t id = 7;
  EXPECT_EQ(none->GetItem(0, &id, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(id, 7u);
  Ovalith::CBasePtr<Refloom::IRetractionWatchList> empty(
      IRetractionWatchListImp::CreateInstance(new FakeDetails(nullptr, &deaths)));
  EXPECT_EQ(empty->GetCount(), 0u);
}

}  // namespace
