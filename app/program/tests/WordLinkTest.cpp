// The add-in's calls reaching a real running application: this test plays the add-in,
// the program runs with a library open.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "formats/link/CAEDispatchDriver.h"
#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "formats/link/WTServer.h"
#include "mfc/COleDispatchException.h"
#include "mfc/CUserException.h"
#include "pf/AppPreferences.h"
#include "pf/ae/Manager.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;
using programtest::kProgram;

// The members are built in this order and torn down in reverse, so the temporary home is in place
// before the runtime directory and the runtime, and outlives both. Each test gets a fresh fixture
// and so starts with an empty reported_.
class WordLink : public ::testing::Test {
 protected:
  WordLink() {
    // The reporter is set on the class, not on one driver, and captures this fixture. The
    // destructor clears it before reported_ goes, so no later message lands in a dead object.
    WT::Link::CAEDispatchDriver::SetReporter(
        [this](const std::wstring& message) { reported_.push_back(message); });
  }
  ~WordLink() override { WT::Link::CAEDispatchDriver::SetReporter(nullptr); }

  // Must run before Start: one run of the program writes the library, then the preferences name it
  // as the library to open at the next launch. The checks are EXPECT because an ASSERT cannot be
  // used in a function that returns a value.
  fs::path MakeLibrary() {
    const fs::path library = home_.path() / "Sample.ozk";
    auto made = programtest::RunProgram({kProgram, "--make-sample-library", library.string()});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    pf::AppPreferences prefs(home_.path() / ".config/Refloom");
    EXPECT_TRUE(prefs.writeAppValue("prefLibraryActionSelected", pf::Value(1),
                                    Refloom::kApplicationDomain));
    EXPECT_TRUE(prefs.writeAppValue("DefaultLibraries",
                                    pf::Value(pf::Value::Array{pf::Value(library.string())}),
                                    Refloom::kApplicationDomain));
    return library;
  }

  // Returns once the program has printed that its launch is over, so a test's first call finds the
  // library already open. A failed wait is recorded, but the program is still returned.
  std::unique_ptr<programtest::RunningProgram> Start() {
    auto program = std::make_unique<programtest::RunningProgram>(
        std::vector<std::string>{kProgram, "--run-for", "600"});
    EXPECT_TRUE(program->waitForLine("libraries open after launch")) << program->out();
    return program;
  }

  apptest::ScopedHome home_;
  pf::ae::test::ScopedRuntimeDir runtimeDir_;
  pf::test::TestRuntime runtime_;
  std::vector<std::wstring> reported_;
};

TEST_F(WordLink, TheAddinListsLibrariesAndCopesWithTheApplicationAwayAndBack) {
  const fs::path library = MakeLibrary();
  WT::WTServer server;

  // Not running: the add-in says so and nothing is sent.
  bool refused = false;
  try {
    server.GetLibList();
  } catch (CUserException* e) {
    // MFC exceptions are thrown as pointers, and the catcher frees them with Delete.
    e->Delete();
    refused = true;
  }
  EXPECT_TRUE(refused);
  // Exactly one message: the failed call told the user once, through the fixture's reporter.
  ASSERT_EQ(reported_.size(), 1u);

  {
    auto program = Start();
    EXPECT_TRUE(server.CanService());
    const std::vector<CString> libraries = server.GetLibList();
    ASSERT_EQ(libraries.size(), 1u) << program->out();
    EXPECT_NE(std::wstring(libraries[0].View()).find(L"Sample.ozk"), std::wstring::npos);
    program->signal(SIGTERM);
    // Waiting for the exit matters: the next call has to meet an absent process, not one still
    // shutting down.
    EXPECT_EQ(program->wait(), 0);
  }

  // Cleared again, or the refusal from the first round would satisfy the check below.
  refused = false;
  try {
    server.GetLibList();
  } catch (CUserException* e) {
    e->Delete();
    refused = true;
  }
  EXPECT_TRUE(refused);

  // Started again, the same server object reaches the new process.
  auto again = Start();
  EXPECT_EQ(server.GetLibList().size(), 1u);
  again->signal(SIGTERM);
  again->wait();
}

// Follows one citation through the link: search, row, citation, temporary citation text, and at
// last the formatted bibliography, which arrives as a separate event.
TEST_F(WordLink, TheAddinSearchesResolvesAndReceivesABibliography) {
  MakeLibrary();
  auto program = Start();
  WT::WTServer server;

  WT::SearchSpec search;
  search.Text = L"nitrate groundwater";
  auto set = server.SearchLibrary(search, 1);
  ASSERT_NE(set, nullptr) << program->out();
  ASSERT_EQ(set->GetCount(), 1);
  // at() throws if the range comes back empty, so the test fails there instead of reading past the
  // end.
  const WT::RecordSetRow row = set->GetRange(0, 0).at(0);
  EXPECT_EQ(row.Columns[1], CString(L"2021"));
  const WT::Citation found = set->GetCitation(row.id);
  EXPECT_EQ(found.Author, CString(L"Haddad"));
  // A row is an index: the program refuses a negative one and names the argument.
  EXPECT_EQ(set->GetRow(0).id.number, row.id.number);
  try {
    set->GetRow(-1);
    // Reached only if the call did not throw. It records the failure and lets the test go on.
    ADD_FAILURE() << "a negative row was looked up";
  } catch (COleDispatchException* e) {
    EXPECT_EQ(e->m_strDescription, CString(L"Argument 1 of the call is out of range."));
    e->Delete();
  }

  WT::Citation citation;
  // Built from the record number just found: for number 12 the text is "{Haddad, 2021 #12}". The
  // second citation below has no number and must resolve by author and year alone.
  const std::wstring text = L"{Haddad, 2021 #" + std::wstring(found.RecNum.View()) + L"}";
  ASSERT_TRUE(server.ResolveUnformatted(CString(std::wstring_view(text)), citation, 1, false));
  EXPECT_EQ(citation.RecNum, found.RecNum);
  WT::Citation byYear;
  ASSERT_TRUE(server.ResolveUnformatted(L"{Marchetti, 2016}", byYear, 1, false));
  EXPECT_FALSE(server.GetRecordPreview(byYear.MDL).empty());

  // The bibliography comes back as an event of its own, to this process.
  ASSERT_EQ(pf::ae::Manager::shared().registerApplication("org.refloom.test.addin", 0),
            pf::ae::kNoErr);
  // The handler below writes here by reference, so it is removed at the end of the test while this
  // variable is still alive.
  std::optional<WT::FormatResult> result;
  pf::ae::Manager::shared().installHandler(WT::Link::kEventClass, WT::Link::kFormattedBibliography,
                                           [&result](const pf::ae::Event& event, pf::ae::Event&) {
                                             WT::FormatResult r;
                                             auto bytes = WT::Link::GetVariantBytes(event, 1);
                                             // If the bytes are missing or do not load, result
                                             // stays empty and the wait below runs on to its
                                             // deadline.
                                             if (bytes && WT::Link::LoadArchiveBytes(*bytes, r))
                                               result = std::move(r);
                                             return pf::ae::kNoErr;
                                           });
  WT::FormatSpec spec;
  spec.Style = CString(std::wstring_view(
      (fs::path(REFLOOM_SOURCE_DIR) / "resources" / "Styles" / "Author-Date.ozs").wstring()));
  // The order counts: the reply's citations are checked by position, with Marchetti expected at
  // index 1.
  spec.Citations = {WT::FormattedCitation{citation}, WT::FormattedCitation{byYear}};
  server.FormatBibliography(spec);
  // The event arrives when the program gets to it: wait in real time, serving the link.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Work due on this thread has to be run by the loop itself, as nothing else here drives the
  // runtime. The short sleep keeps it from spinning, and the steady clock keeps the limit free of
  // changes to the system time.
  while (!result && std::chrono::steady_clock::now() < until) {
    (void)runtime_.driver().runDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(result.has_value()) << program->out();
  ASSERT_EQ(result->Citations.size(), 2u);
  EXPECT_NE(result->Citations[1].DisplayText.text.find(L"Marchetti"), std::wstring::npos);
  // Two different references were cited, so the list has two entries.
  EXPECT_EQ(result->RefList.size(), 2u);
  (void)pf::ae::Manager::shared().removeHandler(WT::Link::kEventClass,
                                                WT::Link::kFormattedBibliography);
  // The record set is let go while the program it came from is still running.
  set.reset();
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(), 0);
}

TEST_F(WordLink, TheApplicationAnswersTheStyleTypeAndLayoutCalls) {
  MakeLibrary();
  auto program = Start();
  WT::WTServer server;
  CString folder;
  std::vector<CString> names, categories;
  server.GetFullStyleList(folder, names, categories);
  EXPECT_FALSE(folder.IsEmpty()) << program->out();
  // The two lists run in parallel, one category for each style name.
  EXPECT_EQ(names.size(), categories.size());
  EXPECT_FALSE(server.ValidateStyle(L"No Such Style"));
  EXPECT_NE(std::wstring(server.GetRefTypes().View()).find(L"Journal Article"), std::wstring::npos);
  WT::FigureLayoutSpec layout;
  EXPECT_TRUE(server.GetFigureLayout(
      CString(std::wstring_view(
          (fs::path(REFLOOM_SOURCE_DIR) / "resources" / "Styles" / "Author-Date.ozs").wstring())),
      layout));
  EXPECT_EQ(layout.NumberPeriod, 1);
  EXPECT_TRUE(server.ValidateDelimiterPrefs(L"[", L"]"));
  // An opening and a closing delimiter that are the same are refused.
  EXPECT_FALSE(server.ValidateDelimiterPrefs(L"[", L"["));
  // What the library window shows selected comes back as citations with their records.
  const std::vector<WT::Citation> selected = server.GetSelectedRefs();
  // An empty selection passes too; the loop then has nothing to check.
  EXPECT_LE(selected.size(), 4u);
  for (const WT::Citation& c : selected) {
    EXPECT_FALSE(c.RecNum.IsEmpty());
    EXPECT_NE(std::wstring(c.MDL.View()).find(L"<record>"), std::wstring::npos);
  }
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(), 0);
}

// The word processor stand-in loads the real add-in, which works with the running
// application over the link: libraries, a search, temporary citations and a bibliography.
TEST_F(WordLink, WordhostsAddinWorksWithTheRunningApplication) {
  const fs::path library = MakeLibrary();
  const std::string style =
      (fs::path(REFLOOM_SOURCE_DIR) / "resources" / "Styles" / "Author-Date.ozs").string();
  // An empty file opens as a new blank document: the add-in passes it with its calls.
  const fs::path paper = home_.path() / "Paper.docx";
  std::ofstream(paper).close();
  auto word = [&](std::vector<std::string> calls, bool serve) {
    std::vector<std::string> args = {WORDHOST_PROGRAM, paper.string(), "--addin", PENWISE_BUNDLE};
    for (const std::string& call : calls) {
      args.push_back("--call");
      args.push_back("PenwiseLinkReport " + call);
    }
    if (serve) args.push_back("--serve");
    return std::make_unique<programtest::RunningProgram>(args);
  };

  // Without the application the add-in loads, and says the application is away.
  {
    auto alone = word({"libraries"}, false);
    EXPECT_EQ(alone->wait(), 0) << alone->out();
    EXPECT_NE(alone->out().find("loaded "), std::string::npos) << alone->out();
    EXPECT_NE(alone->out().find("asked "), std::string::npos) << alone->out();
    EXPECT_NE(alone->out().find("link error"), std::string::npos) << alone->out();
  }

  auto program = Start();
  // A reference by Smith, 2000, copied into the open library the way the add-in's
  // import does.
  WT::Citation smith;
  smith.MDL =
      L"<record><ref-type name=\"Journal Article\">17</ref-type><contributors><authors>"
      L"<author>Smith, John</author></authors></contributors><titles><title>Tides of the north"
      L"</title></titles><dates><year>2000</year></dates></record>";
  WT::ImportResult imported;
  // Imported before the host starts, so that its "resolve {Smith, 2000 #12}" has a record to find.
  ASSERT_TRUE(WT::WTServer().ImportCitations(2, CString(std::wstring_view(library.wstring())),
                                             {smith}, &imported))
      << program->out();
  ASSERT_EQ(imported.LibraryKeys.size(), 1u);

  auto host = word({"libraries", "search nitrate groundwater", "resolve {Smith, 2000 #12}",
                    "resolve {Marchetti, 2016}", "resolve {Nobody, 1900}", "format " + style},
                   true);
  // One wait for each of the two expected entries, Smith and Marchetti. The output is copied only
  // after both, since the bibliography comes later than the answers to the calls.
  ASSERT_TRUE(host->waitForLine("link entry")) << host->out() << program->out();
  ASSERT_TRUE(host->waitForLine("link entry")) << host->out();
  const std::string out = host->out();
  // The line break inside the text also checks that the library line directly follows the count.
  EXPECT_NE(out.find("link libraries 1\nlink library "), std::string::npos) << out;
  EXPECT_NE(out.find("Sample.ozk"), std::string::npos) << out;
  EXPECT_NE(out.find("link found 1\nlink row Haddad, Rami; Sato, Emi; Brennan, Aoife\t2021\t"
                     "Seasonal variation of nitrate in groundwater"),
            std::string::npos)
      << out;
  // The check stops at "#", so it does not depend on the number the library gave the imported
  // record.
  EXPECT_NE(out.find("link resolved Smith 2000 #"), std::string::npos) << out;
  EXPECT_NE(out.find("link resolved Marchetti 2016 #"), std::string::npos) << out;
  EXPECT_NE(out.find("link unresolved {Nobody, 1900}"), std::string::npos) << out;
  // Three texts were to be resolved, but {Nobody, 1900} has no match, which leaves two to format.
  EXPECT_NE(out.find("link formatting 2"), std::string::npos) << out;
  EXPECT_NE(out.find("link bibliography 2"), std::string::npos) << out;
  EXPECT_NE(out.find("link citation (Smith"), std::string::npos) << out;
  EXPECT_NE(out.find("link entry Marchetti"), std::string::npos) << out;
  // The host goes first, while the application it is linked to is still there; both must exit with
  // 0.
  host->signal(SIGTERM);
  EXPECT_EQ(host->wait(), 0) << host->out();
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(), 0);
}

}  // namespace
