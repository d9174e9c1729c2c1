// The Find Full Text sign-in window: its buttons with and without Cancel, the page it loads,
// a refused address and a page that fails to load.
#include <gtest/gtest.h>

#include <string>

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/Window/Dialogs/FindFullTextLoginController.h"
#include "app/references/Window/Document/ReferencesParts.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;

struct FindFullTextLoginTest : ::testing::Test {
  FindFullTextLoginTest() {
    FindFullTextLoginController::registerNibs(pf::NibRegistry::shared());
    server.ServePage("/login", {200,
                                "text/html",
                                "<html><body><h1>Campus Library</h1>\n<p>Signed in as "
                                "guest.</p></body></html>",
                                {},
                                false});
  }
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  SyncTestService::Service server;
};

TEST_F(FindFullTextLoginTest, TheButtonsEndTheWindowAndThePageIsShown) {
  const std::wstring url = pf::utf8ToWideReplacing(server.Origin() + "/login");
  struct Case {
    bool cancelButton;
    const char* click;
    bool answer;
  } cases[] = {{true, "Continue", true}, {true, "Cancel", false}, {false, nullptr, true}};
  // Without Cancel the one button says the sign-in is done.
  const std::string done =
      Common::localized("IDS_FULLTEXT_LOGIN_BUTTON_DONE").utf8().value_or(std::string());
  for (const Case& c : cases) {
    auto dialog = pf::make<FindFullTextLoginController>();
    dialog->useCancelButton(c.cancelButton);
    agent.expect(Ask::modalWindow(FindFullTextLoginController::kNibName))
        .during([&] {
          EXPECT_EQ(dialog->btnCancel.get()->isHidden(), !c.cancelButton);
          EXPECT_EQ(dialog->btnContinue.get()->title().displayUtf8(),
                    c.cancelButton ? std::string("Continue") : done);
          EXPECT_TRUE(runtime.driver().runUntil(
              [&] { return !dialog->webView.get()->string().empty(); }, 60));
          EXPECT_EQ(dialog->webView.get()->string().displayUtf8(),
                    "Campus Library Signed in as guest.");
          EXPECT_FALSE(dialog->spinner.get()->isAnimating());
        })
        .click(c.click ? c.click : done);
    EXPECT_EQ(dialog->doVerifyAndRunDlg(url), c.answer) << (c.click ? c.click : done);
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_EQ(dialog->secretIdentity().displayUtf8(),
              c.cancelButton ? "Find Full Text Login" : "Find Full Text Authentication");
  }
}

TEST_F(FindFullTextLoginTest, AnAddressWithoutAHostOrAPageThatFailsIsSaid) {
  // Refused before any window shows, and counted as cancelled.
  for (const wchar_t* bad : {L"", L"login page", L"file:///tmp/login"}) {
    agent.expect(Ask::alert().title("Refloom"));
    EXPECT_FALSE(FindFullTextLoginController::runDlg_withCancelBtn(bad, true));
  }
  // A page that cannot load is said in an alert; the user still ends the window.
  agent.expect(Ask::modalWindow(FindFullTextLoginController::kNibName))
      .during([&] {
        agent.expect(Ask::alert()).click("OK");
        EXPECT_TRUE(runtime.driver().runUntil([&] { return agent.pending() == 0; }, 60));
      })
      .click("Cancel");
  EXPECT_FALSE(
      FindFullTextLoginController::runDlg_withCancelBtn(L"http://127.0.0.1:1/login", true));
}

TEST_F(FindFullTextLoginTest, TheSchedulerSignsInThroughTheWindow) {
  Refloom::OZApplicationParts parts;
  Refloom::References::RegisterApplicationParts(parts);
  Common::Preferences::strFindFullTextAuthenticateUrl =
      pf::utf8ToWideReplacing(server.Origin() + "/login");
  agent.expect(Ask::modalWindow(FindFullTextLoginController::kNibName))
      .click(Common::localized("IDS_FULLTEXT_LOGIN_BUTTON_DONE").utf8().value_or(std::string()));
  EXPECT_TRUE(CFindFullTextTasks::Authenticate(false));
  Common::Preferences::strFindFullTextAuthenticateUrl = L"";
  CFindFullTextTasks::loginDialog() = nullptr;
}

}  // namespace
