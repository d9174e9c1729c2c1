// Web pages in the program's windows, on a real display (the process's own Xvfb with a
// window manager) with the browser engine the display loads, against web servers on
// loopback: Find Full Text's sign-in page, its form filled and sent by typing into it, the
// cookie the campus sets then fetching the PDF of the next search; the account's sign-up page
// from the sync sign-in dialog's Sign Up, over HTTPS whose certificate must be trusted; and
// the same page as the upgrade page that sharing opens for an account still to register.
// Screenshots of each page are kept in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/Sync/ShareLibraryController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CSyncController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "formats/webcall/testsupport/FullTextTestRules.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/Preferences.h"
#include "pf/Base64.h"
#include "pf/CookieStorage.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TableView.h"
#include "pf/ui/WebView.h"

namespace {

using SyncTestService::JournalEntry;
using SyncTestService::Page;

double WebPagesNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The web view of a window, if it has one.
pf::WebView* WebViewIn(pf::Window& w) {
  pf::WebView* found = nullptr;
  if (pf::View* content = w.contentView())
    content->visit([&](pf::View& v) {
      if (!found) found = dynamic_cast<pf::WebView*>(&v);
    });
  return found;
}

// A point of the page as its own layout places it (CSS pixels from its top left corner), in
// the window's coordinates.
pf::Point PagePoint(const pf::WebView& view, double x, double y) {
  return view.convertPointTo(pf::Point{x, view.bounds().height() - y}, nullptr);
}

pf::Button* ButtonTitled(pf::Window& w, const std::string& title) {
  for (pf::Button* b : w.buttons())
    if (b->title().displayUtf8() == title) return b;
  return nullptr;
}

// The requests the server had for a path, of a method.
std::vector<JournalEntry> Requests(const SyncTestService::Service& server, const std::string& path,
                                   const std::string& method) {
  std::vector<JournalEntry> found;
  for (const JournalEntry& e : server.Journal())
    if (e.path == path && e.method == method) found.push_back(e);
  return found;
}

std::string FormField(const JournalEntry& e, const std::string& name) {
  const auto it = e.form.find(name);
  return it == e.form.end() ? std::string() : it->second;
}

// What the program on the screen with pages to show shares: dialogs answered as offered
// (their texts kept), and the steps of a test run from a timer, which also runs inside the
// modal runs of the windows that show the pages.
class WebPagesOnScreen : public apptest::OnScreenTest {
 protected:
  explicit WebPagesOnScreen(std::string libraryName) : OnScreenTest(std::move(libraryName)) {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    apptest::ClearProxyVariables(proxies);
    pf::CookieStorage::shared().clear();
    OnScreenTest::SetUp();
  }

  void beforeLaunch() override {
    every(0.05, [this] {
      if (const std::optional<std::string> text = display->dialogText()) {
        if (onDialog && onDialog(*text)) {
          onDialog = nullptr;
          return;
        }
        said.push_back(*text);
        (void)(display->clickDialogButton("No") || display->clickDialogButton("OK") ||
               display->clickDialogButton("Continue") || display->clickDialogButton("Find"));
        return;
      }
      if (step) step();
    });
  }

  // The modal window up now with a page shown on the screen, loaded and drawn: its web view.
  pf::WebView* shownPage(const std::string& url) {
    pf::Window* modal = pf::Application::shared().modalWindow();
    pf::WebView* page = modal ? WebViewIn(*modal) : nullptr;
    if (!page || !display->isShown(*modal) || page->isLoading() ||
        page->mainFrameURL().rfind(url, 0) != 0)
      return nullptr;
    // Drawn: text of the page's is on the screen.
    const pf::Rect b = page->bounds();
    return apptest::InkDrawnIn(
               *display, *modal, *page,
               pf::Rect(b.minX(), b.minY() + b.height() / 2, b.width(), b.height() / 2))
               ? page
               : nullptr;
  }

  // Types into the page's field whose centre is at (x, y) of the page's layout.
  void typeInto(pf::Window& w, const pf::WebView& page, double x, double y,
                const std::u16string& text) {
    EXPECT_TRUE(display->click(w, PagePoint(page, x, y)));
    display->processEvents();
    EXPECT_TRUE(display->type(w, text));
  }

  // Waits (from the step timer) until the condition has held for a while: what the engine
  // draws reaches the screen a little after it says so.
  bool settled(const std::function<bool()>& condition, double seconds = 0.4) {
    if (!condition()) {
      since = 0;
      return false;
    }
    if (since == 0) since = WebPagesNow();
    if (WebPagesNow() - since < seconds) return false;
    since = 0;
    return true;
  }

  pf::test::ScopedEnv proxies;
  std::function<void()> step;
  std::function<bool(const std::string&)> onDialog;
  std::vector<std::string> said;
  double since = 0;
};

// --- Find Full Text's sign-in

constexpr char kCampusUser[] = "ada.fenwick";
constexpr char kCampusPassword[] = "estuary-4";
constexpr char kCampusCookie[] = "campus_session=granted-7";
constexpr char kCampusDoi[] = "10.5555/found-tides";

// The campus's sign-in page: fields where the test clicks, at fixed places of the page.
constexpr char kCampusSignIn[] = R"(<!DOCTYPE html>
<html><head><title>Campus Library</title><style>
body { font-family: sans-serif; margin: 0; }
h1 { position: absolute; left: 16px; top: 0; margin: 12px 0; font-size: 24px; }
label { position: absolute; left: 16px; font-size: 16px; }
input { position: absolute; left: 140px; width: 240px; height: 24px; font-size: 16px; }
button { position: absolute; left: 140px; top: 150px; font-size: 16px; }
</style></head><body>
<h1>Campus Library</h1>
<form method="post" action="/login">
<label style="top: 64px">User name</label><input id="user" name="user" style="top: 60px">
<label style="top: 104px">Password</label><input id="password" name="password" type="password" style="top: 100px">
<button type="submit">Sign in</button>
</form>
<p style="position: absolute; top: 200px; left: 16px">Members of the university sign in to read the journals it subscribes to.</p>
</body></html>)";

class FindFullTextSignInOnScreen : public WebPagesOnScreen {
 protected:
  FindFullTextSignInOnScreen() : WebPagesOnScreen("Campus.ozk") {}

  void prepare() override {
    campus.ServeCalls("/login", [](const JournalEntry& e) -> Page {
      if (e.method != "POST") return {200, "text/html", kCampusSignIn, {}, false};
      if (FormField(e, "user") != kCampusUser || FormField(e, "password") != kCampusPassword)
        return {200, "text/html", "<h1>The name or the password is wrong.</h1>", {}, false};
      return {200,
              "text/html",
              "<html><body style=\"font-family: sans-serif\"><h1>Campus Library</h1>"
              "<p>Signed in as Ada Fenwick. You may close this page.</p></body></html>",
              {{"Set-Cookie", std::string(kCampusCookie) + "; Path=/; HttpOnly"}},
              false};
    });
    const std::string name = "found-tides";
    campus.ServePage(std::string("/doi/") + kCampusDoi,
                     {302, "text/html", "", {{"Location", "/landing/" + name}}, false});
    campus.ServePage("/landing/" + name,
                     {200, "text/html", "<a href=\"/files/" + name + ".pdf\">PDF</a>", {}, false});
    // The publisher's PDF is for those signed in at the campus.
    campus.ServeCalls("/files/" + name + ".pdf", [](const JournalEntry& e) -> Page {
      const auto cookie = e.headers.find("cookie");
      if (cookie == e.headers.end() || cookie->second.find(kCampusCookie) == std::string::npos)
        return {403, "text/html", "<h1>Sign in first</h1>", {}, false};
      return {200, "application/pdf", "%PDF-1.4\n% tides, for members\n", {}, false};
    });
    SyncTestService::FullTextRulesParts parts;
    const std::string signature = SyncTestService::FullTextPdfSignature();
    parts.signatures = signature;
    scratch.write("rules.b64",
                  pf::base64Encode(SyncTestService::FullTextRulesDocument(campus.Origin(), parts)));
    ScrapingRules::ResourceCopyPath() = (scratch / "rules.b64").wstring();
    CFindFullTextTasks::ResetForTesting();
    // The campus's server knows no links service: the rules above are used.
    CFindFullTextTasks::SetWebServerForTesting(pf::utf8ToWideReplacing(campus.Origin()));
    namespace P = Common::Preferences;
    P::strFindFullTextAuthenticateUrl = pf::utf8ToWideReplacing(campus.Origin() + "/login").c_str();
    P::bFindFullTextUseDOI = true;
    P::bFindFullTextUseOrvikLinks = false;
    P::bFindFullTextUsePubMed = false;
    P::bFindFullTextUseOpenURL = false;
  }

  void TearDown() override {
    quitDroppingUnsavedWork();
    campus.Stop();
    OnScreenTest::TearDown();
    CFindFullTextTasks::ResetForTesting();
    CFindFullTextTasks::SetWebServerForTesting({});
    ScrapingRules::ResourceCopyPath().clear();
  }

  bool foundPdf() {
    GroupsPaneController* pane = library->groupsViewController();
    for (long row = 0; pane && row < long(pane->rowCount()); ++row)
      if (pane->rowText(row).rfind(L"Found PDF", 0) == 0) return true;
    return false;
  }

  pf::test::TempDir scratch{"refloom-web-pages-rules"};
  SyncTestService::Service campus;
};

bool ShowsAProgressIndicator(pf::View& content) {
  bool shows = false;
  content.visit([&](pf::View& v) {
    if (dynamic_cast<pf::ProgressIndicator*>(&v) && !v.isHiddenOrHasHiddenAncestor()) shows = true;
  });
  return shows;
}

TEST_F(FindFullTextSignInOnScreen, TheCampusSignInTypedInItsPageSetsTheCookieThatFetchesThePdf) {
  // The first reference has a DOI that the publisher's PDF answers.
  LibraryRecordList& shown = list();
  const std::string id = shown.recordIDAtRow(0);
  OZRecord stored;
  library->readRecord_record(id.c_str(), &stored);
  stored.SetField(HVServices::Fields::kDoi,
                  CStyledString(pf::utf8ToWideReplacing(kCampusDoi).c_str()));
  ASSERT_EQ(StoreXML(library->getUserDatabase().get(), id.c_str(), stored, false), id);
  pf::TableView& table = *shown.table();
  ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(0))));
  ASSERT_TRUE(display->runUntil([&] { return shown.selectedRows().size() == 1; }));

  // Find Full Text asks for the sign-in first: the campus's page, in the window's web view.
  enum class Stage { Page, Sent, SignedIn, Searching } stage = Stage::Page;
  bool drawnAsPage = false;
  const std::string signIn = campus.Origin() + "/login";
  step = [&] {
    pf::Window* modal = pf::Application::shared().modalWindow();
    switch (stage) {
      case Stage::Page:
        if (pf::WebView* page = shownPage(signIn);
            page && settled([&] { return shownPage(signIn); })) {
          shot(*modal, "web-find-full-text-sign-in.png");
          EXPECT_FALSE(ShowsAProgressIndicator(*modal->contentView()))
              << "the page has loaded: no wheel is left by the buttons";
          // The form's fields, at the places the page's layout gives them.
          typeInto(*modal, *page, 260, 72, pf::utf8ToUtf16Replacing(kCampusUser));
          typeInto(*modal, *page, 260, 112, pf::utf8ToUtf16Replacing(kCampusPassword) + u"\r");
          stage = Stage::Sent;
        }
        break;
      case Stage::Sent:
        if (!Requests(campus, "/login", "POST").empty() && shownPage(signIn) &&
            settled([&] { return shownPage(signIn) != nullptr; })) {
          drawnAsPage = true;
          shot(*modal, "web-find-full-text-signed-in.png");
          stage = Stage::SignedIn;
        }
        break;
      case Stage::SignedIn:
        // Continue: the search starts.
        if (pf::Button* go = modal ? ButtonTitled(*modal, "Continue") : nullptr) {
          EXPECT_TRUE(display->click(*modal, apptest::CentreInWindow(*go, go->bounds())));
          stage = Stage::Searching;
        }
        break;
      case Stage::Searching:
        break;
    }
  };
  ASSERT_TRUE(display->clickToolbarItem(*window, "Find Full Text"));
  ASSERT_TRUE(display->runUntil([&] { return stage == Stage::Searching; }, 90))
      << "stage " << int(stage) << "; dialogs: " << ::testing::PrintToString(said);
  step = nullptr;
  EXPECT_TRUE(drawnAsPage);

  // What was typed in the page went to the campus in its form.
  const std::vector<JournalEntry> posts = Requests(campus, "/login", "POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(FormField(posts[0], "user"), kCampusUser);
  EXPECT_EQ(FormField(posts[0], "password"), kCampusPassword);
  // The cookie the campus set is the session's, and the search's download sends it.
  const std::optional<pf::Url> origin = pf::Url::parse(campus.Origin() + "/files/");
  ASSERT_TRUE(origin);
  EXPECT_EQ(pf::CookieStorage::headerValue(pf::CookieStorage::shared().cookiesForUrl(*origin)),
            kCampusCookie);
  ASSERT_TRUE(display->runUntil(
      [&] { return foundPdf() && CFindFullTextTasks::ActiveTaskCount() == 0; }, 90))
      << "dialogs: " << ::testing::PrintToString(said);
  const std::vector<JournalEntry> pdfs = Requests(campus, "/files/found-tides.pdf", "GET");
  ASSERT_FALSE(pdfs.empty());
  EXPECT_NE(pdfs.back().headers.at("cookie").find(kCampusCookie), std::string::npos);
  // The PDF is the reference's now.
  OZRecord after;
  library->readRecord_record(id.c_str(), &after);
  EXPECT_NE(after.GetField(HVServices::Fields::kFileAttachments).text.find(L".pdf"),
            std::wstring::npos);
}

// --- the account's pages

constexpr char kNewUser[] = "alder@example.org";
constexpr char kNewPassword[] = "willow-9";
constexpr char kUpgradeUser[] = "fen@example.org";
constexpr char kUpgradePassword[] = "reed-bed-3";

// The account site's sign-up page: it tells the program that it is a valid page, and its form
// at fixed places.
constexpr char kSignUpPage[] = R"(<!DOCTYPE html>
<html><head><title>Refloom Account</title>
<script>external.validPage();</script><style>
body { font-family: sans-serif; margin: 0; }
h1 { position: absolute; left: 16px; top: 0; margin: 12px 0; font-size: 24px; }
label { position: absolute; left: 16px; font-size: 16px; }
input { position: absolute; left: 140px; width: 260px; height: 24px; font-size: 16px; }
button { position: absolute; left: 140px; top: 150px; font-size: 16px; }
</style></head><body>
<h1>Your Refloom account</h1>
<form method="post" action="/activate/register">
<label style="top: 64px">E-mail</label><input id="email" name="email" style="top: 60px">
<label style="top: 104px">Password</label><input id="password" name="password" type="password" style="top: 100px">
<button type="submit">Create account</button>
</form>
<p style="position: absolute; top: 200px; left: 16px">Sync keeps your library on all your computers.</p>
</body></html>)";

// Text for a script's string literal.
std::string ScriptLiteral(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\' || c == '<') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The page after the form: it hands the account to the program and shows what the program
// has been given, read back through the same bridge.
Page AccountCreatedPage(const JournalEntry& e) {
  const std::string email = FormField(e, "email"), password = FormField(e, "password");
  return {200,
          "text/html",
          "<html><head><script>external.validPage(); external.setUserId(" + ScriptLiteral(email) +
              "); external.setPassword(" + ScriptLiteral(password) +
              "); external.commit();</script></head><body style=\"font-family: sans-serif\">"
              "<h1>Welcome to Refloom</h1><p>Your account <b id=\"who\"></b> is ready.</p>"
              "<script>document.getElementById('who').textContent = external.getUserId();"
              "</script></body></html>",
          {},
          false};
}

// The account site and the sync service on one loopback HTTPS server, whose certificate the
// program trusts as the sync service's (the file of certificates it is given); a second
// certificate that nobody trusts.
struct AccountSite {
  AccountSite() : service(secured(certs, "site", certificate)) {
    std::string key;
    EXPECT_TRUE(SyncTestService::MakeSelfSignedCertificate((certs / "other").string(), "127.0.0.1",
                                                           {"IP:127.0.0.1"}, untrusted, key));
    service.ServeCalls("/activate/", [](const JournalEntry&) -> Page {
      return {200, "text/html", kSignUpPage, {}, false};
    });
    service.ServeCalls("/activate/register",
                       [](const JournalEntry& e) -> Page { return AccountCreatedPage(e); });
  }
  static SyncTestService::Service::Options secured(pf::test::TempDir& dir, const char* folder,
                                                   std::string& certificate) {
    std::filesystem::create_directories(dir / "other");
    std::filesystem::create_directories(dir / folder);
    SyncTestService::Service::Options options;
    EXPECT_TRUE(SyncTestService::MakeSelfSignedCertificate(
        (dir / folder).string(), "127.0.0.1", {"IP:127.0.0.1"}, options.certificateFile,
        options.keyFile));
    certificate = options.certificateFile;
    return options;
  }
  pf::test::TempDir certs{"refloom-account-site"};
  std::string certificate, untrusted;
  SyncTestService::Service service;
};

class AccountPagesOnScreen : public WebPagesOnScreen {
 protected:
  explicit AccountPagesOnScreen(std::string libraryName)
      : WebPagesOnScreen(std::move(libraryName)) {}

  void SetUp() override {
    // The site's sign-up page is a site setting, read once by the program.
    home.write(".local/share/Refloom/Settings.xml",
               "<?xml version=\"1.0\"?>\n<settings><web><activation>" + site.service.Origin() +
                   "/activate</activation></web></settings>\n");
    trust(site.certificate);
    WebPagesOnScreen::SetUp();
    if (HasFatalFailure() || !library) return;
    apptest::UseSyncService(*library, site.service.Url());
  }

  void TearDown() override {
    quitDroppingUnsavedWork();
    site.service.Stop();
    OnScreenTest::TearDown();
    SyncTransportOptions::Install({});
  }

  // The certificates the sync service's may be signed by.
  void trust(const std::string& file) {
    SyncTransportOptions transport;
    transport.downloadFolder = downloads.path();
    transport.caFile = file;
    SyncTransportOptions::Install(transport);
  }

  // Types the account's address and password into the site's form, and sends it.
  void fillSignUp(pf::Window& dialog, const pf::WebView& page, const char* email,
                  const char* password) {
    typeInto(dialog, page, 270, 72, pf::utf8ToUtf16Replacing(email));
    typeInto(dialog, page, 270, 112, pf::utf8ToUtf16Replacing(password) + u"\r");
  }

  // The account web dialog up now, shown with the site's page.
  pf::WebView* accountPage() { return shownPage(site.service.Origin() + "/activate/"); }
  bool accountCommitted(pf::Window& dialog, const std::string& next) {
    pf::Button* button = ButtonTitled(dialog, next);
    pf::Button* cancel = ButtonTitled(dialog, "Cancel");
    return button && button->isEnabled() && cancel && !cancel->isEnabled() &&
           accountPage() != nullptr;
  }

  // Whether the library's sync runs have ended (binding it to the account starts one), none
  // queued behind them.
  bool syncIdle() {
    auto* sync = library->libraryController()->FindSubController<CSyncController>();
    return sync && sync->IsIdle() && sync->PendingTasks().empty();
  }

  bool called(const std::string& function) {
    for (const JournalEntry& e : site.service.Journal())
      for (const std::string& f : e.functions)
        if (f == function) return true;
    return false;
  }

  pf::test::MemoryKeychain::Installed keychain;
  pf::test::TempDir downloads{"refloom-account-downloads"};
  AccountSite site;
};

class AccountSignUpOnScreen : public AccountPagesOnScreen {
 protected:
  AccountSignUpOnScreen() : AccountPagesOnScreen("Sign Up.ozk") {}

  void prepare() override {
    site.service.WithAccount([](SyncTestService::SyncTestAccount& account) {
      account.AddUser(kNewUser, kNewPassword, "uid-alder", "Alder Quayle");
    });
  }
};

TEST_F(AccountSignUpOnScreen, SignUpFromTheSyncSignInShowsTheSitesPageOnlyOverATrustedCertificate) {
  const long statusRow = groupRow(L"Sync Status");
  ASSERT_GE(statusRow, 0);
  GroupsView& outline = *pane().outline();
  ASSERT_TRUE(
      display->click(*window, apptest::CentreInWindow(outline, outline.rectOfRow(statusRow))));
  ASSERT_TRUE(display->runUntil([&] { return list().shownView() == 4; }));
  pf::View* syncNow = nullptr;
  window->contentView()->visit([&](pf::View& v) {
    if (v.identifier() == "SyncNow" && !v.isHiddenOrHasHiddenAncestor()) syncNow = &v;
  });
  ASSERT_TRUE(syncNow);
  // The sign-in dialog (the one with Sign Up) that Sync Now asks, when it is on the screen.
  auto signInShown = []() -> pf::Window* {
    pf::Window* modal = pf::Application::shared().modalWindow();
    return modal && ButtonTitled(*modal, "Sign Up") && !WebViewIn(*modal) ? modal : nullptr;
  };

  // A site whose certificate nothing trusts: the page is never loaded, and the user is told.
  trust(site.untrusted);
  std::string refused;
  bool signUpAsked = false;
  onDialog = [&](const std::string& text) {
    refused = text;
    (void)display->clickDialogButton("OK");
    return true;
  };
  step = [&] {
    pf::Window* signIn = signInShown();
    if (signUpAsked || !signIn || !display->isShown(*signIn)) return;
    pf::Button& signUp = *ButtonTitled(*signIn, "Sign Up");
    signUpAsked = display->click(*signIn, apptest::CentreInWindow(signUp, signUp.bounds()));
  };
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*syncNow, syncNow->bounds())));
  ASSERT_TRUE(display->runUntil(
      [&] { return signUpAsked && !onDialog && !pf::Application::shared().modalWindow(); }, 60))
      << "dialogs: " << ::testing::PrintToString(said);
  EXPECT_FALSE(refused.empty());
  EXPECT_NE(refused.find("The certificate of 127.0.0.1 is not trusted"), std::string::npos)
      << refused;
  EXPECT_TRUE(Requests(site.service, "/activate/", "GET").empty());
  EXPECT_TRUE(
      std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncPassword)).empty());

  // Trusted as the sync service's: the page, its form typed and sent, the account handed over.
  trust(site.certificate);
  enum class Stage { SignIn, Page, Committed, Done } stage = Stage::SignIn;
  step = [&] {
    pf::Window* modal = pf::Application::shared().modalWindow();
    switch (stage) {
      case Stage::SignIn:
        if (pf::Window* signIn = signInShown(); signIn && display->isShown(*signIn)) {
          pf::Button& signUp = *ButtonTitled(*signIn, "Sign Up");
          if (display->click(*signIn, apptest::CentreInWindow(signUp, signUp.bounds())))
            stage = Stage::Page;
        }
        break;
      case Stage::Page:
        if (pf::WebView* page = accountPage(); page && settled([&] { return accountPage(); })) {
          shot(*modal, "web-account-sign-up.png");
          EXPECT_FALSE(ShowsAProgressIndicator(*modal->contentView())) << "the page has loaded";
          fillSignUp(*modal, *page, kNewUser, kNewPassword);
          stage = Stage::Committed;
        }
        break;
      case Stage::Committed:
        // Opened from Sync, the dialog's button syncs.
        if (modal && settled([&] { return accountCommitted(*modal, "Sync"); })) {
          shot(*modal, "web-account-signed-up.png");
          pf::Button& sync = *ButtonTitled(*modal, "Sync");
          if (display->click(*modal, apptest::CentreInWindow(sync, sync.bounds())))
            stage = Stage::Done;
        }
        break;
      case Stage::Done:
        break;
    }
  };
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*syncNow, syncNow->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return stage == Stage::Done; }, 90))
      << "stage " << int(stage) << "; dialogs: " << ::testing::PrintToString(said);
  step = nullptr;
  // The form went to the site; the sign-in dialog took the account and signed in with it.
  const std::vector<JournalEntry> posts = Requests(site.service, "/activate/register", "POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(FormField(posts[0], "email"), kNewUser);
  ASSERT_TRUE(display->runUntil(
      [&] { return called("UserStore.authenticate") && !pf::Application::shared().modalWindow(); },
      60))
      << "dialogs: " << ::testing::PrintToString(said);
  EXPECT_TRUE(display->runUntil([&] { return syncIdle(); }, 60));
  EXPECT_EQ(
      pf::wideToUtf8Replacing(static_cast<const wchar_t*>(Common::Preferences::strSyncUserName)),
      kNewUser);
  EXPECT_EQ(
      pf::wideToUtf8Replacing(static_cast<const wchar_t*>(Common::Preferences::strSyncPassword)),
      kNewPassword);
}

class AccountUpgradeOnScreen : public AccountPagesOnScreen {
 protected:
  AccountUpgradeOnScreen() : AccountPagesOnScreen("Upgrade.ozk") {}

  // An account that the service wants registered before it is used.
  void prepare() override {
    site.service.WithAccount([](SyncTestService::SyncTestAccount& account) {
      account.AddUser(kUpgradeUser, kUpgradePassword, "uid-fen", "Fen Marsh").registered = false;
    });
    Common::Preferences::strSyncUserName = pf::utf8ToWideReplacing(kUpgradeUser).c_str();
    Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(kUpgradePassword).c_str();
  }
};

TEST_F(AccountUpgradeOnScreen, SharingWithAnAccountToRegisterShowsTheUpgradePageThenTheSheet) {
  ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
  enum class Stage { Page, Sent, Committed, Sheet, Closed } stage = Stage::Page;
  step = [&] {
    pf::Window* modal = pf::Application::shared().modalWindow();
    switch (stage) {
      case Stage::Page:
        if (pf::WebView* page = accountPage(); page && settled([&] { return accountPage(); })) {
          shot(*modal, "web-account-upgrade.png");
          fillSignUp(*modal, *page, kUpgradeUser, kUpgradePassword);
          stage = Stage::Sent;
        }
        break;
      case Stage::Sent:
        // The site registers the account the form names.
        if (!Requests(site.service, "/activate/register", "POST").empty()) {
          site.service.WithAccount([](SyncTestService::SyncTestAccount& account) {
            account.FindUser(kUpgradeUser)->registered = true;
          });
          stage = Stage::Committed;
        }
        break;
      case Stage::Committed:
        if (modal && settled([&] { return accountCommitted(*modal, "Done"); })) {
          pf::Button& done = *ButtonTitled(*modal, "Done");
          (void)display->click(*modal, apptest::CentreInWindow(done, done.bounds()));
          stage = Stage::Sheet;
        }
        break;
      case Stage::Sheet:
        // Registered, the account shares: the sharing sheet comes.
        if (auto* sheet =
                modal ? dynamic_cast<ShareLibraryController*>(modal->windowController()) : nullptr;
            sheet && display->isShown(*modal)) {
          pf::Button& close = *sheet->closeButton;
          if (display->click(*modal, apptest::CentreInWindow(close, close.bounds())))
            stage = Stage::Closed;
        }
        break;
      case Stage::Closed:
        break;
    }
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Share Library..."}));
  ASSERT_TRUE(display->runUntil(
      [&] { return stage == Stage::Closed && !pf::Application::shared().modalWindow(); }, 90))
      << "stage " << int(stage) << "; dialogs: " << ::testing::PrintToString(said);
  step = nullptr;
  const std::vector<JournalEntry> posts = Requests(site.service, "/activate/register", "POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(FormField(posts[0], "email"), kUpgradeUser);
  EXPECT_EQ(FormField(posts[0], "password"), kUpgradePassword);
  EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
  EXPECT_TRUE(display->runUntil([&] { return syncIdle(); }, 60));
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
