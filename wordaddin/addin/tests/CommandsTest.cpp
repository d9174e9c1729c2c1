// The add-in's commands in the word processor stand-in, with a reference source of the
// test's own: the entry points' error handling and re-entry guard, the checks before an
// insertion, insertion into groups, formatting and unformatting, the edit list, the ribbon's
// style list, and the application's insert event refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "formats/webcall/error/CSoapException.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/UnformattedSpec.h"
#include "mfc/AfxMessageBox.h"
#include "mfc/CAddinStringTable.h"
#include "mfc/COleDispatchException.h"
#include "mfc/CUserException.h"
#include "pf/NotificationCenter.h"
#include "pf/Question.h"
#include "pf/StringTable.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/test/Ask.h"
#include "pf/test/Command.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Find.h"
#include "pf/word/Host.h"
#include "pf/word/Hyperlink.h"
#include "pf/word/ParagraphFormat.h"
#include "pf/word/Section.h"
#include "pf/word/Selection.h"
#include "pf/word/Style.h"
#include "pf/word/Template.h"
#include "pf/word/Window.h"
#include "wordaddin/addin/src/PenwiseAddin.h"
#include "wordaddin/addin/src/commands/BackgroundScan.h"
#include "wordaddin/addin/src/commands/COZWebServer.h"
#include "wordaddin/addin/src/commands/CRecentStringList.h"
#include "wordaddin/addin/src/commands/CitationParser.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/EditCitationsTools.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/addin/src/dialogs/RetractionAlertDialog.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/ReformattingTaskMgr.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"

namespace {

using WT::Citation;

// A source that knows three records and formats every group as "(Author Year)".
class FakeSource : public WT::IServer {
 public:
  // The factory builds a new FakeSource for each request, so anything that must last longer than
  // one request lives here, in the fixture. A test sets the answers before it runs a command and
  // reads the counters and the recorded calls afterwards.
  struct Shared {
    std::vector<Citation> selected;
    std::vector<CString> styles;
    // Counted on entry to FormatBibliography, before a result is built, so it tells how many
    // requests were sent and not how many results the document took.
    int formatRequests = 0;
    // Counts the calls of ResolveUnformatted, failed ones included. A test can see from it whether
    // a text met twice was looked up twice.
    int resolves = 0;
    // Each citation links its own "Author Year" to its reference, one per citation.
    bool links = false;
    // Each section has its own list, of the references cited in it.
    bool sectionLists = false;
    std::vector<std::int32_t> helpTopics;
    // The output style sorts the list into categories with these headings.
    std::vector<WT::GroupedRefListHeading> headings;
    // Haddad and Lee carry embedded record data; the source takes embedded libraries and
    // answers with these texts (refusing when refuseImport).
    bool embedded = false;
    bool imports = false;
    // Makes ImportCitations return false after it has recorded the call, so a test can still check
    // what was sent in a refused transfer.
    bool refuseImport = false;
    std::vector<CString> importTexts;
    std::vector<CString> libraries = {L"Test.ozk"};
    std::vector<std::vector<Citation>> importCalls;
    // The mode and the path of each import call. It grows in step with importCalls, so entry i of
    // both describes the same call.
    std::vector<std::pair<std::int32_t, std::wstring>> importTargets;
    // The source finds this figure for any figure search.
    std::optional<WT::Figure> figure;
    WT::FigureLayoutSpec figureLayout;
    int figureLayoutRequests = 0;
    std::vector<std::wstring> figureSearches;
    // The text of each citation search in the order they ran. A search repeated by a dialog shows
    // up as a second entry with the same text.
    std::vector<std::wstring> citationSearches;
    int searchRows = 3;                       // how many rows a citation search finds
    std::vector<std::wstring> editedAuthors;  // the references asked to be opened
    // Runs after the request is made, before the answer comes.
    std::function<void()> beforeAnswer;
    // The bibliography lists each cited reference as a hanging entry.
    bool hanging = false;
  };
  // Only a reference is kept, so the Shared object must outlive each source made from it. In the
  // fixture shared_ is declared before factory_ and is therefore destroyed after it.
  explicit FakeSource(Shared& shared) : shared_(shared) {}

  bool ValidateStyle(const CString&) override { return true; }
  CString GetCurrentStyle() override { return L"Author-Date"; }
  bool CanService() override { return true; }
  std::vector<CString> GetLibList() override { return shared_.libraries; }
  void EditRefs(const std::vector<Citation>& citations) override {
    for (const Citation& c : citations)
      shared_.editedAuthors.emplace_back(c.Author.View());
  }
  // Parses the typed text and looks for a record with the same number, or, when no number was
  // typed, with the same author. The year is not compared. "Haddad, 2021 #1" matches through the
  // number 1; "Nobody, 1900" has no number and an unknown author, so the answer is false.
  bool ResolveUnformatted(const CString& text, Citation& citation, std::int32_t, bool) override {
    ++shared_.resolves;
    Citation parsed;
    // Text that does not parse leaves the caller's citation as it was, unlike text that parses but
    // matches no record, which is handed back below.
    if (!WT::ParseUnformatted(text, parsed)) return false;
    for (const Citation& known : Records()) {
      if (known.RecNum == parsed.RecNum ||
          (parsed.RecNum.IsEmpty() && known.Author == parsed.Author)) {
        // The known record replaces the typed citation, and only the typed pages are carried over.
        // A prefix, a suffix or an exclusion typed by the user is lost here, so a test about those
        // cannot rely on this source.
        citation = known;
        citation.Pages = parsed.Pages;
        // Marchetti is left without record data on purpose of the data set: a group of Marchetti
        // and Lee then mixes a citation that has data with one that has none, which the export
        // tests need.
        if (shared_.embedded && known.Author != L"Marchetti")
          citation.MDL =
              CString((L"<record>" + std::wstring(known.Author.View()) + L"</record>").c_str());
        return true;
      }
    }
    // The parsed parts go back even though the answer is false, so the caller still has the author
    // and year that were typed.
    citation = parsed;
    return false;
  }
  // Walks the citations in order and collects neighbours into one group text. When a group ends,
  // each of its members gets the whole text as its own result. The links, headings and list
  // entries are then added as the test's switches ask, and the result is delivered before this
  // call returns.
  void FormatBibliography(const WT::FormatSpec& spec) override {
    ++shared_.formatRequests;
    WT::FormatResult result;
    std::wstring group;
    std::vector<std::size_t> members;
    // Ends the current group: each member receives the same bracketed text, so Haddad and Lee in
    // one group both hold "(Haddad 2021; Lee 2019)". With no members it does nothing, which is
    // what happens for a request without citations.
    auto close = [&] {
      for (std::size_t m : members)
        result.Citations[m].DisplayText = CStyledString((L"(" + group + L")").c_str());
      members.clear();
      group.clear();
    };
    // Reads the length of the group text so far, so it has to run after the separator is added and
    // before the citation's own text. For Lee after Marchetti the text is "Marchetti 2016; ", 16
    // characters; with the opening bracket the link starts at 17 and is 3 + 1 + 4 = 8 long.
    auto linkTo = [&](std::size_t i, const Citation& c) {
      if (!shared_.links) return;
      WT::HyperlinkItem& link = result.Citations[i].Hyperlink;
      link.start = static_cast<int>(group.size()) + 1;
      link.length = c.Author.GetLength() + 1 + c.Year.GetLength();
      WT::RefListItem item;
      item.Text = CStyledString((std::wstring(c.Author.View()) + L" entry\r").c_str());
      // Must be a reference, since the entry is pushed into the chosen list below. With section
      // lists on, the entry goes to the list of the citation's own section, which is created on
      // first use; otherwise it goes to the one list of the document.
      std::vector<WT::RefListItem>& list =
          shared_.sectionLists
              ? result.SectionRefLists[static_cast<std::uint32_t>(spec.Citations[i].SectionID)]
              : result.RefList;
      // Taken before the entry is pushed, so it is the zero-based index the entry is about to
      // have. In section lists the count begins at 0 again for each section.
      link.refNumber = static_cast<int>(list.size());
      // Quotes and a closing backslash are put into the link text deliberately hard to quote: a
      // field code that did not escape them would end its argument early or swallow the closing
      // quote.
      link.URL = CString((std::wstring(c.Author.View()) + L" \"said\" \\").c_str());
      list.push_back(item);
    };
    for (std::size_t i = 0; i < spec.Citations.size(); ++i) {
      const Citation& c = spec.Citations[i].citation;
      // A citation that is not contiguous with the one before starts a new group. The first
      // citation is exempt, since nothing is open yet; the last group is closed after the loop.
      if (i > 0 && spec.Citations[i].Contiguous == 0) close();
      WT::FormattedCitationResult r;
      r.Author = c.Author;
      r.Year = c.Year;
      r.RecNum = c.RecNum;
      r.RecordXML = c.MDL;
      // The result has to be in the vector before linkTo runs, because linkTo writes into
      // result.Citations[i]. One result is pushed for each citation, which keeps both vectors on
      // the same index.
      result.Citations.push_back(r);
      if (!group.empty()) group += L"; ";
      // Stands between the separator and the citation's text: a line earlier the link would cover
      // the separator, a line later it would start behind the citation.
      linkTo(i, c);
      group += std::wstring(c.Author.View()) + L" " + std::wstring(c.Year.View());
      members.push_back(i);
    }
    close();
    // A link over a whole group's text covers the whole field.
    for (WT::FormattedCitationResult& r : result.Citations)
      if (r.Hyperlink.length + 2 == r.DisplayText.GetLength()) {
        // "Haddad 2021" has 11 characters and its field text "(Haddad 2021)" has 13, so 11 + 2
        // matches and the link is widened to start 0, length 13, brackets included. In a group of
        // two no single link reaches that length and each keeps its own span.
        r.Hyperlink.start = 0;
        r.Hyperlink.length = r.DisplayText.GetLength();
      }
    // One category carries all the headings, and a single default group is reported with it. This
    // is the form in which an output style announces its own categories to the document.
    if (!shared_.headings.empty()) {
      WT::GroupedRefListItem category;
      category.Headings = shared_.headings;
      result.GroupedRefList.push_back(category);
      result.DefaultGroupsFlag = 1;
      result.DefaultGroups.resize(1);
    }
    // Adds an entry for each citation and not for each distinct reference: a work cited twice
    // would be listed twice. The text is long enough to wrap, so the hanging indent has a second
    // line to act on.
    if (shared_.hanging)
      for (const WT::FormattedCitation& c : spec.Citations) {
        WT::RefListItem item;
        item.Text = CStyledString((std::wstring(c.citation.Author.View()) + L", A. (" +
                                   std::wstring(c.citation.Year.View()) +
                                   L"). A title long enough to run onto a second line of the "
                                   L"page, so that its hanging indent shows. Northbank Press.\r")
                                      .c_str());
        item.Indents = {0};
        result.RefList.push_back(item);
      }
    // Without links or hanging entries the bibliography would be empty. This single entry gives
    // the tests the words "The list" to look for when they ask whether a bibliography was written.
    if (result.RefList.empty() && result.SectionRefLists.empty()) {
      WT::RefListItem item;
      item.Text = CStyledString(L"The list");
      result.RefList.push_back(item);
    }
    // Runs when the result is complete but not yet delivered. A test can change the state of the
    // application here, such as which document is active, and see whether the answer still finds
    // its document.
    if (shared_.beforeAnswer) shared_.beforeAnswer();
    WT::OnFormatResultArrived(std::move(result));
  }
  std::vector<Citation> GetSelectedRefs() override { return shared_.selected; }
  void GetStyleList(std::vector<CString>& names) override { names = shared_.styles; }
  void Help(std::int32_t topic) override { shared_.helpTopics.push_back(topic); }
  // Whether figures are offered follows from whether the test has set one, so the enabled state of
  // the figure commands can be switched within a test.
  bool ServesFigures() const override { return shared_.figure.has_value(); }
  bool ImportsCitations() const override { return shared_.imports; }
  bool GetFigureLayout(const CString&, WT::FigureLayoutSpec& layout) override {
    layout = shared_.figureLayout;
    ++shared_.figureLayoutRequests;
    return true;
  }
  // The call is recorded first and refused afterwards. On success the texts the test prepared are
  // returned as they are, and their number need not match the number of citations sent; that
  // mismatch is one of the cases tested.
  bool ImportCitations(std::int32_t mode, const CString& path,
                       const std::vector<Citation>& citations, WT::ImportResult* result) override {
    shared_.importCalls.push_back(citations);
    shared_.importTargets.emplace_back(mode, std::wstring(path.View()));
    if (shared_.refuseImport) return false;
    if (result != nullptr) {
      result->Libraries = shared_.importTexts;
      // A library key comes with each successful import, so a test can check that the document's
      // key map takes it over.
      result->LibraryKeys["lib1"] = WT::LibraryKeyItem{};
    }
    return true;
  }
  // A figure search finds the one figure.
  class FigureSet : public WT::IRecordSet {
   public:
    explicit FigureSet(WT::Figure figure) : figure_(std::move(figure)) {}
    std::int32_t GetCount() override { return 1; }
    // The requested range is ignored, as there is just one row. Its id 7 is the one GetFigure
    // answers to; any other id gives an empty figure.
    std::vector<WT::RecordSetRow> GetRange(std::int32_t, std::int32_t) override {
      WT::RecordSetRow row;
      row.id = WT::RecordID(7);
      row.Columns[0] = L"Haddad";
      return {row};
    }
    Citation GetCitation(WT::RecordID) override { return {}; }
    WT::Figure GetFigure(WT::RecordID id) override {
      return id == WT::RecordID(7) ? figure_ : WT::Figure{};
    }

   private:
    WT::Figure figure_;
  };
  // A citation search finds the three records, over and over to the rows asked for.
  class CitationSet : public WT::IRecordSet {
   public:
    explicit CitationSet(int rows) : rows_(rows) {}
    std::int32_t GetCount() override { return rows_; }
    // The last index is included, and both ends are clamped to the rows that exist. With 5 rows, a
    // request for 3 to 10 returns rows 3 and 4, which are Haddad and Marchetti again, because the
    // three records repeat.
    std::vector<WT::RecordSetRow> GetRange(std::int32_t first, std::int32_t last) override {
      std::vector<WT::RecordSetRow> rows;
      for (std::int32_t i = std::max(first, 0); i <= last && i < GetCount(); ++i) {
        WT::RecordSetRow row;
        // The row's index serves as its record id. GetCitation relies on this to find the same
        // record again by taking the id modulo 3.
        row.id = WT::RecordID(static_cast<std::uint32_t>(i));
        row.Columns[0] = Records()[static_cast<std::size_t>(i) % 3].Author;
        row.Columns[1] = Records()[static_cast<std::size_t>(i) % 3].Year;
        rows.push_back(row);
      }
      return rows;
    }
    Citation GetCitation(WT::RecordID id) override {
      // An id beyond the rows found gives an empty citation, so a stale id from a longer result
      // does not turn into a real reference.
      return static_cast<std::int32_t>(id.number) < rows_ ? Records()[id.number % 3] : Citation{};
    }

   private:
    int rows_;
  };
  // Kind 0 is a citation search and kind 1 a figure search. A figure search without a figure set,
  // or any other kind, gives a null set and is not recorded. Each set holds its own copy of the
  // count or figure, so it does not depend on this source staying alive.
  std::unique_ptr<WT::IRecordSet> Search(const WT::SearchSpec& search, std::int32_t) override {
    if (search.Kind == 0) {
      shared_.citationSearches.emplace_back(search.Text.View());
      return std::make_unique<CitationSet>(shared_.searchRows);
    }
    if (search.Kind != 1 || !shared_.figure) return nullptr;
    shared_.figureSearches.emplace_back(search.Text.View());
    return std::make_unique<FigureSet>(*shared_.figure);
  }

  // The order is part of the contract with the tests, which take Haddad, Marchetti and Lee by the
  // indexes 0, 1 and 2. The record numbers are one higher: 1, 2 and 3.
  static std::vector<Citation> Records() {
    std::vector<Citation> out;
    const wchar_t* rows[][3] = {
        {L"Haddad", L"2021", L"1"}, {L"Marchetti", L"2016", L"2"}, {L"Lee", L"2019", L"3"}};
    for (const auto& row : rows) {
      Citation c;
      c.Author = row[0];
      c.Year = row[1];
      c.RecNum = row[2];
      out.push_back(c);
    }
    return out;
  }

 private:
  Shared& shared_;
};

class CommandsTest : public ::testing::Test {
 protected:
  // Questions for which a test has scripted no answer are allowed from the start, so a command
  // that reports something does not stop the test; Asked() shows afterwards what was reported. The
  // test's source is installed after the add-in has opened.
  CommandsTest() {
    agent_.allowAlways(pf::test::Ask::any());
    EXPECT_EQ(WT::PenwiseAddin::MyAutoOpen(0), 1);
    factory_ = [this] { return std::make_unique<FakeSource>(shared_); };
    WT::IServer::SetFactory(factory_);
  }
  // The body of a destructor runs before the members are destroyed, so the add-in closes while the
  // runtime, the application and the preferences still exist.
  ~CommandsTest() override { WT::PenwiseAddin::MyAutoClose(); }

  // A new document holding the text, made the active one.
  pf::word::DocumentPtr Paper(const std::u16string& text) {
    // Each call adds a further document and leaves the earlier ones open, so a test with several
    // papers has to hold on to the pointers it still needs.
    auto doc = app_.add();
    doc->content()->setText(text);
    return doc;
  }

  // Asks for the active document on each call. After another document was activated, the result
  // belongs to that one, so a model that must stay with one paper is kept in a variable.
  Ovalith::CBasePtr<WT::IDocument> Model() { return WT::IDocument::GetActiveDocument(); }

  void Caret(std::int32_t at) { app_.selection()->setRange(at, at); }

  // The position just after the first occurrence of text in the main text (visible text).
  std::int32_t After(const std::u16string& text) {
    // Finding moves the range onto the match, which is why the end of the range is the answer.
    // When the text is missing the expectation fails, but the test goes on with whatever position
    // the range then has.
    auto range = app_.activeDocument()->content();
    auto find = range->find();
    find->setText(text);
    EXPECT_TRUE(find->execute());
    return range->end();
  }

  // The text ends with the mark of the last paragraph, so a comparison of the whole body has to
  // include a final "\r", as in "Typed here.\r".
  std::string Body() { return pf::utf16ToUtf8Replacing(app_.activeDocument()->content()->text()); }

  // Tells whether the entry point let the command start, not whether it succeeded: the flag is set
  // before the command runs. A command that throws still gives true, and a refusal at the door
  // gives false.
  bool Run(const std::function<void()>& command) {
    bool ran = false;
    WT::CallEntryPoint(factory_, [&] {
      ran = true;
      command();
    });
    return ran;
  }

  // The texts of the questions asked since the last call.
  std::vector<std::string> Asked() {
    // Moves seen_ past the questions it returns, so each question is reported once. A bare call
    // throws away what has piled up, for a test that cares only about what comes next; the agent's
    // own list keeps everything.
    std::vector<std::string> out;
    for (std::size_t i = seen_; i < agent_.asked().size(); ++i)
      out.push_back(agent_.asked()[i].messageText);
    seen_ = agent_.asked().size();
    return out;
  }

  // The order of these members matters, since they are built from top to bottom and destroyed in
  // reverse. The runtime outlives all others, the folder exists before the preferences and the
  // environment that point into it, and the host follows the runtime and application it is given.
  pf::test::TestRuntime runtime_;
  pf::ae::test::ScopedRuntimeDir runtimeDir_;
  pf::test::TempDir home_;
  pf::test::ScopedPreferences prefs_{home_.path()};
  // The word processor's Normal template lives in the data folder: each test has its own,
  // where tests running at once would write one file.
  pf::test::ScopedEnv dataHome_{"XDG_DATA_HOME", (home_.path() / "data-home").c_str()};
  pf::test::ScriptedUserAgent agent_;
  pf::word::Application app_;
  pf::word::Host host_{runtime_.runtime(), app_};
  FakeSource::Shared shared_;
  WT::IServer::Factory factory_;
  std::size_t seen_ = 0;
};

TEST_F(CommandsTest, EachKindOfFailureShowsItsOneMessage) {
  Paper(u"Text.");
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::vector<std::string> shown;
  };
  // Each row throws one kind of exception out of a command. Two kinds end in silence: a refusal
  // the user has been told of already, and a call that the user cancelled.
  const std::vector<Case> cases = {
      {"a refusal already told", [] { AfxThrowUserException(); }, {}},
      {"an exception of the MFC layer",
       [] { AfxThrowOleDispatchException(0, L"The dispatch broke."); },
       {"The dispatch broke."}},
      {"a failed word-processor call",
       [] { throw pf::word::com::Error(pf::word::com::E_FAIL, "The range is gone."); },
       {"The word processor reported the error 0x80004005."}},
      {"a failed call of the online library",
       [] { throw CSoapException(SoapError::kFault, "Client", "The session has ended."); },
       {"The session has ended."}},
      {"a cancelled call of the online library",
       [] { throw CSoapException(SoapError::kCancelled, nullptr, nullptr); },
       {}},
      {"an error code", [] { throw static_cast<short>(23001); }, {"A error occurred. ID = 23001"}},
      {"anything else", [] { throw std::runtime_error("?"); }, {"An unknown error occurred."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Run(c.fail));
    EXPECT_EQ(Asked(), c.shown);
    // A level left above 0 would make the entry point treat each later command as nested and
    // refuse it, so the failure of one command would disable the rest.
    EXPECT_EQ(WT::WDRecurseCheck::m_gRecurseLevel, 0) << "never left raised";
    // The code and the description are split over two texts. The message holds the number and the
    // explanation goes into the informative text, which the table of messages does not cover.
    if (std::string(c.what) == "a failed word-processor call") {
      EXPECT_EQ(agent_.asked().back().informativeText, "The range is gone.")
          << "the description follows the message";
    }
  }
}

TEST_F(CommandsTest, ACommandInsideAnotherIsRefusedWithOneBeepAndNothingElse) {
  Paper(u"Text.");
  const int beeps = WT::AlertSoundCount();
  bool innerRan = false;
  // The inner call happens while the outer command is still running. The outer one is not
  // disturbed by the refusal and reports true.
  EXPECT_TRUE(Run([&] { innerRan = Run([] {}); }));
  EXPECT_FALSE(innerRan);
  EXPECT_EQ(WT::AlertSoundCount(), beeps + 1);
  for (const auto& q : Asked())
    ADD_FAILURE() << q;
  EXPECT_TRUE(Run([] {})) << "the next command runs";
}

TEST_F(CommandsTest, ADocumentTheUserCannotChangeRunsNothing) {
  // Saved, then opened read-only: the entry points do nothing, without a word.
  auto doc = Paper(u"Typed {Haddad, 2021 #1} here.");
  // The text has to be in a file before it can be opened read-only. The first, writable document
  // is closed so that the read-only one is the document the command would meet.
  const auto file = home_.path() / "ReadOnly.docx";
  doc->saveAs(file);
  doc->close();
  app_.open(file, true);
  EXPECT_FALSE(Run([] { WT::DoFormatBibliography(); }));
  for (const auto& q : Asked())
    ADD_FAILURE() << q;
  // Zero requests shows that the command was stopped before it reached the source, not that a
  // result came and was then dropped.
  EXPECT_EQ(shared_.formatRequests, 0);
  EXPECT_NE(Body().find("{Haddad, 2021 #1}"), std::string::npos);
  // With no document at all, likewise.
  app_.activeDocument()->close();
  EXPECT_FALSE(Run([] {}));
}

TEST_F(CommandsTest, TheApplicationsInsertIsRefusedAloudForADocumentThatCannotChange) {
  auto doc = Paper(u"Typed here.");
  const auto file = home_.path() / "Locked.docx";
  doc->saveAs(file);
  doc->close();
  app_.open(file, true);
  Citation c = FakeSource::Records()[0];
  pf::ae::Event inci(WT::Link::kEventClass, WT::Link::kInsertCitations,
                     pf::ae::Descriptor::fromProcessID(1));
  // The citations travel as the first argument of the event, packed in the link's archive format.
  // A list of one is packed the same way as a longer list.
  inci.putParam(WT::Link::ArgumentKeyword(1),
                WT::Link::ArchiveArgument(WT::Link::ArchiveBytesOf(std::vector<Citation>{c})));
  pf::ae::Event reply = pf::ae::Event::replyTo(inci);
  // The handler's own status is still success, because the event was understood. The refusal is
  // told through the exception parameter of the reply, so a sender has to look at both.
  ASSERT_EQ(WT::PenwiseAddin::Current()->Events().Handle(inci, reply), pf::ae::kNoErr);
  EXPECT_TRUE(reply.hasParam(WT::Link::kException)) << "a refusal is not a success";
  EXPECT_EQ(Body(), "Typed here.\r");
}

TEST_F(CommandsTest, TheInsertionPointIsCheckedBeforeAnything) {
  Paper(u"One field here and a bibliography.");
  auto model = Model();
  {
    // A citation field over "field".
    auto range = app_.activeDocument()->range(4, 9);
    // Positions 4 to 9 cover the word "field" in "One field here", which the citation field
    // replaces. The rest of the text gives the cases a place outside any field.
    model->InsertFormatted(range, CStyledString(L"(Lee 2019)"), {FakeSource::Records()[2]},
                           WT::stInsertState(model.get()));
  }
  auto field = model->GetFirstCitation(&WT::IDocument::IsOZCitationField);
  ASSERT_TRUE(field);
  // Both positions are taken once and serve all the cases. That holds because the cases move the
  // selection and the view but do not change the text.
  const std::int32_t inside = field->GetField()->result()->start() + 1;
  const std::int32_t start = field->GetStart();
  struct Case {
    const char* what;
    std::function<void()> setup;
    bool refuseEnclosing;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"inside a citation, refused", [&] { Caret(inside); }, true,
       "The insertion point is inside a citation."},
      {"inside a citation, allowed", [&] { Caret(inside); }, false, ""},
      {"across a field's start", [&] { app_.selection()->setRange(start - 2, start + 1); }, true,
       "Citations cannot be inserted here: the insertion point overlaps a field."},
      {"in the reading view",
       [&] {
         // The caret is at a harmless place, so the reading view is the sole reason for the
         // refusal.
         Caret(0);
         app_.activeDocument()->activeWindow()->setViewType(pf::word::ViewType::Reading);
       },
       false, "Citations cannot be inserted in this view of the document."},
      {"in plain text",
       [&] {
         // The view set by the case before is still in force, as all cases work on the same
         // window. It has to be put back first, or plain text would be refused for the wrong
         // reason.
         app_.activeDocument()->activeWindow()->setViewType(pf::word::ViewType::PrintLayout);
         Caret(1);
       },
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    Run([&] { WT::ValidateInsertPoint(c.refuseEnclosing); });
    const std::vector<std::string> shown = Asked();
    EXPECT_EQ(shown,
              c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
  }
  // With the document closed the entry point does not start the command, so the check inside never
  // gets to complain.
  app_.activeDocument()->close();
  Run([] { WT::ValidateActiveDocument(); });
  EXPECT_TRUE(Asked().empty()) << "no document: the entry point runs nothing";
  EXPECT_FALSE(WT::isEditableDocument());
}

TEST_F(CommandsTest, AGroupTakesCitationsUpToItsLimit) {
  // The argument is the number a group holds already: with 249 there is room for one more, with
  // 250 there is none and the user is told.
  EXPECT_TRUE(WT::PreflightMaxCitationsInGroup(249));
  for (const auto& q : Asked())
    ADD_FAILURE() << q;
  EXPECT_FALSE(WT::PreflightMaxCitationsInGroup(250));
  EXPECT_EQ(Asked(), std::vector<std::string>{"A citation can hold at most 250 references."});
}

TEST_F(CommandsTest, InsertingSelectedReferencesAsksBeyondTheLimitAndJoinsTheGroupAtTheCaret) {
  Paper(u"Before after.");
  Caret(6);
  for (int i = 0; i < 300; ++i)
    shared_.selected.push_back(FakeSource::Records()[static_cast<std::size_t>(i % 3)]);
  // The script has to be in place before the command runs, since the question is asked in the
  // middle of it. The answer No is taken for the whole insertion, not just for the references
  // beyond the limit.
  agent_.expect(pf::test::Ask::alert()).click("No");
  Run([] { WT::DoInsertSelectedCitations(); });
  EXPECT_EQ(Asked(), std::vector<std::string>{"More than 250 references are selected."});
  EXPECT_EQ(Body(), "Before after.\r") << "No inserts nothing";

  // Leaves the first two, Haddad and Marchetti. No alert is scripted for this run, as two
  // references are far below the limit.
  shared_.selected.resize(2);
  Run([] { WT::DoInsertSelectedCitations(); });
  auto model = Model();
  auto field = model->GetFirstCitation(&WT::IDocument::IsOZCitationField);
  std::vector<Citation> group;
  if (field) field->GetData(group);
  EXPECT_EQ(group.size(), 2u) << Body();

  // The caret inside that group: the next ones join it.
  shared_.selected = {FakeSource::Records()[2]};
  // One position into the field's result is inside the citation. That place decides between
  // joining the group and making a new field.
  Caret(field->GetField()->result()->start() + 1);
  Run([] { WT::DoInsertSelectedCitations(); });
  // The field is looked up again, because inserting rewrites it and the earlier handle may no
  // longer describe what stands in the document.
  field = model->GetFirstCitation(&WT::IDocument::IsOZCitationField);
  group.clear();
  field->GetData(group);
  EXPECT_EQ(group.size(), 3u);
  EXPECT_FALSE(field->Next()) << "still one field";
  // Run gives true even though the list is refused: the command did start, and the refusal left it
  // as an exception that became the message checked next.
  EXPECT_TRUE(Run([] { WT::ValidateCitations({}); }));
  EXPECT_EQ(Asked(), std::vector<std::string>{"There are no citations to insert."});
}

TEST_F(CommandsTest, FormattingResolvesTypedCitationsInTextAndNotesAndUnformatReversesIt) {
  auto doc =
      Paper(u"First {Haddad, 2021 #1; Lee, 2019 #3} and {Nobody, 1900}. Again {Lee, 2019 #3}.");
  auto at = doc->content();
  // Anchors the footnote after the third character of "First", away from the typed citations, so
  // the citations in the main text keep their braces and wording.
  at->setRange(3, 3);
  doc->addNote(pf::word::StoryType::Footnotes, *at, u" See {Marchetti, 2016 #2}.");
  // The citation nobody can choose for is left as typed (the dialog's Ignore).
  agent_.expect(pf::test::Ask::any().nib("ResolveCitationDialog")).steps({"click Ignore"});
  // Typed citations are resolved in the main text and in the footnote, and one request then covers
  // both stories. The footnote's citation is checked separately, since Body() reads the main text
  // alone.
  Run([] { WT::DoFormatBibliography(); });
  EXPECT_EQ(shared_.formatRequests, 1);
  // The distinct texts are Haddad, Lee, Nobody and Marchetti. Lee is typed a second time later in
  // the text and is not looked up again, so the count is 4 and not 5.
  EXPECT_EQ(shared_.resolves, 4) << "four texts, one of them met twice: resolved once each";
  const std::string body = Body();
  EXPECT_NE(body.find("(Haddad 2021; Lee 2019)"), std::string::npos) << body;
  EXPECT_NE(body.find("{Nobody, 1900}"), std::string::npos) << body;
  EXPECT_NE(body.find("The list"), std::string::npos) << body;
  const std::string notes =
      pf::utf16ToUtf8Replacing(doc->storyRange(pf::word::StoryType::Footnotes)->text());
  EXPECT_NE(notes.find("(Marchetti 2016)"), std::string::npos) << notes;

  // The caret stands at the start, in no field, and the command still reaches the citations
  // further on and the bibliography.
  Caret(0);
  Run([] { WT::DoUnformatCitations(); });
  const std::string typed = Body();
  // The typed form that comes back is written by the add-in and differs slightly from what the
  // user typed: the citations are joined by ";" without the space that followed it in the text
  // above.
  EXPECT_NE(typed.find("{Haddad, 2021 #1;Lee, 2019 #3}"), std::string::npos) << typed;
  EXPECT_EQ(typed.find("The list"), std::string::npos) << typed;
  EXPECT_TRUE(Model()->GetInstantFormatSpec().Suspended != 0)
      << "instant formatting leaves the typed citations alone";
}

// Format Bibliography is one command: one undo takes the whole of it back (the temporary
// citations made fields, their results and the bibliography), and what is saved then is the
// document as it was, byte for byte. Formatting again gives the formatted document again.
TEST_F(CommandsTest, OneUndoTakesFormatBibliographyBackToTheDocumentAsItWasSaved) {
  auto doc = Paper(
      u"Tides rose {Haddad, 2021 #1} and fell {Lee, 2019 #3; Haddad, 2021 #1}.\r"
      u"Again {Lee, 2019 #3}.");
  auto at = doc->content();
  at->setRange(5, 5);
  doc->addNote(pf::word::StoryType::Footnotes, *at, u" See {Marchetti, 2016 #2}.");
  auto bytesOf = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Each snapshot gets a file name of its own, so all the saved states exist side by side and can
  // be compared as bytes.
  const auto saved = [&](const char* name) {
    const auto file = home_.path() / name;
    doc->saveAs(file);
    return bytesOf(file);
  };
  const std::string typed = saved("typed.docx");
  const std::u16string typedText = doc->content()->text();
  auto notes = [&] { return doc->storyRange(pf::word::StoryType::Footnotes)->text(); };
  const std::u16string typedNotes = notes();
  ASSERT_NE(typedNotes.find(u"{Marchetti, 2016 #2}"), std::u16string::npos);
  // Making the paper and its footnote may have left undo steps already, so the test counts from
  // here and not from zero.
  const int steps = doc->undoSteps();

  Run([] { WT::DoFormatBibliography(); });
  ASSERT_EQ(shared_.formatRequests, 1);
  const std::string formattedBody = Body();
  ASSERT_NE(formattedBody.find("(Lee 2019; Haddad 2021)"), std::string::npos) << formattedBody;
  ASSERT_NE(formattedBody.find("The list"), std::string::npos) << formattedBody;
  ASSERT_NE(pf::utf16ToUtf8Replacing(notes()).find("(Marchetti 2016)"), std::string::npos);
  EXPECT_EQ(doc->undoSteps(), steps + 1) << "one step for the whole command";
  const std::string formatted = saved("formatted.docx");
  // Guards the comparison below: if formatting did not change the saved file, an undo that did
  // nothing would look like a perfect one.
  ASSERT_NE(formatted, typed);

  ASSERT_TRUE(doc->undo());
  EXPECT_EQ(doc->undoSteps(), steps);
  EXPECT_TRUE(doc->content()->text() == typedText) << Body();
  EXPECT_TRUE(notes() == typedNotes) << pf::utf16ToUtf8Replacing(notes());
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes of
  // two packages.
  EXPECT_TRUE(saved("undone.docx") == typed) << "the saved document differs from the typed one";

  // After the undo the typed citations stand in the text again, so the command has the same work
  // as the first time. It must produce the same bytes, which also shows that the undo left no
  // trace in the document's stored data.
  Run([] { WT::DoFormatBibliography(); });
  EXPECT_EQ(shared_.formatRequests, 2);
  EXPECT_EQ(Body(), formattedBody);
  EXPECT_TRUE(saved("again.docx") == formatted) << "formatting again saves another document";
  EXPECT_EQ(doc->undoSteps(), steps + 1);
}

// The word processor's Undo names each command's step in words, from the bundle's strings as
// the word processor loads them and from the add-in's own wording when a table lacks them.
TEST_F(CommandsTest, EachCommandsUndoStepIsNamedInWords) {
  // Reads the name of the most recent custom undo record. The next command replaces it, so each
  // name is checked directly after its command.
  auto undoName = [&] { return pf::utf16ToUtf8Replacing(app_.undoRecord().customRecordName()); };
  for (const bool bundle : {true, false}) {
    SCOPED_TRACE(bundle ? "the bundle's strings" : "no string table");
    if (bundle) {
      auto strings = pf::StringTable::load(std::filesystem::path(PENWISE_BUNDLE) / "Resources" /
                                           "Localizable.strings");
      ASSERT_TRUE(strings);
      // The table is moved into the add-in, so strings is not to be used after this line.
      CAddinStringTable::Install(std::move(*strings));
    }
    Paper(u"Tides rose {Haddad, 2021 #1} and fell.");
    Run([] { WT::DoFormatBibliography(); });
    EXPECT_EQ(undoName(), "Format Bibliography");
    Caret(0);
    Run([] { WT::DoUnformatCitations(); });
    EXPECT_EQ(undoName(), "Unformat Citations");
    Caret(5);
    shared_.selected = {FakeSource::Records()[0]};
    Run([] { WT::DoInsertSelectedCitations(); });
    EXPECT_EQ(undoName(), "Insert Selected Citations");
    Caret(1);
    agent_.expect(pf::test::Ask::any().nib("EditNoteDialog"))
        .steps({"set note Personal", "click OK"});
    Run([] { WT::DoInsertNote(); });
    EXPECT_EQ(undoName(), "Insert Note");
    // A new document is needed here, because the first one had its citations turned back to text
    // and other things inserted since.
    Paper(u"Tides rose {Haddad, 2021 #1} and fell.");
    Run([] { WT::DoFormatBibliography(); });
    // The document was never saved, so converting it to plain text asks first. "Don't Save"
    // converts the document itself, which is what leaves the undo step looked at below.
    agent_.expect(pf::test::Ask::any()).click("Don't Save");
    Run([] { WT::DoRemoveFieldCodes(); });
    Asked();
    EXPECT_EQ(undoName(), "Convert to Plain Text");

    // The steps the other commands and the background scan open.
    for (const unsigned id : {WT::kUndoFindInsert, WT::kUndoEditCitations, WT::kUndoInsertFigure,
                              WT::kUndoFormatFigures, WT::kUndoImportLibrary, WT::kUndoScan}) {
      // These steps are checked through their string ids, without running the commands. A name
      // made of digits alone would be an id shown in place of words, so at least one other
      // character is required.
      const std::string name = pf::utf16ToUtf8Replacing(WT::LoadWordString(id));
      EXPECT_TRUE(name.find_first_not_of("0123456789") != std::string::npos) << id << ": " << name;
    }
  }
  // Installing an empty table takes all loaded strings away. The name must then come from the
  // wording the add-in carries itself, and the next test starts without this test's table.
  CAddinStringTable::Install({});
  EXPECT_EQ(pf::utf16ToUtf8Replacing(WT::LoadWordString(WT::kUndoFindInsert)), "Insert Citation");
}

// Before fields are turned to plain text the user is asked, and the question depends on the file:
// none yet, saved, or vanished. Each row gives the state, the button and whether the command ends
// in a converted copy, in a converted original or in nothing.
TEST_F(CommandsTest, PlainTextKeepsTheEditsNotYetSavedAndLeavesTheSourceAndItsFileAlone) {
  enum class File { NeverSaved, Saved, Gone };
  struct Case {
    const char* what;
    File file;
    std::vector<const char*> answers;  // the buttons clicked, in the order they come
    bool copy;                         // a new document is made and converted
    bool converted;                    // some document lost its fields
  };
  const std::vector<Case> cases = {
      {"never saved, Don't Save: the document itself",
       File::NeverSaved,
       {"Don't Save"},
       false,
       true},
      {"never saved, Save with no file chosen: nothing", File::NeverSaved, {"Save"}, false, false},
      {"never saved, Cancel: nothing", File::NeverSaved, {"Cancel"}, false, false},
      {"saved and changed, OK: a copy with the edit", File::Saved, {"OK"}, true, true},
      {"saved and changed, Cancel: nothing", File::Saved, {"Cancel"}, false, false},
      {"its file gone, Continue: the document itself", File::Gone, {"Continue"}, false, true},
      {"its file gone, Cancel: nothing", File::Gone, {"Cancel"}, false, false},
  };
  const std::string edit = "An edit not yet saved. ";
  auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = Paper(u"Nitrate rose {Haddad, 2021 #1} in wells.");
    Run([] { WT::DoFormatBibliography(); });
    ASSERT_GT(doc->content()->fieldCount(), 0);
    const auto file = home_.path() / ("Paper" + std::to_string(++n) + ".docx");
    std::string saved;
    if (c.file != File::NeverSaved) {
      doc->saveAs(file);
      // The bytes are taken before the edit is made. At the end they show that the command did not
      // save the edit to the file behind the user's back.
      saved = bytes(file);
      // The document stays open and keeps its path while the file behind it disappears. It can
      // then no longer be copied from disk, which is the case the Continue question covers.
      if (c.file == File::Gone) std::filesystem::remove(file);
    }
    auto start = doc->content();
    start->collapse(pf::word::Collapse::Start);
    // Made after the save, so the edit exists in the open document alone. A copy taken from the
    // file would lack it, and the text check below would fail.
    start->insertBefore(u"An edit not yet saved. ");
    const int fields = doc->content()->fieldCount();
    // Papers of earlier cases are still open, so the test compares with the count just before the
    // command instead of a fixed number.
    const int documents = app_.documentCount();
    for (const char* answer : c.answers)
      agent_.expect(pf::test::Ask::any()).click(answer);
    Run([] { WT::DoRemoveFieldCodes(); });
    Asked();

    auto active = app_.activeDocument();
    EXPECT_EQ(app_.documentCount(), documents + (c.copy ? 1 : 0));
    // The copy becomes the active document. When no copy is made, the active document is still the
    // source, converted or not.
    EXPECT_EQ(active != doc, c.copy);
    const std::string text = Body();
    // Searching backwards from position 0 can match only there, so this asks whether the text
    // begins with the edit.
    EXPECT_EQ(text.rfind(edit, 0), 0u) << text;
    EXPECT_NE(text.find("(Haddad 2021)"), std::string::npos) << text;
    EXPECT_NE(text.find("The list"), std::string::npos) << text;
    // The number of fields must drop to none or stay exactly as it was; a document with half of
    // its fields converted would fail either way.
    EXPECT_EQ(active->content()->fieldCount(), c.converted ? 0 : fields);
    // The source keeps its fields and its edit when a copy was converted.
    EXPECT_EQ(doc->content()->fieldCount(), c.copy ? fields : active->content()->fieldCount());
    EXPECT_EQ(pf::utf16ToUtf8Replacing(doc->content()->text()).rfind(edit, 0), 0u);
    // No file is written: a saved one keeps its bytes, a gone one stays gone.
    if (c.file == File::Saved) {
      EXPECT_EQ(bytes(file), saved);
    }
    if (c.file == File::Gone) {
      EXPECT_FALSE(std::filesystem::exists(file));
    }
    // The path still tells the history of the document: it stays empty if the paper was never
    // saved, so no hidden save has given it one.
    EXPECT_EQ(doc->path().empty(), c.file == File::NeverSaved);
  }
}

TEST_F(CommandsTest, InsertNoteTakesTheTypedNoteAndOKWaitsForOne) {
  Paper(u"Before after.");
  Caret(6);
  std::vector<std::string> ok;
  // Called after each step with what the step yielded. Only the state of the OK button is kept, so
  // the list holds one entry for each "show ok" in the script.
  auto read = [&](const std::string& step, const std::string& outcome) {
    if (step == "show ok") ok.push_back(outcome);
  };
  agent_.expect(pf::test::Ask::any().nib("EditNoteDialog"))
      .steps({"show ok", "set note Personal", "show ok", "set note \"\"", "show ok",
              "set note \"   \"", "show ok", "click OK"},
             read);
  Run([] { WT::DoInsertNote(); });
  // The four readings belong to the empty note at the start, to "Personal", to the note emptied
  // again, and to three spaces. Blanks count as a note, so the button tests for length and not for
  // visible text.
  EXPECT_EQ(ok, (std::vector<std::string>{"OK (disabled)", "OK", "OK (disabled)", "OK"}))
      << "only an empty note is refused";
  auto field = Model()->GetFirstCitation(&WT::IDocument::IsOZCitationField);
  ASSERT_TRUE(field) << Body();
  std::vector<Citation> held;
  field->GetData(held);
  ASSERT_EQ(held.size(), 1u);
  // The note is stored exactly as typed, with its three blanks; nothing is trimmed between the
  // dialog and the field.
  EXPECT_EQ(held[0].Note, CString(L"   "));

  // Cancel inserts nothing.
  agent_.expect(pf::test::Ask::any().nib("EditNoteDialog"))
      .steps({"set note Another", "click Cancel"});
  // The note inserted above is a field too, so the count before the cancelled dialog is what must
  // be kept.
  const int fields = app_.activeDocument()->content()->fieldCount();
  Run([] { WT::DoInsertNote(); });
  EXPECT_EQ(app_.activeDocument()->content()->fieldCount(), fields);
}
TEST_F(CommandsTest, TheEditListKeepsOneGroupPerFieldAroundANote) {
  auto doc = Paper(u"A and B.");
  auto model = Model();
  Citation note;
  note.Note = L"Personal communication";
  // The note stands between two references. This is the arrangement in which a list built from
  // runs of references could wrongly split one field into two groups.
  const std::vector<Citation> mixed = {FakeSource::Records()[0], note, FakeSource::Records()[1]};
  // The later position is filled first. Replacing the "A" at 0 would lengthen the text and push
  // the "B" away from position 6.
  model->InsertFormatted(doc->range(6, 7), CStyledString(L"(B)"), {FakeSource::Records()[2]},
                         WT::stInsertState(model.get()));
  model->InsertFormatted(doc->range(0, 1), CStyledString(L"(A)"), mixed,
                         WT::stInsertState(model.get()));
  WT::EditedCitations list;
  int selected = -1;
  ASSERT_TRUE(WT::GetCitationList(model.get(), list, selected));
  // Three entries come from the first field, the note among them, and one from the second.
  ASSERT_EQ(list.size(), 4u);
  std::vector<int> groups;
  for (const auto& e : list)
    groups.push_back(e.groupIndex);
  EXPECT_EQ(groups, (std::vector<int>{0, 0, 0, 1}));
  // Written back unchanged, nothing moves; the second field's citation removed, it goes.
  EXPECT_FALSE(WT::ApplyEditCitations(model.get(), list));
  // Takes away the sole citation of the second field. Writing the list back then has no group for
  // that field and removes it, while the three entries of the first are kept.
  list.pop_back();
  EXPECT_TRUE(WT::ApplyEditCitations(model.get(), list));
  auto first = model->GetFirstCitation(&WT::IDocument::IsOZCitationField);
  std::vector<Citation> kept;
  first->GetData(kept);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_FALSE(first->Next());

  // The open dialog follows the document: a citation added while it is open shows once the
  // document tells its clients it changed.
  std::vector<std::size_t> rows;
  // Counts the rows in the text the agent gives for the table by counting the word "row " in it.
  // The search goes on one character behind each hit.
  auto countRows = [](const std::string& shown) {
    std::size_t n = 0;
    for (std::size_t at = shown.find("row "); at != std::string::npos;
         at = shown.find("row ", at + 1))
      ++n;
    return n;
  };
  agent_.expect(pf::test::Ask::any().nib("EditCitationDialog"))
      .steps({"show citations", "show citations", "click Cancel"}, [&](const std::string& step,
                                                                       const std::string& outcome) {
        if (step != "show citations") return;
        // The first reading triggers the insertion, the second sees its effect. The return on the
        // next line keeps the second reading from inserting again.
        rows.push_back(countRows(outcome));
        if (rows.size() != 1) return;
        // One before the end of the content is the place just before the last paragraph mark, so
        // the new field goes into the last paragraph and not behind it.
        model->InsertFormatted(doc->range(doc->content()->end() - 1, doc->content()->end() - 1),
                               CStyledString(L"(C)"), {FakeSource::Records()[2]},
                               WT::stInsertState(model.get()));
        NotificationManager::NotifyClients(0);
      });
  Run([] { WT::DoEditCitations(); });
  ASSERT_EQ(rows.size(), 2u);
  // The table grows by two rows for one citation, since the new citation does not join an existing
  // group and brings a group of its own.
  EXPECT_EQ(rows[1], rows[0] + 2) << "one more citation in a group of its own";
}

TEST_F(CommandsTest, TheStyleListKeepsTheCurrentStyleAndFindsItWhateverItsCase) {
  Paper(u"Text.");
  // Gives the names "Style 1000" to "Style 1999", one thousand in all and more than the list
  // takes. The style of the document is not among them, so it has to be added.
  for (int i = 0; i < 1000; ++i)
    shared_.styles.push_back(CString(std::wstring_view(L"Style " + std::to_wstring(1000 + i))));
  auto model = Model();
  WT::LayoutSpec layout = model->GetLayoutSpec();
  layout.Style = L"annotated";
  model->UpdateLayoutSpec(layout);
  model->SetPenwiseDocument();
  std::vector<CString> names;
  WT::GetToolbarStyleList(names);
  EXPECT_EQ(names.size(), 999u) << "cut to 998, then the current style";
  EXPECT_EQ(names.front(), CString(L"annotated"));
  // The list built above is kept by the add-in. Without clearing it, the changed styles of the
  // source would not be seen.
  WT::ClearCachedToolbarStyles();
  shared_.styles = {L"Annotated", L"Vancouver"};
  pf::word::RibbonControl list("OZ.StyleList", "StyleList");
  short count = 0, index = 0;
  WT::OZGetStyleCount(&list, &count);
  // The source gives two styles and the drop-down has three entries. Index 1 is "Annotated" and
  // index 2 is "Vancouver", so entry 0 is not one of the source's styles, and the indexes of the
  // others are one higher than in the source's list.
  EXPECT_EQ(count, 3) << "the list as the source gives it, no second entry";
  WT::OZGetSelectedStyle(&list, &index);
  EXPECT_EQ(index, 1) << "found without regard to case";

  // The drop-down starts no formatting inside another command.
  const int beeps = WT::AlertSoundCount();
  // Raising the level by hand has the same effect as a command in progress. It has to be put back
  // to 0 before the next call, which is meant to succeed.
  WT::WDRecurseCheck::m_gRecurseLevel = 1;
  WT::OZOnSelectStyle(&list, 2);
  WT::WDRecurseCheck::m_gRecurseLevel = 0;
  EXPECT_EQ(WT::AlertSoundCount(), beeps + 1);
  EXPECT_EQ(shared_.formatRequests, 0);
  WT::OZOnSelectStyle(&list, 2);
  // The same call that was refused a moment ago now changes the style, so the refusal came from
  // the raised level and not from the control or the index.
  EXPECT_EQ(Model()->GetLayoutSpec().Style, CString(L"Vancouver"));
}

TEST_F(CommandsTest, NestedCommandScopesSuspendTheBackgroundScanOnce) {
  Paper(u"Text.");
  EXPECT_EQ(WT::SuspendCount(), 0);
  {
    WT::WTSuspendBackgroundTasks outer;
    {
      WT::WTSuspendBackgroundTasks inner;
      // The suspensions are counted, not just switched. The inner scope's end brings the count
      // from 2 to 1, so the scan stays suspended until the outer scope ends as well.
      EXPECT_EQ(WT::SuspendCount(), 2);
    }
    EXPECT_EQ(WT::SuspendCount(), 1);
  }
  EXPECT_EQ(WT::SuspendCount(), 0);
  // Outline is chosen because it differs from the view the scope switches to. The last check can
  // then tell a restored view from one that was left alone.
  app_.activeDocument()->activeWindow()->setViewType(pf::word::ViewType::Outline);
  {
    WT::stEnableDraftView draft(Model().get());
    EXPECT_EQ(app_.activeDocument()->activeWindow()->viewType(), pf::word::ViewType::Normal);
  }
  EXPECT_EQ(app_.activeDocument()->activeWindow()->viewType(), pf::word::ViewType::Outline);
}

TEST_F(CommandsTest, ABurstOfLibraryNoticesMakesOneNotificationHalfASecondAfterTheLast) {
  int posted = 0;
  // The token keeps the observation alive for the length of the test. It and the counter it writes
  // to go out of scope together.
  auto token = pf::NotificationCenter::defaultCenter().observe(
      "PNWSLibraryDidChangeNotification", {}, [&](const pf::Notification&) { ++posted; });
  pf::ae::Event nlbc(WT::Link::kEventClass, WT::Link::kLibraryChanged,
                     pf::ae::Descriptor::fromProcessID(1));
  // The notices come 0.2 seconds apart. When the loop ends, the first is 0.6 seconds old and the
  // last 0.2, so a delay counted from the first would already have posted.
  for (int i = 0; i < 3; ++i) {
    pf::ae::Event reply = pf::ae::Event::replyTo(nlbc);
    ASSERT_EQ(WT::PenwiseAddin::Current()->Events().Handle(nlbc, reply), pf::ae::kNoErr);
    runtime_.driver().runFor(0.2);
  }
  EXPECT_EQ(posted, 0) << "0.5 s have not passed since the last";
  // Brings the time since the last notice to 0.6 seconds, past the half second. All three notices
  // are answered by one notification.
  runtime_.driver().runFor(0.4);
  EXPECT_EQ(posted, 1);
}

TEST_F(CommandsTest, WindowChangesReachTheDocumentsOnceAfterABurst) {
  WT::AppObserver* observer = WT::AppObserver::sharedInstance();
  ASSERT_NE(observer, nullptr);
  // The add-in's start or the new document may have caused passes already, so the test looks at
  // the difference.
  const int before = observer->WindowPasses();
  observer->windowChanged();
  observer->windowChanged();
  // A pause of 0.05 seconds is too short to end the burst: the third change joins the first two,
  // and the 0.2 seconds after it are enough for the one pass.
  runtime_.driver().runFor(0.05);
  observer->windowChanged();
  runtime_.driver().runFor(0.2);
  EXPECT_EQ(observer->WindowPasses(), before + 1);
}

TEST_F(CommandsTest, PreferencesStoreWhatTheDialogGivesBackAndACancelStoresNothing) {
  Paper(u"Text.");
  WT::SetActiveServer(0);
  auto preferences = [] { return pf::test::Ask::any().nib("RefloomPreferencesDialog"); };
  // Both settings are changed in the window before it is cancelled, so the values checked below
  // would differ if the window wrote them as they were typed.
  agent_.expect(preferences()).steps({"set scanInterval 60", "check openOnStart", "click Cancel"});
  EXPECT_TRUE(Run([] { WT::DoPreferences(); }));
  EXPECT_EQ(static_cast<int>(OZPrefs().ScanInterval), 30);
  EXPECT_FALSE(static_cast<bool>(OZPrefs().AutoStart));
  EXPECT_EQ(WT::GetActiveServerID(), 0);

  // An interval out of bounds keeps the dialog open with the reason; the online library
  // chosen, the account's fields are the ones to fill.
  std::map<std::string, std::string> shown;
  // Appends the outcomes of the same control, each closed by a semicolon. Two readings of one
  // field can thus be told apart, even when one of them is empty.
  auto read = [&](const std::string& step, const std::string& outcome) {
    if (step.rfind("show ", 0) == 0) shown[step.substr(5)] += outcome + ";";
  };
  agent_.expect(preferences())
      .steps({"show scanInterval", "set scanInterval 0", "click OK", "show scanInterval",
              "set scanInterval 60", "check openOnStart", "tab Application", "show email",
              "click source.2", "show email", "click OK"},
             read);
  EXPECT_TRUE(Run([] { WT::DoPreferences(); }));
  // The first reading is the stored interval. The second comes after the refused OK and shows that
  // the dialog kept the 0 the user typed instead of putting the old value back.
  EXPECT_EQ(shown["scanInterval"], "30;0;");
  EXPECT_EQ(Asked().back(), "Please enter an integer between 1 and 3600.");
  EXPECT_EQ(shown["email"], " (disabled);;") << "enabled once the online library is chosen";
  // The value typed after the refusal is the one stored, so a refused OK does not spoil the dialog
  // for a later one.
  EXPECT_EQ(static_cast<int>(OZPrefs().ScanInterval), 60);
  EXPECT_EQ(WT::gAddinState->FullScanDelay(), 60) << "the background scan learns it at once";
  EXPECT_TRUE(static_cast<bool>(OZPrefs().AutoStart));
  EXPECT_TRUE(static_cast<bool>(OZPrefs().HideFieldCodes));
  EXPECT_EQ(WT::GetActiveServerID(), 1);

  // The online source's window has no scan settings and offers its own commands.
  agent_.expect(pf::test::Ask::any().nib("RefloomWebPreferencesDialog"))
      .steps({"tab Keyboard", "show command", "click Cancel"}, read);
  EXPECT_TRUE(Run([] { WT::DoPreferences(); }));
  const std::string online = shown["command"];
  // The commands are listed with commas between them, so the number of commands is one more than
  // the number of commas. The desktop window offers 20 in the same place, as the next test checks.
  EXPECT_EQ(std::count(online.begin(), online.end(), ',') + 1, 11) << online;
  WT::SetActiveServer(0);

  // Stored intervals are shown within their bounds.
  for (const auto& [stored, seen] : {std::pair{0, "1;"}, std::pair{5000, "3600;"}}) {
    OZPrefs().ScanInterval = stored;
    // The reader appends, so the interval of the round before must be cleared, or the expected
    // text would follow after it.
    shown.clear();
    agent_.expect(preferences()).steps({"show scanInterval", "click Cancel"}, read);
    EXPECT_TRUE(Run([] { WT::DoPreferences(); }));
    EXPECT_EQ(shown["scanInterval"], seen) << stored;
  }
}

TEST_F(CommandsTest, PreferencesStoreTheShortcutsAndTheOnlineAccountAndShareTheFive) {
  Paper(u"Text.");
  WT::SetActiveServer(0);
  // Keeps passwords in memory for the length of the test, so the test neither needs nor touches a
  // real key store.
  pf::test::MemoryKeychain::Installed keychain;
  // Counts how often the add-in says that the account has changed. An unchanged account must not
  // be announced, since the number is compared after each visit to the window.
  int signIns = 0;
  WT::SetOnlineAccountChanged([&] { ++signIns; });
  // The word processor's own command on a key.
  {
    // Puts a command of the word processor itself on Ctrl+Shift+S and saves the template, so the
    // window has a foreign binding to name when the user types that key.
    const pf::word::TemplatePtr normal = pf::word::normalTemplate(app_);
    normal->add(pf::word::KeyCategory::Command, u"FileSaveAs",
                pf::word::buildKeyCode('S', pf::word::kKeyControl, pf::word::kKeyShift));
    normal->save();
  }
  auto preferences = [] { return pf::test::Ask::any().nib("RefloomPreferencesDialog"); };
  std::vector<std::pair<std::string, std::string>> shown;
  // Keeps the readings as a list in their order and not by name, because the same controls are
  // read several times and each reading matters.
  auto read = [&](const std::string& step, const std::string& outcome) {
    if (step.rfind("show ", 0) == 0) shown.emplace_back(step.substr(5), outcome);
  };
  agent_.expect(preferences())
      .steps(
          {"tab Keyboard", "show command", "show currentShortcut",
           // A new shortcut for one command.
           "choose command RefloomFormatBibliography", "key ctrl+shift+b", "show newShortcut",
           "show assignedTo", "click assign", "show currentShortcut",
           // None for another.
           "choose command RefloomInsertSelectedCitations", "click remove", "show currentShortcut",
           // One that two commands have goes to a third.
           "choose command RefloomHelp", "key ctrl+1", "show assignedTo", "click assign",
           // The word processor's own, a key alone, an arrow and a function key.
           "key ctrl+shift+s", "show assignedTo", "key a", "show newShortcut", "key up",
           "show newShortcut", "key f5", "show newShortcut",
           // The account.
           "tab Application", "click source.2", "set serverAddress https://library.example.org",
           "set email ines@example.org", "set password s3cret", "click source.1", "click OK"},
          read);
  EXPECT_TRUE(Run([] { WT::DoPreferences(); }));
  // Refused keys leave the field as it was: after Ctrl+Shift+S, both the plain "a" and the arrow
  // still show Ctrl+Shift+S, while F5 is accepted alone. Neither Ctrl+Shift+S nor F5 is assigned,
  // since no click on assign follows them.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"command", ""},  // checked below
      {"currentShortcut", "Ctrl+1"},
      {"newShortcut", "Ctrl+Shift+B"},
      {"assignedTo", ""},
      {"currentShortcut", "Ctrl+Shift+B"},
      {"currentShortcut", ""},
      {"assignedTo", "RefloomGoToRefloom"},
      {"assignedTo", "FileSaveAs"},
      {"newShortcut", "Ctrl+Shift+S"},
      {"newShortcut", "Ctrl+Shift+S"},
      {"newShortcut", "F5"},
  };
  ASSERT_EQ(shown.size(), expected.size());
  const std::string commands = shown[0].second;
  EXPECT_EQ(std::count(commands.begin(), commands.end(), ',') + 1, 20) << commands;
  // Only the beginning of the list is compared: the chosen command first, and the order in which
  // the first two are offered.
  EXPECT_EQ(commands.rfind("RefloomGoToRefloom of [RefloomGoToRefloom, RefloomWord,", 0), 0u)
      << commands;
  // Starts at 1, because entry 0 is the long list of commands that was checked above.
  for (std::size_t i = 1; i < expected.size(); ++i)
    EXPECT_EQ(shown[i], expected[i]) << i;

  EXPECT_EQ(gKeyboardPrefs().Binding(L"RefloomFormatBib"),
            (Refloom::HotKey{'B', 0x1200, 0x0B00, 0}));
  EXPECT_EQ(gKeyboardPrefs().Binding(L"RefloomInsertCit"), Refloom::HotKey{})
      << "a removed shortcut is none";
  // Ctrl+1 belonged to two commands before. Giving it to a third takes it from both, as the next
  // two checks show; freeing only the first holder found would leave a key with two commands.
  EXPECT_EQ(gKeyboardPrefs().Binding(L"OZHelp"), (Refloom::HotKey{'1', 0x1000, 0x1200, 0}));
  EXPECT_EQ(gKeyboardPrefs().Binding(L"RefloomPlus"), Refloom::HotKey{}) << "it gave it up";
  EXPECT_EQ(gKeyboardPrefs().Binding(L"xRefloomWord"), Refloom::HotKey{}) << "so did this one";
  // The shared keys are read back from what was stored, not from the window. A removed shortcut
  // appears there as an empty key and keeps its place, so the others do not move up.
  const WT::HotKeys shared = WT::SharedHotKeys();
  EXPECT_EQ(shared.keys[1], Refloom::HotKey{});
  EXPECT_EQ(shared.keys[2], (Refloom::HotKey{'B', 0x1200, 0x0B00, 0}));
  EXPECT_EQ(shared.keys[4], gKeyboardPrefs().Binding(L"RefloomPreferences"));

  // A newly made object reads the stored settings, so this shows that they were saved and not
  // merely held by the window.
  OnlineAccountPrefs account;
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(account.ServerAddress)),
            L"https://library.example.org");
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(account.EmailAddress)), L"ines@example.org");
  EXPECT_EQ(account.LoadPassword(), L"s3cret");
  EXPECT_TRUE(static_cast<bool>(account.UserCredentials));
  EXPECT_EQ(signIns, 1);
  // The script went back to the first source before OK. The account is stored all the same, and
  // the choice of source is a separate setting.
  EXPECT_EQ(WT::GetActiveServerID(), 0);

  // The stored password shows as dots only; given back as it was, it stays.
  shown.clear();
  agent_.expect(preferences()).steps({"tab Application", "show password", "click OK"}, read);
  EXPECT_TRUE(Run([] { WT::DoPreferences(); }));
  ASSERT_EQ(shown.size(), 1u);
  // The window was opened on a stored password. The text it shows must not contain the password,
  // and giving that text back must not store the dots in its place.
  EXPECT_EQ(shown[0].second.find("s3cret"), std::string::npos);
  EXPECT_EQ(OnlineAccountPrefs().LoadPassword(), L"s3cret");
  // OK was clicked with nothing changed. The count stays at 1, so the announcement follows from a
  // difference in the account and not from the click.
  EXPECT_EQ(signIns, 1) << "the account did not change";

  // Without an e-mail address no password is kept; the credentials switch follows the field.
  agent_.expect(preferences())
      .steps({"tab Application", "click source.2", "set email \"\"", "click source.1", "click OK"});
  EXPECT_TRUE(Run([] { WT::DoPreferences(); }));
  EXPECT_TRUE(static_cast<bool>(OnlineAccountPrefs().UserCredentials));
  // The password was not touched in the window. It goes away because the address it belongs to was
  // emptied, and that counts as a change of the account.
  EXPECT_EQ(OnlineAccountPrefs().LoadPassword(), L"");
  EXPECT_EQ(signIns, 2);

  // Reset All gives every command its default again, the one removed too.
  agent_.expect(preferences()).steps({"tab Keyboard", "click resetAll", "click OK"});
  EXPECT_TRUE(Run([] { WT::DoPreferences(); }));
  EXPECT_EQ(gKeyboardPrefs().Binding(L"RefloomPlus"), gKeyboardPrefs().At(0).GetDefault());
  EXPECT_EQ(gKeyboardPrefs().Binding(L"RefloomInsertCit"),
            (Refloom::HotKey{'2', 0x1000, 0x1300, 0}));
  // The callback holds a reference to a local counter, so it must be taken out before the test
  // returns.
  WT::SetOnlineAccountChanged(nullptr);
  // The bindings are the process's: the next test starts from the defaults.
  for (int i = 0; i < OZKeyboardPrefs::kBindingCount; ++i)
    gKeyboardPrefs().At(i) = gKeyboardPrefs().At(i).GetDefault();
}

// Formatting again with the same result leaves the fields as they are (a hand-made italic
// stays); a citation whose shown text was edited by hand is written again; a result of
// another length changes nothing.
std::string SavedDocumentXml(const pf::word::DocumentPtr& doc, const pf::test::TempDir& dir);

TEST_F(CommandsTest, AResultRewritesOnlyTheFieldsItChanges) {
  auto doc = Paper(u"One {Haddad, 2021 #1} two {Lee, 2019 #3} three.");
  Run([] { WT::DoFormatBibliography(); });
  ASSERT_NE(Body().find("One (Haddad 2021) two (Lee 2019) three."), std::string::npos) << Body();
  auto fields = doc->content()->fields();
  ASSERT_GE(fields.size(), 2u);
  // Two marks made by hand tell the fields apart afterwards. The italic would be lost if the first
  // field were rewritten, and the changed text would remain if the second were not.
  fields[0]->result()->setItalic(true);
  fields[1]->result()->setText(u"(edited)");
  Run([] { WT::DoFormatBibliography(); });
  EXPECT_NE(Body().find("One (Haddad 2021) two (Lee 2019) three."), std::string::npos) << Body();
  // The fields are read again, since the second one was rewritten and the old handles need not
  // stand for what the document holds now.
  fields = doc->content()->fields();
  EXPECT_NE(fields[0]->result()->font().italic(), 0) << "an unchanged field is not rewritten";
  {
    // As the saved file has it: the untouched field keeps its italic run, the edited one is
    // written again.
    const std::string xml = SavedDocumentXml(doc, home_);
    const auto haddad = xml.find(">(Haddad 2021)<");
    ASSERT_NE(haddad, std::string::npos) << xml;
    // A run may start with or without attributes, so both spellings are searched backwards from
    // the text and the nearer one wins. Otherwise the part examined could reach back into an
    // earlier run and find its italic.
    std::size_t run = 0;
    for (const char* start : {"<w:r>", "<w:r "})
      if (const auto at = xml.rfind(start, haddad); at != std::string::npos && at > run) run = at;
    ASSERT_GT(run, 0u);
    EXPECT_NE(xml.substr(run, haddad - run).find("<w:i/>"), std::string::npos)
        << xml.substr(run, haddad - run);
    EXPECT_NE(xml.find(">(Lee 2019)<"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("(edited)"), std::string::npos) << xml;
  }

  // A result that does not fit the document's citations is not applied.
  Model()->GetDocState()->BuildCitationList();
  // Holds one citation where the document has two. Applying it by position would put a wrong text
  // into the first field, so the number is compared before anything is written.
  WT::FormatResult wrong;
  wrong.Citations.resize(1);
  wrong.Citations[0].DisplayText = CStyledString(L"(Wrong 1999)");
  wrong.Citations[0].RecNum = L"1";
  (void)Asked();
  Run([&] { WT::ApplyFormatResult(Model().get(), wrong); });
  EXPECT_EQ(Body().find("Wrong"), std::string::npos) << Body();
  // The pending mark has to be cleared for a refused result as well. While it is set, the
  // background scans do not run, so instant formatting would stand still.
  EXPECT_EQ(Model()->GetDocState()->m_pendingFormat, 0);
  const auto told = Asked();
  ASSERT_EQ(told.size(), 1u) << "the user learns that nothing was written";
  EXPECT_NE(told[0].find("could not be written"), std::string::npos) << told[0];

  // Adjacent citations the formatter puts in one group end up as one field holding both.
  auto joined = Paper(u"See {Haddad, 2021 #1}{Lee, 2019 #3}.");
  Run([] { WT::DoFormatBibliography(); });
  EXPECT_NE(Body().find("See (Haddad 2021; Lee 2019)."), std::string::npos) << Body();
  int citationFields = 0;
  for (const auto& field : joined->content()->fields()) {
    const auto code = field->code();
    // Without this the text of the code range does not show the field's instruction, and the
    // search for the citation fields would have nothing to find.
    code->setIncludeFieldCodes(true);
    if (code->text().find(u"OZ.CITE ") != std::u16string::npos) ++citationFields;
  }
  EXPECT_EQ(citationFields, 1);
  std::vector<Citation> held;
  ASSERT_TRUE(WT::IDocument::GetActiveDocument()
                  ->GetFirstCitation(&WT::IDocument::IsOZCitationField)
                  ->GetData(held));
  // The one remaining field must keep both references in its data. A field that only shows both
  // names would lose Lee at the next formatting.
  EXPECT_EQ(held.size(), 2u);
}

TEST_F(CommandsTest, AResultGoesToTheDocumentThatAskedForItWhicheverIsActiveWhenItComes) {
  // This paper is formatted and finished before the other one is made. Any trace of Haddad in it
  // can then come only from the later result.
  auto second = Paper(u"Two {Lee, 2019 #3}.");
  Run([] { WT::DoFormatBibliography(); });
  auto first = Paper(u"One {Haddad, 2021 #1}.");
  // Both hold one citation, so a result taken by the active document would fit it too.
  shared_.beforeAnswer = [&] { app_.activate(*second); };
  Run([] { WT::DoFormatBibliography(); });
  shared_.beforeAnswer = nullptr;
  auto text = [](const pf::word::DocumentPtr& doc) {
    return pf::utf16ToUtf8Replacing(doc->content()->text());
  };
  EXPECT_NE(text(first).find("One (Haddad 2021)."), std::string::npos) << text(first);
  EXPECT_NE(text(second).find("Two (Lee 2019)."), std::string::npos) << text(second);
  EXPECT_EQ(text(second).find("Haddad"), std::string::npos) << text(second);
}

// The saved file's main part, as unzip reads it.
std::string SavedDocumentXml(const pf::word::DocumentPtr& doc, const pf::test::TempDir& dir) {
  // Each call writes the same file again, so the result is the document's state at the time of the
  // call. It also moves the document to that file, which a test that looks at the path has to bear
  // in mind.
  const std::filesystem::path file = dir.path() / "linked.docx";
  doc->saveAs(file);
  std::string xml;
  // The path stands in single quotes for the shell, so blanks in it do no harm. If the pipe cannot
  // be opened the text stays empty, and the searches of the caller then fail.
  FILE* pipe = popen(("unzip -p '" + file.string() + "' word/document.xml").c_str(), "r");
  if (pipe == nullptr) return xml;
  char buffer[4096];
  // Reads in pieces of up to 4096 bytes and appends as many as came, as the last piece is usually
  // shorter and the buffer has no terminator.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    xml.append(buffer, n);
  pclose(pipe);
  return xml;
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // The search continues one character behind each hit, so overlapping hits are counted as well.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST_F(CommandsTest, CitationsLinkToTheirReferencesInTheBibliography) {
  // Haddad stands alone, while Marchetti and Lee touch and form one group. Both ways of linking,
  // over a whole field and over a part of it, therefore occur in one document.
  auto doc = Paper(u"One {Haddad, 2021 #1} and {Marchetti, 2016 #2}{Lee, 2019 #3}.");
  WT::LayoutSpec layout = Model()->GetLayoutSpec();
  layout.HyperlinksEnabled = 1;
  layout.HyperlinksVisible = 1;
  Model()->UpdateLayoutSpec(layout);
  shared_.links = true;
  Run([] { WT::DoFormatBibliography(); });
  const std::string shown = "One (Haddad 2021) and (Marchetti 2016; Lee 2019).";
  EXPECT_NE(Body().find(shown), std::string::npos) << Body();
  std::string xml = SavedDocumentXml(doc, home_);
  // A citation linked whole sits inside its link; a group's citations link their spans.
  for (const char* name : {"_OZREF_1", "_OZREF_2", "_OZREF_3"}) {
    SCOPED_TRACE(name);
    // A quote in the saved field code may be written as an entity or as it is, depending on where
    // it stands. Both spellings are counted and together must give one link for each reference.
    EXPECT_EQ(Occurrences(xml, std::string("HYPERLINK \\l &quot;") + name + "&quot;") +
                  Occurrences(xml, std::string("HYPERLINK \\l \"") + name + "\""),
              1)
        << xml;
    // The bookmark in the bibliography must exist once: without it the link leads nowhere, and a
    // name used twice would be ambiguous.
    EXPECT_EQ(Occurrences(xml, std::string("w:name=\"") + name + "\""), 1);
  }
  EXPECT_GE(Occurrences(xml, "w:val=\"Hyperlink\""), 3) << "shown links take the link style";
  // Quotes and backslashes of a screen tip do not change where the link goes.
  std::set<std::u16string> targets;
  for (const auto& link : doc->content()->hyperlinks())
    targets.insert(link->subAddress());
  // The targets are compared as the word processor reads them from the field codes. A badly
  // escaped screen tip would show up here as a wrong or cut target.
  EXPECT_EQ(targets, (std::set<std::u16string>{u"_OZREF_1", u"_OZREF_2", u"_OZREF_3"}));
  EXPECT_EQ(
      Occurrences(xml, R"(\&quot;said\&quot; \\&quot;)") + Occurrences(xml, R"(\"said\" \\")"), 3)
      << xml;

  // Formatting again changes nothing and leaves one link per reference.
  Asked();
  Run([] { WT::DoFormatBibliography(); });
  for (const auto& q : Asked())
    ADD_FAILURE() << q;
  EXPECT_NE(Body().find(shown), std::string::npos) << Body();
  xml = SavedDocumentXml(doc, home_);
  // Links are added within the citation's text, so a second formatting that did not recognise its
  // own links would nest new ones in them. The number stays at 3.
  EXPECT_EQ(Occurrences(xml, "HYPERLINK"), 3) << xml;

  // Links turned off: the citations keep their text and lose their links.
  layout.HyperlinksEnabled = 0;
  Model()->UpdateLayoutSpec(layout);
  Run([] { WT::DoFormatBibliography(); });
  EXPECT_NE(Body().find(shown), std::string::npos) << Body();
  xml = SavedDocumentXml(doc, home_);
  EXPECT_EQ(Occurrences(xml, "HYPERLINK"), 0) << xml;
}

TEST_F(CommandsTest, EachSectionsListFollowsTheResultAndItsLinksNameTheSection) {
  const std::filesystem::path made = home_.path() / "sections.docx";
  // The test's own word processor is not used to make a document with two sections; python-docx
  // writes one, with a typed citation in each section.
  const std::string script =
      "import docx, sys\n"
      "d = docx.Document()\n"
      "d.add_paragraph('First {Haddad, 2021 #1} here.')\n"
      "d.add_section()\n"
      "d.add_paragraph('Second {Lee, 2019 #3} there.')\n"
      "d.save(sys.argv[1])\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\" '" + made.string() + "'").c_str()),
            0);
  auto doc = app_.open(made);
  app_.activate(*doc);
  ASSERT_EQ(doc->sectionCount(), 2);
  WT::LayoutSpec layout = Model()->GetLayoutSpec();
  // The links are enabled but not made visible, which is the case where a citation is linked and
  // still looks like the text around it.
  layout.HyperlinksEnabled = 1;  // links hidden: the citations keep their own look
  Model()->UpdateLayoutSpec(layout);
  shared_.links = true;
  shared_.sectionLists = true;
  Run([] { WT::DoFormatBibliography(); });
  const std::string body = Body();
  const auto first = body.find("First (Haddad 2021) here.");
  const auto haddad = body.find("Haddad entry");
  const auto second = body.find("Second (Lee 2019) there.");
  const auto lee = body.find("Lee entry");
  ASSERT_NE(lee, std::string::npos) << body;
  // Each list has to come after its own section's text and before the next section, so the four
  // positions must rise. A common list at the end would put Haddad's entry after Lee's citation.
  EXPECT_TRUE(first < haddad && haddad < second && second < lee) << body;
  std::string xml = SavedDocumentXml(doc, home_);
  // The name holds the section first and then the reference within it. It occurs twice: as the
  // target in the citation's link and as the bookmark at the entry.
  EXPECT_EQ(Occurrences(xml, "_OZREF_1_1&quot;") + Occurrences(xml, "_OZREF_1_1\""), 2) << xml;
  EXPECT_EQ(Occurrences(xml, "_OZREF_2_1&quot;") + Occurrences(xml, "_OZREF_2_1\""), 2) << xml;
  EXPECT_EQ(Occurrences(xml, "w:val=\"Hyperlink\""), 0) << "hidden links take no link style";

  // A section left without citations keeps its list, emptied.
  std::shared_ptr<pf::word::Field> cite;
  for (const auto& field : doc->content()->fields())
    if (pf::utf16ToUtf8Replacing(field->result()->text()).find("Lee 2019") != std::string::npos)
      cite = field;
  ASSERT_TRUE(cite);
  // Removes the whole field and not just its shown text. The section then has no citation left,
  // and the next result has no list for it.
  WT::MakeFieldRange(cite)->remove();
  Run([] { WT::DoFormatBibliography(); });
  EXPECT_EQ(Body().find("Lee entry"), std::string::npos) << Body();
  EXPECT_NE(Body().find("Haddad entry"), std::string::npos) << Body();
  // The emptied list still exists as a field, so it keeps its place in the document should the
  // section be given a citation again.
  EXPECT_TRUE(Model()->SectionReferenceListExists(doc->section(2)));
}

TEST_F(CommandsTest, TheOutputStylesCategoryHeadingsAreKeptAndGivenBackWhenTheUserSortsByCategory) {
  Paper(u"One {Haddad, 2021 #1}.");
  // The first usable title and heading give the styles; a heading that begins a paragraph
  // does not.
  WT::GroupedRefListHeading skipped{0, CStyledString(L"\rBlank"), 0};
  // The first number tells the title, 0, from the heading, 1, and the last one is the alignment.
  // The faces and the size are set on the first run, from which the stored style is read.
  WT::GroupedRefListHeading title{0, CStyledString(L"Primary"), 1};
  title.Text.runs[0].face = kStyleBold | kStyleItalic;
  title.Text.runs[0].size = 14;
  WT::GroupedRefListHeading heading{1, CStyledString(L"Articles"), 0};
  heading.Text.runs[0].face = kStyleUnderline;
  shared_.headings = {skipped, title, heading};
  // The document itself sorts into no categories yet, so the styles sent by the source are only
  // stored with it and wait for the user to turn categories on.
  Run([] { WT::DoFormatBibliography(); });
  ASSERT_TRUE(Model()->HasDefaultCategoryHeadingStyles());
  const WT::CategoryHeadingStyles stored = Model()->GetDefaultCategoryHeadingStyles();
  EXPECT_EQ(stored.title.size, 14);
  EXPECT_EQ(stored.title.bold, 1);
  EXPECT_EQ(stored.title.italic, 1);
  EXPECT_EQ(stored.title.alignment, 1);
  EXPECT_EQ(stored.heading.underline, 1);
  EXPECT_EQ(stored.heading.bold, 0);
  EXPECT_EQ(stored.heading.alignment, 0);
  EXPECT_TRUE(Model()->HasDefaultReferenceGroups());

  // Categories the user sets up take the stored styles into the document's own styles.
  WT::LayoutSpec layout = Model()->GetLayoutSpec();
  layout.EnableBibliographyCategories = 1;
  Model()->UpdateLayoutSpec(layout);
  // The source sends no headings any more, so what the document's styles take on in the next run
  // must come from what was stored before.
  shared_.headings.clear();
  Run([] { WT::DoFormatBibliography(); });
  // The stored styles are used up when they are taken over. Left in place, they could overwrite
  // changes the user makes to the document's styles later.
  EXPECT_FALSE(Model()->HasDefaultCategoryHeadingStyles());
  const auto word = app_.activeDocument();
  const auto titleStyle = word->style(u"Refloom Category Title");
  EXPECT_EQ(titleStyle->font().size(), 14);
  EXPECT_NE(titleStyle->font().bold(), 0);
  // The stored alignment 1 becomes centred and the stored 0 becomes left, so the numbers of the
  // result are translated when the styles are written.
  EXPECT_EQ(titleStyle->paragraphFormat().alignment(), pf::word::Alignment::Center);
  const auto headingStyle = word->style(u"Refloom Category Heading");
  EXPECT_EQ(headingStyle->font().underline(), 1);
  EXPECT_EQ(headingStyle->font().bold(), 0);
  EXPECT_EQ(headingStyle->paragraphFormat().alignment(), pf::word::Alignment::Left);

  // With nothing usable the stored styles are centred with nothing else set.
  layout.EnableBibliographyCategories = 0;
  Model()->UpdateLayoutSpec(layout);
  shared_.headings = {skipped};
  Run([] { WT::DoFormatBibliography(); });
  ASSERT_TRUE(Model()->HasDefaultCategoryHeadingStyles());
  // A default style with nothing but its alignment set is the expected fallback, both for the
  // title and for the heading.
  WT::ReferenceHeadingStyle none;
  none.alignment = 1;
  EXPECT_EQ(Model()->GetDefaultCategoryHeadingStyles().title, none);
  EXPECT_EQ(Model()->GetDefaultCategoryHeadingStyles().heading, none);
}

// Instant formatting on the test clock: the scans see when the user pauses.
class InstantFormattingTest : public CommandsTest {
 protected:
  InstantFormattingTest() {
    // Takes the place of the real scans and notes the time of each run, so the tests below examine
    // the timing alone. The 1 that is returned counts as a completed scan.
    WT::CQuickScanTask::SetRunner([this](WT::IDocument*) {
      quick_.push_back(WT::GetTickCount());
      return 1;
    });
    WT::CFullScanTask::SetRunner([this](WT::IDocument*) {
      full_.push_back(WT::GetTickCount());
      return 1;
    });
  }
  // A formatted document the background scan works on, the user typing into it now.
  void Formatted() {
    // The document has to be marked as the add-in's own before the background work is resumed; the
    // scan timer is then expected to be installed. The typing at the end gives the tests a known
    // moment from which to count.
    Paper(u"Some text.");
    Model()->SetPenwiseDocument();
    WT::gAddinState->ResumeBackgroundTasks();
    ASSERT_TRUE(WT::ActiveScanTask()->OneShotInstalled());
    Type();
  }
  void Type() {
    runtime_.clock().noteUserInput();
    // Kept so that a test can measure the pause from the last key press to the scan in ticks.
    typed_ = WT::GetTickCount();
  }
  void RunFor(double seconds) { runtime_.driver().runFor(seconds); }

  std::vector<std::uint32_t> quick_, full_;
  std::uint32_t typed_ = 0;
};

TEST_F(InstantFormattingTest, TheScansWaitForAPauseAndTheFullScanForItsDelay) {
  // The delay is given in seconds and kept in ticks, 60 to the second: 45 seconds are 2700 ticks.
  // The 30 seconds set below give the 1800 ticks the rest of the test counts with.
  EXPECT_EQ(WT::SetFullScanDelay(45), 2700);
  EXPECT_EQ(WT::GetFullScanDelay(), 2700);
  WT::SetFullScanDelay(30);
  Formatted();
  // Just short of the one second of quiet that the quick scan waits for. The next 0.3 seconds
  // cross that point.
  RunFor(0.9);
  EXPECT_TRUE(quick_.empty()) << "nothing runs while the user is busy";
  RunFor(0.3);
  ASSERT_EQ(quick_.size(), 1u);
  // Sixty ticks are the full second. The six ticks allowed on top are a tenth of a second for the
  // timer that notices the pause.
  EXPECT_GE(quick_[0] - typed_, 60u);
  EXPECT_LE(quick_[0] - typed_, 66u);
  // The full scan's delay is counted from the quick scan and not from the last key press, so this
  // is the moment to measure from.
  const std::uint32_t restarted = quick_[0];
  // Adds up to 29.2 seconds since the typing. The full scan is due about 31 seconds after it, one
  // second of pause and thirty of delay, so it must still be missing here.
  RunFor(28.0);
  EXPECT_TRUE(full_.empty());
  RunFor(3.0);
  ASSERT_EQ(full_.size(), 1u) << "the full scan runs 1,800 ticks after the queue restarted";
  EXPECT_GE(full_[0] - restarted, 1800u);
  EXPECT_LE(full_[0] - restarted, 1808u);
  EXPECT_FALSE(WT::ActiveScanTask()->PeriodicInstalled()) << "nothing more to do";

  // A key press in between starts the count again at the next pause.
  Type();
  // Twenty seconds are enough for a quick scan but not for the full one. The second key press then
  // throws away the waiting time that has built up.
  RunFor(20.0);
  Type();
  // The second pause ends a good second after the key press, so the full scan is due about 31
  // seconds after it. At 30.5 it is still waiting; the next second brings it.
  RunFor(30.5);
  EXPECT_EQ(full_.size(), 1u);
  RunFor(1.0);
  EXPECT_EQ(full_.size(), 2u);
  EXPECT_EQ(quick_.size(), 3u) << "one quick scan after each pause";
}

TEST_F(InstantFormattingTest, NothingRunsWhileAFormatIsPendingInTheReadingViewOrInTheBackground) {
  Formatted();
  // Stands for a request whose answer has not come. A scan in this state could ask for a second
  // format on top of the first.
  Model()->GetDocState()->m_pendingFormat = 1;
  // Forty seconds are longer than the pause and the full delay together, so both scans would have
  // run if nothing held them back.
  RunFor(40.0);
  EXPECT_TRUE(quick_.empty());
  EXPECT_TRUE(full_.empty());
  EXPECT_FALSE(WT::ActiveScanTask()->PeriodicInstalled()) << "the periodic timer removed itself";
  Model()->GetDocState()->m_pendingFormat = 0;

  app_.activeDocument()->activeWindow()->setViewType(pf::word::ViewType::Reading);
  // Typing again starts a new wait. Without it, the scans could be missing merely because the
  // earlier timer had removed itself.
  Type();
  RunFor(40.0);
  EXPECT_TRUE(quick_.empty());
  app_.activeDocument()->activeWindow()->setViewType(pf::word::ViewType::PrintLayout);

  app_.active = false;
  Type();
  RunFor(40.0);
  EXPECT_TRUE(quick_.empty());
  app_.active = true;
  Type();
  // The last part is the control: with all three obstacles gone, one pause brings the quick scan.
  // The silence before was therefore due to the obstacles and not to a timer that had died.
  RunFor(1.5);
  EXPECT_EQ(quick_.size(), 1u);
}

// The real scans: what the user types and edits is formatted after a pause, with no command.
TEST_F(CommandsTest, ATypedCitationIsFormattedAfterAPauseAndAnEditedOneIsRestored) {
  auto doc = Paper(u"Intro {Haddad, 2021 #1}. Then .");
  Run([] { WT::DoFormatBibliography(); });
  ASSERT_TRUE(Model()->IsPenwiseDocument());
  ASSERT_TRUE(WT::ActiveScanTask()->OneShotInstalled());
  // Formatting by command has made one request already, so the scans' requests are counted from
  // here.
  const int before = shared_.formatRequests;
  Caret(After(u"Then "));
  app_.selection()->typeText(u"{Lee, 2019 #3}");
  // The typing is put into the document directly, so the clock has to be told that the user was
  // busy. The pause is measured from this note.
  runtime_.clock().noteUserInput();
  runtime_.driver().runFor(0.5);
  EXPECT_EQ(shared_.formatRequests, before) << "nothing while the user types";
  // Makes 1.5 seconds since the typing, past the one second of quiet but far from the full scan's
  // delay. The quick scan alone has to find and format the new citation.
  runtime_.driver().runFor(1.0);
  EXPECT_NE(Body().find("Then (Lee 2019)."), std::string::npos) << Body();
  EXPECT_EQ(shared_.formatRequests, before + 1);
  EXPECT_NE(Body().find("The list"), std::string::npos) << "the bibliography came with it";

  // A citation edited by hand is formatted again once the user pauses.
  auto fields = doc->content()->fields();
  for (const auto& field : fields)
    if (field->result()->text() == u"(Lee 2019)") field->result()->setText(u"(Lee, edited)");
  runtime_.clock().noteUserInput();
  runtime_.driver().runFor(1.5);
  EXPECT_NE(Body().find("Then (Lee 2019)."), std::string::npos) << Body();
  // One more request for the edited field. The earlier pause did not leave a repeating request
  // behind, or the number would be higher.
  EXPECT_EQ(shared_.formatRequests, before + 2);

  // An ignored typed citation is left alone.
  Model()->GetDocState()->AddIgnoredString(CString(L"Nobody, 1900"));
  Caret(After(u"Intro "));
  app_.selection()->typeText(u"{Nobody, 1900}");
  runtime_.clock().noteUserInput();
  runtime_.driver().runFor(1.5);
  // The count has not moved, so an ignored citation does not even cause a request, let alone a
  // dialog in the middle of the user's work.
  EXPECT_EQ(shared_.formatRequests, before + 2);
  EXPECT_NE(Body().find("{Nobody, 1900}"), std::string::npos) << Body();
}

TEST_F(CommandsTest, ARecentListKeepsTheLastUsedFirstOnceEachAndComesBackFromThePreferences) {
  // Three places, so the fourth distinct text pushes the oldest one out. The number format gives
  // each place its own name in the preferences.
  WT::CRecentStringList recent(CString(L"Recent Searches"), CString(L"%.2d"), 3);
  auto entries = [&recent] {
    std::vector<std::wstring> out;
    for (int i = 0; i < recent.GetSize(); ++i)
      out.emplace_back(recent[i].View());
    return out;
  };
  using Texts = std::vector<std::wstring>;
  recent.Add(CString(L"ash"));
  recent.Add(CString(L"birch"));
  recent.Add(CString(L"cedar"));
  EXPECT_EQ(entries(), (Texts{L"cedar", L"birch", L"ash"}));
  // The list is cedar, birch, ash. Birch is taken from the middle and put in front, and only
  // cedar, which stood before it, moves back by one.
  recent.Add(CString(L"birch"));
  EXPECT_EQ(entries(), (Texts{L"birch", L"cedar", L"ash"})) << "found: moved to the front";
  recent.Add(CString(L"ash"));
  EXPECT_EQ(entries(), (Texts{L"ash", L"birch", L"cedar"})) << "only in the last place: shifted";
  // "Ash" is a new text beside "ash", so both stay and cedar falls off the end.
  recent.Add(CString(L"Ash"));
  EXPECT_EQ(entries(), (Texts{L"Ash", L"ash", L"birch"})) << "case counts";
  // The entries behind the gap move up and the last place becomes empty. The size does not shrink,
  // so a reader has to stop at an empty text and not at the size.
  recent.Remove(1);
  EXPECT_EQ(entries(), (Texts{L"Ash", L"birch", L""}));
  // Adding and removing work in memory. This is the step that puts the list into the preferences,
  // from which the second list object reads it.
  recent.WriteList();

  WT::CRecentStringList again(CString(L"Recent Searches"), CString(L"%.2d"), 3);
  again.ReadList();
  EXPECT_EQ(again[0], CString(L"Ash"));
  EXPECT_EQ(again[1], CString(L"birch"));
  EXPECT_TRUE(again[2].IsEmpty());
  // With a single place the first and the last entry are the same, an edge case for the shifting:
  // the new text has to replace the old one.
  WT::CRecentStringList one(CString(L"Recent Figure Searches"), CString(L"%.2d"), 1);
  one.Add(CString(L"ash"));
  one.Add(CString(L"birch"));
  EXPECT_EQ(one[0], CString(L"birch"));
}

TEST_F(CommandsTest, TheSearchDialogsRememberWhatWasSearchedAndSearchItAgain) {
  Paper(u"Soil and water. End.");
  WT::Figure figure;
  // A path without a file behind it. The search and its memory do not depend on the image being
  // readable.
  figure.Image = CString(L"/nowhere/pixels.png");
  shared_.figure = figure;
  // After() gives the end of the word, and its length leads back to the start. The selected word
  // is what the dialogs take as their first search.
  auto select = [this](const std::u16string& word) {
    const std::int32_t at = After(word);
    app_.selection()->setRange(at - static_cast<std::int32_t>(word.size()), at);
  };
  // Reads the list back through a new object, so it shows what was stored when the dialog closed.
  // It ends at the first empty place, since unused places are kept as empty texts.
  auto stored = [](const wchar_t* key) {
    WT::CRecentStringList recent(CString(key), CString(L"%.2d"), 10);
    recent.ReadList();
    std::vector<std::wstring> out;
    for (int i = 0; i < recent.GetSize() && !recent[i].IsEmpty(); ++i)
      out.emplace_back(recent[i].View());
    return out;
  };
  using Texts = std::vector<std::wstring>;
  const std::vector<std::string> cancel = {"click Cancel"};

  select(u"Soil");
  agent_.expect(pf::test::Ask::any().nib("SearchDlg.FindCitations")).steps(cancel);
  Run([] { WT::DoFindCitations(); });
  select(u"water");
  agent_.expect(pf::test::Ask::any().nib("SearchDlg.FindCitations")).steps(cancel);
  Run([] { WT::DoFindCitations(); });
  EXPECT_EQ(stored(L"Recent Searches"), (Texts{L"water", L"Soil"}));

  // With nothing selected the dialog opens on the newest search; a recent search chosen from
  // the search field's menu is searched for again and goes first.
  Caret(After(u"End."));
  std::vector<std::string> read;
  agent_.expect(pf::test::Ask::any().nib("SearchDlg.FindCitations"))
      .steps({"show @search", "recent 2", "show @search", "recent 2", "click Cancel"},
             [&](const std::string&, const std::string& outcome) { read.push_back(outcome); });
  Run([] { WT::DoFindCitations(); });
  // The first two come from the selections and the third from opening with nothing selected. The
  // fourth takes entry 2 of water, Soil; the list is then Soil, water, so entry 2 is water for the
  // fifth.
  EXPECT_EQ(shared_.citationSearches, (Texts{L"Soil", L"water", L"water", L"Soil", L"water"}));
  EXPECT_EQ(read, (std::vector<std::string>{"water", "Soil", "Soil", "water", ""}))
      << "the menu lists the newest first";
  EXPECT_EQ(stored(L"Recent Searches"), (Texts{L"water", L"Soil"}));

  // The figure search keeps a list of its own.
  select(u"water");
  agent_.expect(pf::test::Ask::any().nib("FindFiguresDialog")).steps(cancel);
  Run([] { WT::DoInsertFigure(); });
  Caret(After(u"End."));
  agent_.expect(pf::test::Ask::any().nib("FindFiguresDialog")).steps(cancel);
  Run([] { WT::DoInsertFigure(); });
  EXPECT_EQ(shared_.figureSearches, (Texts{L"water", L"water"}));
  // The word was searched for twice, first from the selection and then as the newest search, and
  // is held once, as using a text again moves it instead of adding it.
  EXPECT_EQ(stored(L"Recent Figure Searches"), (Texts{L"water"}));
  EXPECT_EQ(stored(L"Recent Searches"), (Texts{L"water", L"Soil"}));
}

TEST_F(CommandsTest, HelpComesFromTheSourceAndAChangedRecordRewritesOnlyWhenAsked) {
  Paper(u"One {Haddad, 2021 #1} two {Lee, 2019 #3}.");
  Run([] { WT::DoHelp(); });
  Run([] { WT::DoPromo(); });
  EXPECT_EQ(shared_.helpTopics, (std::vector<std::int32_t>{6060, 6061}));

  Run([] { WT::DoFormatBibliography(); });
  const int formats = shared_.formatRequests;
  // Goes through the fields in order and collects the authors stored in their data, not the names
  // shown in the text. A change of the data is thus visible even before the text is written again.
  auto authors = [this] {
    std::vector<std::wstring> out;
    for (auto c = Model()->GetFirstCitation(&WT::IDocument::IsOZCitationField); c; c = c->Next()) {
      std::vector<Citation> held;
      if (c->GetData(held))
        for (const Citation& one : held)
          out.emplace_back(one.Author.View());
    }
    return out;
  };
  // The application's notice asks for no change.
  Run([] { WT::DoNotifyChangedRecord(L"Haddad", L"2021", L"Haddad-Nour", L"2022", 0, L"", L""); });
  EXPECT_EQ(authors(), (std::vector<std::wstring>{L"Haddad", L"Lee"}));
  EXPECT_EQ(shared_.formatRequests, formats);
  // The same notice with the fifth argument set to 1. Only the citation whose old author and year
  // match is changed; Lee stays as it was.
  Run([] { WT::DoNotifyChangedRecord(L"Haddad", L"2021", L"Haddad-Nour", L"2022", 1, L"", L""); });
  EXPECT_EQ(authors(), (std::vector<std::wstring>{L"Haddad-Nour", L"Lee"}));
  EXPECT_EQ(shared_.formatRequests, formats + 1) << "the active document is formatted again";
}

TEST_F(CommandsTest, TheBibliographySettingsTakeWhatTheDialogGivesBackAndCancelKeepsTheLayout) {
  Paper(u"Typed {Haddad, 2021 #1} here.");
  shared_.styles = {L"Annotated", L"Numbered"};
  const WT::LayoutSpec before = Model()->GetLayoutSpec();
  // The dialog is not told to change instant formatting, so the value it opened with must come
  // back out of it.
  const int instantBefore = Model()->GetInstantFormatSpec().Enabled;
  agent_.expect(pf::test::Ask::any().nib("FormatBibliographyDialog"))
      .steps({"choose style Numbered", "tab Layout", "set hangingIndent 0", "click Cancel"});
  Run([] { WT::DoShowBibliographySettingsDlg(); });
  // The style and the indent were both changed in the dialog, and the whole layout is compared, so
  // a setting written before OK would be noticed wherever it is.
  EXPECT_EQ(Model()->GetLayoutSpec(), before);
  EXPECT_EQ(shared_.formatRequests, 0);

  // A start number that is not one keeps the dialog open on its page until it is mended.
  std::map<std::string, std::string> shown;
  // The first OK is refused because of the start number. The style and the indent entered before
  // it have to survive the refusal, since they are not entered a second time.
  agent_.expect(pf::test::Ask::any().nib("FormatBibliographyDialog"))
      .steps({"choose style Numbered", "tab Layout", "show hangingIndent", "set hangingIndent 0",
              "set startNumber x", "click OK", "show startNumber", "set startNumber 1", "click OK"},
             [&](const std::string& step, const std::string& outcome) {
               if (step.rfind("show ", 0) == 0) shown[step.substr(5)] = outcome;
             });
  Run([] { WT::DoShowBibliographySettingsDlg(); });
  // Half an inch is 1.27 centimetres, so both texts stand for the same indent, and which one is
  // shown depends on the machine the test runs on.
  EXPECT_TRUE(shown["hangingIndent"] == "0.500 in" || shown["hangingIndent"] == "1.270 cm")
      << shown["hangingIndent"] << ": the document's layout, in the locale's measure";
  EXPECT_EQ(shown["startNumber"], "x") << "refused: the dialog stayed open";
  const WT::LayoutSpec after = Model()->GetLayoutSpec();
  EXPECT_EQ(after.Style, CString(L"Numbered"));
  EXPECT_EQ(after.HangingIndent, 0);
  EXPECT_EQ(after.StartingRefnum, 1);
  EXPECT_EQ(Model()->GetInstantFormatSpec().Enabled, instantBefore);
  EXPECT_EQ(shared_.formatRequests, 1) << "confirmed settings format the document";
  EXPECT_NE(Body().find("(Haddad 2021)"), std::string::npos) << Body();
}

TEST_F(CommandsTest, TheLayoutPageReadsLengthsInFiveUnitsAndRefusesThoseOutOfRange) {
  Paper(u"Typed {Haddad, 2021 #1} here.");
  shared_.styles = {L"Annotated"};
  struct Case {
    const char* field;
    const char* typed;
    // A twip is a twentieth of a point and an inch has 1440 of them. Half an inch is 720, and so
    // are 1.27 cm, 36 points, and 3 picas or 3 lines at 240 each.
    int twips;            // what the layout holds after OK
    const char* refusal;  // or the message that keeps the dialog open
  };
  // The bounds are 8 inches either way for the hanging indent and 0 to 8 for the first line. At
  // the edge, -8 in gives -11520 and is accepted. The refusal names the bounds in the unit that
  // was typed, so 8 inches appear as 20.320 cm.
  const std::vector<Case> cases = {
      {"hangingIndent", "0.5in", 720, nullptr},
      {"hangingIndent", "0.5 in", 720, nullptr},
      {"hangingIndent", "0.5\"", 720, nullptr},
      {"hangingIndent", "1.27 cm", 720, nullptr},
      {"hangingIndent", "3 li", 720, nullptr},
      {"hangingIndent", "3 pi", 720, nullptr},
      {"hangingIndent", "36 pt", 720, nullptr},
      {"hangingIndent", "3 inch", 4320, nullptr},  // no unit it knows: inches
      {"hangingIndent", "-8in", -11520, nullptr},
      {"firstLineIndent", "0.25in", 360, nullptr},
      {"firstLineIndent", "-0.1in", 0, "The value should be between 0.000 and 8.000 in."},
      {"firstLineIndent", "-0.25cm", 0, "The value should be between 0.000 and 20.320 cm."},
      {"hangingIndent", "9in", 0, "The value should be between -8.000 and 8.000 in."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> steps = {
        "tab Layout", std::string("set ") + c.field + " \"" + c.typed + "\"", "click OK"};
    // A refused value leaves the dialog open, so the script needs one more click to end it.
    // Without a refusal the dialog is already closed by OK.
    if (c.refusal) steps.push_back("click Cancel");
    agent_.expect(pf::test::Ask::any().nib("FormatBibliographyDialog")).steps(steps);
    // The cases share one document, so each starts from the layout the one before has left. A
    // refused value is compared with this state and not with the defaults.
    const WT::LayoutSpec before = Model()->GetLayoutSpec();
    (void)Asked();
    Run([] { WT::DoShowBibliographySettingsDlg(); });
    const WT::LayoutSpec after = Model()->GetLayoutSpec();
    if (c.refusal) {
      const std::vector<std::string> asked = Asked();
      EXPECT_EQ(asked.empty() ? std::string() : asked.back(), c.refusal) << c.typed;
      EXPECT_EQ(after, before) << c.typed;
      // Nothing was stored in this case, so there is no length to compare.
      continue;
    }
    const int held =
        std::string(c.field) == "hangingIndent" ? after.HangingIndent : after.FirstLineIndent;
    EXPECT_EQ(held, c.twips) << c.typed;
  }
}

TEST_F(CommandsTest, TheFindDialogOffersOnlyTheRoomLeftInTheGroupAtTheCaret) {
  auto doc = Paper(u"Before after.");
  auto model = Model();
  std::vector<Citation> many;
  // Fills the group to 248, two short of the limit of 250. The source will find five rows, more
  // than there is room for.
  for (int i = 0; i < 248; ++i)
    many.push_back(FakeSource::Records()[static_cast<std::size_t>(i % 3)]);
  model->InsertFormatted(doc->range(6, 6), CStyledString(L"(Many)"), many,
                         WT::stInsertState(model.get()));
  auto field = model->GetFirstCitation(&WT::IDocument::IsOZCitationField);
  ASSERT_TRUE(field);
  shared_.searchRows = 5;
  struct Case {
    const char* button;
    std::size_t held;  // citations in the group after
  };
  // No comes first and leaves the group at 248, so the second round meets the same room. Yes takes
  // the first two of the five and fills the group to exactly 250.
  for (const Case& c : {Case{"No", 248u}, Case{"Yes", 250u}}) {
    // The caret must be inside the field each time, since that is what makes the dialog count the
    // group's citations against the limit.
    Caret(field->GetField()->result()->start() + 1);
    agent_.expect(pf::test::Ask::any().nib("SearchDlg.FindCitations"))
        .steps({"type search Haddad", "select results 1,2,3,4,5", "click Insert", "click Cancel"});
    agent_.expect(pf::test::Ask::alert()).click(c.button);
    (void)Asked();
    Run([] { WT::DoFindCitations(); });
    const pf::Question& asked = agent_.asked().back();
    EXPECT_EQ(asked.messageText, "More than 250 references are selected.");
    EXPECT_NE(asked.informativeText.find("Only the first 2 will be inserted."), std::string::npos)
        << asked.informativeText;
    // Fetched again after each round, because an insertion rewrites the field and the next round
    // takes its caret position from it.
    field = model->GetFirstCitation(&WT::IDocument::IsOZCitationField);
    std::vector<Citation> group;
    field->GetData(group);
    EXPECT_EQ(group.size(), c.held) << c.button;
  }
}

TEST_F(CommandsTest, ALibraryChangeWhileTheFindDialogIsUpKeepsTheReferenceChosen) {
  Paper(u"Before after.");
  Caret(6);
  // The second search returns the same three rows. The chosen record is therefore still in the new
  // list, and the dialog has to find it there by its id.
  shared_.searchRows = 3;
  std::vector<std::string> previews;
  agent_.expect(pf::test::Ask::any().nib("SearchDlg.FindCitations"))
      .steps({"type search water", "select results 2", "show preview", "click Insert"},
             [&](const std::string& step, const std::string& outcome) {
               if (step == "show preview") previews.push_back(outcome);
               // The library program's notice comes while the user looks at the choice.
               if (step == "select results 2")
                 pf::NotificationCenter::defaultCenter().post("PNWSLibraryDidChangeNotification");
             });
  Run([] { WT::DoFindCitations(); });
  // The second entry has the same text, so the dialog repeats its own last search. It also shows
  // that the notice was handled while the dialog was open.
  EXPECT_EQ(shared_.citationSearches, (std::vector<std::wstring>{L"water", L"water"}))
      << "the change searches again";
  ASSERT_EQ(previews.size(), 1u);
  auto field = Model()->GetFirstCitation(&WT::IDocument::IsOZCitationField);
  ASSERT_TRUE(field) << Body();
  std::vector<Citation> group;
  field->GetData(group);
  // The user selected the second row and inserted without selecting again. An empty group or
  // Haddad would mean that the new list had lost or moved the choice.
  ASSERT_EQ(group.size(), 1u);
  // The rows as the source gives them: Haddad, Marchetti, Lee.
  EXPECT_EQ(std::wstring(group[0].Author.View()), L"Marchetti") << previews[0];
}

TEST_F(CommandsTest, TheSourceAndItsWordingFollowThePreference) {
  // A value that names neither source. It must still lead to a working one, so a stored preference
  // out of range does not leave the add-in without a source.
  WT::SetActiveServer(2);
  EXPECT_TRUE(WT::GetActiveServer()() != nullptr) << "any value but 1 is the desktop source";
  EXPECT_EQ(WT::LoadActiveServerDescription(3), WT::LoadCommandString(3));
  WT::SetActiveServer(1);
  EXPECT_NE(dynamic_cast<WT::COZWebServer*>(WT::GetActiveServer()().get()), nullptr)
      << "1 is the online library";
  // The same description number 3 leads to another string for the online library, number 17.
  // Numbers without a description, such as 99, give an empty text and not an error.
  EXPECT_EQ(WT::LoadActiveServerDescription(3), WT::LoadCommandString(17));
  EXPECT_TRUE(WT::LoadActiveServerDescription(15).IsEmpty());
  EXPECT_TRUE(WT::LoadActiveServerDescription(99).IsEmpty());
  // The choice is stored in the preferences, and the add-in is still open when the test ends, so
  // it is put back to the desktop source.
  WT::SetActiveServer(0);
}

// The typed form of one citation, as the worked examples give it.
TEST(CitationParser, TheWorkedExamples) {
  pf::test::TestRuntime runtime;
  pf::test::TempDir home;
  pf::test::ScopedPreferences prefs{home.path()};
  // A row names only the fields it is about. What it leaves out is not compared, so a new field in
  // the parser's output does not break the older rows.
  struct Case {
    const wchar_t* text;
    bool parsed;
    std::map<std::string, std::wstring> fields;
  };
  // The separators decide the parts: a comma ends the author or year, "#" starts the record
  // number, "@" the pages, and what follows the number is the suffix. A backslash ends a prefix,
  // which may itself look like a citation. A backquote keeps a comma in the author. An empty
  // author or year means that it is left out of the citation.
  const std::vector<Case> cases = {
      {L"Smith, 2000 #12", true, {{"author", L"Smith"}, {"year", L"2000"}, {"rec", L"12"}}},
      {L"Smith, 2000 #12@34-36", true, {{"author", L"Smith"}, {"rec", L"12"}, {"pages", L"34-36"}}},
      {L"Smith, 2000 #12 @34", true, {{"rec", L"12"}, {"pages", L"34"}, {"suffix", L""}}},
      {L"Smith, 2000 #12 see also", true, {{"suffix", L" see also"}}},
      {L"see \\Smith, 2000 #12", true, {{"prefix", L"see "}, {"author", L"Smith"}}},
      {L", 2000 #12", true, {{"author", L""}, {"excludeAuthor", L"1"}}},
      {L"Smith, #12", true, {{"year", L""}, {"excludeYear", L"1"}}},
      {L"Smith, 2000, Plate tectonics", true, {{"id", L"Plate tectonics"}, {"rec", L""}}},
      {L"Smith, 2000,,see also", true, {{"id", L""}, {"suffix", L"see also"}}},
      {L"Smith, 2000 #12@@author-year", true, {{"authorYear", L"1"}, {"pages", L""}}},
      {L"Smith, 2000 #12@5@hidden@shared-groups",
       true,
       {{"pages", L"5"}, {"hidden", L"1"}, {"shared", L"1"}}},
      {L"Smith`, Jones, 2000", true, {{"author", L"Smith, Jones"}, {"year", L"2000"}}},
      {L"NOTE:Personal communication", true, {{"note", L"Personal communication"}}},
      {L"@12", false, {}},
      {L"", false, {}},
      {L"Smith, 2000@@hidden@author-year", true, {{"hidden", L"1"}, {"authorYear", L"0"}}},
      {L"Smith, 2000 #12 see \\also",
       true,
       {{"prefix", L"Smith, 2000 #12 see "}, {"author", L"also"}}},
      // A number past the 32-bit range names no record.
      {L"Smith, 2000 #99999999999", true, {{"rec", L""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pf::wideToUtf8Replacing(c.text));
    Citation out;
    // Asserted, since the fields of a text that was not parsed mean nothing and comparing them
    // would only add noise.
    ASSERT_EQ(WT::ParseUnformatted(c.text, out), c.parsed);
    const std::map<std::string, std::wstring> got = {
        {"author", std::wstring(out.Author.View())},
        {"year", std::wstring(out.Year.View())},
        {"rec", std::wstring(out.RecNum.View())},
        {"id", std::wstring(out.IDText.View())},
        {"prefix", std::wstring(out.Prefix.View())},
        {"suffix", std::wstring(out.Suffix.View())},
        {"pages", std::wstring(out.Pages.View())},
        {"note", std::wstring(out.Note.View())},
        {"excludeAuthor", std::to_wstring(out.ExcludeAuth)},
        {"excludeYear", std::to_wstring(out.ExcludeYear)},
        {"authorYear", std::to_wstring(out.AuthorYear)},
        {"hidden", std::to_wstring(out.Hidden)},
        {"shared", std::to_wstring(out.SharedGroups)},
    };
    // Goes through the expected fields of the row and looks each up with at(), so a misspelt field
    // name in the table throws instead of comparing with an empty text.
    for (const auto& [name, value] : c.fields)
      EXPECT_EQ(pf::wideToUtf8Replacing(got.at(name)), pf::wideToUtf8Replacing(value)) << name;
  }
}

}  // namespace

namespace {

TEST(KeyBindingTest, KeyCodesTakeTheModifiersInTheirOrderAndDropOptionPastTwo) {
  struct Case {
    std::uint16_t key, modifiers;
    int code;
  };
  // The modifier bits add fixed amounts: 0x1000 adds 4096, 0x0800 adds 2048, 0x0200 adds 512 and
  // 0x0100 adds 256. With all four set, 2048 is left out, while with 0x0800 and 0x0200 alone it is
  // counted. A result of 0 means that there is no key to bind.
  const Case cases[] = {
      {0, 0x1000, 0},
      {65, 0, 0},  // a plain letter cannot be bound
      {112, 0, 112},
      {127, 0, 127},
      {49, 0x1000, 49 | 4096},
      {49, 0x0800 | 0x0200, 49 | 512 | 2048},
      {49, 0x1000 | 0x0800 | 0x0100 | 0x0200, 49 | 4096 | 256 | 512},
      {49, 0x0400, 49},  // none of the four: the key alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.modifiers));
    EXPECT_EQ(WT::BuildKeyCode(c.key, c.modifiers), c.code);
  }
}

// The Normal template as the word processor reads it from its file.
std::map<int, std::u16string> SavedMacroKeys(const std::filesystem::path& file) {
  // Opens the file anew, so it shows what was saved and not what the running application holds.
  // Only macro bindings are taken, which leaves out keys bound to the word processor's own
  // commands.
  std::map<int, std::u16string> out;
  pf::word::Template read(file);
  for (const auto& b : read.keyBindings())
    if (b->keyCategory() == pf::word::KeyCategory::Macro) out[b->keyCode()] = b->command();
  return out;
}

TEST_F(CommandsTest, ShortcutsAreBoundOnceEachInTheNormalTemplateAndTheUsersOwnKeysStay) {
  // Moves the data folder once more for this test. It has to happen before the first binding,
  // because the Normal template is looked for in that folder.
  pf::test::ScopedEnv data("XDG_DATA_HOME", (home_.path() / "data").c_str());
  Paper(u"Text.");
  WT::BindKeysInNormalTemplate();
  const std::filesystem::path file = pf::word::normalTemplate(app_)->path();
  ASSERT_TRUE(std::filesystem::exists(file));
  auto keys = SavedMacroKeys(file);
  // Checked before the lookups below, as the square brackets of a map add an empty entry for a
  // missing key and would change the size.
  EXPECT_EQ(keys.size(), 10u) << "the ten commands with a shortcut by default";
  // The key codes are the character plus 4096 for the one modifier, so 49 | 4096 is the digit 1
  // with it.
  EXPECT_EQ(keys[49 | 4096], u"RefloomGoToRefloom");
  EXPECT_EQ(keys[50 | 4096], u"RefloomInsertSelectedCitations");
  EXPECT_EQ(keys[55 | 4096], u"RefloomFindCitations");
  // The package is one the office suite reads: the key map is a part of its own.
  const std::string listing = pf::test::runCommand("unzip -l '" + file.string() + "'").output;
  EXPECT_NE(listing.find("word/customizations.xml"), std::string::npos) << listing;

  // A command given another key loses its old one.
  for (int i = 0; i < OZKeyboardPrefs::kBindingCount; ++i)
    if (gKeyboardPrefs().At(i).Key() == L"OZFindCitations")
      gKeyboardPrefs().At(i) = Refloom::HotKey{70, 0x1000, 0, 0};
  // Binding again has to remove as well as add. Only the new key is in the preferences, so the old
  // one must be recognised in the template as the add-in's own.
  WT::BindKeysInNormalTemplate();
  keys = SavedMacroKeys(file);
  // Uses count() and not the square brackets, which would create the entry that is meant to be
  // absent.
  EXPECT_EQ(keys.count(55 | 4096), 0u);
  EXPECT_EQ(keys[70 | 4096], u"RefloomFindCitations");

  // The user's own macro on a key the online source leaves free stays; the add-in's own
  // macro on a key the online source has no command for goes.
  {
    auto normal = pf::word::normalTemplate(app_);
    // The key of the digit 0 is used by none of the add-in's commands, so this stands for a macro
    // the user has bound. The add-in has to tell it from its own by the command and not by the
    // kind of binding.
    normal->add(pf::word::KeyCategory::Macro, u"MyOwnMacro", 48 | 4096);
    normal->save();
  }
  WT::SetActiveServer(1);
  // The online source has fewer commands, so this run must both rename bindings and drop some. The
  // digit 1 changes its command, the digit 2 loses its one, and the digit 0 is left alone.
  WT::BindKeysInNormalTemplate();
  WT::SetActiveServer(0);
  keys = SavedMacroKeys(file);
  EXPECT_EQ(keys[48 | 4096], u"MyOwnMacro");
  EXPECT_EQ(keys.count(50 | 4096), 0u) << "Insert Selected Citations has no online command";
  EXPECT_EQ(keys[49 | 4096], u"RefloomOnlineGoTo");
}

TEST_F(CommandsTest, TemplatesInstalledAreCountedAndTitlesCarryTheSourcesName) {
  pf::test::ScopedEnv data("XDG_DATA_HOME", (home_.path() / "data").c_str());
  Paper(u"Text.");
  EXPECT_EQ(WT::GetServerCount(), 0);
  // Whether a source is installed is seen from the template loaded in the word processor. The path
  // carries the file name of the source's own entry in kServerInfo.
  app_.addIns().push_back(home_.path() / "data/Refloom" / WT::kServerInfo[0].templateFile);
  EXPECT_TRUE(WT::OZDesktopIsInstalled());
  EXPECT_FALSE(WT::OZWebIsInstalled());
  EXPECT_EQ(WT::GetServerCount(), 1);
  app_.addIns().push_back(home_.path() / "data/Refloom" / WT::kServerInfo[1].templateFile);
  EXPECT_EQ(WT::GetServerCount(), 2);

  // The name in the titles is set by this call and not by the change of source, so it is called
  // again after each switch.
  WT::ShowActiveApplicationUI();
  pf::Question window;
  window.windowTitle = "%s Preferences";
  WT::FormatWindowTitle(window);
  // The %s in the title is replaced by the name of the active source. The title is changed in
  // place, so the next call passes a format of its own, the placeholder being used up.
  EXPECT_EQ(window.windowTitle, "Refloom 20 Preferences");
  WT::SetActiveServer(1);
  WT::ShowActiveApplicationUI();
  WT::FormatWindowTitle(window, "About %s");
  EXPECT_EQ(window.windowTitle, "About Refloom");
  EXPECT_NE(dynamic_cast<WT::COZWebServer*>(WT::IServer::CreateInstance().get()), nullptr)
      << "the online library serves";
  WT::SetActiveServer(0);
  WT::ShowActiveApplicationUI();
  // The desktop source is chosen again, and the factory the fixture installed must still provide
  // one.
  EXPECT_TRUE(WT::IServer::CreateInstance());
}

// The citations' embedded record data, field by field.
std::vector<std::wstring> EmbeddedRecords(WT::IDocument* document) {
  std::vector<std::wstring> out;
  for (auto field = document->GetFirstCitation(&WT::IDocument::IsOZCitationField); field;
       field = field->Next()) {
    // A new vector for each field, so the records of one group are not mixed with those of the
    // field before.
    std::vector<Citation> group;
    field->GetData(group);
    for (const Citation& c : group)
      out.push_back(std::wstring(c.Author.View()) + L"=" + std::wstring(c.MDL.View()));
  }
  return out;
}

TEST_F(CommandsTest, TheEmbeddedLibraryGoesToALibraryAndNewRecordDataComesBackInOrder) {
  using Records = std::vector<std::wstring>;
  shared_.embedded = true;
  Paper(u"Nothing cited.");
  // The citations could carry data, but the source says that it takes none. The command's state
  // follows the source, so one assignment turns it on.
  EXPECT_FALSE(WT::GetExportEmbeddedLibraryEnabled()) << "the source takes no records";
  shared_.imports = true;
  EXPECT_TRUE(WT::GetExportEmbeddedLibraryEnabled());
  Asked();
  Run([] { WT::DoExportEmbeddedLibrary(); });
  EXPECT_EQ(Asked(), std::vector<std::string>{"The document has no citations."});
  EXPECT_TRUE(shared_.importCalls.empty());

  Paper(u"A {Haddad, 2021 #1} B {Marchetti, 2016 #2; Lee, 2019 #3}.");
  Run([] { WT::DoFormatBibliography(); });
  // Makes sure that the data did arrive in the fields. Marchetti has none, which is the gap the
  // order of the returned texts has to be matched around.
  ASSERT_EQ(EmbeddedRecords(Model().get()), (Records{L"Haddad=<record>Haddad</record>",
                                                     L"Marchetti=", L"Lee=<record>Lee</record>"}));
  Asked();

  struct Case {
    const char* what;
    std::vector<CString> texts;
    bool refuse;
    Records after;
    std::string message;
  };
  // The first two cases must leave the document untouched, so the third starts from the same
  // records. There the two texts belong to Haddad and Lee, the citations sent, and skip Marchetti:
  // matching them against all three would give Lee's text to Marchetti.
  const Case cases[] = {
      {"refused",
       {L"<new/>", L"<new/>"},
       true,
       {L"Haddad=<record>Haddad</record>", L"Marchetti=", L"Lee=<record>Lee</record>"},
       "The references could not be transferred."},
      {"one text for two citations",
       {L"<new/>"},
       false,
       {L"Haddad=<record>Haddad</record>", L"Marchetti=", L"Lee=<record>Lee</record>"},
       "The references could not be transferred."},
      {"an empty text leaves its citation",
       {L"", L"<record>Lee, copied</record>"},
       false,
       {L"Haddad=<record>Haddad</record>", L"Marchetti=", L"Lee=<record>Lee, copied</record>"},
       "The references embedded in the document were exported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shared_.importTexts = c.texts;
    shared_.refuseImport = c.refuse;
    shared_.importCalls.clear();
    agent_.expect(pf::test::Ask::any().nib("ExportMdlDialog")).steps({"click OK"});
    Run([] { WT::DoExportEmbeddedLibrary(); });
    ASSERT_EQ(shared_.importCalls.size(), 1u);
    // The document has three citations, and the one without record data is not sent. The positions
    // in this list are those the answer's texts refer to.
    ASSERT_EQ(shared_.importCalls[0].size(), 2u) << "only citations with record data are sent";
    EXPECT_EQ(shared_.importCalls[0][0].Author, CString(L"Haddad"));
    EXPECT_EQ(shared_.importCalls[0][1].Author, CString(L"Lee"));
    // Mode 2 is an open library, and the path is the one the dialog had selected when it opened.
    EXPECT_EQ(shared_.importTargets.back(), (std::pair<std::int32_t, std::wstring>{2, L"Test.ozk"}))
        << "the first open library, as the dialog offered it";
    EXPECT_EQ(EmbeddedRecords(Model().get()), c.after);
    const auto asked = Asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), c.message);
  }
  // The key is added by the successful transfer. It stays with the document, not with the source.
  EXPECT_EQ(Model()->GetLibraryKeyMap().Keys.count("lib1"), 1u);
  // Importing, as the application asks, shows its own success.
  shared_.importTexts = {L"", L""};
  agent_.expect(pf::test::Ask::any().nib("ExportMdlDialog")).steps({"click OK"});
  Run([] { WT::DoImportEmbeddedLibrary(); });
  EXPECT_EQ(Asked().back(), "The references embedded in the document were imported.");

  // The edit list's export button writes the list, then exports.
  shared_.importCalls.clear();
  agent_.expect(pf::test::Ask::any().nib("EditCitationDialog"))
      .steps({"click exportLibrary", "click Cancel"});
  agent_.expect(pf::test::Ask::any().nib("ExportMdlDialog")).steps({"click OK"});
  Run([] { WT::DoEditCitations(); });
  // One call shows that the export started from the edit list is the same command as before, and
  // that it runs after the list has been written back.
  EXPECT_EQ(shared_.importCalls.size(), 1u);
  EXPECT_EQ(Asked().back(), "The references embedded in the document were exported.");
}

TEST_F(CommandsTest, TheLibraryChoiceOffersTheOpenLibrariesANewOneOrAFile) {
  shared_.embedded = true;
  shared_.imports = true;
  Paper(u"Wells {Haddad, 2021 #1}.");
  Run([] { WT::DoFormatBibliography(); });
  struct Case {
    const char* what;
    std::vector<CString> open;
    std::vector<std::string> steps;
    std::string panel;  // the new library's save panel: a path, or empty to cancel it
    // The mode tells how the library was chosen: 1 for a new one, 2 for an open one and 3 for a
    // file. A mode of 0 stands for no transfer in this table.
    std::pair<std::int32_t, std::wstring> target;  // or none sent: {0, L""}
    std::vector<std::string> shown;
  };
  const std::string file = (home_.path() / "Picked.ozk").string();
  const std::string made = (home_.path() / "New.ozk").string();
  // A name is shown without its folder and its extension, whatever the extension's case; ".ozk" is
  // all extension and is shown whole, so the entry does not become empty. With no open library the
  // second choice is preselected, and going back to the first disables OK.
  const std::vector<Case> cases = {
      {"an open library, shown without its extension",
       {L"/data/Field Notes.OZK", L"/data/.ozk"},
       {"show libraries", "choose libraries .ozk", "click OK"},
       "",
       {2, L"/data/.ozk"},
       {"Field Notes of [Field Notes, .ozk]"}},
      {"none open: a new library",
       {},
       {"show kind.2", "show ok", "click kind.1", "show ok", "click kind.2", "click OK"},
       made,
       {1, pf::utf8ToWideReplacing(made)},
       {"New library on", "OK", "OK (disabled)"}},
      {"the save panel cancelled: the dialog stays",
       {L"/data/Field Notes.ozk"},
       {"click kind.2", "click OK", "show kind.2", "click Cancel"},
       "",
       {0, L""},
       {"New library on"}},
      {"a file chosen: done at once",
       {L"/data/Field Notes.ozk"},
       {"click browse"},
       "",
       {3, pf::utf8ToWideReplacing(file)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shared_.libraries = c.open;
    shared_.importCalls.clear();
    shared_.importTargets.clear();
    shared_.importTexts = {L""};
    std::vector<std::string> shown;
    agent_.expect(pf::test::Ask::any().nib("ExportMdlDialog"))
        .steps(c.steps, [&](const std::string& step, const std::string& outcome) {
          if (step.rfind("show ", 0) == 0) shown.push_back(outcome);
        });
    // The case's description decides which panel is scripted: "file chosen" leads to the open
    // panel and "cancelled" to a save panel that is cancelled. Rewording a description therefore
    // changes what the test does.
    if (std::string(c.what).find("file chosen") != std::string::npos)
      agent_.expect(pf::test::Ask::openPanel()).choose(file);
    else if (!c.panel.empty())
      agent_.expect(pf::test::Ask::savePanel()).choose(c.panel);
    else if (std::string(c.what).find("cancelled") != std::string::npos)
      agent_.expect(pf::test::Ask::savePanel()).cancel();
    Run([] { WT::DoExportEmbeddedLibrary(); });
    EXPECT_EQ(shown, c.shown);
    // No target means that nothing was sent, so the user's Cancel after the closed panel ended the
    // command without a transfer.
    if (c.target.first == 0) {
      EXPECT_TRUE(shared_.importTargets.empty());
    } else {
      ASSERT_EQ(shared_.importTargets.size(), 1u);
      EXPECT_EQ(shared_.importTargets[0], c.target);
    }
  }
  shared_.libraries = {L"Test.ozk"};
}

TEST_F(CommandsTest, TheRetractionAlertListsEachRetractedReferenceWithItsReasonsAndOpensIt) {
  Paper(u"Wells.");
  auto model = Model();
  WT::RetractedReference first;
  first.citation = FakeSource::Records()[0];
  // Reasons are separated by carriage returns. The two in a row make an empty reason between the
  // real ones, which the list has to skip.
  first.info.Reasons = L"Data fabricated\r\rImages duplicated";
  first.info.Link = L"https://notices.example.org/haddad-2021";
  WT::RetractedReference second;
  second.citation = FakeSource::Records()[2];
  second.info.Reasons = L"Error in analysis";
  // Stored in the document, which is where the alert command takes its list from; nothing is cited
  // in the text.
  model->UpdateRetractedReferences({first, second});
  std::vector<std::string> shown;
  agent_.expect(pf::test::Ask::any().nib("RetractionAlertDlg"))
      .steps({"show references", "show subheader", "click editReference", "click Close"},
             [&](const std::string& step, const std::string& outcome) {
               if (step.rfind("show ", 0) == 0) shown.push_back(outcome);
             });
  Run([] { WT::DoRetractionAlertDlg(); });
  ASSERT_EQ(shown.size(), 2u);
  // The rows are numbered in the order of the list, and each shows the citation in its typed form,
  // with author, year and record number.
  EXPECT_NE(shown[0].find("row 1: Haddad, 2021 #1"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("row 2: Lee, 2019 #3"), std::string::npos) << shown[0];
  // The mark-up of a link shows its words only.
  EXPECT_NE(shown[1].find("About retractions"), std::string::npos) << shown[1];
  EXPECT_EQ(shown[1].find("|https:"), std::string::npos) << shown[1];
  // No row was selected before the click, and the button acted on the first reference. The source
  // is asked to open it, and only it.
  EXPECT_EQ(shared_.editedAuthors, std::vector<std::wstring>{L"Haddad"});

  // Each row: the citation, the reasons dashed (an empty line dropped), the link when the
  // notice has one.
  using Row = CocoaDialogs::RetractedReferenceView;
  EXPECT_EQ(Row::formattedRetractionReasons(first.info)->string().utf8(),
            std::optional<std::string>(" - Data fabricated\n - Images duplicated"));
  // Made outside a dialog, with a size of its own, since only the contents and the height of the
  // row are examined here.
  auto row = pf::make<Row>(pf::Rect(0, 0, 400, 80));
  row->setRetractedReference(first);
  EXPECT_FALSE(row->readMore->isHidden());
  const long withLink = row->heightForWidth(400);
  // The same row is given the second reference. It has to take back what the first one showed, the
  // link above all, as a leftover would lead to the wrong notice.
  row->setRetractedReference(second);
  EXPECT_TRUE(row->readMore->isHidden());
  // The first reference needs two lines for its reasons and one for the link, the second just one
  // line. The height has to be worked out from the contents, or long lists of reasons would be cut
  // off.
  EXPECT_LT(row->heightForWidth(400), withLink) << "one reason and no link: a shorter row";
  EXPECT_EQ(row->citation().Author, CString(L"Lee"));
}

TEST_F(CommandsTest, InsertFigureTakesTheFigureFoundForTheSelectionAndLaysItOut) {
  Paper(u"Wells {Haddad, 2021 #1} are shown here. End.");
  EXPECT_FALSE(WT::GetInsertFigureEnabled()) << "the source finds no figures";
  WT::Figure figure;
  // Finds the image from the place of this source file: three steps up lead from the test's file
  // to the folder that also holds the document part. The test then does not depend on the
  // directory it is started in.
  const std::filesystem::path image =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
      "document/tests/data/pixels.png";
  figure.Image = CString(image.wstring().c_str());
  figure.Caption = CStyledString(L"Nitrate in wells");
  // The figure's own record names the same image and caption as the fields above. It is what the
  // document keeps of the figure, so the two have to agree.
  figure.FigureXML = CString(
      (L"<FIGURE IMAGE=\"" + image.wstring() + L"\" CAPTION=\"Nitrate in wells\"/>").c_str());
  shared_.figure = figure;
  shared_.figureLayout = WT::FigureLayoutSpec{1, 0, 2, 2, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_TRUE(WT::GetInsertFigureEnabled());
  EXPECT_TRUE(WT::GetFormatFiguresEnabled());
  // The end of the word "shown", which has five letters. The selection starts five positions
  // earlier and becomes the text of the search.
  const std::int32_t at = After(u"shown");
  app_.selection()->setRange(at - 5, at);
  agent_.expect(pf::test::Ask::any().nib("FindFiguresDialog"))
      .steps({"select @table 1", "click Insert"});
  Run([] { WT::DoInsertFigure(); });
  EXPECT_EQ(shared_.figureSearches, std::vector<std::wstring>{L"shown"});
  // Looks for the figures themselves and not for the mentions of them in the text, which are
  // checked through "(Figure 1)" below.
  WT::figure_iterator figures(Model().get(), WT::kFigure);
  auto first = figures.first();
  ASSERT_TRUE(first) << Body();
  EXPECT_NE(pf::utf16ToUtf8Replacing(first->result()->text()).find("Nitrate in wells"),
            std::string::npos);
  EXPECT_NE(Body().find("(Figure 1)"), std::string::npos) << Body();

  // Formatting figures again keeps the one cited figure.
  Run([] { WT::DoFormatFigures(); });
  WT::figure_iterator again(Model().get(), WT::kFigure);
  ASSERT_TRUE(again.first());
  // A formatting that did not recognise the figure already in place would insert it a second time.
  // There must be no figure after the first.
  EXPECT_FALSE(again.next(again.first()));

  // The formatting commands lay the figures out after the citations; formatting while typing
  // does not.
  struct Case {
    const char* what;
    std::function<void()> command;
    int layouts;
  };
  // Each command makes one format request, and the last column tells whether the figures are laid
  // out after it. While the user types, the layout is left for a later command.
  const Case cases[] = {
      {"Format Bibliography", [] { WT::DoFormatBibliography(); }, 1},
      {"a style from the ribbon", [] { WT::DoFormatBibliographyWithStyle(CString(L"APA")); }, 1},
      {"instant formatting",
       [this] {
         // Instant formatting has to be enabled and not suspended, both of which are needed. The
         // settings are read first and written back changed, so the other values stay.
         WT::InstantFormatSpec instant = Model()->GetInstantFormatSpec();
         instant.Enabled = 1;
         instant.Suspended = 0;
         Model()->UpdateInstantFormatSpec(instant);
         ASSERT_TRUE(Model()->InstantFormattingEnabled());
         WT::TriggerInstantFormatting(Model().get());
       },
       0},
  };
  for (const Case& c : cases) {
    const int requests = shared_.formatRequests;
    // Taken anew for each case, as the cases run one after another on the same document and the
    // counts keep growing.
    const int layouts = shared_.figureLayoutRequests;
    Run(c.command);
    EXPECT_EQ(shared_.formatRequests, requests + 1) << c.what;
    EXPECT_EQ(shared_.figureLayoutRequests, layouts + c.layouts) << c.what;
    WT::figure_iterator after(Model().get(), WT::kFigure);
    ASSERT_TRUE(after.first()) << c.what;
    EXPECT_FALSE(after.next(after.first())) << c.what;
    EXPECT_NE(Body().find("(Figure 1)"), std::string::npos) << c.what << Body();
  }
}

// A document python-docx makes, its text in the theme's fonts: the citations take the font,
// size and colour of the run they stand in; the bibliography hangs its entries in the body's
// font after exactly one empty paragraph and leaves none after it, nor any when it is
// removed, and the text's last paragraph keeps its own style then.
TEST_F(CommandsTest, CitationsAndTheBibliographyTakeTheDocumentsTypography) {
  if (std::system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0)
    GTEST_SKIP() << "python-docx is not installed";
  const std::filesystem::path made = home_.path() / "paper.docx";
  const std::filesystem::path script = home_.path() / "make.py";
  // The stream is a temporary, so it is flushed and closed at the end of this statement. The
  // script is complete on disk before it is run below.
  std::ofstream(script) << "import sys, docx\n"
                           "from docx.shared import Pt, RGBColor\n"
                           "d = docx.Document()\n"
                           "p = d.add_paragraph('Tides rose ')\n"
                           "p.add_run('{Haddad, 2021 #1}')\n"
                           "p.add_run(' and fell ')\n"
                           "r = p.add_run('{Lee, 2019 #3}')\n"
                           "r.font.color.rgb = RGBColor(0x20, 0x40, 0xA0)\n"
                           "p.add_run('.')\n"
                           "q = d.add_paragraph()\n"
                           "for text in ('In larger print ', '{Marchetti, 2016 #2}'):\n"
                           "    r = q.add_run(text)\n"
                           "    r.font.size = Pt(14)\n"
                           "    r.font.name = 'DejaVu Sans'\n"
                           "d.add_paragraph('The last paragraph.')\n"
                           "d.save(sys.argv[1])\n";
  ASSERT_EQ(
      std::system(("/usr/bin/python3 '" + script.string() + "' '" + made.string() + "'").c_str()),
      0);
  auto doc = app_.open(made);
  // Gives the bibliography three real entries long enough to wrap, where the usual placeholder
  // would be a single short line.
  shared_.hanging = true;
  Run([] { WT::DoFormatBibliography(); });
  std::string xml = SavedDocumentXml(doc, home_);
  // The theme's body font, as python-docx's template names it.
  std::string theme;
  {
    // The font is read from the document's theme instead of being written into the test, so the
    // test holds whatever font the installed python-docx puts there.
    FILE* pipe = popen(("unzip -p '" + made.string() + "' word/theme/theme1.xml").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      theme.append(buffer, n);
    pclose(pipe);
  }
  const auto minor = theme.find("<a:minorFont>");
  ASSERT_NE(minor, std::string::npos);
  // The ten characters of the attribute's name, equals sign and quote are skipped, so face is
  // where the name of the font begins. The first typeface behind the minor font's start is the one
  // for Latin text.
  const auto face = theme.find("typeface=\"", minor) + 10;
  const std::string body = theme.substr(face, theme.find('"', face) - face);
  // The run that shows a citation's text.
  auto runOf = [&](const std::string& shown) {
    const auto at = xml.find(">" + shown + "<");
    EXPECT_NE(at, std::string::npos) << shown << "\n" << xml;
    if (at == std::string::npos) return std::string();
    // Cuts from the start of the run up to the shown text, so the part holds this run's properties
    // and none of the following ones.
    return xml.substr(xml.rfind("<w:r>", at), at - xml.rfind("<w:r>", at));
  };
  const std::string haddad = runOf("(Haddad 2021)");
  EXPECT_NE(haddad.find("w:ascii=\"" + body + "\""), std::string::npos) << haddad;
  // Sizes are saved in half points: 22 is the 11 points of the body, and the 28 expected for
  // Marchetti is the 14 points of the larger print.
  EXPECT_NE(haddad.find("<w:sz w:val=\"22\"/>"), std::string::npos) << haddad;
  const std::string lee = runOf("(Lee 2019)");
  EXPECT_NE(lee.find("<w:color w:val=\"2040A0\"/>"), std::string::npos) << lee;
  const std::string marchetti = runOf("(Marchetti 2016)");
  EXPECT_NE(marchetti.find("w:ascii=\"DejaVu Sans\""), std::string::npos) << marchetti;
  EXPECT_NE(marchetti.find("<w:sz w:val=\"28\"/>"), std::string::npos) << marchetti;
  EXPECT_EQ(xml.find("Times New Roman"), std::string::npos) << "a font the document has not";

  // The paragraphs of the bibliography: each entry hangs half an inch, in the body's font.
  auto checkList = [&](const std::string& saved) {
    // The list is found through its field code, and the paragraph it stands in is where the
    // bibliography starts. Everything before is the text with the empty paragraph that sets the
    // list off.
    const auto list = saved.find("OZ.REFLIST");
    ASSERT_NE(list, std::string::npos) << saved;
    const auto listParagraph = saved.rfind("<w:p>", list);
    const std::string before = saved.substr(0, listParagraph);
    EXPECT_TRUE(before.ends_with("<w:p></w:p>")) << "one empty paragraph before: " << saved;
    // The empty paragraph must be the only one in the document so far. On the second formatting
    // this catches one that is added each time.
    EXPECT_EQ(Occurrences(before, "<w:p></w:p>"), 1) << saved;
    // Ends at the section properties, the last thing in the body. The part therefore also holds
    // any paragraph left behind the list, which the count of three below would reveal.
    const std::string entries =
        saved.substr(listParagraph, saved.find("<w:sectPr", listParagraph) - listParagraph);
    // 720 twips are half an inch. The left indent and the hanging indent have to be equal for the
    // first line to start at the margin and the others half an inch in.
    EXPECT_EQ(Occurrences(entries, "w:hanging=\"720\""), 3) << entries;
    EXPECT_EQ(Occurrences(entries, "w:left=\"720\""), 3) << entries;
    EXPECT_EQ(Occurrences(entries, "<w:p>") + Occurrences(entries, "<w:p "), 3)
        << "the field ends in the last entry's paragraph: " << entries;
    EXPECT_NE(entries.find("w:ascii=\"" + body + "\""), std::string::npos) << entries;
  };
  checkList(xml);
  // Formatting again keeps it so.
  Run([] { WT::DoFormatBibliography(); });
  // The same checks on a fresh save. Rewriting the list must replace its paragraphs and reuse the
  // empty one before it.
  checkList(SavedDocumentXml(doc, home_));

  // Unformatted, the document ends as it was typed: no empty paragraph, nothing of the list.
  Run([] { WT::DoUnformatCitations(); });
  xml = SavedDocumentXml(doc, home_);
  EXPECT_EQ(xml.find("OZ.REFLIST"), std::string::npos);
  EXPECT_EQ(xml.find("RefloomBibliography\"/>"), std::string::npos) << xml;
  EXPECT_EQ(Occurrences(xml, "<w:p></w:p>"), 0) << xml;
  EXPECT_NE(xml.find("The last paragraph."), std::string::npos);
}

}  // namespace
