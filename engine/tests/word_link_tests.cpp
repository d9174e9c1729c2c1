// The add-in's calls answered by the engine's server over a real library: the
// add-in's proxies on one side, the link's server on the other, the events
// carried straight between them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "Refloom/IUIServicesExtension.h"
#include "engine/src/services/word/CWordLinkServer.h"
#include "engine/tests/format_fixture.h"
#include "engine/testsupport/StubUIServices.h"
#include "mfc/COleDispatchException.h"
#include "wordaddin/link/LinkArchive.h"
#include "wordaddin/link/LinkFormat.h"
#include "wordaddin/link/LinkServer.h"
#include "wordaddin/link/WTServer.h"

namespace {

namespace L = WT::Link;

// The application: the libraries it has open, and always able to serve.
class OpenLibrariesUI : public engine_test::StubUIServices {
 public:
  HVServices::HVResult GetOpenDatabases(HVServices::IDatabaseList** list) noexcept override {
    if (!open) return 23000;
    open->AddRef();
    *list = open.get();
    return 0;
  }
  Ovalith::CBasePtr<HVServices::IDatabaseList> open;
};

class WordLinkServerTest : public format_test::FormatLibraryTest {
 protected:
  void SetUp() override {
    FormatLibraryTest::SetUp();
    smith12_ = Number(
        Add("Journal Article", {{4, L"Smith, John"}, {41, L"2000"}, {3, L"Tides of the north"}}));
    jones_ = Number(Add("Book", {{4, L"Jones, Ann"}, {41, L"2010"}, {3, L"A field guide"}}));
    smithA_ =
        Number(Add("Journal Article", {{4, L"Smith, Kate"}, {41, L"2005"}, {3, L"Sediment one"}}));
    smithB_ =
        Number(Add("Journal Article", {{4, L"Smith, Kate"}, {41, L"2005"}, {3, L"Sediment two"}}));

    ASSERT_EQ(service->CreateDatabaseList(ui_->open.Out()), 0);
    ASSERT_EQ(ui_->open->AddDatabase(db.get()), 0);
    uiExtension_ = dynamic_cast<Refloom::IUIServicesExtension*>(
        request->GetExtension(HVServices::ExtensionID::kUIServices));
    ASSERT_EQ(uiExtension_->SetUIServicesCallback(ui_.get()), 0);

    server_ = std::make_unique<ozcore::CWordLinkServer>(*request);
    link_ = std::make_unique<L::LinkServer>(*server_);
    link_->SetDefer([](std::function<void()> block) { block(); });
    link_->SetSender([this](const pf::ae::Event& e) { sentToAddin_.push_back(e); });
    L::CAEDispatchDriver::SetTransport(
        [](const std::string&, const std::string&) -> std::optional<pid_t> { return 4321; },
        [this](const pf::ae::Event& event, pf::ae::Event* reply, bool) {
          pf::ae::Event answer = pf::ae::Event::replyTo(event);
          link_->Handle(event, answer);
          if (reply != nullptr) *reply = answer;
          return pf::ae::kNoErr;
        });
  }
  void TearDown() override {
    L::CAEDispatchDriver::SetTransport(nullptr, nullptr);
    link_.reset();
    server_.reset();
    (void)uiExtension_->SetUIServicesCallback(nullptr);
    ui_->open.reset();
    FormatLibraryTest::TearDown();
  }

  std::string Add(const std::string& type, const std::map<std::int32_t, std::wstring>& fields) {
    return Store(type, fields);
  }
  static std::uint32_t Number(const std::string& key) {
    return static_cast<std::uint32_t>(std::stoul(key.substr(key.find(':') + 1)));
  }
  static CString Num(std::uint32_t n) { return CString(std::wstring_view(std::to_wstring(n))); }

  WT::FormatResult Format(const WT::FormatSpec& spec) {
    sentToAddin_.clear();
    WT::WTServer().FormatBibliography(spec);
    WT::FormatResult result;
    EXPECT_EQ(sentToAddin_.size(), 1u);
    if (sentToAddin_.size() == 1) {
      EXPECT_EQ(sentToAddin_[0].eventID(), L::kFormattedBibliography);
      auto bytes = L::GetVariantBytes(sentToAddin_[0], 1);
      EXPECT_TRUE(bytes && L::LoadArchiveBytes(*bytes, result));
    }
    return result;
  }

  Ovalith::CBasePtr<OpenLibrariesUI> ui_{new OpenLibrariesUI};
  Refloom::IUIServicesExtension* uiExtension_ = nullptr;
  std::unique_ptr<ozcore::CWordLinkServer> server_;
  std::unique_ptr<L::LinkServer> link_;
  std::vector<pf::ae::Event> sentToAddin_;
  std::uint32_t smith12_ = 0, jones_ = 0, smithA_ = 0, smithB_ = 0;
};

TEST_F(WordLinkServerTest, SearchFindsRecordsByEveryWordAndTheSetAnswersItsCalls) {
  WT::WTServer server;
  WT::SearchSpec search;
  search.Text = L"smith sediment";
  {
    auto set = server.SearchLibrary(search, 3);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetCount(), 2);
    const auto rows = set->GetRange(0, 99);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id.number, smithA_);
    EXPECT_EQ(rows[0].Columns[0], CString(L"Smith, Kate"));
    EXPECT_EQ(rows[0].Columns[1], CString(L"2005"));
    EXPECT_EQ(rows[1].Columns[2], CString(L"Sediment two"));
    EXPECT_EQ(rows[1].Columns[3], CString(L"Journal Article"));
    EXPECT_TRUE(set->GetRange(5, 9).empty());
    // Sorted by title, last first: the rows and their ids move together.
    set->Sort(2, false);
    EXPECT_EQ(set->GetRow(0).Columns[2], CString(L"Sediment two"));
    EXPECT_EQ(set->GetRow(0).id.number, smithB_);
    set->Sort(2, true);
    EXPECT_EQ(set->GetRow(0).id.number, smithA_);
    bool noRow = false;
    try {
      set->GetRow(2);
    } catch (COleDispatchException* e) {
      e->Delete();
      noRow = true;
    }
    EXPECT_TRUE(noRow);
    EXPECT_TRUE(set->GetRange(1, 0).empty());

    const WT::Citation citation = set->GetCitation(WT::RecordID(smithB_));
    EXPECT_EQ(citation.Author, CString(L"Smith"));
    EXPECT_EQ(citation.Year, CString(L"2005"));
    EXPECT_EQ(citation.RecNum, Num(smithB_));
    EXPECT_NE(std::wstring(citation.MDL.View()).find(L"Sediment two"), std::wstring::npos);
    EXPECT_NE(std::wstring(set->GetDatabase(WT::RecordID(smithA_)).View()).find(L"Formatting.ozk"),
              std::wstring::npos);
    // A record the set does not hold is refused, not made up.
    bool refused = false;
    try {
      set->GetCitation(WT::RecordID(jones_));
    } catch (COleDispatchException* e) {
      e->Delete();
      refused = true;
    }
    EXPECT_TRUE(refused);

    const auto preview = set->GetPreview(WT::RecordID(smithA_));
    ASSERT_GE(preview.size(), 4u);
    EXPECT_EQ(preview[0].text, L"Reference Type");
    EXPECT_EQ(preview[1].text, L"Journal Article");
  }
  // Released when the add-in dropped it: its calls answer nothing now.
  EXPECT_EQ(server_->GetCount(1), 0);

  for (const wchar_t* nothing :
       {L"smith zebra", L"", L"   ", L"smith ]) OR ('Title' CONTAINS [", L"\"*", L"&#093;"}) {
    search.Text = nothing;
    EXPECT_EQ(server.SearchLibrary(search, 3), nullptr) << std::wstring(nothing);
  }
  search.Text = CString(std::wstring_view(std::wstring(5000, L'a')));
  EXPECT_EQ(server.SearchLibrary(search, 3), nullptr);
  search.Text = L"smith";
  search.Kind = 1;  // figures
  EXPECT_EQ(server.SearchLibrary(search, 3), nullptr);
}

TEST_F(WordLinkServerTest, RowsOfTwoLibrariesWithOneRecordNumberStayApart) {
  Ovalith::CBasePtr<HVServices::IDatabase> second;
  ASSERT_EQ(service->CreateDatabase((dir.path() / "Second.ozk").string().c_str(), 0, second.Out()),
            0);
  std::swap(db, second);
  const std::uint32_t other =
      Number(Add("Journal Article", {{4, L"Smith, Ruth"}, {41, L"1999"}, {3, L"Elsewhere"}}));
  std::swap(db, second);
  ASSERT_EQ(other, smith12_) << "both libraries number from the start";
  ASSERT_EQ(ui_->open->AddDatabase(second.get()), 0);

  WT::SearchSpec search;
  search.Text = L"smith";
  auto set = WT::WTServer().SearchLibrary(search, 3);
  ASSERT_NE(set, nullptr);
  const auto rows = set->GetRange(0, 9);
  ASSERT_EQ(rows.size(), 4u);
  std::set<std::uint32_t> ids;
  std::set<std::wstring> titles;
  for (const WT::RecordSetRow& row : rows) {
    ids.insert(row.id.number);
    const WT::Citation citation = set->GetCitation(row.id);
    titles.insert(std::wstring(row.Columns[2].View()));
    EXPECT_NE(std::wstring(citation.MDL.View()).find(std::wstring(row.Columns[2].View())),
              std::wstring::npos)
        << "each row's citation is its own record";
  }
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(titles.size(), 4u);
  EXPECT_NE(std::wstring(set->GetDatabase(rows[3].id).View()).find(L"Second.ozk"),
            std::wstring::npos);
  EXPECT_EQ(rows[1].id.number, smithA_) << "a number no other row has names its row";

  // A temporary citation that both libraries can answer is ambiguous.
  WT::Citation citation;
  EXPECT_FALSE(WT::WTServer().ResolveUnformatted(
      CString(std::wstring_view(L"{Smith #" + std::to_wstring(smith12_) + L"}")), citation, 3,
      false));
  // The application closes the second library: the set holds it no longer, and its row is empty.
  ASSERT_EQ(ui_->open->RemoveDatabase(second.get()), 0);
  ASSERT_EQ(second->Close(), 0);
  second.reset();
  EXPECT_TRUE(set->GetRange(3, 3).at(0).Columns[2].IsEmpty());
  bool gone = false;
  try {
    set->GetCitation(rows[3].id);
  } catch (COleDispatchException* e) {
    e->Delete();
    gone = true;
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(set->GetCitation(rows[0].id).RecNum, Num(smith12_));
}

TEST_F(WordLinkServerTest, ResultSetsTheAddinNeverReleasesAreBounded) {
  WT::SearchSpec search;
  search.Text = L"smith";
  std::uint64_t first = 0;
  for (std::size_t i = 0; i < ozcore::CWordLinkServer::kMaxRecordSets + 5; ++i) {
    auto set = server_->SearchLibrary(search, 0);
    ASSERT_TRUE(set);
    if (i == 0) first = *set;
  }
  EXPECT_EQ(server_->GetCount(first), 0);
  EXPECT_EQ(server_->GetCount(first + ozcore::CWordLinkServer::kMaxRecordSets + 4), 3);
}

TEST_F(WordLinkServerTest, TemporaryCitationsResolveToOneRecordOrStayAsTyped) {
  WT::WTServer server;
  struct Case {
    std::wstring text;
    bool found;
    std::uint32_t recno;
  };
  const std::vector<Case> cases = {
      {L"{Smith, 2000 #" + std::to_wstring(smith12_) + L"}", true, smith12_},
      {L"{Jones, 2010}", true, jones_},  // no number: author and year
      {L"{jones, 2010}", true, jones_},  // the name without its case
      {L"{Smith, 2005}", false, 0},      // two records answer
      {L"{Nobody, 1900}", false, 0},     // none does
      {L"{Jones, 1999}", false, 0},      // the year disagrees
      {L"{Jones, 2010 #" + std::to_wstring(smith12_) + L"}", true,
       jones_},                                   // a number of another author
      {L"{Smith, 2000 #99999}", true, smith12_},  // a number that is not there
  };
  for (const Case& c : cases) {
    WT::Citation citation;
    citation.Pages = L"12-14";
    const bool found =
        server.ResolveUnformatted(CString(std::wstring_view(c.text)), citation, 3, false);
    EXPECT_EQ(found, c.found) << std::wstring(c.text);
    EXPECT_EQ(citation.Pages, CString(L"12-14")) << "what the writer added stays";
    if (c.found) {
      EXPECT_EQ(citation.RecNum, Num(c.recno)) << std::wstring(c.text);
      EXPECT_FALSE(citation.MDL.IsEmpty());
    } else {
      EXPECT_TRUE(citation.MDL.IsEmpty()) << std::wstring(c.text);
    }
  }
}

TEST_F(WordLinkServerTest, BibliographyOfASetOfCitationsComesBackAsItsOwnEvent) {
  auto cite = [&](std::uint32_t recno, const wchar_t* author, int contiguous) {
    WT::FormattedCitation c;
    c.citation.Author = author;
    c.citation.RecNum = Num(recno);
    c.Contiguous = contiguous;
    return c;
  };
  WT::FormatSpec spec;
  spec.Style = CString(std::wstring_view(OZ::Store::TextCodec::toWide(StylePath("Author-Date"))));
  spec.Citations = {cite(smith12_, L"Smith", 0), cite(jones_, L"Jones", 1),
                    cite(smithA_, L"Smith", 0), cite(777, L"Ghost", 0), cite(jones_, L"Jones", 0)};
  spec.Citations[3].citation.Year = L"1990";
  const WT::FormatResult result = Format(spec);

  ASSERT_EQ(result.Citations.size(), 5u) << "one entry per citation, in order";
  // The first two are one group: both entries hold the whole group's text.
  EXPECT_EQ(result.Citations[0].DisplayText.text, result.Citations[1].DisplayText.text);
  EXPECT_NE(result.Citations[0].DisplayText.text.find(L"Smith"), std::wstring::npos);
  EXPECT_NE(result.Citations[0].DisplayText.text.find(L"Jones"), std::wstring::npos);
  EXPECT_NE(result.Citations[2].DisplayText.text.find(L"2005"), std::wstring::npos);
  EXPECT_EQ(result.Citations[1].RecNum, Num(jones_));
  EXPECT_FALSE(result.Citations[1].RecordXML.IsEmpty());
  // A citation no library holds keeps what it had and gets no text.
  EXPECT_EQ(result.Citations[3].RecNum, CString(L"777"));
  EXPECT_TRUE(result.Citations[3].DisplayText.text.empty());
  EXPECT_NE(result.Citations[4].DisplayText.text.find(L"Jones"), std::wstring::npos);

  ASSERT_EQ(result.RefList.size(), 3u);
  EXPECT_NE(result.RefList[0].Text.text.find(L"Jones"), std::wstring::npos)
      << "the bibliography in the style's order";
  ASSERT_EQ(result.LibrariesUsed.size(), 1u);
  ASSERT_EQ(result.LibraryKeys.size(), 1u);
  EXPECT_EQ(result.LibraryKeys.begin()->second.recordIDs,
            (std::set<int>{static_cast<int>(smith12_), static_cast<int>(jones_),
                           static_cast<int>(smithA_)}));

  // A style that cannot be read: the call fails and no result is sent.
  spec.Style = L"/no/such/style.ozs";
  sentToAddin_.clear();
  bool failed = false;
  try {
    WT::WTServer().FormatBibliography(spec);
  } catch (COleDispatchException* e) {
    e->Delete();
    failed = true;
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(sentToAddin_.empty());
}

TEST_F(WordLinkServerTest, RecordPreviewIsLabelsAndValuesOfTheRecordsFields) {
  WT::WTServer server;
  WT::Citation citation;
  ASSERT_TRUE(server.ResolveUnformatted(L"{Jones, 2010}", citation, 3, false));
  const auto lines = server.GetRecordPreview(citation.MDL);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].text, L"Reference Type");
  EXPECT_EQ(lines[1].text, L"Book");
  std::vector<std::wstring> values;
  for (std::size_t i = 3; i < lines.size(); i += 2)
    values.push_back(lines[i].text);
  EXPECT_NE(std::find(values.begin(), values.end(), L"A field guide"), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), L"Jones, Ann"), values.end());
  EXPECT_TRUE(server.GetRecordPreview(L"").empty());
  EXPECT_TRUE(server.GetRecordPreview(L"<record><titles>").empty());
}

}  // namespace
