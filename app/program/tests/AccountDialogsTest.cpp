// The online account's dialogs driven as a user would: the sign-in dialog checks its
// fields and fills the sign-in parameters only when confirmed; its Sign Up button runs the
// account web dialog, whose page (a scripted web engine here) hands the new account back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/sync/COZWParams.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/Window/SharedLibraryDialogController.h"
#include "app/sync/Window/SyncActivationDlg.h"
#include "app/sync/Window/SyncWindowParts.h"
#include "app/sync/Window/ozwrController.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/StubController.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/ScriptedWebEngine.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;

// Members are built in the order they are declared, so the runtime exists before the scripted
// agent and web engine and outlives them. The web engine is optional so that a test can take it
// away and run as if no page could be shown. The dialogs get the address of params, which is where
// their results are read from.
class AccountDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    params.m_signUpUrl = L"https://account.refloom.example/activation/Activation";
    params.m_forgotPasswordUrl = L"https://account.refloom.example/forgot";
    params.SetUsername(L"quill@example.org");
  }

  // Looks only at the direct children of the modal window's content view. Null means that no
  // dialog is up, that no child has the identifier or that the child is not a text field.
  static pf::TextField* field(const char* id) {
    pf::Window* w = pf::Application::shared().modalWindow();
    if (!w) return nullptr;
    for (const auto& view : w->contentView()->subviews())
      if (view->identifier() == id) return dynamic_cast<pf::TextField*>(view.get());
    return nullptr;
  }
  // A failed ASSERT leaves only this helper, so the test goes on after a field was not found.
  static void type(const char* id, const char16_t* text) {
    pf::TextField* f = field(id);
    ASSERT_TRUE(f) << id;
    f->setStringValue(pf::String(text));
  }
  // Each call makes a new dialog, so text typed in an earlier run survives only if it reached
  // params.
  bool runSignIn() {
    auto dialog = pf::make<SyncActivationDlg>();
    dialog->setParams(&params);
    return dialog->doModal();
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::test::ScriptedUserAgent agent;
  std::optional<pf::test::ScriptedWebEngine> pages{std::in_place};
  COZWParams params;
};

TEST_F(AccountDialogsTest, TheSignInDialogAsksForBothFieldsAndFillsTheParametersOnlyOnOK) {
  // With the username preset by SetUp and the password blank, OK has just the password to complain
  // about.
  params.SetPassword(L"");
  // The answers are queued before the dialog runs, because doModal returns only once the dialog
  // has ended.
  agent.expect(Ask::modalWindow(SyncActivationDlg::kNibName))
      .during([&] {
        EXPECT_EQ(field("email")->stringValue().displayUtf8(), "quill@example.org");
        EXPECT_TRUE(field("password")->isSecure());
        type("email", u"fen@example.org");
      })
      .click("OK");
  agent.expect(Ask::alert().message("Refloom").informative("Password cannot be empty"));
  // The dialog stays up until the user cancels.
  agent.expect(Ask::any()).click("Cancel");
  EXPECT_FALSE(runSignIn());
  agent.verify();
  EXPECT_FALSE(params.isValid());
  EXPECT_EQ(params.m_userName, L"quill@example.org");

  // The password is still blank in this run as well, so the alert about the username shows that it
  // is checked first.
  agent.expect(Ask::modalWindow(SyncActivationDlg::kNibName))
      .during([&] { type("email", u""); })
      .click("OK");
  agent.expect(Ask::alert().informative("Username cannot be empty"));
  agent.expect(Ask::any()).click("Cancel");
  EXPECT_FALSE(runSignIn());
  agent.verify();

  // A valid pair of fields followed by Cancel must leave params as they were. The next run types
  // the same password and differs only in the button.
  agent.expect(Ask::modalWindow(SyncActivationDlg::kNibName))
      .during([&] { type("password", u"reed-bed-3"); })
      .click("Cancel");
  EXPECT_FALSE(runSignIn());
  EXPECT_FALSE(params.isValid());
  EXPECT_EQ(params.m_password, L"");

  agent.expect(Ask::modalWindow(SyncActivationDlg::kNibName))
      .during([&] { type("password", u"reed-bed-3"); })
      .click("OK");
  EXPECT_TRUE(runSignIn());
  EXPECT_TRUE(params.isValid());
  EXPECT_EQ(params.m_password, L"reed-bed-3");
}

// Covers three sign-ups started from the sign-in dialog: one that is completed, one cancelled and
// one closed by the close box. In each the web dialog's result becomes the sign-in's own, so no
// second click on the sign-in dialog is scripted.
TEST_F(AccountDialogsTest, SignUpFillsTheSignInDialogFromThePageThatCommitted) {
  using Call = pf::test::ScriptedWebEngine::Call;
  // The options are installed for the whole process, not for one dialog. They are put back to
  // defaults right after the run so that later tests don't inherit the certificate file.
  SyncTransportOptions transport;
  transport.caFile = "/etc/refloom-test/account-authority.pem";
  SyncTransportOptions::Install(transport);
  // The page's calls in the order it makes them. One answer is recorded for each, so answers[2]
  // below belongs to getUserId and must return the name that setUserId has just stored.
  pages->script.calls = {Call{"validPage", std::nullopt}, Call{"setUserId", u"alder@example.org"},
                         Call{"getUserId", std::nullopt}, Call{"setPassword", u"willow-9"},
                         Call{"nslog", u"committing"},    Call{"commit", std::nullopt}};
  // The account site's pages open links in the user's browser, web addresses only.
  pages->script.newWindows = {"https://account.refloom.example/terms", "file:///etc/passwd"};
  pages->script.alerts = {u"Welcome aboard."};
  pf::test::RecordingWorkspace desktop;
  agent.expect(Ask::modalWindow(SyncActivationDlg::kNibName)).click("Sign Up");
  // The scripted page plays before the window comes up: its alert is asked first.
  agent.expect(Ask::alert().message("Refloom Web Registration").informative("Welcome aboard."));
  agent.expect(Ask::modalWindow(ozwrController::kNibName)).click("Done");
  EXPECT_TRUE(runSignIn());
  SyncTransportOptions::Install({});
  // The loaded address is m_signUpUrl with a slash and the client id query appended.
  EXPECT_EQ(pages->loaded,
            (std::vector<std::string>{"https://account.refloom.example/activation/Activation/"
                                      "?clientid=Q7xKpL2vRt9NmWc4HsDyB8e"}));
  ASSERT_EQ(pages->settings.size(), 1u);
  EXPECT_EQ(pages->settings[0].scriptObject, "external");
  // Pins the number of methods offered to the page, of which the script calls six. Adding or
  // removing one has to be matched here.
  EXPECT_EQ(pages->settings[0].scriptMethods.size(), 10u);
  EXPECT_EQ(pages->settings[0].trustedCertificates, "/etc/refloom-test/account-authority.pem");
  ASSERT_EQ(pages->answers.size(), 6u);
  EXPECT_EQ(pages->answers[2], std::optional<std::u16string>(u"alder@example.org"));
  EXPECT_EQ(desktop.openedURLs, std::vector<std::string>{"https://account.refloom.example/terms"});
  EXPECT_TRUE(params.isValid());
  EXPECT_EQ(params.m_userName, L"alder@example.org");
  EXPECT_EQ(params.m_password, L"willow-9");

  // A sign-up the user cancels cancels the sign-in too.
  pages->script = {};
  // The page sets a user id but never commits, and the fresh script has no alert, so only the two
  // windows are expected.
  pages->script.calls = {Call{"validPage", std::nullopt}, Call{"setUserId", u"other@example.org"}};
  COZWParams before = params;
  agent.expect(Ask::modalWindow(SyncActivationDlg::kNibName)).click("Sign Up");
  agent.expect(Ask::modalWindow(ozwrController::kNibName)).click("Cancel");
  // The completed sign-up left this true. Without the reset the check after the cancelled run
  // would fail for the wrong reason.
  params.m_valid = false;
  EXPECT_FALSE(runSignIn());
  EXPECT_EQ(params.m_userName, before.m_userName);
  EXPECT_FALSE(params.isValid());

  // So does one the user closes with the window's close box, after the page committed.
  pages->script.calls.push_back(Call{"commit", std::nullopt});
  // The script still holds the two earlier calls, so this page declares itself valid, sets a user
  // id and commits. Closing the window must outweigh the commit.
  agent.expect(Ask::modalWindow(SyncActivationDlg::kNibName)).click("Sign Up");
  agent.expect(Ask::modalWindow(ozwrController::kNibName)).during([] {
    pf::Application::shared().modalWindow()->performClose(nullptr);
  });
  EXPECT_FALSE(runSignIn());
  agent.verify();
}

// Runs the web dialog directly, without the sign-in dialog, once per row of a table. A last run
// with an accepted origin shows that the same page calls do succeed there.
TEST_F(AccountDialogsTest, TheWebDialogEndsWithoutAnAccountOnBadPagesAndUntrustedSites) {
  using Call = pf::test::ScriptedWebEngine::Call;
  using Kind = pf::WebLoadError::Kind;
  constexpr const char* kBadPage =
      "The page you are viewing is not a valid Refloom Sync Activation page.  There may be a "
      "problem with the server.  Please try again later.";
  // A complete sign-up, so in the rows that use it the page's origin is the sole cause of the
  // refusal.
  const std::vector<Call> takeOver = {Call{"validPage", std::nullopt},
                                      Call{"setUserId", u"mallory@example.org"},
                                      Call{"commit", std::nullopt}};
  // A load count of 1 means the address was handed to the web engine, and 0 means it was refused
  // beforehand.
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::string origin;
    std::optional<Kind> failure;
    const wchar_t* signUpUrl;
    const char* alert;  // the informative text, or null for the failure's own message
    std::size_t loads;
  };
  const Case cases[] = {
      {"a page that never says it is valid",
       {Call{"setUserId", u"alder@example.org"}},
       {},
       std::nullopt,
       L"https://account.refloom.example/a",
       kBadPage,
       1},
      {"a page of another site is not heard", takeOver, "https://elsewhere.example", std::nullopt,
       L"https://account.refloom.example/a", kBadPage, 1},
      {"nor one of the site over plain HTTP", takeOver, "http://account.refloom.example",
       std::nullopt, L"https://account.refloom.example/a", kBadPage, 1},
      {"nor one on another port", takeOver, "https://account.refloom.example:8443", std::nullopt,
       L"https://account.refloom.example/a", kBadPage, 1},
      {"a certificate the system does not trust is not accepted",
       {},
       {},
       Kind::Certificate,
       L"https://account.refloom.example/a",
       nullptr,
       1},
      {"plain HTTP is not loaded",
       {},
       {},
       std::nullopt,
       L"http://account.refloom.example/a",
       "The account site's address is not a secure address.",
       0},
  };
  // The engine and params are shared by the rows, so the script, the list of loads and the valid
  // flag are reset each time. Otherwise the count of loads would add up from row to row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pages->script = {};
    pages->script.calls = c.calls;
    pages->script.origin = c.origin;
    pages->script.failure = c.failure;
    pages->script.failureText = u"The certificate is not trusted.";
    pages->loaded.clear();
    params.m_signUpUrl = c.signUpUrl;
    params.m_valid = false;
    // A load failure shows its own text as the alert's message, while the other refusals use the
    // title "Error" with the reason as informative text.
    if (c.alert)
      agent.expect(Ask::alert().message("Error").informative(c.alert));
    else
      agent.expect(Ask::alert().message("The certificate is not trusted."));
    // Only the alert is scripted, not a modal window as in the run after the loop: the dialog
    // gives up before there is a window to answer.
    auto dialog = pf::make<ozwrController>();
    dialog->setParams(&params);
    dialog->setSignupMode();
    EXPECT_FALSE(dialog->doModal());
    agent.verify();
    EXPECT_EQ(pages->loaded.size(), c.loads);
    EXPECT_FALSE(params.isValid());
  }

  // The site's own port written out is the site still.
  pages->script = {};
  pages->script.calls = takeOver;
  // Host names ignore case and 443 is the default port of HTTPS, so this spelling names the same
  // origin as the sign-up address.
  pages->script.origin = "https://ACCOUNT.refloom.example:443";
  params.m_signUpUrl = L"https://account.refloom.example/a";
  agent.expect(Ask::modalWindow(ozwrController::kNibName)).click("Done");
  auto dialog = pf::make<ozwrController>();
  dialog->setParams(&params);
  dialog->setSignupMode();
  EXPECT_TRUE(dialog->doModal());
  EXPECT_TRUE(params.isValid());
  EXPECT_EQ(params.m_userName, L"mallory@example.org");
}

TEST_F(AccountDialogsTest, WithoutADisplayTheSignUpPagesSaySoAndNothingIsSignedUp) {
  // Removes the scripted web engine, leaving nothing that could show a page.
  pages.reset();
  // Registration fills in the callbacks used below, so it has to come before them. They take the
  // address of params as an integer.
  Refloom::OZApplicationParts parts;
  Refloom::SyncWindow::RegisterApplicationParts(parts);
  // The upgrade page and the sign-in dialog's Sign Up say that they need a display.
  constexpr const char* kNeedsDisplay =
      "The account's pages can be shown only on a display. Start Refloom on your desktop to "
      "sign up.";
  agent.expect(Ask::alert().message("Error").informative(kNeedsDisplay));
  EXPECT_FALSE(parts.runOnlineAccountDialog(reinterpret_cast<std::intptr_t>(&params), true));
  agent.expect(Ask::modalWindow(SyncActivationDlg::kNibName)).click("Sign Up");
  agent.expect(Ask::alert().message("Error").informative(kNeedsDisplay));
  EXPECT_FALSE(parts.runSyncActivationDialog(reinterpret_cast<std::intptr_t>(&params)));
  agent.verify();
  EXPECT_FALSE(params.isValid());
  // Zero stands for no parameters: the answer is false, and no dialog is scripted for it.
  EXPECT_FALSE(parts.runSyncActivationDialog(0));
}

TEST_F(AccountDialogsTest, TheChooserListsTheSharedLibrariesByOwnerAndOpensTheChosenOne) {
  apptest::StubController<> app;
  std::vector<std::wstring> opened;
  // Plays the application behind the chooser. A list request is answered by filling the caller's
  // own list, and an open request records the library's id. Each message is unpacked only if its
  // code matches.
  app.onMessage = [&](std::int64_t code, Controller::ParameterVector* v) -> std::int64_t {
    if (auto list = code == Controller::GetSharedLibraryListMsg::kCode
                        ? Controller::GetSharedLibraryListMsg::Unpack(v)
                        : std::nullopt) {
      // The one alder entry sits between two moss entries, so neither sort direction gives the
      // order in which the list arrives.
      list->list->push_back({L"moss@example.org", L"lib-1", L"", false});
      list->list->push_back({L"alder@example.org", L"lib-2", L"", true});
      list->list->push_back({L"moss@example.org", L"lib-3", L"", false});
    } else if (auto open = code == Controller::OpenSharedLibraryMsg::kCode
                               ? Controller::OpenSharedLibraryMsg::Unpack(v)
                               : std::nullopt) {
      opened.push_back(open->library->id);
    }
    return 1;
  };
  // Reads the first column through the table's data source methods, as the table view would, so
  // the displayed text is checked and not just the list behind it.
  auto rows = [](SharedLibraryDialogController& chooser) {
    std::vector<std::string> texts;
    for (long row = 0; row < chooser.numberOfRowsInTableView(*chooser.table); ++row)
      texts.push_back(chooser
                          .tableView_objectValueForTableColumn_row(
                              *chooser.table, *chooser.table->tableColumns()[0], row)
                          .stringValue());
    return texts;
  };

  auto chooser = pf::make<SharedLibraryDialogController>(app.AsBaseController());
  EXPECT_EQ(rows(*chooser), (std::vector<std::string>{"moss@example.org", "alder@example.org",
                                                      "moss@example.org"}));
  // True sorts owners upwards: alder comes before moss, so lib-2 moves to index 0. False reverses
  // that and puts it at index 2.
  chooser->sortLibraryList(true);
  EXPECT_EQ(chooser->libraryList()[0].id, L"lib-2");
  chooser->sortLibraryList(false);
  EXPECT_EQ(chooser->libraryList()[2].id, L"lib-2");
  // The downward sort above left lib-2 in row 2, which is why selecting that row must open it. OK
  // stays disabled until a row is selected.
  agent.expect(Ask::modalWindow(SharedLibraryDialogController::kNibName))
      .during([&] {
        EXPECT_FALSE(chooser->OK->isEnabled());
        chooser->table->selectRowIndexes_byExtendingSelection({2}, false);
        EXPECT_TRUE(chooser->OK->isEnabled());
      })
      .click("OK");
  EXPECT_TRUE(chooser->showDialog());
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"lib-2"}));

  agent.expect(Ask::modalWindow(SharedLibraryDialogController::kNibName)).click("Cancel");
  EXPECT_FALSE(pf::make<SharedLibraryDialogController>(app.AsBaseController())->showDialog());
  // Still the one library opened in the first run, so Cancel sent no open request.
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
