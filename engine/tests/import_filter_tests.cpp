// Import filter files: the file format and extension 106 that reads and writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IFilterList.h"
#include "Refloom/IFilterService.h"
#include "engine/src/import/FilterFile.h"
#include "engine/src/import/FilterParamTable.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/import/CConnectionService.h"
#include "engine/src/services/import/CFilterService.h"
#include "engine/tests/engine_test_support.h"
#include "pf/FileInfo.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace {

namespace fs = std::filesystem;
using OZ::Import::FilterDocument;
using OZ::Import::FilterFile;
namespace P = OZ::Import::FilterParam;

const fs::path kFilterData = fs::path(REFLOOM_TEST_DATA_DIR) / "import" / "filters";

std::wstring param(Refloom::IFilter* filter, std::int32_t id, std::int32_t modifier = 0) {
  Ovalith::CBasePtr<HVServices::IWideString> value;
  if (filter->GetParam(id, modifier, value.Out()) != 0 || !value) return L"<absent>";
  return value->c_str();
}

TEST(FilterFile, WritingWhatWasReadGivesTheSameBytes) {
  FilterDocument doc;
  doc.set(P::kCategory, 0, L"Médecine & <biologie>");
  doc.set(P::kComments, 0, L"  two\rlines\nand a\ttab  ");
  doc.set(P::kTemplateTag, P::typedIndex(1, 17), L"TI  - ");
  doc.set(P::kTemplateFields, P::typedIndex(1, 17), L"{Title}");
  doc.set(P::kTemplateTag, P::typedIndex(0, 6), L"AU  - ");
  doc.set(P::kFieldOmit, 3, L".\r;\r");
  doc.set(P::kSourceLabel, 2, L"Vendor");
  doc.set(123, 456, L"an id no version knows yet");
  doc.set(P::kLayout, 7, L"a modifier a single setting never has");

  const std::string first = FilterFile::write(doc);
  FilterDocument again;
  ASSERT_TRUE(FilterFile::parse(first, again).isOk());
  EXPECT_EQ(again.values(), doc.values());
  EXPECT_EQ(FilterFile::write(again), first);
  // Templates of one row stay together, types and rows in order.
  EXPECT_LT(first.find("type=\"6\" index=\"0\""), first.find("type=\"17\" index=\"1\""));
  EXPECT_NE(first.find("<param id=\"123\" modifier=\"456\">"), std::string::npos);
  EXPECT_NE(first.find("&#xD;"), std::string::npos);  // a carriage return survives parsing
}

TEST(FilterFile, ALaterFormatKeepsWhatThisVersionDoesNotKnow) {
  pf::test::TempDir dir;
  FilterDocument doc;
  ASSERT_TRUE(FilterFile::read(kFilterData / "Later Format.ozf", doc).isOk());
  EXPECT_EQ(doc.text(P::kCategory), L"Medicine");
  EXPECT_EQ(doc.text(P::kComments), L"Line one\rline two  ");
  EXPECT_EQ(doc.text(99, 7), L"a setting of a later version");
  ASSERT_EQ(doc.foreignElements().size(), 1u);

  const fs::path saved = dir / "Saved.ozf";
  ASSERT_TRUE(FilterFile::save(doc, saved).isOk());
  const std::string once = pf::test::readFile(saved);
  FilterDocument reopened;
  ASSERT_TRUE(FilterFile::read(saved, reopened).isOk());
  ASSERT_TRUE(FilterFile::save(reopened, dir / "Again.ozf").isOk());
  EXPECT_EQ(pf::test::readFile(dir / "Again.ozf"), once);

  EXPECT_NE(once.find("<param id=\"99\" modifier=\"7\">a setting of a later version</param>"),
            std::string::npos);
  EXPECT_NE(once.find("<record-grouping mode=\"strict\"><rule at=\"start\">TY</rule> and "
                      "<rule>ER</rule></record-grouping>"),
            std::string::npos);
  EXPECT_NE(once.find("<filter format=\"3\">"), std::string::npos);
  EXPECT_EQ(once.find("never kept in a file"), std::string::npos);
  EXPECT_EQ(pf::FileInfo::of(saved.string())->typeCode(), FilterFile::kFilterTypeCode);
}

TEST(FilterFile, TextThatIsNoFilterIsRefused) {
  FilterDocument doc;
  for (const char* text : {"Refloom default import filter\nformat: placeholder 1\n",
                           "<?xml version=\"1.0\"?><style/>", "<filter><category>open"}) {
    SCOPED_TRACE(text);
    OZ::Store::Status status = FilterFile::parse(text, doc);
    EXPECT_FALSE(status.isOk());
    EXPECT_FALSE(status.message().empty());
  }
}

// A filter file is outside input: what no filter holds is refused whole, before it can make
// a list that a page or an import walks row by row take without end.
TEST(FilterFile, AFileBeyondWhatAFilterHoldsIsRefusedWhole) {
  const std::string head = "<filter format=\"1\">";
  std::string many = head;
  for (std::size_t i = 0; i <= FilterFile::kMaxSettings; ++i)
    many += "<category>c</category>";
  std::string deep = head;
  for (int i = 0; i < FilterFile::kMaxDepth + 2; ++i)
    deep += "<later>";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"too long",
       head + "<comments>" + std::string(FilterFile::kMaxFileBytes, 'x') + "</comments></filter>"},
      {"too many settings", many + "</filter>"},
      {"nested too deep", deep},
      {"a row past the last index", head + "<exception-tag index=\"" +
                                        std::to_string(FilterFile::kMaxIndex + 1) +
                                        "\">AU</exception-tag></filter>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterDocument doc;
    doc.set(P::kCategory, 0, L"kept");
    const OZ::Store::Status status = FilterFile::parse(c.text, doc);
    if (std::string(c.what) == "a row past the last index") {
      // The element is kept as one this version cannot read, and names no row.
      ASSERT_TRUE(status.isOk()) << status.message();
      EXPECT_EQ(doc.get(P::kExceptionCount, 0), L"0");
      continue;
    }
    EXPECT_FALSE(status.isOk());
    EXPECT_EQ(doc.text(P::kCategory), L"kept");  // nothing of the refused file read
  }
  // A file on disk is read no further than the limit.
  pf::test::TempDir dir("refloom-filter-limits");
  const fs::path big = dir.path() / "Big.ozf";
  {
    std::ofstream out(big, std::ios::binary);
    out << cases[0].text;
  }
  FilterDocument doc;
  EXPECT_FALSE(FilterFile::read(big, doc).isOk());
}

class FilterServiceTest : public engine_test::EngineRequestTest {
 protected:
  void SetUp() override {
    EngineRequestTest::SetUp();
    filters = extensionOf<Refloom::IFilterService>(HVServices::ExtensionID::kFilter);
    ASSERT_TRUE(filters);
    ASSERT_EQ(filters->SetFolder(dir.path().wstring().c_str()), 0);
  }
  pf::test::TempDir dir;
  Refloom::IFilterService* filters = nullptr;
};

TEST_F(FilterServiceTest, ANewFilterIsSavedListedFoundAndOpenedAgain) {
  Ovalith::CBasePtr<Refloom::IFilter> filter;
  ASSERT_EQ(filters->CreateNew(nullptr, filter.Out()), 0);
  EXPECT_EQ(param(filter.get(), P::kName), L"Untitled Filter");
  EXPECT_EQ(param(filter.get(), P::kPath), L"<absent>");
  EXPECT_EQ(param(filter.get(), P::kCategory), L"<absent>");
  ASSERT_EQ(filter->SetParam(P::kCategory, 0, L"Physics"), 0);
  ASSERT_EQ(filter->SetParam(P::kPassword, 0, L"secret"), 0);
  EXPECT_NE(filter->SetParam(P::kPath, 0, L"/elsewhere"), 0);

  const fs::path path = dir / "My Physics.ozf";
  ASSERT_EQ(filters->SaveFile(filter.get(), path.wstring().c_str(), true), 0);
  EXPECT_EQ(param(filter.get(), P::kName), L"My Physics");
  EXPECT_EQ(param(filter.get(), P::kBasedOn), L"Untitled Filter");
  EXPECT_EQ(param(filter.get(), P::kPath), path.wstring());
  EXPECT_EQ(pf::test::readFile(path).find("secret"), std::string::npos);

  const std::wstring full = path.wstring();
  for (const wchar_t* name : {L"My Physics", L"My Physics.ozf", full.c_str()}) {
    Ovalith::CBasePtr<HVServices::IWideString> found;
    ASSERT_EQ(filters->FindByName(name, found.Out()), 0) << name;
    EXPECT_EQ(std::wstring(found->c_str()), path.wstring());
  }
  Ovalith::CBasePtr<HVServices::IWideString> none;
  EXPECT_NE(filters->FindByName(L"../My Physics", none.Out()), 0);
  EXPECT_NE(filters->FindByName(L"Missing", none.Out()), 0);

  Ovalith::CBasePtr<Refloom::IFilterList> list;
  ASSERT_EQ(filters->GetFolderList(list.Out()), 0);
  ASSERT_EQ(list->GetCount(), 1);
  Ovalith::CBasePtr<Refloom::IFilter> listed;
  ASSERT_EQ(list->GetItem(0, listed.Out()), 0);
  EXPECT_EQ(param(listed.get(), P::kCategory), L"Physics");
  EXPECT_EQ(param(listed.get(), P::kName), L"My Physics");

  Ovalith::CBasePtr<Refloom::IFilter> reopened;
  ASSERT_EQ(filters->OpenFile(path.wstring().c_str(), reopened.Out(), 1), 0);
  EXPECT_EQ(param(reopened.get(), P::kCategory), L"Physics");
}

TEST_F(FilterServiceTest, TemplatesStoredRowByRowLeaveNoStaleRows) {
  Ovalith::CBasePtr<Refloom::IFilter> filter;
  ASSERT_EQ(filters->CreateNew(L"Templates", filter.Out()), 0);
  const std::int32_t type = 17;
  for (int row : {0, 1, 2}) {
    ASSERT_EQ(filter->SetParam(P::kTemplateTag, P::typedIndex(row, type), L"T"), 0);
    ASSERT_EQ(filter->SetParam(P::kTemplateFields, P::typedIndex(row, type), L"{Title}"), 0);
  }
  EXPECT_EQ(param(filter.get(), P::kTemplateCount, type), L"3");
  // The templates page stores again: the count first, then the rows it has (row 0 empty).
  ASSERT_EQ(filter->SetParam(P::kTemplateCount, type, L"0"), 0);
  ASSERT_EQ(filter->SetParam(P::kTemplateTag, P::typedIndex(1, type), L"AU"), 0);
  ASSERT_EQ(filter->SetParam(P::kTemplateFields, P::typedIndex(1, type), L"{Author}"), 0);
  EXPECT_EQ(param(filter.get(), P::kTemplateCount, type), L"2");
  EXPECT_EQ(param(filter.get(), P::kTemplateTag, P::typedIndex(0, type)), L"<absent>");
  EXPECT_EQ(param(filter.get(), P::kTemplateTag, P::typedIndex(2, type)), L"<absent>");
  EXPECT_EQ(param(filter.get(), P::kTemplateCount, 6), L"0");
}

TEST_F(FilterServiceTest, AFileThatIsNoFilterOpensNothingAndIsNotListed) {
  const fs::path bad = dir.write("Broken.ozf", "Refloom default import filter\n");
  Ovalith::CBasePtr<Refloom::IFilter> filter;
  EXPECT_NE(filters->OpenFile(bad.wstring().c_str(), filter.Out(), 1), 0);
  EXPECT_FALSE(filter);
  EXPECT_NE(filters->OpenFile((dir / "Missing.ozf").wstring().c_str(), filter.Out(), 1), 0);
  Ovalith::CBasePtr<Refloom::IFilterList> list;
  ASSERT_EQ(filters->GetFolderList(list.Out()), 0);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_NE(filters->SetFolder((dir / "nowhere").wstring().c_str()), 0);
}

// Connection files: extension 107 shares the filters' file format and adds the
// favourite connections, which every process reads from one file of the user's.
class ConnectionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(connections->SetFolder(dir.path().wstring().c_str()), 0); }
  std::vector<std::wstring> favorites(Refloom::IConnectionService& service) {
    Ovalith::CBasePtr<HVServices::IWideStringList> list;
    EXPECT_EQ(service.GetFavorites(list.Out()), 0);
    std::vector<std::wstring> out;
    for (std::uint32_t i = 0; list && i < list->size(); ++i)
      out.emplace_back(list->item(static_cast<std::int32_t>(i)));
    return out;
  }
  pf::test::TempDir dir;
  // Owned here: an engine service is the request's and never deletes itself.
  std::unique_ptr<ozcore::CConnectionService> connections =
      std::make_unique<ozcore::CConnectionService>(dir / "built-in",
                                                   dir / "support" / "favourites.txt");
};

TEST_F(ConnectionServiceTest, AConnectionSavedReopenedAndSavedAgainIsTheSameAndKeepsTheUnknown) {
  Ovalith::CBasePtr<Refloom::IFilter> connection;
  ASSERT_EQ(connections->CreateNew(nullptr, connection.Out()), 0);
  EXPECT_EQ(param(connection.get(), P::kName), L"Untitled Connection");
  for (auto [id, value] :
       std::initializer_list<std::pair<int, const wchar_t*>>{{56, L"localhost"},
                                                             {58, L"2100"},
                                                             {52, L"Default"},
                                                             {63, L"USMARC"},
                                                             {61, L"reader"},
                                                             {62, L"do not keep"}})
    ASSERT_EQ(connection->SetParam(id, 0, value), 0);
  ASSERT_EQ(connection->SetParam(55, 0, L"/1/4/2/3/3/3/4/2/5/100/6/1"), 0);
  ASSERT_EQ(connection->SetParam(990, 3, L"a later setting"), 0);
  const fs::path first = dir / "Loopback.ozz";
  ASSERT_EQ(connections->SaveFile(connection.get(), first.wstring().c_str(), true), 0);

  Ovalith::CBasePtr<Refloom::IFilter> reopened;
  ASSERT_EQ(connections->OpenFile(first.wstring().c_str(), reopened.Out(), 1), 0);
  EXPECT_EQ(param(reopened.get(), 990, 3), L"a later setting");
  EXPECT_EQ(param(reopened.get(), 62), L"<absent>");  // a password is never written
  const fs::path second = dir / "Again.ozz";
  ASSERT_EQ(connections->SaveFile(reopened.get(), second.wstring().c_str(), false), 0);
  EXPECT_EQ(pf::test::readFile(second), pf::test::readFile(first));
  EXPECT_EQ(pf::FileInfo::of(first.string())->typeCode(), FilterFile::kConnectionTypeCode);

  // The folder lists connections, not filters that lie beside them.
  FilterDocument filter;
  ASSERT_TRUE(FilterFile::save(filter, dir / "A Filter.ozz").isOk());
  Ovalith::CBasePtr<Refloom::IFilterList> list;
  ASSERT_EQ(connections->GetFolderList(list.Out()), 0);
  EXPECT_EQ(list->GetCount(), 2);
  Ovalith::CBasePtr<HVServices::IWideString> found;
  ASSERT_EQ(connections->FindByName(L"Loopback", found.Out()), 0);
  EXPECT_EQ(std::wstring(found->c_str()), first.wstring());
}

// A new account has no data folder yet: the first favourite makes it instead of failing
// with a write error.
TEST_F(ConnectionServiceTest, TheFirstFavouriteOfANewAccountMakesItsDataFolder) {
  pf::test::ScopedEnv env;
  env.set("HOME", (dir.path() / "home").c_str());
  env.set("XDG_DATA_HOME", nullptr);
  ozcore::CConnectionService fresh(dir / "built-in", {});
  ASSERT_EQ(fresh.AddFavorite(L"Loopback"), 0) << ozcore::CEngineCall::LastMessage();
  EXPECT_TRUE(fs::is_regular_file(dir / "home" / ".local" / "share" / "Refloom" /
                                  "Connection Favorites.txt"));
  EXPECT_EQ(favorites(fresh), (std::vector<std::wstring>{L"Loopback.ozz"}));
}

TEST_F(ConnectionServiceTest, FavouritesAreSharedThroughTheFileAndRefuseNamesThatAreNoFileName) {
  ASSERT_EQ(connections->AddFavorite(L"Loopback"), 0);
  ASSERT_EQ(connections->AddFavorite(L"Second Catalogue.ozz"), 0);
  ASSERT_EQ(connections->AddFavorite(L"Loopback.ozz"), 0);  // once only
  for (const wchar_t* bad : {L"", L"../elsewhere", L"two\nlines", L".."})
    EXPECT_NE(connections->AddFavorite(bad), 0) << bad;

  // A second service, as in another process, reads the same favourites.
  auto other = std::make_unique<ozcore::CConnectionService>(dir / "built-in",
                                                            dir / "support" / "favourites.txt");
  EXPECT_EQ(favorites(*other),
            (std::vector<std::wstring>{L"Loopback.ozz", L"Second Catalogue.ozz"}));
  bool is = false;
  ASSERT_EQ(other->IsFavorite(L"Loopback.ozz", &is), 0);
  EXPECT_TRUE(is);
  ASSERT_EQ(other->RemoveFavorite(L"Loopback.ozz"), 0);
  ASSERT_EQ(connections->IsFavorite(L"Loopback.ozz", &is), 0);
  EXPECT_FALSE(is);
  ASSERT_EQ(connections->ClearFavorites(), 0);
  EXPECT_TRUE(favorites(*other).empty());

  Ovalith::CBasePtr<HVServices::IWideStringList> syntaxes;
  ASSERT_EQ(connections->GetRecordSyntaxList(syntaxes.Out()), 0);
  std::vector<std::wstring> names;
  for (std::uint32_t i = 0; i < syntaxes->size(); ++i)
    names.emplace_back(syntaxes->item(static_cast<std::int32_t>(i)));
  for (const wchar_t* wanted : {L"USMARC", L"UNIMARC", L"SUTRS", L"XML"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
}

}  // namespace
