/*
 * Runs the add-in's proxies against the application's call handler inside one process. A proxy
 * call goes through the driver's transport, which the fixture replaces with a closure that hands
 * the event to the server and copies the answer back. The server in turn asks a fake application
 * with fixed data, so a test can check both what the proxy returns and what the application was
 * asked. Events the server sends the other way are collected, not delivered. The driver's
 * transport and reporter are static, so each test installs them on entry and clears them on exit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formats/link/AddinEventHandler.h"
#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "formats/link/LinkServer.h"
#include "formats/link/WTServer.h"
#include "mfc/CArchiveException.h"
#include "mfc/CException.h"
#include "mfc/COleDispatchException.h"
#include "mfc/CUserException.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"

namespace {

namespace L = WT::Link;

// An application with one library of two references.
class FakeApplication : public L::ILinkServer {
 public:
  bool CanService() override { return true; }
  std::vector<CString> GetLibList() override { return {L"Thesis.ozl", L"Reading.ozl"}; }
  CString GetDefaultLibraryFolder() override { return L"/home/u/Documents"; }
  void OpenLibrary(const CString& path) override { opened.push_back(path); }
  std::optional<std::uint64_t> SearchLibrary(const WT::SearchSpec& search,
                                             std::int32_t sinkID) override {
    lastSink = sinkID;
    // The document that came with the search, asked back while the call is served.
    if (WT::Link::IDocumentSink* document = CurrentDocument()) {
      // These questions go back to the add-in while its own search call is still waiting. Each
      // assignment overwrites the field, so a question without an answer leaves it empty.
      documentName = document->GetDocName();
      documentID = document->GetDocID();
      documentCitations = document->GetCitations();
    }
    // No set at all differs from an empty one: the add-in's proxy returns null for this search.
    if (search.Text == CString(L"nothing")) return std::nullopt;
    // Ids start at 1 and are not reused, so a released set cannot be mistaken for a later one.
    // They also stay clear of 0, the object id the tests use for calls to the server itself.
    sets[++lastSet] = true;
    return lastSet;
  }
  bool ResolveUnformatted(const CString& text, WT::Citation& citation, std::int32_t,
                          bool) override {
    // Only this exact text resolves. Otherwise the citation is left untouched, which lets a test
    // see that the caller's own fields survive.
    if (text != CString(L"{Smith, 2000 #12}")) return false;
    citation.Author = L"Smith";
    citation.Year = L"2000";
    citation.RecNum = L"12";
    citation.MDL = L"<record><rec-number>12</rec-number></record>";
    return true;
  }
  WT::FormatResult FormatBibliography(const WT::FormatSpec& spec) override {
    WT::FormatResult result;
    // One result is made per citation, in order, with a fixed year: author Smith becomes "(Smith
    // 2000)". The reference list has a single fixed entry whatever was cited.
    for (const auto& c : spec.Citations) {
      WT::FormattedCitationResult r;
      const std::wstring text = L"(" + std::wstring(c.citation.Author.View()) + L" 2000)";
      r.DisplayText = CStyledString(text.c_str());
      result.Citations.push_back(r);
    }
    WT::RefListItem item;
    item.Text = CStyledString(L"Smith, J. (2000). A study.");
    result.RefList.push_back(item);
    return result;
  }
  std::vector<CStyledString> GetRecordPreview(const CString&) override {
    return {CStyledString(L"Reference Type"), CStyledString(L"Book")};
  }
  // A released or unknown set counts 0, a live one 2.
  std::int32_t GetCount(std::uint64_t set) override { return sets.count(set) ? 2 : 0; }
  std::vector<WT::RecordSetRow> GetRange(std::uint64_t, std::int32_t first,
                                         std::int32_t last) override {
    std::vector<WT::RecordSetRow> rows;
    // The last index is inclusive and clipped to the two rows: 0 to 5 gives ids 12 and 13. A
    // negative first index is not stopped here, so the caller has to refuse it.
    for (std::int32_t i = first; i <= last && i < 2; ++i) {
      WT::RecordSetRow row;
      row.id = WT::RecordID(static_cast<std::uint32_t>(12 + i));
      row.Columns[0] = i == 0 ? L"Smith" : L"Jones";
      rows.push_back(row);
    }
    return rows;
  }
  std::optional<WT::Citation> GetCitation(std::uint64_t, WT::RecordID id) override {
    // Record 13 is listed by GetRange but has no citation here. No value reaches the add-in as a
    // thrown COleDispatchException.
    if (id.number != 12) return std::nullopt;
    WT::Citation c;
    c.Author = L"Smith";
    c.RecNum = L"12";
    return c;
  }
  CString GetDatabase(std::uint64_t, WT::RecordID) override { return L"Thesis.ozl"; }
  // An erased entry is how the tests see that the add-in let go of a set.
  void ReleaseRecordSet(std::uint64_t set) override { sets.erase(set); }
  std::int32_t HasRetractedRecords(std::uint64_t) override { return 1; }
  std::optional<WT::Figure> GetFigure(std::uint64_t, WT::RecordID id) override {
    if (id.number != 12) return std::nullopt;
    WT::Figure f;
    f.FigureXML = L"<FIGURE IMAGE=\"/data/map.png\"/>";
    f.Image = L"/data/map.png";
    f.Caption = CStyledString(L"A map");
    f.Kind = WT::kTable;
    return f;
  }
  bool ImportCitations(std::int32_t mode, const CString& path,
                       const std::vector<WT::Citation>& citations,
                       WT::ImportResult& result) override {
    // Mode 2 is the only one that succeeds, so other modes give a plain false without an error.
    if (mode != 2) return false;
    result.Libraries = {path};
    // The list holds the number of citations received, not a real record id: one citation gives
    // {1}.
    result.LibraryKeys["db-1"].recordIDs = {static_cast<int>(citations.size())};
    return true;
  }

  std::map<std::uint64_t, bool> sets;
  std::uint64_t lastSet = 0;
  // Starts at -2 because -1 is itself passed as a sink id, for a search without a document.
  std::int32_t lastSink = -2;
  std::optional<std::wstring> documentName;
  std::optional<std::int32_t> documentID;
  std::optional<std::vector<WT::Citation>> documentCitations;
  std::vector<CString> opened;
};

// The add-in's calls go straight to the application's handler, as the event
// link would carry them.
class LoopbackLinkTest : public ::testing::Test {
 protected:
  LoopbackLinkTest() {
    // Deferred work runs at once, so an event the server would send later is already collected
    // when the proxy's call returns.
    server_.SetDefer([](std::function<void()> block) { block(); });
    server_.SetSender([this](const pf::ae::Event& e) { sentToAddin_.push_back(e); });
    L::CAEDispatchDriver::SetReporter([this](const std::wstring& m) { reported_.push_back(m); });
    // The transport is a pair: the first function finds the application's process, the second
    // sends an event to it. Finding no process means the application is not running, which a test
    // arranges with a pid_ of 0.
    L::CAEDispatchDriver::SetTransport(
        [this](const std::string& bundle, const std::string& exe) -> std::optional<pid_t> {
          EXPECT_EQ(bundle, L::kApplicationBundleID);
          EXPECT_EQ(exe, "");
          if (pid_ == 0) return std::nullopt;
          return pid_;
        },
        [this](const pf::ae::Event& event, pf::ae::Event* reply, bool) {
          // Recorded before it is handled, so calls answered with an error are counted too.
          calls_.push_back(event);
          pf::ae::Event answer = pf::ae::Event::replyTo(event);
          server_.Handle(event, answer);
          // The reply pointer is null when the sender wants no answer. The server still handles
          // the event.
          if (reply != nullptr) *reply = answer;
          return pf::ae::kNoErr;
        });
  }
  ~LoopbackLinkTest() override {
    // Both closures capture this fixture and the driver keeps them statically. Left in place, they
    // would refer to a destroyed object in the next test.
    L::CAEDispatchDriver::SetTransport(nullptr, nullptr);
    L::CAEDispatchDriver::SetReporter(nullptr);
  }

  // MFC exceptions are thrown as pointers, so the handler catches E* and must call Delete to free
  // it. An exception of an unrelated type is not caught and fails the test.
  template <class E, class F>
  bool Throws(F f) {
    try {
      f();
    } catch (E* e) {
      e->Delete();
      return true;
    }
    return false;
  }

  FakeApplication app_;
  // The server refers to app_, so it must be declared after it: members are built in this order
  // and destroyed in reverse.
  L::LinkServer server_{app_};
  pid_t pid_ = 4321;
  std::vector<pf::ae::Event> calls_;
  std::vector<pf::ae::Event> sentToAddin_;
  std::vector<std::wstring> reported_;
};

TEST_F(LoopbackLinkTest, LibrariesSearchResolveAndBibliography) {
  WT::WTServer server;
  EXPECT_TRUE(server.CanService());
  // The version is asked before CanService, and only then.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].eventID(), L::kVersionRequest);
  EXPECT_EQ(server.GetLibList(), (std::vector<CString>{L"Thesis.ozl", L"Reading.ozl"}));
  EXPECT_EQ(server.GetDefaultLibraryFolder(), CString(L"/home/u/Documents"));

  WT::SearchSpec search;
  search.Text = L"Smith";
  {
    // The inner scope ends the proxy's life, which is what releases the set in the application.
    auto set = server.SearchLibrary(search, 7);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(app_.lastSink, 7);
    EXPECT_EQ(set->GetCount(), 2);
    // Asks for more rows than exist and gets the two there are.
    const auto rows = set->GetRange(0, 5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Columns[0], CString(L"Jones"));
    EXPECT_EQ(set->GetCitation(WT::RecordID(12)).Author, CString(L"Smith"));
    EXPECT_TRUE(Throws<COleDispatchException>([&] { set->GetCitation(WT::RecordID(99)); }));
    // The failed lookup just above has not cost the add-in its set.
    EXPECT_EQ(app_.sets.size(), 1u);
  }
  EXPECT_TRUE(app_.sets.empty()) << "the result set is released when the add-in drops it";
  search.Text = L"nothing";
  EXPECT_EQ(server.SearchLibrary(search, 7), nullptr);

  WT::Citation citation;
  EXPECT_TRUE(server.ResolveUnformatted(L"{Smith, 2000 #12}", citation, 7, false));
  EXPECT_EQ(citation.RecNum, CString(L"12"));
  EXPECT_EQ(citation.Author, CString(L"Smith"));
  WT::Citation typed;
  typed.Author = L"Nobody";
  EXPECT_FALSE(server.ResolveUnformatted(L"{Nobody, 1900}", typed, 7, false));
  // An unresolved citation comes back as it went in, with the typed author kept and no record
  // number.
  EXPECT_EQ(typed.Author, CString(L"Nobody"));
  EXPECT_TRUE(typed.RecNum.IsEmpty());

  WT::FormatSpec spec;
  spec.Citations.push_back(WT::FormattedCitation{citation});
  server.FormatBibliography(spec);
  // The formatted bibliography does not come in the reply. It arrives as a separate event whose
  // first argument is the archived result.
  ASSERT_EQ(sentToAddin_.size(), 1u);
  EXPECT_EQ(sentToAddin_[0].eventID(), L::kFormattedBibliography);
  WT::FormatResult result;
  ASSERT_TRUE(L::LoadArchiveBytes(*L::GetVariantBytes(sentToAddin_[0], 1), result));
  ASSERT_EQ(result.Citations.size(), 1u);
  EXPECT_EQ(result.Citations[0].DisplayText.text, L"(Smith 2000)");
  EXPECT_EQ(result.RefList[0].Text.text, L"Smith, J. (2000). A study.");
  EXPECT_TRUE(reported_.empty());
}

TEST_F(LoopbackLinkTest, ApplicationAwayThenBack) {
  WT::WTServer server;
  pid_ = 0;
  // With no process the user is told through the reporter, and the CUserException that follows
  // only unwinds the call. Nothing is sent.
  EXPECT_TRUE(Throws<CUserException>([&] { server.GetLibList(); }));
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_NE(reported_[0].find(L"not running"), std::wstring::npos);
  EXPECT_TRUE(calls_.empty());

  pid_ = 100;
  WT::SearchSpec search;
  search.Text = L"Smith";
  // The set is tied to process 100, the one that answered the search.
  auto set = server.SearchLibrary(search, 1);
  ASSERT_NE(set, nullptr);
  // The application restarted: its old result set is gone, and the id must
  // not reach whatever the new process calls by it.
  pid_ = 200;
  // Counting from here shows that the refusal happens on the add-in's side, before anything is
  // sent.
  const std::size_t before = calls_.size();
  EXPECT_TRUE(Throws<COleDispatchException>([&] { set->GetCount(); }));
  EXPECT_EQ(calls_.size(), before);
  // The server proxy is not tied to one process, so it simply reaches the new one.
  EXPECT_EQ(server.GetLibList().size(), 2u);
}

TEST_F(LoopbackLinkTest, CallsTheApplicationCannotReadGetAnError) {
  // A number stands where this call expects an archive.
  pf::ae::Event bad = L::MakeCall(1, L::kServer, 0, 1, {L::LongArgument(3)});
  pf::ae::Event reply = pf::ae::Event::replyTo(bad);
  server_.Handle(bad, reply);
  EXPECT_TRUE(reply.hasParam(L::kException));

  // Here the kind of argument is right but its four bytes are no readable archive. The failure has
  // to end up in the reply, not escape from Handle.
  pf::ae::Event garbage =
      L::MakeCall(1, L::kServer, 0, 3, {L::ArchiveArgument(std::string("\xff\xff\xff\x7f", 4))});
  pf::ae::Event reply2 = pf::ae::Event::replyTo(garbage);
  server_.Handle(garbage, reply2);
  EXPECT_TRUE(reply2.hasParam(L::kException));
  EXPECT_TRUE(sentToAddin_.empty());

  // On the add-in's side, the exception text in a reply turns into a thrown COleDispatchException.
  EXPECT_TRUE(Throws<COleDispatchException>([&] { L::ProcessReply(reply); }));
  pf::ae::Event denied;
  // This number ends in CUserException even though an exception parameter is present as well,
  // while the -50 below ends in COleDispatchException.
  denied.putParam(pf::ae::kKeyErrorNumber, pf::ae::Descriptor::fromLong(-1743));
  denied.putParam(L::kException, pf::ae::Descriptor::list());
  EXPECT_TRUE(Throws<CUserException>([&] { L::ProcessReply(denied); }));
  pf::ae::Event failed;
  failed.putParam(pf::ae::kKeyErrorNumber, pf::ae::Descriptor::fromLong(-50));
  // An empty error text counts as none, so the message falls back to the general sentence with the
  // number in it.
  failed.putParam(pf::ae::kKeyErrorString, pf::ae::Descriptor::fromText(""));
  try {
    L::ProcessReply(failed);
    // Reached only if ProcessReply returns, which must not happen for a reply that carries an
    // error.
    ADD_FAILURE();
  } catch (COleDispatchException* e) {
    EXPECT_EQ(e->m_strDescription,
              CString(L"An error occurred while communicating with Refloom. Error code: -50"));
    e->Delete();
  }
}

// A request or an answer over what the link carries is told to the user as such, not as an
// application that does not respond or a bare error code.
TEST_F(LoopbackLinkTest, ARequestOrAnAnswerTooLargeForTheLinkIsToldAsSuch) {
  L::CAEDispatchDriver::SetTransport(
      [](const std::string&, const std::string&) -> std::optional<pid_t> { return 4321; },
      [this](const pf::ae::Event& event, pf::ae::Event* reply, bool) {
        // The version request still gets its normal answer, so the failure falls on the call under
        // test and not on the check before it.
        if (event.eventID() != L::kVersionRequest) return pf::ae::kErrMessageTooLarge;
        pf::ae::Event answer = pf::ae::Event::replyTo(event);
        server_.Handle(event, answer);
        if (reply != nullptr) *reply = answer;
        return pf::ae::kNoErr;
      });
  // Returns what the thrown exception says. The text is copied before Delete because the exception
  // owns the string it is read from. If nothing is thrown, the marker text makes the comparison
  // fail readably.
  auto description = [](const std::function<void()>& f) {
    try {
      f();
    } catch (COleDispatchException* e) {
      const std::wstring text(e->m_strDescription.View());
      e->Delete();
      return text;
    }
    return std::wstring(L"(nothing thrown)");
  };
  WT::WTServer server;
  WT::FormatSpec spec;
  spec.Citations.push_back(WT::FormattedCitation{});
  EXPECT_EQ(description([&] { server.FormatBibliography(spec); }),
            L"This request is too large to pass to Refloom: the link between Microsoft Word and "
            L"Refloom carries at most 128 MB at a time.");

  // The same error number has two meanings by where it appears: as the result of sending, the
  // request was too large; inside a reply, the answer was.
  pf::ae::Event answer;
  answer.putParam(pf::ae::kKeyErrorNumber,
                  pf::ae::Descriptor::fromLong(pf::ae::kErrMessageTooLarge));
  EXPECT_EQ(description([&] { L::ProcessReply(answer); }),
            L"Refloom's answer is too large to pass to Microsoft Word: the link between Microsoft "
            L"Word and Refloom carries at most 128 MB at a time.");
  // These failures reach the user through the exception alone, so the reporter must stay silent or
  // they would be told twice.
  EXPECT_TRUE(reported_.empty());
}

// A value the application cannot take as its call asks comes back as an error that names the
// argument, and nothing is looked up.
TEST_F(LoopbackLinkTest, ArgumentsOfTheWrongKindOrRangeAreRefusedByName) {
  WT::WTServer server;
  WT::SearchSpec search;
  search.Text = L"smith";
  auto set = server.SearchLibrary(search, 7);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetRow(1).Columns[0], CString(L"Jones"));
  try {
    // The fake would have answered -1 with a row of id 11, so the exception shows that the index
    // was refused before the application was asked.
    set->GetRow(-1);
    ADD_FAILURE() << "a negative row was looked up";
  } catch (COleDispatchException* e) {
    EXPECT_EQ(e->m_strDescription, CString(L"Argument 1 of the call is out of range."));
    e->Delete();
  }

  // A call with one argument of the wrong kind, and the text that must come back for it.
  struct Case {
    std::int32_t dispatchID;
    pf::ae::Descriptor argument;
    const char* error;
  };
  // Values are not converted to fit: the text "3" is not read as a number for call 7, which Help
  // makes with a number, and a short is not widened for call 4.
  const std::vector<Case> cases = {
      {7, L::TextArgument("3"), "Argument 1 of the call is not of the kind the call expects."},
      {14, L::LongArgument(3), "Argument 1 of the call is not of the kind the call expects."},
      {4, L::ShortArgument(1), "Argument 1 of the call is not of the kind the call expects."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dispatchID);
    // Built by hand, because the proxies' typed parameters would not let a wrong kind through.
    pf::ae::Event call = L::MakeCall(1, L::kServer, 0, c.dispatchID, {c.argument});
    pf::ae::Event reply = pf::ae::Event::replyTo(call);
    server_.Handle(call, reply);
    ASSERT_TRUE(reply.hasParam(L::kException));
    EXPECT_EQ(reply.param(L::kException)->nth(1)->toText(), c.error);
  }
  // Addressed to the set the search above created, which is still alive because its proxy is. Here
  // 70000 is of an accepted kind, so the refusal is about its range, not its type.
  pf::ae::Event sort = L::MakeCall(1, L::kRecordSet, app_.lastSet, 4,
                                   {L::LongArgument(70000), L::BoolArgument(true)});
  pf::ae::Event reply = pf::ae::Event::replyTo(sort);
  server_.Handle(sort, reply);
  ASSERT_TRUE(reply.hasParam(L::kException));
  EXPECT_EQ(reply.param(L::kException)->nth(1)->toText(),
            "Argument 1 of the call is out of range.");
}

TEST_F(LoopbackLinkTest, ProxiesKeepTheirOwnRules) {
  WT::WTServer server;
  WT::SearchSpec search;
  search.Text = L"smith";
  auto set = server.SearchLibrary(search, 7);
  ASSERT_NE(set, nullptr);
  // Asked twice, sent once.
  calls_.clear();
  // The proxy keeps the first answer and returns it the second time.
  EXPECT_EQ(set->HasRetractedRecords(), 1);
  EXPECT_EQ(set->HasRetractedRecords(), 1);
  EXPECT_EQ(calls_.size(), 1u);

  const WT::Figure figure = set->GetFigure(WT::RecordID(12));
  EXPECT_EQ(figure.Image, CString(L"/data/map.png"));
  EXPECT_EQ(figure.Caption.text, L"A map");
  EXPECT_EQ(figure.Kind, WT::kTable);
  // Record 13 has no figure in the fake, and that is thrown rather than returned as an empty
  // figure.
  EXPECT_TRUE(Throws<COleDispatchException>([&] { set->GetFigure(WT::RecordID(13)); }));

  // Without a result object the same call goes out; its by-reference answer is ignored.
  WT::ImportResult result;
  ASSERT_TRUE(server.ImportCitations(2, L"/libs/Thesis.ozl", {WT::Citation{}}, &result));
  // The path comes back through the by-reference result, while the return value only says whether
  // the import succeeded.
  EXPECT_EQ(result.Libraries, std::vector<CString>{L"/libs/Thesis.ozl"});
  calls_.clear();
  EXPECT_TRUE(server.ImportCitations(2, L"/libs/Thesis.ozl", {}, nullptr));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(L::DispatchIDOf(calls_[0]), 16);
  // The application's refusal is an ordinary false, not an exception.
  EXPECT_FALSE(server.ImportCitations(1, L"/libs/New.ozl", {}, &result));

  // Help brings the application forward before the call.
  calls_.clear();
  server.Help(3);
  // Exactly two events: the activation and the call itself.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].eventID(), pf::fourcc("actv"));
  EXPECT_EQ(L::DispatchIDOf(calls_[1]), 7);
  // An application that offers no reference types answers an empty text.
  EXPECT_TRUE(server.GetRefTypes().IsEmpty());
}

// A figure answered with fewer than three lines is refused as a bad archive.
TEST_F(LoopbackLinkTest, AFigureOfTooFewLinesIsRefused) {
  L::CAEDispatchDriver::SetTransport(
      [](const std::string&, const std::string&) -> std::optional<pid_t> { return 4321; },
      [](const pf::ae::Event& event, pf::ae::Event* reply, bool) {
        pf::ae::Event answer = pf::ae::Event::replyTo(event);
        const std::vector<CStyledString> two = {CStyledString(L"<FIGURE/>"),
                                                CStyledString(L"/x.png")};
        // Fills the slot of the second argument, the one GetFigure passes by reference, with a
        // well-formed archive of only two lines. The archive itself loads, so it is the line count
        // that is refused.
        L::AddResultBytes(2, event, answer, L::ArchiveBytesOf(two));
        if (reply != nullptr) *reply = answer;
        return pf::ae::kNoErr;
      });
  // Made directly, without a search. Its process must match the 4321 the transport finds, or the
  // set would be refused as belonging to an application that has gone.
  WT::WTRecordSet set(5, 4321);
  EXPECT_TRUE(Throws<CArchiveException>([&] { set.GetFigure(WT::RecordID(1)); }));
}

// A document with fixed answers, handed to the add-in's event handler so that the application's
// questions during a search have something to reach.
class SearchedDocument : public WT::IMDLSink {
 public:
  std::wstring GetDocName() override { return L"Chapter 2.docx"; }
  std::int32_t GetDocID() override { return 8; }
  std::vector<WT::Citation> GetCitations() override {
    WT::Citation c;
    c.Author = L"Okafor";
    c.MDL = L"<record/>";
    return {c};
  }
};

// During a search the application asks the add-in about the document that came with it,
// and lets it go afterwards; a document the add-in did not pass answers nothing.
TEST_F(LoopbackLinkTest, TheSearchedDocumentAnswersDuringTheCallAndIsReleased) {
  WT::AddinEventHandler addin({}, [] { return std::optional<pid_t>(4321); });
  SearchedDocument document;
  // The id stands for the document in calls. Passing it also counts a reference on the
  // application's behalf, which lasts until the application's release event is handled.
  const std::int32_t id = addin.PassSink(&document);
  L::CAEDispatchDriver::SetTransport(
      [](const std::string&, const std::string&) -> std::optional<pid_t> { return 4321; },
      [this](const pf::ae::Event& event, pf::ae::Event* reply, bool) {
        pf::ae::Event call = event;
        // The server directs its questions to the sender of the call, so the event needs a process
        // id different from the application's own 4321.
        call.setSenderPid(9876);  // the add-in's process
        pf::ae::Event answer = pf::ae::Event::replyTo(call);
        server_.Handle(call, answer);
        if (reply != nullptr) *reply = answer;
        return pf::ae::kNoErr;
      });
  std::vector<pid_t> askedOf;
  // Closes the loop in the other direction: a question from the server goes straight into the
  // add-in's handler, while the search that caused it is still being served.
  server_.SetCaller([&](const pf::ae::Event& event, pf::ae::Event& reply) {
    // Notes the process each question is addressed to.
    askedOf.push_back(event.target().toProcessID().value_or(0));
    reply = pf::ae::Event::replyTo(event);
    return addin.Handle(event, reply);
  });

  WT::SearchSpec search;
  search.Text = L"okafor";
  auto set = WT::WTServer().SearchLibrary(search, id);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(app_.documentName, std::wstring(L"Chapter 2.docx"));
  EXPECT_EQ(app_.documentID, 8);
  ASSERT_TRUE(app_.documentCitations.has_value());
  ASSERT_EQ(app_.documentCitations->size(), 1u);
  EXPECT_EQ(app_.documentCitations->front().Author, CString(L"Okafor"));
  // One entry for each of the name, the id and the citations, all addressed to the sender of the
  // search.
  EXPECT_EQ(askedOf, (std::vector<pid_t>{9876, 9876, 9876}));
  // Released once, after the call.
  ASSERT_EQ(sentToAddin_.size(), 1u);
  // The release was collected by the fixture's sender, not delivered, so it is handed to the
  // add-in here. Only then does the reference count fall to 0.
  pf::ae::Event ignored = pf::ae::Event::replyTo(sentToAddin_[0]);
  addin.Handle(sentToAddin_[0], ignored);
  EXPECT_EQ(addin.ApplicationReferences(&document), 0);

  // A search without a document asks nothing and releases nothing.
  app_.documentName.reset();
  // Drops the release already checked, so that an event found below can only come from the next
  // search.
  sentToAddin_.clear();
  set = WT::WTServer().SearchLibrary(search, -1);
  EXPECT_FALSE(app_.documentName.has_value());
  EXPECT_TRUE(sentToAddin_.empty());
  // An id the add-in never passed: the questions get no answer.
  set = WT::WTServer().SearchLibrary(search, 77);
  EXPECT_FALSE(app_.documentName.has_value());
  // The citations were not reset since the first search. They are empty now only because the
  // application did ask and the missing answer overwrote them.
  EXPECT_FALSE(app_.documentCitations.has_value());
}

// The style list and the current style come from the application's preferences alone.
TEST_F(LoopbackLinkTest, StylesAreReadFromTheApplicationsPreferences) {
  pf::test::TempDir home;
  // Preferences are redirected to the temporary folder while this object lives. It is declared
  // after the folder so that it is destroyed first.
  pf::test::ScopedPreferences prefs(home.path());
  constexpr const char* kApp = "com.PellhamOvalith.Refloom";
  WT::WTServer server;
  calls_.clear();
  // The entry already in the vector must be gone afterwards: the list is replaced, not appended
  // to.
  std::vector<CString> names{L"left over"};
  server.GetStyleList(names);
  ASSERT_EQ(names.size(), 9u) << "the built-in favourites";
  EXPECT_EQ(names.front(), CString(L"Annotated"));
  EXPECT_EQ(names.back(), CString(L"Vancouver"));
  EXPECT_EQ(server.GetCurrentStyle(), CString(L"Annotated"));

  // A stored value of the wrong type is treated like a missing one, and the nine built-in names
  // come back.
  ASSERT_TRUE(prefs.preferences().writeAppValue("favoriteStyles", pf::Value("not a list"), kApp));
  server.GetStyleList(names);
  EXPECT_EQ(names.size(), 9u);
  ASSERT_TRUE(prefs.preferences().writeAppValue(
      "favoriteStyles",
      pf::Value(pf::Value::Array{pf::Value("Numbered.OZS"), pf::Value("Vancouver.ozs"),
                                 pf::Value("My.ozs style")}),
      kApp));
  // The extension is written in yet another letter case here, and it must be removed all the same.
  ASSERT_TRUE(
      prefs.preferences().writeAppValue("DefaultStyleName", pf::Value("Vancouver.Ozs"), kApp));
  server.GetStyleList(names);
  // The extension goes only at the end of a name and in any letter case: "Numbered.OZS" becomes
  // "Numbered", while "My.ozs style" stays whole.
  EXPECT_EQ(names, (std::vector<CString>{L"Numbered", L"Vancouver", L"My.ozs style"}));
  EXPECT_EQ(server.GetCurrentStyle(), CString(L"Vancouver"));
  EXPECT_TRUE(calls_.empty()) << "nothing is asked of the application";
}

}  // namespace
