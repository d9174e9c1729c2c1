// The add-in's calls answered by the engine's server over a real library: the
// add-in's proxies on one side, the link's server on the other, the events
// carried straight between them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IStringImp.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IUIServicesExtension.h"
#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/word/CWordLinkServer.h"
#include "engine/src/storage/Library.h"
#include "engine/tests/format_fixture.h"
#include "engine/testsupport/StubUIServices.h"
#include "formats/link/AddinEventHandler.h"
#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "formats/link/LinkServer.h"
#include "formats/link/WTServer.h"
#include "formats/wt/WTXml.h"
#include "foundation/Common/Preferences.h"
#include "mfc/COleDispatchException.h"
#include "pf/TextConversion.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"

namespace {

using F = HVServices::Fields;

namespace L = WT::Link;

// Test double for the engine's string lists. It owns its strings in items, so a pointer from item
// stays good only until the list is changed or released, and an index outside the list gives null
// instead of failing.
class WordLinkStringList : public Ovalith::CBaseObject<HVServices::IStringList> {
 public:
  void push_back(const char* text) noexcept override { items.emplace_back(text); }
  std::uint32_t size() noexcept override { return static_cast<std::uint32_t>(items.size()); }
  const char* item(std::int32_t index) noexcept override {
    // The sign is tested first: -1 cast to an unsigned size would become a huge number, and the
    // short circuit keeps it from getting that far.
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[index].c_str()
                                                                        : nullptr;
  }
  std::vector<std::string> items;
};

// The application: the libraries it has open, its selection and its styles, and what the
// engine asked of it.
class OpenLibrariesUI : public engine_test::StubUIServices {
 public:
  HVServices::HVResult GetOpenDatabases(HVServices::IDatabaseList** list) noexcept override {
    // With no list set, the call fails with a non-zero code and leaves the caller's pointer as it
    // was.
    if (!open) return 23000;
    // The caller gets a reference of its own, so its release does not take away the one that open
    // holds.
    open->AddRef();
    *list = open.get();
    return 0;
  }
  void OpenRecord(const char* key) noexcept override { opened.emplace_back(key); }
  void GetSelectedRecords(HVServices::IRecordList** records) noexcept override {
    // No selection is reported as a null pointer, so the reference is added only when there is an
    // object to count.
    if (selection) selection->AddRef();
    *records = selection.get();
  }
  void Help(std::int32_t topic) noexcept override { helped.push_back(topic); }
  // The comparison is exact, case included. "Numbered" fails here although GetStyleList offers it,
  // so the two answers are independent of each other.
  bool ValidateStyle(const char* name) noexcept override { return std::string(name) == "APA 7th"; }
  bool GetStyleList(HVServices::IString** folder, HVServices::IStringList** names,
                    HVServices::IStringList** texts) noexcept override {
    // The two lists run in parallel: the entry at an index in one belongs with the entry at the
    // same index in the other, so each name must be pushed together with its text.
    Ovalith::CBasePtr<HVServices::IStringList> n(new WordLinkStringList);
    Ovalith::CBasePtr<HVServices::IStringList> t(new WordLinkStringList);
    n->push_back("APA 7th");
    t->push_back("Psychology");
    n->push_back("Numbered");
    t->push_back("Generic");
    *folder = HVServices::IStringImp::CreateInstance("/home/u/Styles");
    (*folder)->AddRef();
    // The local pointers drop their references when the function ends. These extra ones keep both
    // lists alive for the caller.
    n->AddRef();
    t->AddRef();
    *names = n.get();
    *texts = t.get();
    return true;
  }
  void AddStyleToFavorites(const char* name) noexcept override { favorites.emplace_back(name); }
  HVServices::IDatabase* OpenLibrary(const wchar_t* path) noexcept override {
    // An unset hook gives null, which is how a test plays an application that cannot open the
    // file.
    return onOpen ? onOpen(path) : nullptr;
  }
  HVServices::IDatabase* CreateLibrary(const wchar_t* path) noexcept override {
    return onCreate ? onCreate(path) : nullptr;
  }
  void UpdatePenwiseKeyboardBindings(KeyboardBinding a, KeyboardBinding, KeyboardBinding,
                                     KeyboardBinding, KeyboardBinding e) noexcept override {
    // Only the first and the last of the five bindings are kept, which is enough to show that both
    // ends of the array arrive in order.
    bindings = {a, e};
  }
  Ovalith::CBasePtr<HVServices::IDatabaseList> open;
  Ovalith::CBasePtr<HVServices::IRecordList> selection;
  std::vector<std::string> opened, favorites;
  std::vector<std::int32_t> helped;
  std::vector<KeyboardBinding> bindings;
  // Tests set these to decide what opening or creating a library does. While they are empty, both
  // calls give null.
  std::function<HVServices::IDatabase*(const wchar_t*)> onOpen, onCreate;
};

// Fixture that joins both ends of the link in one process. A WTServer proxy call becomes an event,
// the transport hands it to link_, link_ calls server_, and the answer goes back as the reply.
// Events the server sends of its own accord are collected in sentToAddin_. Everything runs
// synchronously, so a test can look at the effects as soon as a call returns.
class WordLinkServerTest : public format_test::FormatLibraryTest {
 protected:
  void SetUp() override {
    FormatLibraryTest::SetUp();
    // The four records are chosen to collide in part. All the Smiths share a family name, the two
    // Kate Smith records also share the year and differ only in title, and Jones is unique.
    // "{Smith, 2005}" is therefore ambiguous while "{Jones, 2010}" is not.
    smith12_ = Number(Add(
        "Journal Article",
        {{F::kAuthor, L"Smith, John"}, {F::kYear, L"2000"}, {F::kTitle, L"Tides of the north"}}));
    jones_ = Number(Add(
        "Book", {{F::kAuthor, L"Jones, Ann"}, {F::kYear, L"2010"}, {F::kTitle, L"A field guide"}}));
    smithA_ = Number(
        Add("Journal Article",
            {{F::kAuthor, L"Smith, Kate"}, {F::kYear, L"2005"}, {F::kTitle, L"Sediment one"}}));
    smithB_ = Number(
        Add("Journal Article",
            {{F::kAuthor, L"Smith, Kate"}, {F::kYear, L"2005"}, {F::kTitle, L"Sediment two"}}));

    // The library has to be in the application's open list, since that list is what
    // GetOpenDatabases gives the engine.
    ASSERT_EQ(service->CreateDatabaseList(ui_->open.Out()), 0);
    ASSERT_EQ(ui_->open->AddDatabase(db.get()), 0);
    uiExtension_ = dynamic_cast<Refloom::IUIServicesExtension*>(
        request->GetExtension(HVServices::ExtensionID::kUIServices));
    // The engine is given a plain pointer to the stub. TearDown takes it back before the stub goes
    // away.
    ASSERT_EQ(uiExtension_->SetUIServicesCallback(ui_.get()), 0);

    server_ = std::make_unique<ozcore::CWordLinkServer>(*request);
    link_ = std::make_unique<L::LinkServer>(*server_);
    // Deferred work runs at once instead of later, so an event sent from a deferred block is
    // already in sentToAddin_ when the proxy call returns. Format relies on this.
    link_->SetDefer([](std::function<void()> block) { block(); });
    // Events for the add-in are only recorded. A test that needs one delivered has to hand it over
    // itself.
    link_->SetSender([this](const pf::ae::Event& e) { sentToAddin_.push_back(e); });
    // The first function finds the process to call and gives the same made-up process id for every
    // lookup. The second delivers the event straight to link_.
    L::CAEDispatchDriver::SetTransport(
        [](const std::string&, const std::string&) -> std::optional<pid_t> { return 4321; },
        [this](const pf::ae::Event& event, pf::ae::Event* reply, bool) {
          // The answer is built in a local event because the caller may pass no reply. The server
          // still gets something to write to, and it is copied only when wanted.
          pf::ae::Event answer = pf::ae::Event::replyTo(event);
          link_->Handle(event, answer);
          if (reply != nullptr) *reply = answer;
          return pf::ae::kNoErr;
        });
  }
  void TearDown() override {
    // The transport is static and its function captures this fixture, so it is cleared first. Left
    // in place, it would point at a destroyed object when the next test runs.
    L::CAEDispatchDriver::SetTransport(nullptr, nullptr);
    // link_ was built on a reference to *server_, so it is destroyed before the server.
    link_.reset();
    server_.reset();
    (void)uiExtension_->SetUIServicesCallback(nullptr);
    // The list goes before the base fixture tears down the library that is in it.
    ui_->open.reset();
    FormatLibraryTest::TearDown();
  }

  std::string Add(const std::string& type, const std::map<std::int32_t, std::wstring>& fields) {
    return Store(type, fields);
  }
  // Takes the number after the colon of a record key: "x:12" gives 12. With no colon, find returns
  // npos, adding one wraps it to 0, and the whole text is parsed. Text without leading digits
  // makes stoul throw.
  static std::uint32_t Number(const std::string& key) {
    return static_cast<std::uint32_t>(std::stoul(key.substr(key.find(':') + 1)));
  }
  // Citations carry record numbers as text, so expected values are turned into text before they
  // are compared.
  static CString Num(std::uint32_t n) { return CString(std::wstring_view(std::to_wstring(n))); }

  // Runs one bibliography call and unpacks its result. The call itself returns nothing: the result
  // arrives as a separate event with an archive in its arguments. If the event is missing or
  // unreadable, the expectations record a failure and an empty result comes back.
  WT::FormatResult Format(const WT::FormatSpec& spec) {
    // A test may format several times, and an event left from an earlier run would break the count
    // of one below.
    sentToAddin_.clear();
    WT::WTServer().FormatBibliography(spec);
    WT::FormatResult result;
    EXPECT_EQ(sentToAddin_.size(), 1u);
    // EXPECT_EQ does not stop the function, so the size is tested again before the first event is
    // read.
    if (sentToAddin_.size() == 1) {
      EXPECT_EQ(sentToAddin_[0].eventID(), L::kFormattedBibliography);
      // The result is the event's argument at index 1. The && keeps an absent argument from being
      // dereferenced.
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
  // Record numbers of the four stored records, filled in by SetUp.
  std::uint32_t smith12_ = 0, jones_ = 0, smithA_ = 0, smithB_ = 0;
};

TEST_F(WordLinkServerTest, SearchFindsRecordsByEveryWordAndTheSetAnswersItsCalls) {
  WT::WTServer server;
  WT::SearchSpec search;
  // Each word may match in a different field, but all must match. "smith" alone fits three
  // records, and "sediment" in the title narrows them to two.
  search.Text = L"smith sediment";
  {
    // The set is held in an inner block so that its destruction, which releases the server's copy,
    // happens before the count is asked for below.
    auto set = server.SearchLibrary(search, 3);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetCount(), 2);
    // The end of a range is cut to the rows there are, so 0 to 99 gives two rows.
    const auto rows = set->GetRange(0, 99);
    ASSERT_EQ(rows.size(), 2u);
    // Columns 0 to 3 are author, year, title and reference type. Before any sort, the first
    // Sediment record comes first.
    EXPECT_EQ(rows[0].id.number, smithA_);
    EXPECT_EQ(rows[0].Columns[0], CString(L"Smith, Kate"));
    EXPECT_EQ(rows[0].Columns[1], CString(L"2005"));
    EXPECT_EQ(rows[1].Columns[2], CString(L"Sediment two"));
    EXPECT_EQ(rows[1].Columns[3], CString(L"Journal Article"));
    // A range that starts past the last row is empty, whereas GetRow past the end raises an
    // exception.
    EXPECT_TRUE(set->GetRange(5, 9).empty());
    // Sorted by title, last first: the rows and their ids move together.
    set->Sort(2, false);
    EXPECT_EQ(set->GetRow(0).Columns[2], CString(L"Sediment two"));
    // The id is checked as well as the title: had only the displayed columns been sorted, later
    // calls by id would reach the wrong record.
    EXPECT_EQ(set->GetRow(0).id.number, smithB_);
    set->Sort(2, true);
    EXPECT_EQ(set->GetRow(0).id.number, smithA_);
    bool noRow = false;
    // A call the server refuses reaches the proxy's caller as a thrown COleDispatchException
    // pointer. MFC exceptions caught by pointer are freed with Delete.
    try {
      set->GetRow(2);
    } catch (COleDispatchException* e) {
      e->Delete();
      noRow = true;
    }
    EXPECT_TRUE(noRow);
    // A range whose end lies before its start is empty too, not an error.
    EXPECT_TRUE(set->GetRange(1, 0).empty());

    // Records are looked up by id and not by row position, so the sorts above do not matter.
    // Author is the family name alone: "Smith, Kate" gives "Smith".
    const WT::Citation citation = set->GetCitation(WT::RecordID(smithB_));
    EXPECT_EQ(citation.Author, CString(L"Smith"));
    EXPECT_EQ(citation.Year, CString(L"2005"));
    EXPECT_EQ(citation.RecNum, Num(smithB_));
    EXPECT_NE(std::wstring(citation.MDL.View()).find(L"Sediment two"), std::wstring::npos);
    EXPECT_NE(std::wstring(set->GetDatabase(WT::RecordID(smithA_)).View()).find(L"Formatting.ozk"),
              std::wstring::npos);
    // A record the set does not hold is refused, not made up.
    bool refused = false;
    // Jones is in the same open library but did not match the search. Membership of the set
    // decides, not whether the record exists.
    try {
      set->GetCitation(WT::RecordID(jones_));
    } catch (COleDispatchException* e) {
      e->Delete();
      refused = true;
    }
    EXPECT_TRUE(refused);

    // A preview alternates labels and values, so index 0 is a label and index 1 its value.
    const auto preview = set->GetPreview(WT::RecordID(smithA_));
    ASSERT_GE(preview.size(), 4u);
    EXPECT_EQ(preview[0].text, L"Reference Type");
    EXPECT_EQ(preview[1].text, L"Journal Article");
  }
  // Released when the add-in dropped it: its calls answer nothing now.
  EXPECT_EQ(server_->GetCount(1), 0);

  // None of these finds anything, and the proxy reports that as a null set, not as an empty one.
  // Besides an unmatched word and blank text, the list holds quotes, brackets and an escaped
  // bracket, which must be taken as search text and must not change the query.
  for (const wchar_t* nothing :
       {L"smith zebra", L"", L"   ", L"smith ]) OR ('Title' CONTAINS [", L"\"*", L"&#093;"}) {
    search.Text = nothing;
    EXPECT_EQ(server.SearchLibrary(search, 3), nullptr) << std::wstring(nothing);
  }
  // An extremely long word must end in the same null answer. An exception here would fail the
  // test.
  search.Text = CString(std::wstring_view(std::wstring(5000, L'a')));
  EXPECT_EQ(server.SearchLibrary(search, 3), nullptr);
  search.Text = L"smith";
  // "smith" matched records a moment ago in other searches, but none of them has a figure, so a
  // figure search finds nothing.
  search.Kind = 1;  // figures
  EXPECT_EQ(server.SearchLibrary(search, 3), nullptr);
}

TEST_F(WordLinkServerTest, RowsOfTwoLibrariesWithOneRecordNumberStayApart) {
  Ovalith::CBasePtr<HVServices::IDatabase> second;
  ASSERT_EQ(service->CreateDatabase((dir.path() / "Second.ozk").string().c_str(), 0, second.Out()),
            0);
  // Add stores into the fixture's db, so the libraries are swapped to fill the second one and
  // swapped back afterwards.
  std::swap(db, second);
  const std::uint32_t other =
      Number(Add("Journal Article",
                 {{F::kAuthor, L"Smith, Ruth"}, {F::kYear, L"1999"}, {F::kTitle, L"Elsewhere"}}));
  std::swap(db, second);
  // The whole test rests on this collision. If the numbers differed, the checks below would pass
  // without proving anything.
  ASSERT_EQ(other, smith12_) << "both libraries number from the start";
  ASSERT_EQ(ui_->open->AddDatabase(second.get()), 0);

  WT::SearchSpec search;
  search.Text = L"smith";
  auto set = WT::WTServer().SearchLibrary(search, 3);
  ASSERT_NE(set, nullptr);
  const auto rows = set->GetRange(0, 9);
  // Three Smiths from the first library and one from the second.
  ASSERT_EQ(rows.size(), 4u);
  // Sets drop duplicates, so a size of four later means that no two rows share an id or a title.
  std::set<std::uint32_t> ids;
  std::set<std::wstring> titles;
  for (const WT::RecordSetRow& row : rows) {
    ids.insert(row.id.number);
    const WT::Citation citation = set->GetCitation(row.id);
    titles.insert(std::wstring(row.Columns[2].View()));
    // The id in a row is sent back to the set, and the record found must contain that row's own
    // title. This shows that rows with one record number still lead to different records.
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
  // Both libraries hold a Smith under this number, so even an explicit number cannot choose
  // between them.
  EXPECT_FALSE(WT::WTServer().ResolveUnformatted(
      CString(std::wstring_view(L"{Smith #" + std::to_wstring(smith12_) + L"}")), citation, 3,
      false));
  // The application closes the second library: the set holds it no longer, and its row is empty.
  ASSERT_EQ(ui_->open->RemoveDatabase(second.get()), 0);
  // The library is taken off the list, closed and released while the result set still exists, so
  // the set has to cope with a row whose library is gone.
  ASSERT_EQ(second->Close(), 0);
  second.reset();
  // The row keeps its place and index 3 still answers, but its columns are blank. at would throw
  // if the range came back empty.
  EXPECT_TRUE(set->GetRange(3, 3).at(0).Columns[2].IsEmpty());
  bool gone = false;
  try {
    // The id is still well formed, yet its record can no longer be read, so the call is refused.
    set->GetCitation(rows[3].id);
  } catch (COleDispatchException* e) {
    e->Delete();
    gone = true;
  }
  EXPECT_TRUE(gone);
  // Rows of the library that stayed open are unaffected, and the citation carries the record's
  // number in its library.
  EXPECT_EQ(set->GetCitation(rows[0].id).RecNum, Num(smith12_));
}

TEST_F(WordLinkServerTest, ResultSetsTheAddinNeverReleasesAreBounded) {
  WT::SearchSpec search;
  search.Text = L"smith";
  std::uint64_t first = 0;
  // The searches go straight to server_, without a proxy object that would release its set, so the
  // sets pile up until the limit pushes out the oldest.
  for (std::size_t i = 0; i < ozcore::CWordLinkServer::kMaxRecordSets + 5; ++i) {
    auto set = server_->SearchLibrary(search, 0);
    ASSERT_TRUE(set);
    if (i == 0) first = *set;
  }
  EXPECT_EQ(server_->GetCount(first), 0);
  // Ids are handed out one after another. With max + 5 sets the last id is first + max + 4, and
  // that set still has its three Smiths.
  EXPECT_EQ(server_->GetCount(first + ozcore::CWordLinkServer::kMaxRecordSets + 4), 3);
}

TEST_F(WordLinkServerTest, TemporaryCitationsResolveToOneRecordOrStayAsTyped) {
  WT::WTServer server;
  // recno is 0 in the cases that must not resolve and is not compared there.
  struct Case {
    std::wstring text;
    bool found;
    std::uint32_t recno;
  };
  // A number counts only when its record agrees with the author. For "{Jones, 2010 #n}" with
  // Smith's number, the number is set aside and author and year find Jones. An unknown number
  // falls back in the same way, and the fallback must leave exactly one record.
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
    // Set beforehand to show that resolving fills in the record's data without wiping the writer's
    // own additions.
    citation.Pages = L"12-14";
    const bool found =
        server.ResolveUnformatted(CString(std::wstring_view(c.text)), citation, 3, false);
    EXPECT_EQ(found, c.found) << std::wstring(c.text);
    EXPECT_EQ(citation.Pages, CString(L"12-14")) << "what the writer added stays";
    if (c.found) {
      EXPECT_EQ(citation.RecNum, Num(c.recno)) << std::wstring(c.text);
      EXPECT_FALSE(citation.MDL.IsEmpty());
    } else {
      // A failed resolve must leave no record data behind, or the caller could take the citation
      // for a resolved one.
      EXPECT_TRUE(citation.MDL.IsEmpty()) << std::wstring(c.text);
    }
  }
}

TEST_F(WordLinkServerTest, BibliographyOfASetOfCitationsComesBackAsItsOwnEvent) {
  // Builds one citation. A contiguous value of 1 joins it to the citation before it, and 0 starts
  // a new group.
  auto cite = [&](std::uint32_t recno, const wchar_t* author, int contiguous) {
    WT::FormattedCitation c;
    c.citation.Author = author;
    c.citation.RecNum = Num(recno);
    c.Contiguous = contiguous;
    return c;
  };
  WT::FormatSpec spec;
  spec.Style = CString(std::wstring_view(OZ::Store::TextCodec::toWide(StylePath("Author-Date"))));
  // Five citations cover the cases: a group of two, a single one, one that no library holds, and
  // Jones cited a second time.
  spec.Citations = {cite(smith12_, L"Smith", 0), cite(jones_, L"Jones", 1),
                    cite(smithA_, L"Smith", 0), cite(777, L"Ghost", 0), cite(jones_, L"Jones", 0)};
  // Gives the unknown citation a year as well, so that number, author and year all fail to find a
  // record.
  spec.Citations[3].citation.Year = L"1990";
  const WT::FormatResult result = Format(spec);

  ASSERT_EQ(result.Citations.size(), 5u) << "one entry per citation, in order";
  // The first two are one group: both entries hold the whole group's text.
  EXPECT_EQ(result.Citations[0].DisplayText.text, result.Citations[1].DisplayText.text);
  EXPECT_NE(result.Citations[0].DisplayText.text.find(L"Smith"), std::wstring::npos);
  EXPECT_NE(result.Citations[0].DisplayText.text.find(L"Jones"), std::wstring::npos);
  EXPECT_NE(result.Citations[2].DisplayText.text.find(L"2005"), std::wstring::npos);
  // The text is shared by the group, but record number and record data still belong to each
  // citation.
  EXPECT_EQ(result.Citations[1].RecNum, Num(jones_));
  EXPECT_FALSE(result.Citations[1].RecordXML.IsEmpty());
  // A citation no library holds keeps what it had and gets no text.
  EXPECT_EQ(result.Citations[3].RecNum, CString(L"777"));
  EXPECT_TRUE(result.Citations[3].DisplayText.text.empty());
  // The citation after the unresolved one still gets its text, so a gap does not shift the later
  // entries.
  EXPECT_NE(result.Citations[4].DisplayText.text.find(L"Jones"), std::wstring::npos);

  // Of five citations four resolve, and two of those are the same record, which leaves three
  // entries.
  ASSERT_EQ(result.RefList.size(), 3u);
  // Smith is cited first, so Jones in first place shows that the list is sorted and not in order
  // of citation.
  EXPECT_NE(result.RefList[0].Text.text.find(L"Jones"), std::wstring::npos)
      << "the bibliography in the style's order";
  // Each entry is a paragraph: one paragraph mark, at its end.
  for (const WT::RefListItem& entry : result.RefList) {
    ASSERT_FALSE(entry.Text.text.empty());
    // find gives the first mark. If that is the last character, there is exactly one and nothing
    // follows it.
    EXPECT_EQ(entry.Text.text.find(L'\r'), entry.Text.text.size() - 1) << "one paragraph";
  }
  // A style that hangs its entries says where each of their paragraphs starts, so that the
  // add-in indents them; Vancouver's entries do not hang.
  for (const auto& [style, hangs] : {std::pair{"APA 7th", true}, std::pair{"Vancouver", false}}) {
    SCOPED_TRACE(style);
    // A copy with only the style changed, so any difference in the result comes from the style.
    WT::FormatSpec other = spec;
    other.Style = CString(std::wstring_view(OZ::Store::TextCodec::toWide(StylePath(style))));
    const WT::FormatResult styled = Format(other);
    ASSERT_EQ(styled.RefList.size(), 3u);
    for (const WT::RefListItem& entry : styled.RefList)
      EXPECT_EQ(entry.Indents, hangs ? std::vector<int>{0} : std::vector<int>{});
  }
  ASSERT_EQ(result.LibrariesUsed.size(), 1u);
  ASSERT_EQ(result.LibraryKeys.size(), 1u);
  // Only resolved records are listed: 777 is absent, and Jones appears once because this is a set.
  EXPECT_EQ(result.LibraryKeys.begin()->second.recordIDs,
            (std::set<int>{static_cast<int>(smith12_), static_cast<int>(jones_),
                           static_cast<int>(smithA_)}));

  // A style that cannot be read: the call fails and no result is sent.
  spec.Style = L"/no/such/style.ozs";
  // The last Format call left its event here, and the check below needs to start from none.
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
  // Resolving is used as a way to obtain real record data for the preview.
  ASSERT_TRUE(server.ResolveUnformatted(L"{Jones, 2010}", citation, 3, false));
  const auto lines = server.GetRecordPreview(citation.MDL);
  // Four pairs of label and value: reference type, author, year and title.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].text, L"Reference Type");
  EXPECT_EQ(lines[1].text, L"Book");
  std::vector<std::wstring> values;
  // Values sit at odd indexes. Starting at 3 skips the reference type, which was checked at index
  // 1.
  for (std::size_t i = 3; i < lines.size(); i += 2)
    values.push_back(lines[i].text);
  EXPECT_NE(std::find(values.begin(), values.end(), L"A field guide"), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), L"Jones, Ann"), values.end());
  // Empty and broken record data give no lines, and neither raises an exception.
  EXPECT_TRUE(server.GetRecordPreview(L"").empty());
  EXPECT_TRUE(server.GetRecordPreview(L"<record><titles>").empty());
}

TEST_F(WordLinkServerTest, EditingSelectionAndStyleCallsReachTheApplication) {
  WT::WTServer server;
  // The cited records open in the application; one no library holds alone opens nothing.
  WT::Citation jones, ambiguous, ghost;
  // The three citations differ in what can be found: one names a single record, one fits both 2005
  // Smiths, and one has a number that no record has.
  jones.Author = L"Jones";
  jones.RecNum = Num(jones_);
  ambiguous.Author = L"Smith";
  ambiguous.Year = L"2005";
  ghost.RecNum = L"777";
  server.EditRefs({jones, ambiguous, ghost});
  ASSERT_EQ(ui_->opened.size(), 1u);
  EXPECT_EQ(Number(ui_->opened[0]), jones_);
  // Never more than the add-in may ask at once.
  ui_->opened.clear();
  // The 40 citations have to reach the server's limit, so raising kMaxEditedRecords above 40 would
  // break this check.
  server.EditRefs(std::vector<WT::Citation>(40, jones));
  EXPECT_EQ(ui_->opened.size(), ozcore::CWordLinkServer::kMaxEditedRecords);

  // The application's selection comes back as citations of its records.
  auto* store = dynamic_cast<ozcore::CDatabase*>(db.get());
  // MakeList belongs to the engine's own class and not to the interface, hence the cast.
  ASSERT_NE(store, nullptr);
  Ovalith::CBasePtr<HVServices::IRecordList> made;
  // The records are listed out of number order on purpose: the citations must come back in the
  // order of the selection.
  ASSERT_EQ(store->MakeList({smithB_, jones_}, false, made.Out()), 0);
  ui_->selection = made;
  const std::vector<WT::Citation> selected = server.GetSelectedRefs();
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].RecNum, Num(smithB_));
  EXPECT_EQ(selected[1].Author, CString(L"Jones"));
  EXPECT_FALSE(selected[1].MDL.IsEmpty());
  ui_->selection.reset();
  // A null selection becomes an empty list, not an error.
  EXPECT_TRUE(server.GetSelectedRefs().empty());

  server.Help(0x20005);
  EXPECT_EQ(ui_->helped, std::vector<std::int32_t>{0x20005});
  EXPECT_TRUE(server.ValidateStyle(L"APA 7th"));
  EXPECT_FALSE(server.ValidateStyle(L"Made Up"));
  CString folder;
  std::vector<CString> names, categories;
  server.GetFullStyleList(folder, names, categories);
  EXPECT_EQ(folder, CString(L"/home/u/Styles"));
  // Names and categories keep their pairing on the way through the link: index 0 is "APA 7th" with
  // "Psychology".
  EXPECT_EQ(names, (std::vector<CString>{L"APA 7th", L"Numbered"}));
  EXPECT_EQ(categories, (std::vector<CString>{L"Psychology", L"Generic"}));
  server.AddStyleToFavorites(L"Numbered");
  EXPECT_EQ(ui_->favorites, std::vector<std::string>{"Numbered"});

  // The add-in's key bindings reach the application's menu.
  WT::HotKeys keys;
  // Only the first and last slots are filled, matching the two bindings that the stub keeps.
  keys.keys[0] = {49, 4096, 4608, 0};
  keys.keys[4] = {57, 4096, 6400, 0};
  // This event is built by hand and given directly to link_, without a proxy or the transport.
  pf::ae::Event sink =
      L::MakeCall(4321, L::kServerSink, 0, 5, {L::ArchiveArgument(L::ArchiveBytesOf(keys))});
  pf::ae::Event reply = pf::ae::Event::replyTo(sink);
  link_->Handle(sink, reply);
  ASSERT_EQ(ui_->bindings.size(), 2u);
  EXPECT_EQ(ui_->bindings[0].character, 49);
  EXPECT_EQ(ui_->bindings[1].modifiers, 4096u);
}

TEST_F(WordLinkServerTest, DelimitersAreCheckedBeforeTheyAreStored) {
  // Declared before the preferences that use it, so it is destroyed after them.
  pf::test::TempDir home;
  pf::test::ScopedPreferences prefs(home.path());
  WT::WTServer server;
  struct Case {
    const wchar_t* open;
    const wchar_t* close;
    bool ok;
  };
  // A pair passes only if both marks hold visible text, differ from each other, contain no line
  // break and are not too long. Longer marks such as "[[" are allowed.
  for (const Case& c : std::vector<Case>{{L"{", L"}", true},
                                         {L"[[", L"]]", true},
                                         {L"", L"}", false},
                                         {L"  ", L"}", false},
                                         {L"{", L"{", false},
                                         {L"{\r", L"}", false},
                                         {L"<<<<<<<<<<<<<<<<<<", L">", false}}) {
    EXPECT_EQ(server.ValidateDelimiterPrefs(c.open, c.close), c.ok) << c.open << c.close;
  }
  // Goes through the proxy. Both ends run in this process, so they share the preference values
  // read below.
  server.SetDelimiterPrefs(L"[[", L"]]");
  EXPECT_EQ(std::wstring(Common::Preferences::strOpenExpr), L"[[");
  EXPECT_EQ(std::wstring(Common::Preferences::strCloseExpr), L"]]");
  // A pair the application refuses is not stored on its side.
  bool refused = false;
  try {
    // Identical marks are refused here as in the validation above, but this call returns no flag,
    // so the refusal comes as an exception.
    server.SetDelimiterPrefs(L"#", L"#");
  } catch (COleDispatchException* e) {
    e->Delete();
    refused = true;
  }
  EXPECT_TRUE(refused);
  // Called on the server itself, which shows that the application's side stores the pair without
  // help from the proxy.
  server_->SetDelimiterPrefs(L"{", L"}");
  EXPECT_EQ(std::wstring(Common::Preferences::strOpenExpr), L"{");
}

TEST_F(WordLinkServerTest, RowsShowTheirCategoryAndTheSetFindsRowsByTheirStart) {
  auto* store = dynamic_cast<ozcore::CDatabase*>(db.get());
  OZ::Store::Library* library = nullptr;
  ASSERT_EQ(store->Store(library), 0);
  OZ::Groups::GroupStore groups(*library);
  std::int64_t id = 0;
  // Thesis is created before Background although it sorts after it. A row that showed the first
  // group created instead of the first by name would be caught.
  ASSERT_TRUE(groups.create("Thesis", 3, {smithA_}, id).isOk());
  ASSERT_TRUE(groups.create("Background", 3, {smithA_, smithB_}, id).isOk());

  WT::SearchSpec search;
  search.Text = L"smith";
  auto set = WT::WTServer().SearchLibrary(search, 3);
  ASSERT_NE(set, nullptr);
  const auto rows = set->GetRange(0, 9);
  ASSERT_EQ(rows.size(), 3u);
  // Keyed by record number, so the checks do not depend on the order of the rows.
  std::map<std::uint32_t, std::wstring> category;
  for (const auto& row : rows) {
    category[row.id.number] = std::wstring(row.Columns[4].View());
    EXPECT_EQ(row.Extra, 0) << "no record is marked retracted";
  }
  // A record in no group shows an empty category.
  EXPECT_EQ(category[smith12_], L"");
  EXPECT_EQ(category[smithA_], L"Background") << "the first group by name";
  EXPECT_EQ(category[smithB_], L"Background");

  set->Sort(2, true);  // Tides, Sediment one, Sediment two -> by title
  // The arguments are the row to start from, the column and the text. The answer is the index of
  // the first row at or after the start whose column begins with that text. After the sort the
  // rows are Sediment one, Sediment two, Tides.
  EXPECT_EQ(set->Find(0, 2, L"sed"), 0);
  // Starts at row 1 and ignores case: "SEDIMENT T" fits the start of "Sediment two".
  EXPECT_EQ(set->Find(1, 2, L"SEDIMENT T"), 1);
  EXPECT_EQ(set->Find(0, 2, L"tides"), 2);
  EXPECT_EQ(set->Find(0, 2, L"zebra"), -1);
  // Column 4 is the category, so searching is not limited to the fields of the record.
  EXPECT_EQ(set->Find(0, 4, L"back"), 0);
  // A start row past the end and a column that does not exist both give -1, the same answer as no
  // match.
  EXPECT_EQ(set->Find(7, 2, L"sed"), -1);
  EXPECT_EQ(set->Find(0, 9, L"sed"), -1);
  // Retraction notices are not kept: nothing retracted, asked once.
  EXPECT_EQ(set->HasRetractedRecords(), 0);
  EXPECT_EQ(set->GetRetractionInfo(WT::RecordID(smithA_)), WT::RetractionInfo{});
}

TEST_F(WordLinkServerTest, HiddenAuthorsAndYearsLeaveTheCitationsText) {
  auto cite = [&](std::uint32_t recno, int excludeAuthor, int excludeYear) {
    WT::FormattedCitation c;
    // Only the number is given. It is enough to find the record, and the author and year in the
    // text come from the library.
    c.citation.RecNum = Num(recno);
    c.citation.ExcludeAuth = excludeAuthor;
    c.citation.ExcludeYear = excludeYear;
    return c;
  };
  WT::FormatSpec spec;
  spec.Style = CString(std::wstring_view(OZ::Store::TextCodec::toWide(StylePath("Author-Date"))));
  // One record cited three times: in full, without its author and without its year. Any difference
  // between the texts comes from these flags.
  spec.Citations = {cite(jones_, 0, 0), cite(jones_, 1, 0), cite(jones_, 0, 1)};
  const WT::FormatResult result = Format(spec);
  ASSERT_EQ(result.Citations.size(), 3u);
  const std::wstring& both = result.Citations[0].DisplayText.text;
  const std::wstring& noAuthor = result.Citations[1].DisplayText.text;
  const std::wstring& noYear = result.Citations[2].DisplayText.text;
  EXPECT_NE(both.find(L"Jones"), std::wstring::npos);
  EXPECT_NE(both.find(L"2010"), std::wstring::npos);
  EXPECT_EQ(noAuthor.find(L"Jones"), std::wstring::npos) << std::wstring(noAuthor);
  EXPECT_NE(noAuthor.find(L"2010"), std::wstring::npos) << std::wstring(noAuthor);
  EXPECT_NE(noYear.find(L"Jones"), std::wstring::npos) << std::wstring(noYear);
  EXPECT_EQ(noYear.find(L"2010"), std::wstring::npos) << std::wstring(noYear);
  // Three citations of one record make one entry, and hiding parts in a citation must not reach
  // it.
  ASSERT_EQ(result.RefList.size(), 1u);
  EXPECT_NE(result.RefList[0].Text.text.find(L"2010"), std::wstring::npos)
      << "the bibliography keeps both";
}

TEST_F(WordLinkServerTest, ReferenceTypesAndTheStylesFigureLayout) {
  WT::WTServer server;
  const std::wstring types(server.GetRefTypes().View());
  EXPECT_NE(types.find(L"Journal Article"), std::wstring::npos);
  EXPECT_NE(types.find(L"Book"), std::wstring::npos);

  WT::FigureLayoutSpec layout;
  // A value the style does not give, so the check below proves that the field was overwritten.
  layout.NumberPeriod = 7;
  ASSERT_TRUE(server.GetFigureLayout(
      CString(std::wstring_view(OZ::Store::TextCodec::toWide(StylePath("Author-Date")))), layout));
  EXPECT_EQ(layout.NumberPeriod, 1) << "a period after the number, as styles have by default";
  EXPECT_EQ(layout.FigureCaptionPosition, 1);
  EXPECT_EQ(layout.TableCaptionPosition, 0);
  EXPECT_EQ(layout.InlineBlankLines, 2);
  WT::FigureLayoutSpec untouched;
  // The same idea for the failing case: the 5 must survive, since a style that cannot be read
  // leaves the caller's layout alone.
  untouched.ListBlankLines = 5;
  EXPECT_FALSE(server.GetFigureLayout(L"/no/such/style.ozs", untouched));
  EXPECT_EQ(untouched.ListBlankLines, 5);
  EXPECT_FALSE(server.GetFigureLayout(L"", untouched));
}

TEST_F(WordLinkServerTest, ImportedCitationsBecomeRecordsOfTheChosenLibrary) {
  WT::WTServer server;
  WT::Citation jones, other;
  // This citation carries the record data of a record already in the library, which is how the
  // import can tell that it need not copy it.
  ASSERT_TRUE(server.ResolveUnformatted(L"{Jones, 2010}", jones, 3, false));
  // Written by hand with no record number, so nothing ties it to a record in an open library.
  other.MDL =
      L"<record><ref-type name=\"Book\">6</ref-type><contributors><authors><author>"
      L"Okafor, Ada</author></authors></contributors><titles><title>Rivers of salt"
      L"</title></titles><dates><year>2019</year></dates></record>";
  WT::Citation bare;  // no record: nothing to copy
  bare.Author = L"Nobody";

  // Into the library that holds Jones: Jones stays one record, Okafor is new.
  WT::ImportResult result;
  // The target is named by its path and must be one of the open libraries for this mode.
  const CString here = CString(std::wstring_view((dir.path() / "Formatting.ozk").wstring()));
  ASSERT_TRUE(server.ImportCitations(2, here, {jones, other, bare}, &result));
  // One text per citation: only the copied record's citation gets new record data, naming
  // its copy in this library.
  ASSERT_EQ(result.Libraries.size(), 3u);
  EXPECT_TRUE(result.Libraries[0].IsEmpty()) << "Jones is held already";
  EXPECT_NE(std::wstring(result.Libraries[1].View()).find(L"Okafor"), std::wstring::npos);
  EXPECT_TRUE(result.Libraries[2].IsEmpty()) << "no record to copy";
  ASSERT_EQ(result.LibraryKeys.size(), 1u);
  const auto& ids = result.LibraryKeys.begin()->second.recordIDs;
  // Jones, who was there already, and the new Okafor. The citation without a record adds no id.
  ASSERT_EQ(ids.size(), 2u);
  // The ids are in ascending order, so the older Jones is first and the newly added copy is last.
  EXPECT_EQ(*ids.begin(), static_cast<int>(jones_));
  WT::Citation okafor;
  // Okafor was unknown to the library before the import, so finding the citation there shows that
  // the copy was stored.
  ASSERT_TRUE(server.ResolveUnformatted(L"{Okafor, 2019}", okafor, 3, false));
  EXPECT_EQ(okafor.RecNum, Num(static_cast<std::uint32_t>(*ids.rbegin())));
  EXPECT_EQ(okafor.MDL, result.Libraries[1]) << "the citation now names the copy";
  WT::Citation again;
  // Two equal Jones records would make this citation ambiguous and the call would fail, so success
  // means there is still only one.
  ASSERT_TRUE(server.ResolveUnformatted(L"{Jones, 2010}", again, 3, false))
      << "Jones was not copied a second time";

  // A new library: made by the application, then filled.
  Ovalith::CBasePtr<HVServices::IDatabase> made;
  // Plays the application: it creates the file, adds the library to the open list so that later
  // calls can find it by path, and keeps a reference in made.
  ui_->onCreate = [&](const wchar_t* path) -> HVServices::IDatabase* {
    const std::string utf8 = OZ::Store::TextCodec::toUtf8(path);
    if (service->CreateDatabase(utf8.c_str(), 0, made.Out()) != 0) return nullptr;
    (void)ui_->open->AddDatabase(made.get());
    return made.get();
  };
  const std::filesystem::path fresh = dir.path() / "Fresh.ozk";
  WT::ImportResult second;
  ASSERT_TRUE(server.ImportCitations(1, CString(std::wstring_view(fresh.wstring())), {jones, other},
                                     &second));
  ASSERT_EQ(second.LibraryKeys.size(), 1u);
  // The new library starts empty, so this time Jones is copied as well.
  EXPECT_EQ(second.LibraryKeys.begin()->second.recordIDs.size(), 2u);
  // The keys tell libraries apart, so ids from the two imports cannot be mixed up.
  EXPECT_NE(second.LibraryKeys.begin()->first, result.LibraryKeys.begin()->first);
  // No result object asked for: the call is the same, its result ignored.
  EXPECT_TRUE(
      server.ImportCitations(2, CString(std::wstring_view(fresh.wstring())), {other}, nullptr));

  // Refused: a library that is not open, an unknown mode, a file that does not open.
  EXPECT_FALSE(server.ImportCitations(2, L"/nowhere/None.ozk", {other}, &result));
  EXPECT_FALSE(server.ImportCitations(9, here, {other}, &result));
  EXPECT_FALSE(server.ImportCitations(3, L"/nowhere/None.ozk", {other}, &result));
  (void)ui_->open->RemoveDatabase(made.get());
  (void)made->Close();
}

// The add-in's document answers the application's questions during the call that passed it.
class CitingDocument : public WT::IMDLSink {
 public:
  std::wstring GetDocName() override { return L"Paper.docx"; }
  std::int32_t GetDocID() override { return 5; }
  std::vector<WT::Citation> GetCitations() override {
    // Counts the requests, so that a test can tell whether the document was consulted at all.
    ++asked;
    return citations;
  }
  std::vector<WT::Citation> citations;
  int asked = 0;
};

TEST_F(WordLinkServerTest, ACitationOnlyTheDocumentHoldsResolvesFromTheDocument) {
  CitingDocument document;
  WT::Citation okafor;
  okafor.Author = L"Okafor";
  okafor.Year = L"2019";
  okafor.RecNum = L"88";
  okafor.MDL =
      L"<record><rec-number>88</rec-number><titles><title>Rivers of salt</title>"
      L"</titles></record>";
  WT::Citation plain;  // cited without its record: never an answer
  plain.Author = L"Ghost";
  plain.Year = L"1990";
  // Okafor is cited twice, as in a real paper. Copies of the same record must count as one answer
  // and not as an ambiguity.
  document.citations = {okafor, plain, okafor};

  WT::AddinEventHandler addin({}, [] { return std::optional<pid_t>(4321); });
  // The returned id is what later calls pass to name this document.
  const std::int32_t id = addin.PassSink(&document);
  // Calls come from the add-in's process; its document is asked back in the same call.
  L::CAEDispatchDriver::SetTransport(
      [](const std::string&, const std::string&) -> std::optional<pid_t> { return 4321; },
      [this](const pf::ae::Event& event, pf::ae::Event* reply, bool) {
        // The event arrives as const, so a copy is made to put the sender's process id on it.
        pf::ae::Event call = event;
        call.setSenderPid(4321);
        pf::ae::Event answer = pf::ae::Event::replyTo(call);
        link_->Handle(call, answer);
        if (reply != nullptr) *reply = answer;
        return pf::ae::kNoErr;
      });
  // Carries the server's questions to the add-in and brings back the reply. It runs inside the
  // outer call, while that call is still waiting for its own answer.
  link_->SetCaller([&addin](const pf::ae::Event& event, pf::ae::Event& reply) {
    reply = pf::ae::Event::replyTo(event);
    return addin.Handle(event, reply);
  });

  WT::Citation citation;
  ASSERT_TRUE(WT::WTServer().ResolveUnformatted(L"{Okafor, 2019}", citation, id, false));
  EXPECT_EQ(citation.RecNum, CString(L"88"));
  EXPECT_EQ(citation.MDL, okafor.MDL);
  // One resolve asks for the citations once, however many the document holds.
  EXPECT_EQ(document.asked, 1);
  // The application let the document go once the call was served.
  ASSERT_EQ(sentToAddin_.size(), 1u);
  EXPECT_EQ(sentToAddin_[0].eventID(), L::kDocumentSink);
  EXPECT_EQ(L::DispatchIDOf(sentToAddin_[0]), 0);
  pf::ae::Event release = sentToAddin_[0];
  pf::ae::Event ignored = pf::ae::Event::replyTo(release);
  // The sender only records events, so the release is delivered by hand. Only then does the
  // add-in's count of references fall to zero.
  addin.Handle(release, ignored);
  EXPECT_EQ(addin.ApplicationReferences(&document), 0);

  // A library record answers before the document is asked; a document that is gone
  // answers nothing.
  const std::int32_t again = addin.PassSink(&document);
  // Passing the same document again gives it a new registration.
  WT::Citation jones;
  ASSERT_TRUE(WT::WTServer().ResolveUnformatted(L"{Jones, 2010}", jones, again, false));
  EXPECT_EQ(jones.RecNum, Num(jones_));
  // Still 1: the library had the answer, so the document was not asked.
  EXPECT_EQ(document.asked, 1);
  WT::Citation ghost;
  EXPECT_FALSE(WT::WTServer().ResolveUnformatted(L"{Ghost, 1990}", ghost, again, false));
  // The document was asked this time, but its Ghost citation has no record data and so cannot
  // serve as an answer.
  EXPECT_EQ(document.asked, 2);
  EXPECT_TRUE(ghost.MDL.IsEmpty());
  WT::Citation lost;
  // The document is still registered under its newer id, yet the released one no longer leads to
  // it.
  EXPECT_FALSE(WT::WTServer().ResolveUnformatted(L"{Okafor, 2019}", lost, id, false))
      << "its first id was released";
  // The document is a local object passed by address, so it is withdrawn before it goes out of
  // scope.
  addin.RevokeSink(&document);
}

TEST_F(WordLinkServerTest, FigureSearchFindsRecordsWithFiguresInsideTheLibrary) {
  // The figure path is relative to the library's data folder, where the matching file is created
  // below.
  const std::uint32_t map = Number(Add("Generic", {{F::kAuthor, L"Lee, Min"},
                                                   {F::kYear, L"2012"},
                                                   {F::kTitle, L"Coastal maps"},
                                                   {F::kFigure, L"Figures/1/map.png"},
                                                   {F::kCaption, L"A coastal map"}}));
  // This path climbs two levels up from the data folder, so it points outside the library.
  const std::uint32_t escape = Number(Add("Generic", {{F::kAuthor, L"Lee, Min"},
                                                      {F::kYear, L"2013"},
                                                      {F::kTitle, L"Coastal secrets"},
                                                      {F::kFigure, L"../../x.png"}}));
  // Matches the search words but has no figure, so only the kind of search can leave it out.
  Add("Journal Article",
      {{F::kAuthor, L"Lee, Min"}, {F::kYear, L"2014"}, {F::kTitle, L"Coastal text"}});
  auto* store = dynamic_cast<ozcore::CDatabase*>(db.get());
  OZ::Store::Library* library = nullptr;
  ASSERT_EQ(store->Store(library), 0);
  std::filesystem::create_directories(library->dataFolder() / "Figures" / "1");
  // The file must exist where the record says. Its content is just three letters, and the figure
  // is still handed out.
  std::ofstream(library->dataFolder() / "Figures" / "1" / "map.png") << "png";

  WT::SearchSpec search;
  search.Text = L"coastal lee";
  search.Kind = 1;
  auto set = WT::WTServer().SearchLibrary(search, 3);
  ASSERT_NE(set, nullptr);
  // The record with the outside path is counted here. The search only looks for a figure field,
  // and the path is judged when the figure is asked for.
  ASSERT_EQ(set->GetCount(), 2) << "the record without a figure is left out";
  const WT::Figure figure = set->GetFigure(WT::RecordID(map));
  EXPECT_EQ(std::filesystem::path(std::wstring(figure.Image.View())).filename(), "map.png");
  EXPECT_EQ(figure.Caption.text, L"A coastal map");
  EXPECT_EQ(figure.Kind, WT::kFigure);
  WT::Figure parsed;
  // The figure's XML must read back to the same image path. LoadXML takes UTF-8, hence the
  // conversion from wide text.
  ASSERT_TRUE(WT::LoadXML(pf::wideToUtf8Replacing(figure.FigureXML.View()), parsed));
  EXPECT_EQ(parsed.Image, figure.Image);
  // A figure path that leads out of the data folder is never handed out.
  bool refused = false;
  try {
    // The record is in the set, so this refusal is about its path and not about membership.
    set->GetFigure(WT::RecordID(escape));
  } catch (COleDispatchException* e) {
    e->Delete();
    refused = true;
  }
  EXPECT_TRUE(refused);
}

}  // namespace
