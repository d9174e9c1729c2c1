// The Find Full Text sign-in window: its buttons with and without Cancel, the page it loads
// in its web view (a scripted web engine here), a refused address, a page that fails to load,
// and no display to show the page on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/Window/Dialogs/FindFullTextLoginController.h"
#include "app/references/Window/Document/ReferencesParts.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/ScriptedWebEngine.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/WebView.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;

constexpr const wchar_t* kLoginPage = L"https://login.campus.example/sso?target=library";

struct FindFullTextLoginTest : ::testing::Test {
  FindFullTextLoginTest() { FindFullTextLoginController::registerNibs(pf::NibRegistry::shared()); }
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  std::optional<pf::test::ScriptedWebEngine> pages{std::in_place};
};

TEST_F(FindFullTextLoginTest, TheButtonsEndTheWindowAndThePageIsLoaded) {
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
    const std::size_t stopsBefore = pages->stops;
    agent.expect(Ask::modalWindow(FindFullTextLoginController::kNibName))
        .during([&] {
          EXPECT_EQ(dialog->btnCancel.get()->isHidden(), !c.cancelButton);
          EXPECT_EQ(dialog->btnContinue.get()->title().displayUtf8(),
                    c.cancelButton ? std::string("Continue") : done);
          // The page is in the window's web view, loaded; the spinner has stopped.
          EXPECT_EQ(dialog->webView.get()->window(), dialog->window());
          EXPECT_EQ(dialog->webView.get()->mainFrameURL(),
                    "https://login.campus.example/sso?target=library");
          EXPECT_FALSE(dialog->webView.get()->isLoading());
          EXPECT_FALSE(dialog->spinner.get()->isAnimating());
          EXPECT_TRUE(dialog->spinner.get()->isHidden()) << "a stopped wheel is not shown";
        })
        .click(c.click ? c.click : done);
    EXPECT_EQ(dialog->doVerifyAndRunDlg(kLoginPage), c.answer) << (c.click ? c.click : done);
    EXPECT_FALSE(dialog->window()->isVisible());
    // Whatever ended it, the page stops loading with the window.
    EXPECT_GT(std::size_t(pages->stops), stopsBefore);
    EXPECT_EQ(dialog->secretIdentity().displayUtf8(),
              c.cancelButton ? "Find Full Text Login" : "Find Full Text Authentication");
  }
  // A page of the institution's own: no script object of the program's is offered to it.
  ASSERT_FALSE(pages->settings.empty());
  EXPECT_TRUE(pages->settings.back().scriptObject.empty());
}

TEST_F(FindFullTextLoginTest, AnAddressWithoutAHostOrAPageThatFailsIsSaid) {
  // Refused before any window shows, and counted as cancelled.
  for (const wchar_t* bad : {L"", L"login page", L"file:///tmp/login"}) {
    agent.expect(Ask::alert().title("Refloom"));
    EXPECT_FALSE(FindFullTextLoginController::runDlg_withCancelBtn(bad, true));
  }
  EXPECT_TRUE(pages->loaded.empty());
  // A page that cannot load is said in an alert; the user still ends the window.
  pages->script.failure = pf::WebLoadError::Kind::Network;
  pages->script.failureText = u"The server login.campus.example cannot be found.";
  agent.expect(Ask::alert().message("The server login.campus.example cannot be found."))
      .click("OK");
  agent.expect(Ask::modalWindow(FindFullTextLoginController::kNibName)).click("Cancel");
  EXPECT_FALSE(FindFullTextLoginController::runDlg_withCancelBtn(kLoginPage, true));
  agent.verify();
}

TEST_F(FindFullTextLoginTest, WithoutADisplayTheSignInSaysItNeedsOneAndIsNotDone) {
  pages.reset();
  agent.expect(Ask::alert().title("Refloom").message(
      "The sign-in page of Find Full Text can be shown only on a display. Start Refloom on your "
      "desktop to sign in."));
  EXPECT_FALSE(FindFullTextLoginController::runDlg_withCancelBtn(kLoginPage, false));
  agent.verify();
}

TEST_F(FindFullTextLoginTest, TheSchedulerSignsInThroughTheWindow) {
  Refloom::OZApplicationParts parts;
  Refloom::References::RegisterApplicationParts(parts);
  Common::Preferences::strFindFullTextAuthenticateUrl = kLoginPage;
  agent.expect(Ask::modalWindow(FindFullTextLoginController::kNibName))
      .click(Common::localized("IDS_FULLTEXT_LOGIN_BUTTON_DONE").utf8().value_or(std::string()));
  EXPECT_TRUE(CFindFullTextTasks::Authenticate(false));
  EXPECT_EQ(pages->loaded,
            std::vector<std::string>{"https://login.campus.example/sso?target=library"});
  Common::Preferences::strFindFullTextAuthenticateUrl = L"";
  CFindFullTextTasks::loginDialog() = nullptr;
}

}  // namespace
