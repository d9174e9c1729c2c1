// The online session: signing in (stored credentials once, then the login dialog), waiting
// with a cancel, the end point, the style list's cache and the pages opened in the browser,
// against the scripted online library on loopback.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "formats/webcall/error/CSoapException.h"
#include "formats/webcall/testsupport/OnlineLibraryTestService.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "formats/wt/AddinPrefs.h"
#include "pf/Dispatch.h"
#include "pf/TextConversion.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/word/Application.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/WTProgress.h"
#include "wordaddin/online/OnlineSession.h"

namespace {

using Online = SyncTestService::OnlineLibraryTestService;
using Answer = Online::Answer;
using Kind = SyncTestService::ScriptedFault::Kind;

std::string wholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

template <class Action>
CSoapException failureOf(Action action) {
  try {
    action();
  } catch (const CSoapException& error) {
    return error;
  }
  return CSoapException(0, "", "");
}

// The progress window the person sees: Cancel is pressed once the service holds a call, or
// once the answer of an upload has come back and waits on the main queue to be seen.
std::atomic<SyncTestService::Service*> g_cancelWhenHeld{nullptr};
std::atomic<Online*> g_cancelWhenUploadAnswered{nullptr};

bool uploadAnswered(Online& library) {
  if (library.CallsOf("ExportEmbeddedLibrary").empty()) return false;
  for (int wait = 0; wait < 10000 && pf::dispatch::main().empty(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !pf::dispatch::main().empty();
}

// A service description naming these addresses as the service's ports.
std::string serviceDescription(const std::vector<std::string>& locations) {
  std::string ports;
  for (const std::string& location : locations)
    ports += "<wsdl:port name=\"olserver\"><wsdlsoap:address location=\"" + location +
             "\"/></wsdl:port>";
  return "<?xml version=\"1.0\"?><wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
         "xmlns:wsdlsoap=\"http://schemas.xmlsoap.org/wsdl/soap/\"><wsdl:service "
         "name=\"olserver\">" +
         ports + "</wsdl:service></wsdl:definitions>";
}

class CancellingPresenter : public CocoaDialogs::CProgressDlg::Presenter {
 public:
  void Show() override {}
  void SetRange(int, int) override {}
  void SetStatus(const CString&) override {}
  void SetValue(int) override {}
  bool Poll() override {
    SyncTestService::Service* service = g_cancelWhenHeld;
    if (service && service->Held() > 0) return false;
    Online* library = g_cancelWhenUploadAnswered;
    return !(library && uploadAnswered(*library));
  }
  void Close() override {}
};

class OnlineSession : public ::testing::Test {
 protected:
  void SetUp() override {
    WT::gWordApp = &app;
    WT::OnlineTransportOptions options;
    options.connectTimeout = 10;
    options.receiveTimeout = 60;
    options.logFolder = home.path() / "logs";
    options.caFile = secure.certificateFile;
    WT::OnlineTransportOptions::Install(options);
    OnlineAccountPrefs account;
    account.ServerAddress = pf::utf8ToWideReplacing(service.Origin()).c_str();
    account.EmailAddress = L"ines.marlow@harbour.example";
    account.UserCredentials = true;
    ASSERT_EQ(account.SavePassword(L"tide pool 7"), 0);
    library.SetAccount("ines.marlow@harbour.example", "tide pool 7");
    library.SetAnswer("SearchLibrary", Answer::Result(Online::RawResult("SearchLibraryResult",
                                                                        "<SearchResponse/>")));
    CocoaDialogs::CProgressDlg::SetPresenterFactory([] {
      return std::unique_ptr<CocoaDialogs::CProgressDlg::Presenter>(new CancellingPresenter);
    });
    CocoaDialogs::CLoginDlg::SetPresenter([this](CocoaDialogs::CLoginDlg& dialog) {
      shownLogins.push_back(dialog.m_user);
      if (loginAnswers.empty()) return 1002;
      auto [answer, password] = loginAnswers.front();
      loginAnswers.erase(loginAnswers.begin());
      dialog.m_password = password;
      dialog.m_remember = false;
      return answer;
    });
  }
  void TearDown() override {
    WT::CSoapServer::Terminate();
    CocoaDialogs::CLoginDlg::SetPresenter(nullptr);
    CocoaDialogs::CProgressDlg::SetPresenterFactory(nullptr);
    g_cancelWhenHeld = nullptr;
    g_cancelWhenUploadAnswered = nullptr;
    WT::OnlineTransportOptions::Install({});
    WT::gWordApp = nullptr;
  }

  pf::test::TestRuntime runtime;
  pf::word::Application app;
  pf::test::TempDir home{"refloom-online-session"};
  pf::test::ScopedPreferences prefs{home.path()};
  pf::test::MemoryKeychain::Installed keychain;
  // The service speaks https with a certificate of its own, which the client is told to trust.
  SyncTestService::Service::Options secure =
      SyncTestService::SecureLoopbackOptions(home.path().string());
  SyncTestService::Service service{secure};
  Online library{service};
  std::vector<std::wstring> shownLogins;
  std::vector<std::pair<int, std::wstring>> loginAnswers;
};

TEST_F(OnlineSession, AnInvalidSessionIsSignedInWithTheStoredCredentialsOnceThenThroughTheDialog) {
  WT::CSoapServer server;
  EXPECT_EQ(server.SearchLibrary("<q>tides</q>"), "<SearchResponse/>");
  // The stored pair signed in without a dialog; the search went with the session.
  ASSERT_EQ(library.SignIns().size(), 1u);
  EXPECT_EQ(library.SignIns()[0].second, "tide pool 7");
  EXPECT_TRUE(shownLogins.empty());
  const std::vector<Online::Call> searches = library.CallsOf("SearchLibrary");
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_NE(searches[0].cookie.find("SID=s1-7f3a"), std::string::npos);
  EXPECT_EQ(searches[0].parameters.at("searchOnlyShared"), "0");

  // The session ends and the account's password changed: the stored pair is tried once,
  // then the dialog asks, and its answer signs in without being stored.
  library.EndSessions();
  library.SetAccount("ines.marlow@harbour.example", "neap tide 9");
  loginAnswers = {{1001, L"neap tide 9"}};
  EXPECT_EQ(server.SearchSharedGroups("<q>tides</q>"), "<SearchResponse/>");
  const auto signIns = library.SignIns();
  ASSERT_EQ(signIns.size(), 3u);
  EXPECT_EQ(signIns[1].second, "tide pool 7");
  EXPECT_EQ(signIns[2].second, "neap tide 9");
  EXPECT_EQ(shownLogins, (std::vector<std::wstring>{L"ines.marlow@harbour.example"}));
  EXPECT_EQ(library.CallsOf("SearchLibrary").back().parameters.at("searchOnlyShared"), "1");

  // Cancelling the dialog gives the service's fault to the caller.
  library.EndSessions();
  library.SetAccount("ines.marlow@harbour.example", "spring tide 3");
  const CSoapException refused = failureOf([&] { server.SearchLibrary("<q/>"); });
  EXPECT_EQ(refused.GetErrorCode(), 12);
  EXPECT_TRUE(refused.IsAuthorizationFailure());
  EXPECT_EQ(shownLogins.size(), 2u);

  // Neither the password nor a session reached a log.
  for (const char* log : {"SENT.log", "RECV.log", "Redirects.log"}) {
    const std::string text = wholeFile(home.path() / "logs" / log);
    EXPECT_FALSE(text.empty()) << log;
    for (const char* secret :
         {"tide%20pool%207", "neap%20tide%209", "tide pool 7", "s1-7f3a", "s2-7f3a"})
      EXPECT_EQ(text.find(secret), std::string::npos) << log << " shows " << secret;
  }
}

TEST_F(OnlineSession, ACancelledCallGives10000AndTheNextCallSucceeds) {
  WT::CSoapServer server;
  EXPECT_EQ(server.SearchLibrary("<q/>"), "<SearchResponse/>");
  service.Script({Kind::hold, "SearchLibrary"});
  g_cancelWhenHeld = &service;
  const CSoapException cancelled = failureOf([&] { server.SearchLibrary("<q>held</q>"); });
  EXPECT_EQ(cancelled.GetErrorCode(), 10000);
  EXPECT_EQ(cancelled.GetFaultCode(), "");
  g_cancelWhenHeld = nullptr;
  service.Release();
  EXPECT_EQ(server.SearchLibrary("<q>again</q>"), "<SearchResponse/>");
}

TEST_F(OnlineSession, ACancelThatCameAfterTheAnswerReportsWhatHappened) {
  library.SetAnswer("ExportEmbeddedLibrary",
                    Answer::Result(Online::TextResult("ExportEmbeddedLibraryResult", "2")));
  WT::CSoapServer server;
  // The records were taken: the upload succeeded, and a retry would send them twice.
  g_cancelWhenUploadAnswered = &library;
  EXPECT_EQ(
      failureOf([&] { server.ImportEmbeddedLibrary("<xml><records/></xml>"); }).GetErrorCode(), 0);
  g_cancelWhenUploadAnswered = nullptr;
  EXPECT_EQ(library.CallsOf("ExportEmbeddedLibrary").size(), 1u);
  // Its progress window closed with it, the cancel in it: the next call starts uncancelled
  // however late the worker lets go of the call.
  EXPECT_EQ(WT::WTProgress::Current(), nullptr);

  // A cancel that ends the call before its answer is still a cancel.
  service.Script({Kind::hold, "ExportEmbeddedLibrary"});
  g_cancelWhenHeld = &service;
  EXPECT_EQ(
      failureOf([&] { server.ImportEmbeddedLibrary("<xml><records/></xml>"); }).GetErrorCode(),
      10000);
  g_cancelWhenHeld = nullptr;
  service.Release();
  server.ImportEmbeddedLibrary("<xml><records/></xml>");
  // The released call reaches the library on the service's own thread, maybe after the next.
  for (int wait = 0; wait < 10000 && library.CallsOf("ExportEmbeddedLibrary").size() < 3; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(library.CallsOf("ExportEmbeddedLibrary").size(), 3u);
}

TEST_F(OnlineSession, TheAccountGoesOnlyToHttpsAddressesOnTheConfiguredHost) {
  const std::string origin = service.Origin();
  const std::string port = std::to_string(service.Port());
  // A service at another host name, and one that speaks plain HTTP.
  const std::string elsewhere = service.Origin("localhost");
  SyncTestService::Service plain;
  Online plainLibrary(plain);
  struct Case {
    const char* what;
    std::string serverAddress;
    std::vector<std::string> ports;  // the description's; empty: the service's own
    std::string signInPage;          // empty: the service's own
    int code;
  };
  const std::vector<Case> cases = {
      {"an address without a scheme is https", "127.0.0.1:" + port, {}, {}, 0},
      {"of two ports the first", origin, {origin + "/olserver", elsewhere + "/other"}, {}, 0},
      {"a plain end point",
       origin,
       {"http://127.0.0.1:" + port + "/olserver"},
       {},
       SoapError::kUntrustedAddress},
      {"an end point elsewhere",
       origin,
       {elsewhere + "/olserver"},
       {},
       SoapError::kUntrustedAddress},
      {"an end point with a line break",
       origin,
       {origin + "/olserver&#13;&#10;X-Extra: 1"},
       {},
       SoapError::kUntrustedAddress},
      {"a plain sign-in page",
       origin,
       {},
       "http://127.0.0.1:" + port + "/app",
       SoapError::kUntrustedAddress},
      {"a sign-in page elsewhere", origin, {}, elsewhere + "/app", SoapError::kUntrustedAddress},
      {"a plain server address", plain.Origin(), {}, {}, SoapError::kUntrustedAddress},
  };
  for (const Case& c : cases) {
    WT::CSoapServer::Terminate();
    library.EndSessions();
    SyncTestService::Page description;
    description.contentType = "text/xml; charset=utf-8";
    description.body = serviceDescription(
        c.ports.empty() ? std::vector<std::string>{origin + "/olserver"} : c.ports);
    service.ServePage("/wsdl?service=olserver", description);
    library.SetApplicationUrl(c.signInPage.empty() ? origin + "/app" : c.signInPage);
    // The stored password belongs to the address as the preferences hold it.
    OnlineAccountPrefs account;
    account.ServerAddress = pf::utf8ToWideReplacing(c.serverAddress).c_str();
    ASSERT_EQ(account.SavePassword(L"tide pool 7"), 0);
    const std::size_t signIns = library.SignIns().size();
    const std::size_t searches = library.CallsOf("SearchLibrary").size();

    WT::CSoapServer server;
    const CSoapException outcome = failureOf([&] { server.SearchLibrary("<q>kelp</q>"); });
    EXPECT_EQ(outcome.GetErrorCode(), c.code) << c.what;
    EXPECT_EQ(library.SignIns().size(), signIns + (c.code ? 0 : 1)) << c.what;
    EXPECT_EQ(library.CallsOf("SearchLibrary").size(), searches + (c.code ? 0 : 1)) << c.what;
  }
  for (const SyncTestService::JournalEntry& entry : service.Journal())
    EXPECT_NE(entry.path, "/other") << "only the first port is used";
  EXPECT_TRUE(plain.Journal().empty()) << "nothing goes out over plain HTTP";
}

TEST_F(OnlineSession, ThePasswordIsInNoAddressNoLogAndNoFile) {
  pf::test::RecordingWorkspace workspace;
  WT::CSoapServer server;
  server.SearchLibrary("<q>tides</q>");
  // A changed password is asked for and signs in too.
  library.EndSessions();
  library.SetAccount("ines.marlow@harbour.example", "neap tide 9");
  loginAnswers = {{1001, L"neap tide 9"}};
  server.SearchLibrary("<q>tides</q>");
  server.EditReference("41");
  ASSERT_EQ(library.SignIns().size(), 3u);

  const std::vector<std::string> secrets = {"tide pool 7", "tide%20pool%207", "tide+pool+7",
                                            "neap tide 9", "neap%20tide%209", "neap+tide+9"};
  const auto holdsSecret = [&secrets](const std::string& text) {
    for (const std::string& secret : secrets)
      if (text.find(secret) != std::string::npos) return secret;
    return std::string();
  };
  // The requests the service captured: the password only in the body of a posted sign-in.
  std::size_t posted = 0;
  for (const SyncTestService::JournalEntry& entry : service.Journal()) {
    EXPECT_EQ(holdsSecret(entry.target), "") << entry.target;
    for (const auto& [name, value] : entry.headers)
      EXPECT_EQ(holdsSecret(value), "") << name;
    if (holdsSecret(entry.body).empty()) continue;
    ++posted;
    EXPECT_EQ(entry.method, "POST");
    EXPECT_EQ(entry.path, "/app");
    EXPECT_EQ(entry.form.at("func"), "slogin");
  }
  EXPECT_EQ(posted, 3u);
  for (const std::string& url : workspace.openedURLs)
    EXPECT_EQ(holdsSecret(url), "") << url;
  // Every file the session left: logs, settings.
  std::size_t files = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(home.path())) {
    if (!file.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(holdsSecret(wholeFile(file.path())), "") << file.path();
  }
  EXPECT_GE(files, 3u);
}

TEST_F(OnlineSession, TheEndPointIsFoundOncePerServerAddressAndAMissingOneIs39) {
  WT::CSoapServer first;
  WT::CSoapServer second;  // the same connection
  first.SearchLibrary("<q/>");
  second.SearchLibrary("<q/>");
  std::size_t descriptions = 0;
  for (const auto& entry : service.Journal())
    descriptions += entry.path == "/wsdl";
  EXPECT_EQ(descriptions, 1u);

  SyncTestService::Service other{secure};
  SyncTestService::Page empty;
  empty.body = "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\"/>";
  other.ServePage("/wsdl?service=olserver", empty);
  OnlineAccountPrefs().ServerAddress = pf::utf8ToWideReplacing(other.Origin()).c_str();
  EXPECT_EQ(failureOf([&] { first.SearchLibrary("<q/>"); }).GetErrorCode(), 39);
}

TEST_F(OnlineSession, TheStyleListIsKeptTenSecondsAfterItsLastUseAndSortedIgnoringCase) {
  // The list is the process's: each run starts well past the last one's.
  static std::time_t base = 0;
  base += 1000;
  std::time_t now = base;
  WT::CSoapServer::SetClock([&now] { return now; });
  library.SetAnswer("GetOutputStyles",
                    Answer::Result(Online::ArrayResult("GetOutputStylesResult",
                                                       {"Chicago Harbour", "apa Tides", "Brine"})));
  WT::CSoapServer server;
  EXPECT_EQ(server.GetOutputStyles(), (WT::StringList{"apa Tides", "Brine", "Chicago Harbour"}));
  now += 10;
  server.GetOutputStyles();
  EXPECT_EQ(library.CallsOf("GetOutputStyles").size(), 1u);
  now += 11;
  server.GetOutputStyles();
  EXPECT_EQ(library.CallsOf("GetOutputStyles").size(), 2u);
  WT::CSoapServer::SetClock(nullptr);
}

TEST_F(OnlineSession, PagesOpenInTheBrowserEncodedAndAnEmptyHelpAddressOpensTheHomePage) {
  pf::test::RecordingWorkspace workspace;
  WT::CSoapServer server;
  library.SetAnswer("HelpUrl", Answer::Result("<HelpUrlResult></HelpUrlResult>"));
  server.DisplayHelpTopic(4);
  ASSERT_EQ(workspace.openedURLs.size(), 1u);
  EXPECT_EQ(workspace.openedURLs[0], service.Origin() + "/app");
  EXPECT_EQ(library.CallsOf("HelpUrl").back().arrays.at("parameters"),
            (std::vector<std::string>{"1.00", "1"}));

  // A record number is one query value: what it holds cannot add to the address.
  const std::string page = service.Origin() + "/app?cid=";
  const std::string tail = "&SrcApp=PNWS&func=recordLink";
  struct Record {
    const char* number;
    std::string opened;
  };
  for (const Record& r : {Record{"123", page + "123" + tail}, Record{"", page + tail},
                          Record{"12&func=slogin", page + "12%26func%3Dslogin" + tail},
                          Record{"7 b#c", page + "7%20b%23c" + tail}}) {
    workspace.openedURLs.clear();
    server.EditReference(r.number);
    ASSERT_EQ(workspace.openedURLs.size(), 1u) << r.number;
    EXPECT_EQ(workspace.openedURLs[0], r.opened) << r.number;
  }

  // A complete address opens as it is; only what cannot stand in one is encoded.
  struct Address {
    const wchar_t* given;
    const char* opened;
  };
  for (const Address& a : {Address{L"https://www.harbour.example/a page?q=x y&z=1",
                                   "https://www.harbour.example/a%20page?q=x%20y&z=1"},
                           Address{L"https://www.harbour.example/a%20page?q=%C3%A9&r=50%25#notes",
                                   "https://www.harbour.example/a%20page?q=%C3%A9&r=50%25#notes"},
                           Address{L"https://www.harbour.example/?t=Salt%20marsh 100%",
                                   "https://www.harbour.example/?t=Salt%20marsh%20100%25"}}) {
    workspace.openedURLs.clear();
    WT::OpenURL(a.given);
    ASSERT_EQ(workspace.openedURLs.size(), 1u);
    EXPECT_EQ(workspace.openedURLs[0], a.opened);
  }
}

TEST(OnlineFaultText, PartsAreJoinedAndEscapedLineBreaksBecomeTwoReturns) {
  std::string text;
  WT::AppendOptionElement(text, "");
  WT::AppendOptionElement(text, nullptr);
  EXPECT_EQ(text, "");
  WT::AppendOptionElement(text, "Session ended.\\nSign in again.");
  WT::AppendOptionElement(text, "Reason");
  EXPECT_EQ(text, "Session ended.\r\rSign in again.\r\rReason");
}

}  // namespace
