// The sharing sheet of a library on a real display (the process's own Xvfb with a window
// manager), opened with File > Share Library... and driven from its own controls against
// the loopback sync service: addresses typed and Invite clicked, then each person's
// permission pop-up: read & write for a member, the invitation sent again and then revoked
// for a pending one. The sheet hangs from the library window; screenshots are kept in
// test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Sync/ShareLibraryController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CSyncController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/Timer.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"

namespace {

constexpr char kSharingOwner[] = "wren@example.org";
constexpr char kSharingPassword[] = "shoal-5";

class SharingSheetOnScreen : public apptest::OnScreenTest {
 protected:
  SharingSheetOnScreen() : OnScreenTest("Shared Estuary.ozk") {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    apptest::ClearProxyVariables(proxies);
    SyncTransportOptions transport;
    transport.downloadFolder = downloads.path();
    SyncTransportOptions::Install(transport);
    service.WithAccount([](SyncTestService::SyncTestAccount& account) {
      account.AddUser(kSharingOwner, kSharingPassword, "uid-wren", "Wren Talbot");
      account.AddUser("ode@example.org", "brine-7", "uid-ode", "Ode Brandvik");
    });
    OnScreenTest::SetUp();
    if (HasFatalFailure() || !library) return;
    apptest::UseSyncService(*library, service.Url());
  }

  void prepare() override {
    Common::Preferences::strSyncUserName = pf::utf8ToWideReplacing(kSharingOwner).c_str();
    Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(kSharingPassword).c_str();
  }

  // The people of the account's library on the service: address, read only, mails sent.
  struct Person {
    std::string email;
    bool readOnly;
    int invitations;
    bool operator==(const Person&) const = default;
  };
  std::vector<Person> people() {
    std::vector<Person> out;
    service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
      for (const auto& m : account.LibraryOf("uid-wren").members)
        out.push_back({m.email, m.readOnly, m.invitationsSent});
    });
    return out;
  }

  pf::test::ScopedEnv proxies;
  pf::test::MemoryKeychain::Installed keychain;
  pf::test::TempDir downloads{"refloom-sharing-sheet-downloads"};
  SyncTestService::Service service;
};

// The row the sheet shows a person in (by what column "0" shows), or -1.
long sharingRowOf(ShareLibraryController& sheet, const std::wstring& shown) {
  const auto& rows = sheet.filteredUserList();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].email == shown) return static_cast<long>(i);
  return -1;
}

// Where a click on a row's permission pop-up lands, in the sheet's window.
pf::Point sharingPermissionCell(ShareLibraryController& sheet, long row) {
  pf::TableView& table = *sheet.table;
  long column = -1;
  for (std::size_t i = 0; i < table.tableColumns().size(); ++i)
    if (table.tableColumns()[i]->identifier() == ShareLibraryController::kPermissionColumn)
      column = static_cast<long>(i);
  return apptest::CentreInWindow(table, table.frameOfCellAtColumn_row(column, row));
}

TEST_F(SharingSheetOnScreen, InviteReinviteRevokeAndPermissionFromTheSheetsOwnControls) {
  ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
  enum class Step {
    Opening,
    Typing,
    Inviting,
    Invited,
    OdeMenu,
    OdeWritable,
    FenMenu,
    Resent,
    RevokeMenu,
    Revoked,
    Closing,
    Done
  } step = Step::Opening;
  bool asSheet = false, hungFromTop = false;
  std::vector<std::string> said, odeEnabled, fenEnabled;
  std::vector<Person> afterInvite, afterPermission, afterResend;
  pf::Ref<pf::Window> sheetWindow;
  every(0.05, [&] {
    // The run that binding the library starts may ask for a compressed copy first: no.
    if (const std::optional<std::string> text = display->dialogText()) {
      if (text->find("sent again") != std::string::npos) said.push_back(*text);
      (void)(display->clickDialogButton("No") || display->clickDialogButton("OK") ||
             display->clickDialogButton("Cancel"));
      return;
    }
    pf::Window* modal = pf::Application::shared().modalWindow();
    auto* sheet =
        modal ? dynamic_cast<ShareLibraryController*>(modal->windowController()) : nullptr;
    if (!sheet || !display->isShown(*modal)) return;
    sheetWindow = pf::Ref<pf::Window>(modal);
    const long ode = sharingRowOf(*sheet, L"Ode Brandvik");
    const long fen = sharingRowOf(*sheet, L"fen@example.org");
    switch (step) {
      case Step::Opening: {
        asSheet = display->isShownAsSheetOf(*modal, *window);
        const pf::Rect parent = window->contentRectForFrameRect(window->frame());
        const pf::Rect own = modal->frame();
        hungFromTop =
            std::abs(own.maxY() - parent.maxY()) < 1 &&
            std::abs(own.minX() + own.width() / 2 - (parent.minX() + parent.width() / 2)) < 1;
        shot(*modal, "sharing-sheet-opened.png");
        pf::TextField& field = *sheet->inviteEmailTokensField;
        (void)display->click(*modal, apptest::CentreInWindow(field, field.bounds()));
        step = Step::Typing;
        break;
      }
      case Step::Typing:
        if (display->type(*modal, u"ode@example.org, fen@example.org")) step = Step::Inviting;
        break;
      case Step::Inviting: {
        pf::Button& invite = *sheet->inviteButton;
        if (!invite.isEnabled()) break;
        (void)display->click(*modal, apptest::CentreInWindow(invite, invite.bounds()));
        step = Step::Invited;
        break;
      }
      case Step::Invited:
        if (ode < 0 || fen < 0) break;
        afterInvite = people();
        shot(*modal, "sharing-sheet-invited.png");
        (void)display->click(*modal, sharingPermissionCell(*sheet, ode));
        step = Step::OdeMenu;
        break;
      case Step::OdeMenu:
        if (display->contextMenuTitles().empty()) break;
        odeEnabled = display->enabledContextMenuTitles();
        (void)display->writeContextMenuScreenshot(
            apptest::ScreenshotPath("sharing-sheet-permission-menu.png").string());
        if (display->chooseContextMenuItem("Read & Write")) step = Step::OdeWritable;
        break;
      case Step::OdeWritable:
        if (ode < 0 || sheet->filteredUserList()[std::size_t(ode)].readOnly) break;
        afterPermission = people();
        (void)display->click(*modal, sharingPermissionCell(*sheet, fen));
        step = Step::FenMenu;
        break;
      case Step::FenMenu:
        if (display->contextMenuTitles().empty()) break;
        fenEnabled = display->enabledContextMenuTitles();
        if (display->chooseContextMenuItem("Resend Invitation")) step = Step::Resent;
        break;
      case Step::Resent:
        if (said.empty()) break;
        afterResend = people();
        (void)display->click(*modal, sharingPermissionCell(*sheet, fen));
        step = Step::RevokeMenu;
        break;
      case Step::RevokeMenu:
        if (display->contextMenuTitles().empty()) break;
        if (display->chooseContextMenuItem("Revoke")) step = Step::Revoked;
        break;
      case Step::Revoked: {
        if (fen >= 0) break;
        shot(*modal, "sharing-sheet-after.png");
        pf::Button& close = *sheet->closeButton;
        (void)display->click(*modal, apptest::CentreInWindow(close, close.bounds()));
        step = Step::Closing;
        break;
      }
      case Step::Closing:
      case Step::Done:
        break;
    }
  });
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Share Library..."}));
  ASSERT_TRUE(display->runUntil(
      [&] { return step == Step::Closing && !pf::Application::shared().modalWindow(); }, 90))
      << "step " << static_cast<int>(step) << ", said " << ::testing::PrintToString(said);

  EXPECT_TRUE(asSheet);
  EXPECT_TRUE(hungFromTop);
  // Typed addresses invite read only (the pop-up's first choice); Ode has an account.
  EXPECT_EQ(afterInvite,
            (std::vector<Person>{{"ode@example.org", true, 1}, {"fen@example.org", true, 1}}));
  // A read-only member's menu: revoke or make writable; no invitation to send again.
  EXPECT_EQ(odeEnabled, (std::vector<std::string>{"Revoke", "Read & Write"}));
  EXPECT_EQ(afterPermission,
            (std::vector<Person>{{"ode@example.org", false, 1}, {"fen@example.org", true, 1}}));
  EXPECT_EQ(fenEnabled, (std::vector<std::string>{"Revoke", "Resend Invitation", "Read & Write"}));
  EXPECT_EQ(afterResend,
            (std::vector<Person>{{"ode@example.org", false, 1}, {"fen@example.org", true, 2}}));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("The invitation was sent again."), std::string::npos) << said[0];
  EXPECT_EQ(people(), (std::vector<Person>{{"ode@example.org", false, 1}}));
  // Closed: the library window has no sheet, and takes input again.
  ASSERT_TRUE(sheetWindow);
  EXPECT_EQ(window->attachedSheet(), nullptr);
  EXPECT_TRUE(display->runUntil([&] { return !display->isShown(*sheetWindow); }));
  shot("sharing-sheet-closed-window.png");

  // Binding the library to the account may have started a sync run: it is closed now.
  pf::Ref<pf::Timer> quitting = pf::Timer::make(0.05, true, [this](pf::Timer&) {
    if (display->dialogText())
      (void)(display->clickDialogButton("Close Now") || display->clickDialogButton("No") ||
             display->clickDialogButton("OK"));
  });
  rt.mainRunLoop().addTimer(quitting, {pf::RunLoop::Common});
  setup.application->terminate();
  quitting->invalidate();
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
