// The online session: signing in (stored credentials once, then the login dialog), waiting
// with a cancel, the end point, the style list's cache and the pages opened in the browser,
// against the scripted online library on loopback.
#include <atomic>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "formats/webcall/testsupport/OnlineLibraryTestService.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "formats/wt/AddinPrefs.h"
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

// The progress window the person sees: Cancel is pressed once the service holds a call.
std::atomic<SyncTestService::Service*> g_cancelWhenHeld{nullptr};

class CancellingPresenter : public CocoaDialogs::CProgressDlg::Presenter {
 public:
  void Show() override {}
  void SetRange(int, int) override {}
  void SetStatus(const CString&) override {}
  void SetValue(int) override {}
  bool Poll() override {
    SyncTestService::Service* service = g_cancelWhenHeld;
    return !(service && service->Held() > 0);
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
    WT::OnlineTransportOptions::Install({});
    WT::gWordApp = nullptr;
  }

  pf::test::TestRuntime runtime;
  pf::word::Application app;
  pf::test::TempDir home{"refloom-online-session"};
  pf::test::ScopedPreferences prefs{home.path()};
  pf::test::MemoryKeychain::Installed keychain;
  SyncTestService::Service service;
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

TEST_F(OnlineSession, TheEndPointIsFoundOncePerServerAddressAndAMissingOneIs39) {
  WT::CSoapServer first;
  WT::CSoapServer second;  // the same connection
  first.SearchLibrary("<q/>");
  second.SearchLibrary("<q/>");
  std::size_t descriptions = 0;
  for (const auto& entry : service.Journal())
    descriptions += entry.path == "/wsdl";
  EXPECT_EQ(descriptions, 1u);

  SyncTestService::Service other;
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
  server.EditReference("123");
  library.SetAnswer("HelpUrl", Answer::Result("<HelpUrlResult></HelpUrlResult>"));
  server.DisplayHelpTopic(4);
  WT::OpenURL(L"https://www.harbour.example/a page?q=x y&z=1");
  ASSERT_EQ(workspace.openedURLs.size(), 3u);
  EXPECT_EQ(workspace.openedURLs[0], service.Origin() + "/app?cid=123&SrcApp=PNWS&func=recordLink");
  EXPECT_EQ(workspace.openedURLs[1], service.Origin() + "/app");
  EXPECT_EQ(workspace.openedURLs[2], "https://www.harbour.example/a%20page?q=x%20y&z=1");
  EXPECT_EQ(library.CallsOf("HelpUrl").back().arrays.at("parameters"),
            (std::vector<std::string>{"1.00", "1"}));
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
