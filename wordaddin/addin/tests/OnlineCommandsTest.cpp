// The online library as the add-in's source, end to end against the scripted service on
// loopback: a search, a typed citation resolved through the service, and formatting whose
// request the service receives and whose answer lands in the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/webcall/CSiteSettings.h"
#include "formats/webcall/testsupport/JournalMatchingTestService.h"
#include "formats/webcall/testsupport/OnlineLibraryTestService.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "formats/webcall/testsupport/TinyProxy.h"
#include "formats/webclient/OnlineConnection.h"
#include "formats/webclient/Venuefit.h"
#include "formats/wt/AddinPrefs.h"
#include "mfc/CAddinStringTable.h"
#include "pf/StringTable.h"
#include "pf/TextConversion.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/test/Ask.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Find.h"
#include "pf/word/Host.h"
#include "pf/word/Range.h"
#include "wordaddin/addin/src/PenwiseAddin.h"
#include "wordaddin/addin/src/commands/COZWebServer.h"
#include "wordaddin/addin/src/commands/CVenuefit.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/addin/src/dialogs/ExportLibraryDialog.h"
#include "wordaddin/online/HttpRetrieval.h"
#include "wordaddin/online/OnlineSession.h"

namespace {

using Online = SyncTestService::OnlineLibraryTestService;
using Answer = Online::Answer;

// The same bytes serve as the search answer, as a citation's record and as the text looked for in
// the format request, so a change of spacing or order here shows in all three. Its number, 41,
// differs from the 9 that the typed citations carry.
constexpr const char* kMarsh =
    "<record><rec-number>41</rec-number><contributors><authors><author>Marchetti, Livia</author>"
    "</authors></contributors><titles><title>Salt marsh tides</title></titles><dates><year>2016"
    "</year></dates></record>";

// The system's proxy, as the variables give it, is the one the test runs.
void RouteThrough(const SyncTestService::TinyProxy& proxy, pf::test::ScopedEnv& route) {
  // Only the https variable is set, since the service the tests reach through the proxy speaks
  // https.
  route.set("https_proxy", proxy.Address());
  // Both spellings of the exception list lose any inherited value: one that covers the loopback
  // host would send the requests past the proxy, and the proxy's log would stay empty.
  route.set("no_proxy", nullptr);
  route.set("NO_PROXY", nullptr);
}

// The files below folder, as one text.
std::string FilesBelow(const std::filesystem::path& folder) {
  // The contents are run together without names or separators, which is enough for the callers,
  // who only look for a piece of text. The order of the files is whatever the iterator gives. A
  // folder that does not exist makes the iterator throw.
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // Read as binary, so the bytes searched are those on disk.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

// Runs the add-in inside the test's own process, so a test can call its functions, script its
// dialogs through agent_ and look at the keychain and the clock. The sibling
// OnlineInTheWordProcessor runs it in a separate process, where only files and output can be
// looked at.
class OnlineCommands : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the settings folder, the keychain and the
  // listening service exist by the time the account is stored. The same address, user and password
  // then go to both sides, and a test that needs a refusal changes the service's side afterwards.
  OnlineCommands() {
    // Lets a test leave a question unscripted: the plain-address test expects none beforehand and
    // reads what was asked from agent_.asked().
    agent_.allowAlways(pf::test::Ask::any());
    EXPECT_EQ(WT::PenwiseAddin::MyAutoOpen(0), 1);
    // The messages the user reads, from the built bundle as the word processor loads it.
    if (auto strings = pf::StringTable::load(std::filesystem::path(PENWISE_BUNDLE) / "Resources" /
                                             "Localizable.strings"))
      CAddinStringTable::Install(std::move(*strings));
    // These options are installed process-wide, not per connection, so the destructor has to put
    // the defaults back.
    WT::OnlineTransportOptions options;
    options.connectTimeout = 10;
    options.receiveTimeout = 60;
    // Without this the https handshake with the service would fail, since its certificate is made
    // for the test and no public authority vouches for it.
    options.caFile = secure_.certificateFile;
    WT::OnlineTransportOptions::Install(options);
    OnlineAccountPrefs account;
    account.ServerAddress = pf::utf8ToWideReplacing(service_.Origin()).c_str();
    account.EmailAddress = L"ines.marlow@harbour.example";
    // Marks the account as having a stored password, so a session can be signed in without a
    // dialog; the refused-password test checks that this turns false.
    account.UserCredentials = true;
    EXPECT_EQ(account.SavePassword(L"tide pool 7"), 0);
    // Matches the password just saved, so a first sign-in succeeds unasked. Tests of refusal call
    // this again with another password.
    library_.SetAccount("ines.marlow@harbour.example", "tide pool 7");
    // Each test's service has styles of its own: the list kept from an earlier test is out
    // of date, as it would be after the ten seconds it is kept.
    static std::time_t later = 0;
    // The static outlives each fixture, so the offset grows by an hour with every test in the
    // process: the first runs at now + 3600 seconds, the second at now + 7200. A list fetched by
    // the first a moment ago in real time is thus an hour old for the second.
    later += 3600;
    // The lambda can read later without capturing it because it is static; a plain local would be
    // gone once the constructor returned.
    WT::CSoapServer::SetClock([] { return std::time(nullptr) + later; });
  }
  // Undoes the process-wide settings of the constructor. It runs before the members are destroyed,
  // so the service, the application and the settings folder are still there while the connection
  // is ended and the add-in closes.
  ~OnlineCommands() override {
    WT::CSoapServer::SetClock(nullptr);
    WT::CSoapServer::Terminate();
    WT::OnlineTransportOptions::Install({});
    WT::PenwiseAddin::MyAutoClose();
    CAddinStringTable::Install({});
  }

  // The order of these members matters, as they are built downwards and destroyed upwards: host_
  // needs runtime_ and app_, prefs_ and secure_ need home_, service_ needs secure_, and library_
  // needs service_. Moving one above what it uses would hand it an object not yet built.
  pf::test::TestRuntime runtime_;
  pf::ae::test::ScopedRuntimeDir runtimeDir_;
  pf::test::TempDir home_;
  // The settings are kept in the temporary folder, so a test neither reads nor changes the user's
  // own, and FilesBelow(home_.path()) covers them when a test looks for a password.
  pf::test::ScopedPreferences prefs_{home_.path()};
  pf::test::MemoryKeychain::Installed keychain_;
  pf::test::ScriptedUserAgent agent_;
  pf::word::Application app_;
  pf::word::Host host_{runtime_.runtime(), app_};
  // The online library speaks https with a certificate the add-in is told to trust.
  SyncTestService::Service::Options secure_ =
      SyncTestService::SecureLoopbackOptions(home_.path().string());
  // Declared after the options, which carry the certificate it answers with, and before library_,
  // which scripts its answers.
  SyncTestService::Service service_{secure_};
  Online library_{service_};
};

// One test in stages whose order matters: the first search runs before there is a document, the
// format embeds the record in the document, and the last two searches depend on its being there.
TEST_F(OnlineCommands, ASearchATypedCitationAndFormattingGoThroughTheOnlineLibrary) {
  // The service's answer is indented: its line breaks come back escaped and are filtered.
  library_.SetAnswer(
      "SearchLibrary",
      Answer::Result(Online::RawResult("SearchLibraryResult", std::string("<xml><records>\n  ") +
                                                                  kMarsh + "\n</records></xml>")));
  library_.SetAnswer("GetOutputStyles", Answer::Result(Online::ArrayResult(
                                            "GetOutputStylesResult", {"Harbour Author-Date"})));
  // The answer has three parts, each looked for later: the citation's text, the record that the
  // document then embeds, and the text of the bibliography entry.
  library_.SetAnswer(
      "FormatBibliography",
      Answer::Result(Online::RawResult(
          "FormatBibliographyResult",
          std::string("<manuscript><citations><citation><display-text>(Marchetti 2016)"
                      "</display-text><reference-data>") +
              kMarsh +
              "</reference-data></citation></citations><reference-list><reference>"
              "<display-text>Marchetti, L. 2016. Salt marsh tides.</display-text></reference>"
              "</reference-list></manuscript>")));

  // This one server object serves the three direct searches of the test, while the format in
  // between gets a server of its own from CallEntryPoint.
  std::unique_ptr<WT::IServer> server = WT::CreateServer_OZWeb();
  WT::SearchSpec search;
  search.Text = L"marchetti 2016";
  std::unique_ptr<WT::IRecordSet> found = server->Search(search, 0);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->GetCount(), 1);
  // The bounds of a range are both included: 0 to 0 is one row, as 0 to 1 further down is two. The
  // count is asserted first, so front() has a row to return.
  const WT::RecordSetRow row = found->GetRange(0, 0).front();
  EXPECT_EQ(std::wstring(row.Columns[0].View()), L"Marchetti, Livia");
  EXPECT_EQ(std::wstring(row.Columns[1].View()), L"2016");
  EXPECT_EQ(std::wstring(row.Columns[2].View()), L"Salt marsh tides");
  // A search typed by the user matches beginnings of words: each word gets a plus before it and an
  // asterisk after it, so "marchetti 2016" goes out as "+marchetti* +2016*".
  EXPECT_EQ(library_.CallsOf("SearchLibrary").front().parameters.at("xml"), "+marchetti* +2016*");

  auto doc = app_.add();
  // The typed number is 9 and the only record offered has 41, so the citation resolves only if
  // author and year decide.
  doc->content()->setText(u"Tides rise {Marchetti, 2016 #9}.");
  // 1 makes the online library the source and 0 the desktop application. The setting outlives the
  // command, so it is put back right after.
  WT::SetActiveServer(1);
  WT::CallEntryPoint(&WT::CreateServer_OZWeb, [] { WT::DoFormatBibliography(); });
  WT::SetActiveServer(0);

  // The typed citation was resolved by a search without wildcards and without its number.
  const auto searches = library_.CallsOf("SearchLibrary");
  // The first call is the direct search above, the second the lookup of the typed citation. More
  // calls are allowed, but index 1 is read next and has to exist.
  ASSERT_GE(searches.size(), 2u);
  EXPECT_EQ(searches[1].parameters.at("xml"), "+Marchetti +2016");
  // The request carried the resolved record, and the answer is in the document.
  const auto formats = library_.CallsOf("FormatBibliography");
  ASSERT_EQ(formats.size(), 1u);
  const std::string request = formats[0].parameters.at("xml");
  // A reverse search limited to position 0 finds the text only at the very start, so this asks
  // whether the request begins with the style.
  EXPECT_EQ(request.rfind("<REQUEST><Style>", 0), 0u) << request;
  // With the opening tag directly before the record and the next element directly after it, this
  // shows that the record was passed on whole and unchanged.
  EXPECT_NE(request.find(std::string("<Cite>") + kMarsh + "<NoteID>"), std::string::npos)
      << request;
  const std::string body = pf::utf16ToUtf8Replacing(doc->content()->text());
  EXPECT_NE(body.find("Tides rise (Marchetti 2016)."), std::string::npos) << body;
  EXPECT_NE(body.find("Marchetti, L. 2016. Salt marsh tides."), std::string::npos) << body;
  // Every call after the first sign-in went with its session.
  EXPECT_EQ(library_.SignIns().size(), 1u);

  // The saved file holds the result, as unzip reads it.
  const std::filesystem::path file = home_.path() / "tides.docx";
  // Saving gives a second view of the result: the checks above read the document in memory, the
  // ones below the file that a word processor would open.
  doc->saveAs(file);
  std::string xml;
  // A docx is a zip archive, and -p writes the one entry to the output without unpacking files. If
  // unzip cannot be started or finds nothing, the text stays empty and the checks below fail.
  if (FILE* pipe = popen(("unzip -p '" + file.string() + "' word/document.xml").c_str(), "r")) {
    char buffer[4096];
    // The read returns 0 at the end of the output and on an error, and either ends the loop. Only
    // the n bytes read are appended, as the buffer is not terminated.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      xml.append(buffer, n);
    pclose(pipe);
  }
  EXPECT_NE(xml.find("(Marchetti 2016)"), std::string::npos) << xml;
  EXPECT_NE(xml.find("Salt marsh tides."), std::string::npos);

  // Now the document embeds the record: a search shows its matching hits with the online
  // ones, and an online record keeps no embedded copy beside it.
  constexpr const char* kKelp =
      "<record><rec-number>52</rec-number><contributors><authors><author>Okafor, Nneka</author>"
      "</authors></contributors><titles><title>Salt and kelp</title></titles></record>";
  // An answer set again for the same operation takes the place of the earlier one, so from here
  // the service offers only the kelp record.
  library_.SetAnswer("SearchLibrary", Answer::Result(Online::RawResult(
                                          "SearchLibraryResult", std::string("<xml><records>") +
                                                                     kKelp + "</records></xml>")));
  search.Text = L"salt";
  found = server->Search(search, 0);
  ASSERT_TRUE(found);
  // The service returned one record and the other comes from the document: "salt" is in both
  // titles, "Salt and kelp" and "Salt marsh tides".
  ASSERT_EQ(found->GetCount(), 2);
  std::vector<std::wstring> authors;
  for (const WT::RecordSetRow& each : found->GetRange(0, 1))
    authors.emplace_back(each.Columns[0].View());
  EXPECT_EQ(authors, (std::vector<std::wstring>{L"Marchetti, Livia", L"Okafor, Nneka"}));
  // Both words are in the title of the embedded record, and the service now returns that same
  // record, so one work is found by two ways.
  search.Text = L"marsh tides";
  library_.SetAnswer("SearchLibrary", Answer::Result(Online::RawResult(
                                          "SearchLibraryResult", std::string("<xml><records>") +
                                                                     kMarsh + "</records></xml>")));
  found = server->Search(search, 0);
  ASSERT_TRUE(found);
  // Two finds of record 41 make one row. A count of 2 here would mean that the embedded copy was
  // listed beside the online one.
  EXPECT_EQ(found->GetCount(), 1);
}

// The ribbon as the word processor hands it to the add-in, counting what the add-in
// invalidates.
class CountingRibbon : public pf::word::RibbonUI {
 public:
  void invalidate() override { ++whole; }
  // An id seen for the first time starts at 0 in the map, so the first invalidation counts as 1.
  void invalidateControl(const std::string& id) override { ++controls[id]; }
  int whole = 0;
  std::map<std::string, int> controls;
};

// Formatting and the ribbon meet here: the command has to record the style it used and invalidate
// the list, and the list when asked again has to return that style's index as the current one.
TEST_F(OnlineCommands, AnOnlineFormatRefreshesTheStyleListWhichThenShowsTheStyleUsed) {
  library_.SetAnswer("SearchLibrary", Answer::Result(Online::RawResult(
                                          "SearchLibraryResult", std::string("<xml><records>") +
                                                                     kMarsh + "</records></xml>")));
  // The style expected in the request is the second of these, so a format that simply took the
  // first name the service sends would fail the test.
  library_.SetAnswer("GetOutputStyles",
                     Answer::Result(Online::ArrayResult(
                         "GetOutputStylesResult", {"Harbour Author-Date", "Estuary Numbered"})));
  // This answer has no reference list, only the citation's text and its record.
  library_.SetAnswer(
      "FormatBibliography",
      Answer::Result(Online::RawResult(
          "FormatBibliographyResult",
          std::string("<manuscript><citations><citation><display-text>[1]</display-text>"
                      "<reference-data>") +
              kMarsh + "</reference-data></citation></citations></manuscript>")));
  auto doc = app_.add();
  doc->content()->setText(u"Tides rise {Marchetti, 2016 #9}.");
  CountingRibbon ribbon;
  // Handed over before the format runs, so that the invalidation it causes is counted. The add-in
  // is given the address of a local object, which is why the test ends by handing over a null
  // pointer before ribbon goes out of scope.
  WT::OZOnLoadRibbon(&ribbon);
  WT::SetActiveServer(1);
  WT::CallEntryPoint(&WT::CreateServer_OZWeb, [] { WT::DoFormatBibliography(); });
  ASSERT_EQ(library_.CallsOf("FormatBibliography").size(), 1u);
  const std::string request = library_.CallsOf("FormatBibliography")[0].parameters.at("xml");
  EXPECT_NE(request.find("<Style>Estuary Numbered</Style>"), std::string::npos) << request;
  // At least once, not exactly once: further invalidations of the list do no harm. If there was
  // none, the lookup creates the entry with 0 and the check fails.
  EXPECT_GE(ribbon.controls["OZW.StyleList"], 1) << "the list is drawn again";
  // Drawn again, the list has the style just used as its current one.
  std::vector<CString> names;
  // Starting at -1 makes the check below fail both when no style is current and when the callback
  // did not run at all.
  int current = -1;
  WT::CallEntryPoint(&WT::CreateServer_OZWeb,
                     [&names, &current] { current = WT::GetToolbarStyleList(names); });
  ASSERT_GE(current, 0);
  // Guards the index used next. The cast avoids comparing a signed with an unsigned number, and is
  // sound because the line before has ruled out a negative one.
  ASSERT_LT(static_cast<std::size_t>(current), names.size());
  EXPECT_EQ(std::wstring(names[current].View()), L"Estuary Numbered");
  WT::SetActiveServer(0);
  WT::OZOnLoadRibbon(nullptr);
}

TEST_F(OnlineCommands, JournalMatchingAsksAgainForRefusedCredentialsAndOpensTheEncodedPage) {
  // The journal service answers on the same loopback service as the library, so the certificate
  // installed by the fixture covers it too.
  SyncTestService::JournalMatchingTestService journal(service_);
  // The stored password is refused; the one given in the dialog is right.
  journal.SetAccount("ines.marlow@harbour.example", "neap tide 9");
  // The expiry is in milliseconds since the epoch, two hours from now: 1,700,000,000 seconds
  // become 1,700,007,200,000. The widening comes before the multiplication because such a number
  // does not fit in 32 bits.
  journal.SetExpiration((static_cast<std::int64_t>(std::time(nullptr)) + 7200) * 1000);
  Venuefit::ClientSettings settings;
  // The address is copied into the lambda, so the installed settings hold no reference to the
  // local journal.
  settings.jsonServer = [address = journal.Address()] { return address; };
  Venuefit::ClientSettings::Install(settings);
  pf::test::RecordingWorkspace workspace;
  // The password is quoted in the step because it contains blanks; the proxy tests give theirs
  // unquoted. Only one dialog is scripted, as the second sign-in is meant to be accepted.
  agent_.expect(pf::test::Ask::any().nib("LoginDialog"))
      .steps({"set password \"neap tide 9\"", "uncheck remember", "click Log In"});

  // Only the first citation gets a record. The run is expected to go through with an empty one
  // beside it.
  std::vector<WT::Citation> citations(2);
  citations[0].MDL = CString(pf::utf8ToWideReplacing(kMarsh).c_str());
  WT::CVenuefit command;
  // The blank and the ampersand are there for the page address at the end: left as they are, the
  // ampersand would end the title and start another parameter.
  command.m_title = L"Draft 1 & notes";
  command.DoVenuefit(citations);

  // Two authentications, the stored password and then the one from the dialog, come before the
  // request id and the citations. The full list is compared, so an extra call or another order
  // fails too.
  EXPECT_EQ(journal.Methods(),
            (std::vector<std::string>{"UserStore.authenticate", "UserStore.authenticate",
                                      "Venuefit.getRequestID", "Venuefit.addCitations"}));
  const std::wstring* site = CSiteSettings::Shared().Find(12);
  // The pointer is followed in building the expected address, so a setting that is not there has
  // to stop the test here.
  ASSERT_TRUE(site);
  ASSERT_EQ(workspace.openedURLs.size(), 1u);
  // The token and the request id are encoded in the expectation as the add-in must encode them,
  // while the title is spelled out: a blank becomes %20 and the ampersand %26.
  EXPECT_EQ(workspace.openedURLs[0],
            pf::wideToUtf8Replacing(*site) +
                "/recommendjournal?token=" + WT::EncodeURLSegment(journal.Tokens().at(0)) +
                "&req=" + WT::EncodeURLSegment(journal.RequestIds().at(0)) +
                "&partnerApp=Penwise&client_id=" + Venuefit::kClientId +
                "&DTitle=Draft%201%20%26%20notes");

  // While the token holds, the next run signs in no more.
  WT::CVenuefit again;
  // A new command object finds the token obtained by the first one, so the token is kept outside
  // the command.
  again.DoVenuefit(citations);
  const std::vector<std::string> methods = journal.Methods();
  // Four calls from the first run and two from this one; a fifth or sixth call that authenticates
  // would mean that the token was not reused.
  ASSERT_EQ(methods.size(), 6u);
  EXPECT_EQ(methods[4], "Venuefit.getRequestID");
  EXPECT_EQ(methods[5], "Venuefit.addCitations");
  EXPECT_EQ(workspace.openedURLs.size(), 2u);
  // The settings are shared by the process and name this test's own service, which is about to
  // end, so they are emptied for the tests that follow.
  Venuefit::ClientSettings::Install({});
}

TEST_F(OnlineCommands, TheFavouriteStylesAreTheLastUsedFirstAndTheUsualOnesAtFirst) {
  std::vector<CString> names;
  WT::OZWebGetClientFavoriteStyles(names);
  // Nothing has been stored in the fresh settings folder, so these nine are the built-in names
  // that stand in for an empty list.
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(std::wstring(names.front().View()), L"Annotated");
  EXPECT_EQ(std::wstring(names.back().View()), L"Vancouver");

  // The list is given from the least to the most recently used, the reverse of the order in which
  // it is read. With A, B, C stored, C is the latest; using B again makes it the latest instead,
  // and reading gives B, C, A. B moves and is not listed twice.
  WT::OZWebSetClientFavoriteStyles({CString(L"A"), CString(L"B"), CString(L"C")});
  WT::OZWebAddToClientFavoriteStyles(CString(L"B"));
  names.clear();
  WT::OZWebGetClientFavoriteStyles(names);
  std::vector<std::wstring> read;
  for (const CString& name : names)
    read.emplace_back(name.View());
  EXPECT_EQ(read, (std::vector<std::wstring>{L"B", L"C", L"A"}));
}

TEST_F(OnlineCommands, ARefusedPasswordAsksThroughTheSignInDialogWhichNeverShowsIt) {
  // Only the service's side changes; the fixture's saved password stays in the keychain, is sent
  // first and is refused.
  library_.SetAccount("ines.marlow@harbour.example", "neap tide 9");
  // An answer without records is enough, since the test is about the sign-in; it also shows that
  // an empty result is a record set of 0 rows and not a null pointer.
  library_.SetAnswer("SearchLibrary",
                     Answer::Result(Online::RawResult("SearchLibraryResult", "<records/>")));
  std::vector<std::string> shownFields;
  agent_.expect(pf::test::Ask::any().nib("LoginDialog"))
      .steps({"show user", "show password", "show login", "set password \"neap tide 9\"",
              "uncheck remember", "click Log In"},
             [&](const std::string& step, const std::string& outcome) {
               // The callback is called for the setting and clicking steps as well; only the
               // outcomes of the show steps are kept, in script order: user, password, button.
               if (step.rfind("show ", 0) == 0) shownFields.push_back(outcome);
             });
  std::unique_ptr<WT::IServer> server = WT::CreateServer_OZWeb();
  WT::SearchSpec search;
  search.Text = L"tides";
  std::unique_ptr<WT::IRecordSet> found = server->Search(search, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetCount(), 0);
  // The three outcomes are read by index below, so their number is asserted first.
  ASSERT_EQ(shownFields.size(), 3u);
  EXPECT_EQ(shownFields[0], "ines.marlow@harbour.example");
  EXPECT_EQ(shownFields[1].find("tide pool 7"), std::string::npos)
      << "the stored password shows as dots only";
  EXPECT_EQ(shownFields[2], "Log In") << "a user name and a password: the button is enabled";
  const auto signIns = library_.SignIns();
  // Exactly two: the stored password is tried once, and after the dialog the new one is accepted.
  ASSERT_EQ(signIns.size(), 2u);
  EXPECT_EQ(signIns[0].second, "tide pool 7");
  EXPECT_EQ(signIns[1].second, "neap tide 9");
  // Not remembered: the stored password went, the address stays.
  OnlineAccountPrefs account;
  EXPECT_FALSE(static_cast<bool>(account.UserCredentials));
}

// Three dialogs are scripted and have to come in order: a wrong proxy password, the right one,
// then the library's own sign-in. The second half ends the connection and searches again to show
// that the remembered credentials are used.
TEST_F(OnlineCommands, AProxyPasswordIsAskedForUntilAcceptedAndRememberedOnlyInTheKeychain) {
  // The proxy's own files (its configuration names the password) are kept apart.
  pf::test::TempDir proxyFiles;
  SyncTestService::TinyProxy proxy(proxyFiles.path(), {"mooring", "kelpForest4"});
  // On a machine where the proxy cannot be started the test is skipped, with the reason, and does
  // not fail.
  if (!proxy.Running()) GTEST_SKIP() << proxy.why();
  // Declared after the proxy, so it is destroyed first and the environment stops pointing at the
  // proxy before the proxy ends.
  pf::test::ScopedEnv route;
  RouteThrough(proxy, route);
  // Starts from the options in force, because installing replaces them as a whole: a fresh set
  // would lose the fixture's certificate file, and the handshake behind the proxy would fail.
  WT::OnlineTransportOptions logged = WT::OnlineTransportOptions::Current();
  // Below home_, so the search for passwords at the end reads the logs together with the settings.
  logged.logFolder = home_.path() / "logs";
  WT::OnlineTransportOptions::Install(logged);
  library_.SetAnswer("SearchLibrary", Answer::Result(Online::RawResult(
                                          "SearchLibraryResult", std::string("<xml><records>") +
                                                                     kMarsh + "</records></xml>")));
  // Both attempts differ only in the password. Each ticks the remember box, so the test can also
  // show that the refused password was not written down.
  const auto typing = [](const char* password) {
    return std::vector<std::string>{"set user mooring", std::string("set password ") + password,
                                    "check remember", "click Log In"};
  };
  // The first password is refused by the proxy and asked for again.
  agent_.expect(pf::test::Ask::any().nib("ProxyServerLoginDialog")).steps(typing("driftwood"));
  agent_.expect(pf::test::Ask::any().nib("ProxyServerLoginDialog")).steps(typing("kelpForest4"));
  // The session check that the proxy stopped is made again without the stored account
  // password's one silent try: the sign-in dialog, its stored password kept, signs in.
  agent_.expect(pf::test::Ask::any().nib("LoginDialog")).steps({"click Log In"});
  std::unique_ptr<WT::IServer> server = WT::CreateServer_OZWeb();
  WT::SearchSpec search;
  search.Text = L"marsh";
  std::unique_ptr<WT::IRecordSet> found = server->Search(search, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetCount(), 1);
  // Every scripted dialog was really shown; without this a skipped question would go unnoticed.
  EXPECT_EQ(agent_.pending(), 0u);

  // Remembered: the password in the keychain under the proxy and the user, the rest in the
  // settings.
  const std::optional<pf::SecretString> kept =
      keychain_->passwordOf(pf::InternetPasswordItem{"127.0.0.1", "mooring"});
  // The item is looked up by the proxy's host and the user name alone, without a port.
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->view(), "kelpForest4");
  // No password in the settings, in the logs, in the proxy's log: only the request's header
  // carried it, and the log shows that header masked.
  const std::string written = FilesBelow(home_.path()) + proxy.Log();
  // The refused password is looked for as well as the accepted one, since both were typed and
  // sent.
  for (const char* secret : {"kelpForest4", "driftwood", "bW8ucvemTixmOUpuEn1xJTO7IE"})
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  const std::string sent = FilesBelow(home_.path() / "logs");
  // Shows that the log was written and recorded the tunnel. Without it the search for passwords
  // above would also pass with empty logs.
  EXPECT_NE(sent.find("CONNECT 127.0.0.1:" + std::to_string(service_.Port())), std::string::npos)
      << sent;
  EXPECT_NE(sent.find("Proxy-Authorization: Basic ********"), std::string::npos) << sent;

  EXPECT_EQ(library_.SignIns().size(), 1u);

  // A new connection goes through with the remembered credentials, asking nothing.
  WT::CSoapServer::Terminate();
  // The number of questions so far, compared at the end: dialogs already shown stay in the list,
  // so a new question would show as a larger number.
  const std::size_t asked = agent_.asked().size();
  search.Text = L"tides";
  found = WT::CreateServer_OZWeb()->Search(search, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetCount(), 1);
  EXPECT_EQ(agent_.asked().size(), asked);
}

TEST_F(OnlineCommands, JournalMatchingGoesThroughTheProxyAndAsksForItsCredentialsOnce) {
  pf::test::TempDir proxyFiles;
  SyncTestService::TinyProxy proxy(proxyFiles.path(), {"mooring", "kelpForest4"});
  if (!proxy.Running()) GTEST_SKIP() << proxy.why();
  pf::test::ScopedEnv route;
  RouteThrough(proxy, route);
  // Uses the same user and password as the fixture stored, so the journal sign-in needs no dialog
  // and the proxy's is the only one.
  SyncTestService::JournalMatchingTestService journal(service_);
  journal.SetAccount("ines.marlow@harbour.example", "tide pool 7");
  journal.SetExpiration((static_cast<std::int64_t>(std::time(nullptr)) + 7200) * 1000);
  Venuefit::ClientSettings settings;
  settings.jsonServer = [address = journal.Address()] { return address; };
  Venuefit::ClientSettings::Install(settings);
  pf::test::RecordingWorkspace workspace;
  // Asked on the worker's behalf on the main thread; remembered, so each later call's own
  // connection goes through without asking.
  agent_.expect(pf::test::Ask::any().nib("ProxyServerLoginDialog"))
      .steps({"show connectTo", "set user mooring", "set password kelpForest4", "check remember",
              "click Log In"},
             [](const std::string& step, const std::string& outcome) {
               // The callback sees each step of the script. The port of the proxy changes from run
               // to run, so only the start of the text is compared.
               if (step == "show connectTo") {
                 EXPECT_EQ(outcome.rfind("Connect to 127.0.0.1:", 0), 0u) << outcome;
               }
             });
  std::vector<WT::Citation> citations(1);
  citations[0].MDL = CString(pf::utf8ToWideReplacing(kMarsh).c_str());
  WT::CVenuefit command;
  command.m_title = L"Draft 2";
  command.DoVenuefit(citations);
  Venuefit::ClientSettings::Install({});

  // Three calls went through the proxy and one dialog was scripted, so the credentials given for
  // the first served the other two.
  EXPECT_EQ(journal.Methods(),
            (std::vector<std::string>{"UserStore.authenticate", "Venuefit.getRequestID",
                                      "Venuefit.addCitations"}));
  EXPECT_EQ(workspace.openedURLs.size(), 1u);
  EXPECT_EQ(agent_.pending(), 0u);
  EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(service_.Port())),
            std::string::npos)
      << proxy.Log();
  // The proxy's own folder is left out of this search, because its configuration holds the
  // password by design.
  EXPECT_EQ((FilesBelow(home_.path()) + proxy.Log()).find("kelpForest4"), std::string::npos);
}

TEST_F(OnlineCommands, ARepeatedSearchReusesTheLastResultOnlyForTheSameUserAndAddress) {
  library_.SetAnswer("SearchLibrary",
                     Answer::Result(Online::RawResult(
                         "SearchLibraryResult", std::string("<records>") + kMarsh + "</records>")));
  // One server object is used for all the searches here, so a result kept by one is at hand for
  // the next.
  WT::COZWebServer server;
  WT::SearchSpec search;
  search.Text = L"marsh";
  ASSERT_EQ(server.Search(search, 0)->GetCount(), 1);
  // Asks for the result kept from the last search in place of a new call. Text, user and address
  // are still the same, so it is given back.
  search.UseCachedResult = 1;
  EXPECT_EQ(server.Search(search, 0)->GetCount(), 1);
  EXPECT_EQ(library_.CallsOf("SearchLibrary").size(), 1u) << "the kept result, no call";
  // Another user signs in: the kept result is not theirs.
  OnlineAccountPrefs account;
  // Changes the user in the stored settings under a server object that is still in use, so what
  // the object remembers has to be checked against the settings at each search.
  account.EmailAddress = L"odile.brandt@harbour.example";
  EXPECT_EQ(account.SavePassword(L"ebb 4"), 0);
  library_.SetAccount("odile.brandt@harbour.example", "ebb 4");
  // A real search as the new user. It makes the second call and leaves a kept result for "other".
  search.UseCachedResult = 0;
  search.Text = L"other";
  ASSERT_TRUE(server.Search(search, 0));
  search.Text = L"marsh";
  search.UseCachedResult = 1;
  // The kept result for "marsh" was the first user's, and the new user's last search was for
  // "other", so neither fits. The answer is an empty set and not a new call, which the total of 2
  // below confirms.
  EXPECT_EQ(server.Search(search, 0)->GetCount(), 0);
  EXPECT_EQ(library_.CallsOf("SearchLibrary").size(), 2u);
}

TEST_F(OnlineCommands, EditLibraryReferencesOpensEachRecordWithItsNumberAsOneQueryValue) {
  pf::test::RecordingWorkspace workspace;
  auto doc = app_.add();
  doc->content()->setText(u"Tides rise.");
  std::vector<WT::Citation> citations(2);
  citations[0].MDL = CString(L"<record><rec-number>41</rec-number></record>");
  // Read as XML, the number is 12 followed by an ampersand and func=slogin. Put into the address
  // as it stands it would add a second func parameter; encoded as 12%26func%3Dslogin it remains
  // part of the cid value.
  citations[1].MDL = CString(L"<record><rec-number>12&amp;func=slogin</rec-number></record>");
  WT::SetActiveServer(1);
  WT::CallEntryPoint(&WT::CreateServer_OZWeb,
                     [&citations] { WT::DoEditLibraryReferences(citations); });
  WT::SetActiveServer(0);
  const std::string page = service_.Origin() + "/app?cid=";
  // Each citation opens a page of its own, in the order of the citations.
  EXPECT_EQ(workspace.openedURLs,
            (std::vector<std::string>{page + "41&SrcApp=PNWS&func=recordLink",
                                      page + "12%26func%3Dslogin&SrcApp=PNWS&func=recordLink"}));
}

TEST_F(OnlineCommands, ExportingADocumentWhoseRecordIsNotOneRecordSendsNothing) {
  auto doc = app_.add();
  doc->content()->setText(u"Tides rise.");
  std::vector<WT::Citation> citations(2);
  // The first citation is a whole record. It must not be sent on its own when the second is
  // refused, so the check runs over all citations before the call.
  citations[0].MDL = CString(pf::utf8ToWideReplacing(kMarsh).c_str());
  // Each piece is well formed, but a second element follows the record, so the data is more than
  // one record.
  citations[1].MDL = CString(L"<record><rec-number>7</rec-number></record><MDL>x</MDL>");
  WT::ImportResult result;
  WT::SetActiveServer(1);
  WT::CallEntryPoint(&WT::CreateServer_OZWeb, [&] {
    WT::DoExportCitations(CocoaDialogs::CExportMdlDlg::kExport, citations, &result);
  });
  WT::SetActiveServer(0);
  EXPECT_TRUE(library_.CallsOf("ExportEmbeddedLibrary").empty());
  ASSERT_FALSE(agent_.asked().empty());
  const pf::Question& told = agent_.asked().back();
  // The citation is counted from 1 for the user: index 1 is reported as Citation 2. Headline and
  // explanation are joined, as the test does not care which of them holds the sentence.
  EXPECT_NE((told.messageText + told.informativeText)
                .find("Citation 2 holds reference data that is not one complete record"),
            std::string::npos)
      << told.describe();
}

TEST_F(OnlineCommands, APlainServerAddressIsRefusedWithItsReasonAndNothingIsSent) {
  // Built without the secure options, so its origin is a plain http address.
  SyncTestService::Service plain;
  Online plainLibrary(plain);
  OnlineAccountPrefs account;
  // Only the address changes; the user stays the fixture's. The password is saved again after it,
  // so the account is complete and a missing password cannot be the reason for the refusal.
  account.ServerAddress = pf::utf8ToWideReplacing(plain.Origin()).c_str();
  ASSERT_EQ(account.SavePassword(L"tide pool 7"), 0);
  auto doc = app_.add();
  doc->content()->setText(u"Tides rise.");
  // Run as a command, so that the failure ends as a message to the user, which the test then reads
  // from the agent.
  WT::CallEntryPoint(&WT::CreateServer_OZWeb, [] {
    WT::SearchSpec search;
    search.Text = L"tides";
    (void)WT::CreateServer_OZWeb()->Search(search, 0);
  });
  // The journal of the service is empty: not even a sign-in was tried, so the address is checked
  // before any credentials go out.
  EXPECT_TRUE(plain.Journal().empty());
  ASSERT_FALSE(agent_.asked().empty());
  const pf::Question& told = agent_.asked().back();
  EXPECT_NE((told.messageText + told.informativeText).find("secure (https) connection"),
            std::string::npos)
      << told.describe();
}

// Needs no fixture, as checking delimiters touches neither the service nor a document.
TEST(OnlineDelimiters, APairOfDelimitersMustDifferAndHoldNoLetterDigitBlankOrSeparator) {
  WT::COZWebServer server;
  struct Case {
    const wchar_t* open;
    const wchar_t* close;
    bool valid;
  };
  // Doubled signs are accepted, so a delimiter may be longer than one character. The others break
  // one rule each, such as an equal pair, a letter, a digit, an empty text or a trailing blank,
  // except for the last, which has both a letter and a semicolon.
  for (const Case& c : {Case{L"{", L"}", true}, Case{L"<<", L">>", true}, Case{L"{", L"{", false},
                        Case{L"a", L"}", false}, Case{L"[", L"7", false}, Case{L"@", L"}", false},
                        Case{L"", L"}", false}, Case{L"{ ", L"}", false}, Case{L"x;", L"}", false}})
    EXPECT_EQ(server.ValidateDelimiterPrefs(c.open, c.close), c.valid) << c.open << c.close;
}

// Repeats the record of kMarsh word for word, because a named constant cannot be joined into a
// string literal; when one changes, the other has to follow.
constexpr const char* kMarshFormatted =
    "<manuscript><citations><citation><display-text>(Marchetti 2016)</display-text>"
    "<reference-data><record><rec-number>41</rec-number><contributors><authors><author>"
    "Marchetti, Livia</author></authors></contributors><titles><title>Salt marsh tides</title>"
    "</titles><dates><year>2016</year></dates></record></reference-data></citation></citations>"
    "<reference-list><reference><display-text>Marchetti, L. 2016. Salt marsh tides."
    "</display-text></reference></reference-list></manuscript>";

// The add-in as the word processor loads it, in a process of its own, with the online library
// as its source at a loopback service over https.
class OnlineInTheWordProcessor : public ::testing::Test {
 protected:
  // The inner block closes before any command runs: the settings are written through prefs and
  // then left on disk under config_, where the separate process reads them.
  OnlineInTheWordProcessor() {
    {
      // What the word processor's add-in reads: the online library is the source, at the
      // loopback service, which here needs no sign-in.
      pf::test::ScopedPreferences prefs{config_ / "Refloom"};
      OnlineAccountPrefs account;
      account.ServerAddress = pf::utf8ToWideReplacing(service_.Origin()).c_str();
      account.EmailAddress = L"ines.marlow@harbour.example";
      account.UserCredentials = false;
      WT::SetActiveServer(1);
    }
    // Together with the account having no stored password, this is what spares most tests a
    // sign-in: the session check is answered as active. The log test sets an account and so brings
    // the sign-in back.
    library_.SetAnswer("IsSessionUserActive", Answer::Result("<IsActive>1</IsActive>"));
    library_.SetAnswer("GetOutputStyles", Answer::Result(Online::ArrayResult(
                                              "GetOutputStylesResult", {"Harbour Author-Date"})));
    library_.SetAnswer(
        "SearchLibrary",
        Answer::Result(Online::RawResult(
            "SearchLibraryResult", std::string("<xml><records>") + kMarsh + "</records></xml>")));
    library_.SetAnswer("FormatBibliography", Answer::Result(Online::RawResult(
                                                 "FormatBibliographyResult", kMarshFormatted)));
  }

  // A document saved with the text, and with a citation field holding the citation XML after
  // the text's first "rise " when there is one.
  std::filesystem::path Paper(const std::u16string& text, const std::u16string& citation = {}) {
    const std::filesystem::path paper = home_.path() / "Paper.docx";
    // The document is opened by its path, so a file has to exist there first; an empty one is
    // enough.
    std::ofstream(paper).close();
    pf::word::Application word;
    auto doc = word.open(paper);
    doc->content()->setText(text);
    if (!citation.empty()) {
      auto at = doc->content();
      // The search starts from where the range stands, so the range is first shrunk to the
      // beginning of the text.
      at->collapse(pf::word::Collapse::Start);
      auto find = at->find();
      find->setText(u"rise ");
      EXPECT_TRUE(find->execute());
      // After the match the range covers "rise "; shrunk to its end, the field goes in after the
      // blank. "Tides rise ." thus reads "Tides rise (Marchetti 2016)." in the saved paper.
      at->collapse(pf::word::Collapse::End);
      auto field = at->addField(pf::word::FieldType::AddIn, u"OZ.CITE " + citation);
      // The field gets its displayed text here, before any formatting, so a test with an embedded
      // citation cannot take that text as a sign that a format succeeded.
      field->result()->setText(u"(Marchetti 2016)");
    }
    doc->saveAs(paper);
    return paper;
  }

  // Runs the ribbon command on the document in wordhost and saves it as Formatted.docx; the
  // host's output (the questions the add-in asked among it) is kept. The add-in's questions
  // get the answers given, one a line, and then their defaults.
  int Run(const std::filesystem::path& paper, const std::string& command,
          const std::string& answers = {}) {
    const std::filesystem::path log = home_.path() / "wordhost.log";
    const std::filesystem::path answered = home_.path() / "answers.txt";
    // Written anew for each run and left empty when no answers are given, so one run's answers do
    // not reach the next. The unnamed stream closes at the end of the statement, before the
    // process starts.
    std::ofstream(answered) << answers;
    // Each argument is put in single quotes for the shell, so paths with blanks work, but no
    // argument may itself contain a single quote. The error output is redirected last, so it
    // follows the normal output into the log.
    const std::string line = std::string("'") + WORDHOST + "' '" + paper.string() + "' --addin '" +
                             PENWISE_BUNDLE + "' --run '" + command + "' --answers '" +
                             answered.string() + "' --save '" + Formatted().string() + "' >'" +
                             log.string() + "' 2>&1";
    // The raw status of the shell is returned, which the tests compare only with 0. A command that
    // the add-in refuses also ends with 0, so tests have to look at the output, the service and
    // the saved file as well.
    const int status = std::system(line.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // Replaced by each run, so a test has to check the output of one run before it starts the
    // next.
    output_ = text.str();
    return status;
  }

  // Each run saves under this one name. The paper itself is not written to, so a test can run a
  // command on the same paper twice.
  std::filesystem::path Formatted() const { return home_.path() / "Formatted.docx"; }

  // The saved document's text, as unzip reads it.
  std::string FormattedXml() const {
    // Stays empty when the file cannot be read, so a check that some text is absent is paired in
    // the tests with one on the output or on the service's calls.
    std::string xml;
    if (FILE* pipe =
            popen(("unzip -p '" + Formatted().string() + "' word/document.xml").c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        xml.append(buffer, n);
      pclose(pipe);
    }
    return xml;
  }

  // The user trusts the service's certificate the system's way.
  void TrustTheService() { trust_.set("SSL_CERT_FILE", secure_.certificateFile); }

  // The folder of the online library's logs in wordhost's application-support folder.
  std::filesystem::path LogFolder() const { return data_ / "Refloom" / "Logs" / "Refloom Online"; }

  pf::test::TestRuntime runtime_;
  pf::test::TempDir home_;
  // The two folders are declared before the variables that point to them, as those take the text
  // of the path when they are built. The started process inherits the variables and so keeps its
  // settings and logs below home_.
  std::filesystem::path config_ = home_.path() / "config";
  pf::test::ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.c_str()};
  std::filesystem::path data_ = home_.path() / "data";
  pf::test::ScopedEnv dataHome_{"XDG_DATA_HOME", data_.c_str()};
  // Empty until TrustTheService is called, so a test that does not call it runs with a service
  // whose certificate is unknown.
  pf::test::ScopedEnv trust_;
  SyncTestService::Service::Options secure_ =
      SyncTestService::SecureLoopbackOptions(home_.path().string());
  SyncTestService::Service service_{secure_};
  Online library_{service_};
  std::string output_;
};

TEST_F(OnlineInTheWordProcessor, AServiceWhoseCertificateIsNotTrustedIsRefusedUntilItIs) {
  const std::filesystem::path paper = Paper(u"Tides rise {Marchetti, 2016 #9}.");
  // Not trusted: the connection ends at the handshake, nothing is sent.
  ASSERT_EQ(Run(paper, "Format Bibliography"), 0) << output_;
  // The journal lists whatever reached the service at all, so an empty one rules out sign-ins and
  // searches as well as the format.
  EXPECT_TRUE(service_.Journal().empty()) << output_;
  EXPECT_NE(output_.find("could not make a secure connection"), std::string::npos) << output_;
  EXPECT_EQ(FormattedXml().find("(Marchetti 2016)"), std::string::npos);

  TrustTheService();
  ASSERT_EQ(Run(paper, "Format Bibliography"), 0) << output_;
  const auto formats = library_.CallsOf("FormatBibliography");
  ASSERT_EQ(formats.size(), 1u) << output_;
  const std::string request = formats[0].parameters.at("xml");
  // The service offers a single style and the settings name none, so that one has to be in the
  // request.
  EXPECT_EQ(request.rfind("<REQUEST><Style>Harbour Author-Date</Style>", 0), 0u) << request;
  EXPECT_NE(request.find(std::string("<Cite>") + kMarsh + "<NoteID>"), std::string::npos)
      << request;
  const std::string xml = FormattedXml();
  EXPECT_NE(xml.find("(Marchetti 2016)"), std::string::npos) << xml << output_;
  EXPECT_NE(xml.find("Salt marsh tides."), std::string::npos);
}

TEST_F(OnlineInTheWordProcessor, ACitationWhoseRecordIsNotOneRecordIsRefusedAndNothingSent) {
  TrustTheService();
  // A record closed early with others after it, as a document may carry it.
  const std::u16string crafted =
      u"<Refloom><Cite><Author>Marchetti</Author><Year>2016</Year><RecNum>41</RecNum>"
      u"<record><rec-number>41</rec-number></record><record><rec-number>666</rec-number>"
      u"<titles><title>Injected</title></titles></record></Cite></Refloom>";
  // The text has a blank before its full stop, the place after "rise " where Paper puts the field.
  const std::filesystem::path paper = Paper(u"Tides rise .", crafted);
  ASSERT_EQ(Run(paper, "Format Bibliography"), 0) << output_;
  EXPECT_TRUE(library_.CallsOf("FormatBibliography").empty()) << output_;
  EXPECT_NE(output_.find("Citation 1 holds reference data that is not one complete record"),
            std::string::npos)
      << output_;
  // Looks for the bibliography's text and not the citation's, since Paper has already put
  // "(Marchetti 2016)" in the document.
  EXPECT_EQ(FormattedXml().find("Salt marsh tides."), std::string::npos);
}

TEST_F(OnlineInTheWordProcessor, AnAnswerThatCannotBeReadChangesNothing) {
  TrustTheService();
  const std::string whole = kMarshFormatted;
  // Where the citations end. The first case keeps the answer up to here, so its citations are
  // readable and the error comes only in the list.
  const std::size_t list = whole.find("<reference-list>");
  struct Case {
    const char* what;
    std::string answer;
  };
  // Each reads whole up to its citations, then fails.
  const std::vector<Case> cases = {
      {"an entity the reader does not know",
       whole.substr(0, list) + "<reference-list><reference><display-text>Marchetti&nbsp;L."
                               "</display-text></reference></reference-list></manuscript>"},
      {"a second document after the first", whole + "<manuscript/>"},
  };
  const std::filesystem::path paper = Paper(u"Tides rise {Marchetti, 2016 #9}.");
  for (const Case& c : cases) {
    library_.SetAnswer("FormatBibliography",
                       Answer::Result(Online::RawResult("FormatBibliographyResult", c.answer)));
    // The service counts calls over the whole test, so each case compares with the number before
    // its own run. Exactly one more also shows that an unreadable answer is not asked for again.
    const std::size_t calls = library_.CallsOf("FormatBibliography").size();
    ASSERT_EQ(Run(paper, "Format Bibliography"), 0) << c.what << output_;
    ASSERT_EQ(library_.CallsOf("FormatBibliography").size(), calls + 1) << c.what << output_;
    EXPECT_NE(output_.find("answer could not be read"), std::string::npos) << c.what << output_;
    const std::string xml = FormattedXml();
    // The citation part of each answer is readable by itself. That it is not in the document shows
    // that the whole answer is read before anything is changed.
    EXPECT_EQ(xml.find("(Marchetti 2016)"), std::string::npos) << c.what << xml;
    EXPECT_EQ(xml.find("Marchetti, L. 2016"), std::string::npos) << c.what << xml;
  }
}

// Every text the proxy's password could leave behind: the proxy's log of request lines, the
// host's output, and the files of the user's settings.
std::string EverythingWritten(const SyncTestService::TinyProxy& proxy, const std::string& output,
                              const std::filesystem::path& folder) {
  return proxy.Log() + output + FilesBelow(folder);
}

TEST_F(OnlineInTheWordProcessor, AnOnlineFormatThroughATinyproxyThatAsksForCredentials) {
  TrustTheService();
  // The proxy's files are in home_ here, and so are the scripted answers; both hold the password.
  // That is why the search at the end of the test is given config_ and not the whole folder.
  SyncTestService::TinyProxy proxy(home_.path(), {"mooring", "kelpForest4"});
  if (!proxy.Running()) GTEST_SKIP() << proxy.why();
  pf::test::ScopedEnv route;
  RouteThrough(proxy, route);
  const std::filesystem::path paper = Paper(u"Tides rise {Marchetti, 2016 #9}.");
  // The person types the proxy's credentials into its dialog and logs in.
  ASSERT_EQ(Run(paper, "Format Bibliography",
                "dialog ProxyServerLoginDialog\nshow connectTo\nset user mooring\n"
                "set password kelpForest4\nuncheck remember\nclick Log In\n"),
            0)
      << output_;
  EXPECT_NE(output_.find("nib=\"ProxyServerLoginDialog\""), std::string::npos) << output_;
  EXPECT_NE(output_.find("Connect to 127.0.0.1:" + std::to_string(proxy.Port()) + " as proxy"),
            std::string::npos)
      << output_;
  // The proxy's log is printed too, as a request stopped at the proxy leaves no trace at the
  // service.
  ASSERT_EQ(library_.CallsOf("FormatBibliography").size(), 1u) << output_ << proxy.Log();
  const std::string xml = FormattedXml();
  EXPECT_NE(xml.find("(Marchetti 2016)"), std::string::npos) << xml << output_;
  EXPECT_NE(xml.find("Salt marsh tides."), std::string::npos);
  // Every request went through the proxy's tunnel to the service.
  const std::string tunnel = "CONNECT 127.0.0.1:" + std::to_string(service_.Port());
  EXPECT_NE(proxy.Log().find(tunnel), std::string::npos) << proxy.Log();
  EXPECT_EQ(EverythingWritten(proxy, output_, config_).find("kelpForest4"), std::string::npos);
}

TEST_F(OnlineInTheWordProcessor, AWrongProxyPasswordIsAskedForAgainThenTheFailureIsReported) {
  TrustTheService();
  SyncTestService::TinyProxy proxy(home_.path(), {"mooring", "kelpForest4"});
  if (!proxy.Running()) GTEST_SKIP() << proxy.why();
  pf::test::ScopedEnv route;
  RouteThrough(proxy, route);
  const std::filesystem::path paper = Paper(u"Tides rise {Marchetti, 2016 #9}.");
  // OK with the wrong password, then Cancel when the proxy refuses it and it is asked again.
  ASSERT_EQ(Run(paper, "Format Bibliography",
                "dialog ProxyServerLoginDialog\nset user mooring\nset password driftwood\n"
                "click Log In\ndialog ProxyServerLoginDialog\nclick Cancel\n"),
            0)
      << output_;
  // Counts the dialogs by their mark in the output, moving one character on after each find so
  // that the same one is not found again.
  std::size_t asked = 0;
  for (std::size_t at = output_.find("nib=\"ProxyServerLoginDialog\""); at != std::string::npos;
       at = output_.find("nib=\"ProxyServerLoginDialog\"", at + 1))
    ++asked;
  EXPECT_EQ(asked, 2u) << output_;
  // 407 is the HTTP status by which a proxy says that it requires credentials; the message to the
  // user names it.
  EXPECT_NE(output_.find("(407)"), std::string::npos) << output_;
  // The proxy refuses to open the tunnel, so the service sees nothing.
  EXPECT_TRUE(service_.Journal().empty()) << output_;
  EXPECT_EQ(FormattedXml().find("(Marchetti 2016)"), std::string::npos);
  EXPECT_EQ(EverythingWritten(proxy, output_, config_).find("driftwood"), std::string::npos);
}

TEST_F(OnlineInTheWordProcessor,
       AProxyWithoutCredentialsCarriesTheFormatUnaskedAndLeftOutHostsGoDirect) {
  TrustTheService();
  // Empty credentials make a proxy that lets everyone through.
  SyncTestService::TinyProxy proxy(home_.path(), {});
  if (!proxy.Running()) GTEST_SKIP() << proxy.why();
  pf::test::ScopedEnv route;
  RouteThrough(proxy, route);
  const std::filesystem::path paper = Paper(u"Tides rise {Marchetti, 2016 #9}.");
  ASSERT_EQ(Run(paper, "Format Bibliography"), 0) << output_;
  EXPECT_EQ(output_.find("ProxyServerLoginDialog"), std::string::npos) << output_;
  EXPECT_EQ(library_.CallsOf("FormatBibliography").size(), 1u) << output_;
  EXPECT_NE(FormattedXml().find("(Marchetti 2016)"), std::string::npos) << output_;
  const std::string tunnel = "CONNECT 127.0.0.1:" + std::to_string(service_.Port());
  EXPECT_NE(proxy.Log().find(tunnel), std::string::npos) << proxy.Log();

  // A host the settings send direct is reached without the proxy.
  route.set("no_proxy", "localhost,127.0.0.0/8");
  // The position of the last tunnel in the log. The log only grows, so a further tunnel would move
  // it; an unchanged position after the second run means that the run went direct.
  const std::size_t tunnels = proxy.Log().rfind(tunnel);
  ASSERT_EQ(Run(paper, "Format Bibliography"), 0) << output_;
  EXPECT_EQ(library_.CallsOf("FormatBibliography").size(), 2u) << output_;
  EXPECT_EQ(proxy.Log().rfind(tunnel), tunnels) << proxy.Log();
}

TEST_F(OnlineInTheWordProcessor, LogsAreKeptOnlyWhenTheSiteAsksAndNeverHoldTheSecrets) {
  TrustTheService();
  // The account must sign in: the person gives the password in the sign-in dialog.
  library_.SetAccount("ines.marlow@harbour.example", "tide pool 7");
  // The same script serves both runs: the remember box is cleared, so the second process has no
  // stored password and signs in again.
  const std::string signIn =
      "dialog LoginDialog\nset user ines.marlow@harbour.example\nset password \"tide pool 7\"\n"
      "uncheck remember\nclick Log In\n";
  const std::filesystem::path paper = Paper(u"Tides rise {Marchetti, 2016 #9}.");
  ASSERT_EQ(Run(paper, "Format Bibliography", signIn), 0) << output_;
  ASSERT_EQ(library_.CallsOf("FormatBibliography").size(), 1u) << output_;
  // The parent folder is checked, so that not even an empty Logs folder may be left behind.
  EXPECT_FALSE(std::filesystem::exists(LogFolder().parent_path())) << "logs are off by default";

  // Opening a file for writing does not create its folder, so the folder is made first.
  std::filesystem::create_directories(data_ / "Refloom");
  std::ofstream(data_ / "Refloom" / "Settings.xml")
      << "<settings><web><enable-logs>on</enable-logs></web></settings>";
  ASSERT_EQ(Run(paper, "Format Bibliography", signIn), 0) << output_;
  const auto formats = library_.CallsOf("FormatBibliography");
  ASSERT_EQ(formats.size(), 2u) << output_;
  ASSERT_EQ(library_.SignIns().size(), 2u);
  EXPECT_NE(FormattedXml().find("Salt marsh tides."), std::string::npos);
  // The session the second run signed in to, as the service set it and saw it come back.
  const std::string cookie = formats[1].cookie;
  const std::size_t sid = cookie.find("SID=");
  ASSERT_NE(sid, std::string::npos) << cookie;
  // The value starts 4 characters after the find, past "SID=", and ends at the next semicolon: for
  // "SID=abc; x" that is 7 - 0 - 4 = 3 characters, "abc". With no semicolon the length is huge and
  // substr stops at the end of the text.
  const std::string session = cookie.substr(sid + 4, cookie.find(';', sid) - sid - 4);
  // An empty text is found in any log, so an empty session would make the checks below fail for
  // the wrong reason.
  ASSERT_FALSE(session.empty());

  std::map<std::string, std::string> logs;
  for (const char* name : {"SENT.log", "RECV.log", "TEST.log", "Redirects.log"}) {
    std::ifstream in(LogFolder() / name);
    std::stringstream text;
    text << in.rdbuf();
    logs[name] = text.str();
    // A log without content would pass the search for secrets and prove nothing.
    EXPECT_FALSE(logs[name].empty()) << name;
    // What the person searched and cited is theirs alone to read.
    EXPECT_EQ(std::filesystem::status(LogFolder() / name).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;
    // The password is looked for as typed, percent-encoded and with plus signs for blanks as a
    // form sends it, since each could reach a log by a different way.
    for (const std::string& secret :
         {std::string("tide pool 7"), WT::EncodeURLSegment("tide pool 7"),
          std::string("tide+pool+7"), session})
      EXPECT_EQ(logs[name].find(secret), std::string::npos) << name << " shows " << secret;
  }
  // The steps of the connection: where it went, what it sent and what came back.
  const std::string& trace = logs["TEST.log"];
  EXPECT_NE(trace.find("Connect: 127.0.0.1:"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Send: POST /olserver"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Answer: HTTP/1.1 200"), std::string::npos) << trace;
  // The sign-in page was fetched with the redirect log's steps, its form masked in the sent log.
  EXPECT_NE(logs["Redirects.log"].find("Connect/Redirect #1: " + service_.Origin()),
            std::string::npos)
      << logs["Redirects.log"];
  // The masked field shows that the sign-in was logged with its password covered; the next check
  // shows the same for the session cookie.
  EXPECT_NE(logs["SENT.log"].find("password=********"), std::string::npos) << logs["SENT.log"];
  EXPECT_NE(logs["SENT.log"].find("SID=********"), std::string::npos);
}

// The kelp record with a type, a journal and a year added, since the preview takes its labels from
// the type.
constexpr const char* kKelpTyped =
    "<record><rec-number>52</rec-number><ref-type name=\"Journal Article\">17</ref-type>"
    "<contributors><authors><author>Okafor, Nneka</author></authors></contributors><titles>"
    "<title>Salt and kelp</title><secondary-title>Coastal Ecology Letters</secondary-title>"
    "</titles><dates><year>2019</year></dates></record>";

// The citation of a document that embeds its record (the marsh record, as a book).
const std::u16string kEmbeddedMarsh =
    u"<Refloom><Cite><Author>Marchetti</Author><Year>2016</Year><RecNum>41</RecNum>"
    u"<record><rec-number>41</rec-number><ref-type name=\"Book\">6</ref-type><contributors>"
    u"<authors><author>Marchetti, Livia</author></authors></contributors><titles><title>Salt "
    u"marsh tides</title></titles><publisher>Tidewater Press</publisher><dates><year>2016</year>"
    u"</dates></record></Cite></Refloom>";

TEST_F(OnlineInTheWordProcessor, TheSearchDialogPreviewsTheSelectedRowOnlineOrEmbedded) {
  TrustTheService();
  // The service offers only the kelp record; the marsh row in the dialog comes from the paper,
  // which embeds it.
  library_.SetAnswer(
      "SearchLibrary",
      Answer::Result(Online::RawResult(
          "SearchLibraryResult", std::string("<xml><records>") + kKelpTyped + "</records></xml>")));
  const std::filesystem::path paper = Paper(u"Tides rise .", kEmbeddedMarsh);
  // The first row shows at once; the person selects the second, then cancels.
  ASSERT_EQ(Run(paper, "Insert Citation:salt",
                "show results\nshow preview\nselect results 2\nshow results\nshow preview\n"
                "click Cancel\n"),
            0)
      << output_;
  // Collects what each run of one step printed. An outcome may have several lines, so it ends at
  // the next line that begins with "step " or at the end of the output: from "step show results:
  // A", "B", "step show preview: C" it takes both A and B.
  auto stepOutcomes = [this](const std::string& step) {
    std::vector<std::string> out;
    const std::string mark = "step " + step + ": ";
    for (std::size_t at = output_.find(mark); at != std::string::npos;
         at = output_.find(mark, at + 1)) {
      const std::size_t end = output_.find("\nstep ", at + 1);
      out.push_back(output_.substr(
          at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size()));
    }
    return out;
  };
  // The script shows rows and preview twice, before and after the selection, so index 0 is the
  // state at opening and index 1 the state with the second row selected.
  const std::vector<std::string> rows = stepOutcomes("show results");
  const std::vector<std::string> previews = stepOutcomes("show preview");
  ASSERT_EQ(rows.size(), 2u) << output_;
  ASSERT_EQ(previews.size(), 2u) << output_;
  EXPECT_EQ(library_.CallsOf("SearchLibrary").size(), 1u) << "selecting searches no more";
  // Both rows are listed each time; each shows its own record's fields under its type's labels.
  for (const std::string& shown : rows) {
    EXPECT_NE(shown.find("Marchetti, Livia | 2016 | Salt marsh tides"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Okafor, Nneka | 2019 | Salt and kelp"), std::string::npos) << shown;
  }
  // Each line a label and its value, after a tab that sets the labels flush right.
  const std::string book =
      "\tReference Type\tBook\n\tAuthor\tMarchetti, Livia\n\tYear\t2016\n\tTitle\tSalt marsh "
      "tides\n\tPublisher\tTidewater Press";
  // The type decides the label: the article's secondary title is shown as Journal, while the book
  // has its publisher there.
  const std::string article =
      "\tReference Type\tJournal Article\n\tAuthor\tOkafor, Nneka\n\tYear\t2019\n\tTitle\tSalt "
      "and kelp\n\tJournal\tCoastal Ecology Letters";
  // The test does not fix the order of the rows but reads it from the first listing, then expects
  // the preview of the upper row first and of the lower one second.
  const bool marshFirst = rows[0].find("Marchetti") < rows[0].find("Okafor");
  EXPECT_NE(previews[0].find(marshFirst ? book : article), std::string::npos) << previews[0];
  EXPECT_NE(previews[1].find(marshFirst ? article : book), std::string::npos) << previews[1];
  // The preview is replaced with the selection and not added to: the first record's text is gone.
  EXPECT_EQ(previews[1].find(marshFirst ? book : article), std::string::npos) << previews[1];
}

TEST_F(OnlineInTheWordProcessor, EditCitationsPreviewsTheCitedRecordWithEitherSource) {
  // The service's certificate is not trusted here, as the preview is expected to do without the
  // service.
  const std::filesystem::path paper = Paper(u"Tides rise .", kEmbeddedMarsh);
  const std::string book =
      "Reference Type: Book\nAuthor: Marchetti, Livia\nYear: 2016\nTitle: Salt marsh tides\n"
      "Publisher: Tidewater Press\n";
  // The online source, and the desktop one while the application does not run: the add-in
  // previews the record the document embeds without asking either.
  for (const int source : {1, 0}) {
    {
      // A scope of its own again, so the choice of source is on disk before the process starts.
      pf::test::ScopedPreferences prefs{config_ / "Refloom"};
      WT::SetActiveServer(source);
    }
    ASSERT_EQ(Run(paper, "Edit Citations", "show preview\nclick Cancel\n"), 0) << output_;
    const std::size_t asked = output_.find("nib=\"EditCitationDialog\"");
    ASSERT_NE(asked, std::string::npos) << source << output_;
    // Searched from the dialog's mark onwards, so that only text printed with or after the dialog
    // counts.
    EXPECT_NE(output_.find(book, asked), std::string::npos) << source << output_;
    // The message that the desktop application is not running would show that the add-in had
    // turned to it.
    EXPECT_EQ(output_.find("is not running"), std::string::npos) << source << output_;
  }
  EXPECT_TRUE(service_.Journal().empty()) << "a preview makes no call";
}

}  // namespace
