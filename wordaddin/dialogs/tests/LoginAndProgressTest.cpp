// The sign-in windows and the progress window of long operations, driven as a person would.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pf/test/Ask.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TextField.h"
#include "wordaddin/dialogs/LoginDialogs.h"
#include "wordaddin/dialogs/ProgressDialog.h"

namespace {

// Drives the dialogs through a scripted agent and a clock the test moves itself. A new fixture is
// built for each test, so the readings start empty, and both nib sets are registered before a test
// opens a window.
class LoginAndProgress : public ::testing::Test {
 protected:
  LoginAndProgress() {
    agent_.allowAlways(pf::test::Ask::any());
    CocoaDialogs::RegisterLoginNibs(pf::NibRegistry::shared());
    CocoaDialogs::RegisterProgressNibs(pf::NibRegistry::shared());
  }
  // What each "show" step read, by the control it named.
  std::function<void(const std::string&, const std::string&)> reader() {
    // Keeps outcomes in the order they were read, filed under the text after "show " (5
    // characters). The lambda holds this, so it must not outlive the fixture.
    return [this](const std::string& step, const std::string& outcome) {
      if (step.rfind("show ", 0) == 0) shown_[step.substr(5)].push_back(outcome);
    };
  }

  pf::test::TestRuntime runtime_;
  pf::test::ScriptedUserAgent agent_;
  std::map<std::string, std::vector<std::string>> shown_;
};

// Reads the button three times: disabled without a password, enabled after typing, disabled again
// after clearing. The password is then set once more so that the button can be clicked, and
// remember goes from on to off to show that the change reaches m_remember.
TEST_F(LoginAndProgress, SignInWaitsForAPasswordAndGivesBackWhatWasTyped) {
  CocoaDialogs::CLoginDlg login(L"ines.marlow@harbour.example", L"", true);
  agent_.expect(pf::test::Ask::any().nib("LoginDialog"))
      .steps({"show login", "show remember", "set password \"neap tide 9\"", "show login",
              "set password \"\"", "show login", "set password \"neap tide 9\"", "uncheck remember",
              "click Log In"},
             reader());
  EXPECT_EQ(login.DoModal(), CocoaDialogs::kDialogOK);
  EXPECT_EQ(shown_["login"],
            (std::vector<std::string>{"Log In (disabled)", "Log In", "Log In (disabled)"}));
  EXPECT_EQ(shown_["remember"], std::vector<std::string>{"Remember my password on"});
  EXPECT_EQ(login.m_user, L"ines.marlow@harbour.example");
  EXPECT_EQ(login.m_password, L"neap tide 9");
  EXPECT_FALSE(login.m_remember);
}

TEST_F(LoginAndProgress, TheProxysSignInNamesItsHostAndPortAndACancelHandsBackNothing) {
  struct Case {
    int port;
    const char* line;
  };
  // Port 0 leaves the number out of the text, while 8080 appears after a colon.
  for (const Case& c : {Case{0, "Connect to proxy.example.org as proxy"},
                        Case{8080, "Connect to proxy.example.org:8080 as proxy"}}) {
    // Cleared for each case, as both read the control connectTo and the second would otherwise
    // find two readings.
    shown_.clear();
    agent_.expect(pf::test::Ask::any().nib("ProxyServerLoginDialog"))
        .steps({"show connectTo", "set user mooring", "set password kelpForest4", "check remember",
                "click Log In"},
               reader());
    std::string user, password;
    bool remember = false;
    EXPECT_TRUE(CocoaDialogs::GetAuthorization({}, "proxy.example.org", c.port, {}, {}, user,
                                               password, remember));
    EXPECT_EQ(shown_["connectTo"], std::vector<std::string>{c.line});
    EXPECT_EQ(user, "mooring");
    EXPECT_EQ(password, "kelpForest4");
    EXPECT_TRUE(remember);
  }
  agent_.expect(pf::test::Ask::any().nib("ProxyServerLoginDialog"))
      .steps({"set user someone", "click Cancel"});
  // Filled beforehand with values unlike the dialog's input, so that a cancel that wrote to them
  // would show.
  std::string user = "kept", password = "kept too";
  bool remember = true;
  EXPECT_FALSE(CocoaDialogs::GetAuthorization({}, "proxy.example.org", 3128, {}, {}, user, password,
                                              remember));
  EXPECT_EQ(user, "kept");
  EXPECT_EQ(password, "kept too");
  EXPECT_TRUE(remember);
}

TEST_F(LoginAndProgress, TheProgressWindowShowsOnlyForASlowOperationAndCancelStopsIt) {
  auto sessions = [this] {
    std::size_t n = 0;
    for (const pf::Question& q : agent_.asked())
      if (q.kind == pf::Question::Kind::ModalSession) ++n;
    return n;
  };
  struct Case {
    const char* what;
    bool indeterminate;
    double at;     // seconds gone when the value is reported
    double value;  // of 100
    bool shown;
  };
  // 90 of 100 after 1.5 s projects to about 1.7 s in all, under the 2 s limit, while 10 after 0.3
  // s projects to 3 s. An indeterminate operation has no value to project from, so just the
  // elapsed 1.5 or 2.5 s counts.
  const std::vector<Case> cases = {
      {"steady and done within 2 s", false, 1.5, 90, false},
      {"10 % after 0.3 s: 3 s projected", false, 0.3, 10, true},
      {"indeterminate, 1.5 s", true, 1.5, 0, false},
      {"indeterminate, 2.5 s", true, 2.5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pf::Ref<CocoaDialogs::ProgressDialogController> progress =
        CocoaDialogs::ProgressDialogController::create();
    ASSERT_TRUE(progress);
    progress->setRange_max(0, 100);
    progress->setIndeterminate(c.indeterminate);
    // The agent's record grows over all the cases, hence a count taken before each update and a
    // check of the difference.
    const std::size_t before = sessions();
    runtime_.clock().advance(c.at);
    EXPECT_TRUE(progress->update(c.value));
    EXPECT_EQ(sessions() - before, c.shown ? 1u : 0u);
    progress->destroyWindow();
  }

  // Cancel: the status says so and the operation learns it at its next report.
  pf::Ref<CocoaDialogs::ProgressDialogController> progress =
      CocoaDialogs::ProgressDialogController::create();
  // Scripted before the window opens, so the click is ready when the messages are pumped. The
  // window is shown directly here, with no slow operation needed.
  agent_.expect(pf::test::Ask::session("ProgressDialog")).steps({"click Cancel"});
  progress->showWindow();
  (void)progress->pumpMessages();
  EXPECT_FALSE(progress->increment());
  EXPECT_FALSE(progress->update(50)) << "cancelled once, cancelled for good";
  EXPECT_EQ(progress->modalResponse(), CocoaDialogs::ProgressDialogController::kCancelled);
  progress->destroyWindow();
}

}  // namespace
