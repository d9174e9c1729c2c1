// A library window that syncs with its account on the loopback sync service, on a real display
// (the process's own Xvfb with a window manager): after a run started with the Sync Status
// row's Sync Now button, the row shows the library's status report in the list's place; the
// group another member shares with the account then shows its link in the shared-groups panel,
// also in the list's place, and the references come back with All References. A screenshot of
// each is kept in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/Groups/OZSharedGroupsViewController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/Sync/SyncStatusViewController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CSyncController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/StackView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextView.h"

namespace {

constexpr char kStatusUser[] = "marlo@example.org";
constexpr char kStatusPassword[] = "estuary-9";

class SyncStatusOnScreen : public apptest::OnScreenTest {
 protected:
  SyncStatusOnScreen() : OnScreenTest("Synced Shore.ozk") {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    apptest::ClearProxyVariables(proxies);
    SyncTransportOptions transport;
    transport.downloadFolder = downloads.path();
    SyncTransportOptions::Install(transport);
    service.WithAccount([](SyncTestService::SyncTestAccount& account) {
      account.AddUser(kStatusUser, kStatusPassword, "uid-marlo", "Marlo Quist");
      account.AddUser("ines@example.org", "kelp-3", "uid-ines", "Ines Varga");
      // Another member's library shares one of its groups with this account.
      SyncTestService::SyncTestAccount::Library& theirs = account.LibraryOf("uid-ines");
      theirs.ownerUid = "uid-ines";
      SyncTestService::SyncTestAccount::Group tidePools;
      tidePools.guid = "7D1A6E0C-5B2F-4C8E-9A41-3F0B2C6D8E17";
      tidePools.name = "Tide Pool Survey";
      tidePools.sharedWith[kStatusUser] = true;
      theirs.groups[tidePools.guid] = tidePools;
    });
    OnScreenTest::SetUp();
    if (HasFatalFailure() || !library) return;
    // The library's account and sync calls go to the loopback service.
    apptest::UseSyncService(*library, service.Url());
  }

  // The account is set up in this home's preferences, so Sync Now signs in without asking.
  void prepare() override {
    Common::Preferences::strSyncUserName = pf::utf8ToWideReplacing(kStatusUser).c_str();
    Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(kStatusPassword).c_str();
  }

  // No compressed copy before the first run; any other question is noted and answered as
  // offered.
  void beforeLaunch() override {
    every(0.05, [this] {
      const std::optional<std::string> text = display->dialogText();
      if (!text) return;
      said.push_back(*text);
      (void)(display->clickDialogButton("No") || display->clickDialogButton("OK") ||
             display->clickDialogButton("Cancel"));
    });
  }

  LibraryRecordList& list() { return *library->libraryRecordList(); }

  // A click on the groups pane's first row whose text holds the words.
  void clickGroupRow(const std::wstring& words) {
    GroupsPaneController* pane = library->groupsViewController();
    GroupsView* outline = nullptr;
    window->contentView()->visit([&](pf::View& v) {
      if (!outline) outline = dynamic_cast<GroupsView*>(&v);
    });
    ASSERT_TRUE(pane && outline);
    for (long row = 0; row < long(pane->rowCount()); ++row)
      if (pane->rowText(row).find(words) != std::wstring::npos) {
        ASSERT_TRUE(
            display->click(*window, apptest::CentreInWindow(*outline, outline->rectOfRow(row))));
        return;
      }
    FAIL() << "no group row holds the words; rows: " << pane->dumpRows();
  }

  bool groupRowHolds(const std::wstring& words) {
    GroupsPaneController* pane = library->groupsViewController();
    for (long row = 0; pane && row < long(pane->rowCount()); ++row)
      if (pane->rowText(row).find(words) != std::wstring::npos) return true;
    return false;
  }

  std::string statusText() {
    return list().syncStatusViewController()->textView()->string().displayUtf8();
  }

  pf::test::ScopedEnv proxies;
  pf::test::MemoryKeychain::Installed keychain;
  pf::test::TempDir downloads{"refloom-status-downloads"};
  SyncTestService::Service service;
  std::vector<std::string> said;
};

TEST_F(SyncStatusOnScreen, AfterASyncTheStatusRowShowsTheReportAndTheSharedGroupItsLink) {
  ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
  clickGroupRow(L"Sync Status");
  ASSERT_TRUE(display->runUntil([&] { return list().shownView() == 4; }));
  pf::View* syncNow = nullptr;
  window->contentView()->visit([&](pf::View& v) {
    if (v.identifier() == "SyncNow" && !v.isHiddenOrHasHiddenAncestor()) syncNow = &v;
  });
  ASSERT_TRUE(syncNow);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*syncNow, syncNow->bounds())));

  // The run ends with the account's activity feed, and the shared group has its row.
  auto journalHas = [&](const std::string& function) {
    const auto journal = service.Journal();
    return std::any_of(journal.begin(), journal.end(), [&](const auto& entry) {
      return std::find(entry.functions.begin(), entry.functions.end(), function) !=
             entry.functions.end();
    });
  };
  ASSERT_TRUE(display->runUntil(
      [&] {
        return journalHas("ActivityFeed.getActivityFeed") &&
               library->syncProgress().message.empty() && groupRowHolds(L"Tide Pool Survey");
      },
      60))
      << "said: " << ::testing::PrintToString(said);

  // The status row, shown all along, now reports the library's sync in the list's place.
  SyncStatusViewController& status = *list().syncStatusViewController();
  ASSERT_TRUE(display->runUntil(
      [&] {
        const std::string text = statusText();
        return text.find("Sync Details") != std::string::npos &&
               text.find(kStatusUser) != std::string::npos;
      },
      30))
      << statusText();
  const std::string report = statusText();
  for (const char* part : {"Last sync: ", "Local Library", "Online Library", "Limits",
                           "References: ", "Attachment storage: "})
    EXPECT_NE(report.find(part), std::string::npos) << part << " in " << report;
  EXPECT_EQ(report.find("Synchronize your data"), std::string::npos) << report;
  EXPECT_FALSE(status.view()->isHiddenOrHasHiddenAncestor());
  EXPECT_GT(status.view()->bounds().height(), 100);
  EXPECT_TRUE(list().table()->isHiddenOrHasHiddenAncestor());
  shot("sync-status-after-sync.png");

  // The shared group: its link in the list's place, the status gone.
  clickGroupRow(L"Tide Pool Survey");
  ASSERT_TRUE(display->runUntil([&] { return list().shownView() == 5; }));
  OZSharedGroupsViewController& shared = *list().sharedGroupsViewController();
  ASSERT_TRUE(display->runUntil([&] { return !shared.view()->isHiddenOrHasHiddenAncestor(); }));
  EXPECT_EQ(shared.view()->window(), window);
  EXPECT_GT(shared.view()->bounds().height(), 100);
  EXPECT_TRUE(status.view()->isHiddenOrHasHiddenAncestor());
  EXPECT_TRUE(list().table()->isHiddenOrHasHiddenAncestor());
  ASSERT_EQ(shared.stackView()->arrangedSubviews().size(), 1u);
  auto* link = dynamic_cast<pf::Button*>(shared.stackView()->arrangedSubviews().front().get());
  ASSERT_TRUE(link);
  EXPECT_NE(link->title().displayUtf8().find("Tide Pool Survey"), std::string::npos);
  EXPECT_FALSE(link->isHiddenOrHasHiddenAncestor());
  // Drawn as a line of the panel, inside it.
  EXPECT_GT(link->frame().height(), 10);
  EXPECT_GT(link->frame().width(), 100);
  EXPECT_LE(link->frame().maxY(), shared.view()->bounds().height());
  // Its text in the link colour: the ink inside it is blue, not the dark grey of plain text.
  display->redraw(*window);
  const std::optional<pf::Rect> content = display->shownContentRect(*window);
  const std::vector<std::uint32_t> pixels = display->shownPixels(*window);
  ASSERT_TRUE(content);
  const long width = long(content->width()), height = long(content->height());
  ASSERT_EQ(pixels.size(), std::size_t(width * height));
  const pf::Point a = link->convertPointTo(pf::Point{0, 0}, nullptr);
  const pf::Point b =
      link->convertPointTo(pf::Point{link->bounds().width(), link->bounds().height()}, nullptr);
  long ink = 0, blue = 0;
  for (long y = long(std::min(a.y, b.y)); y < long(std::max(a.y, b.y)); ++y)
    for (long x = long(std::min(a.x, b.x)); x < long(std::max(a.x, b.x)); ++x) {
      const long row = height - 1 - y;
      if (x < 0 || x >= width || row < 0 || row >= height) continue;
      const std::uint32_t c = pixels[std::size_t(row * width + x)];
      const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), bl = int(c & 0xFF);
      if (std::max({r, g, bl}) - std::min({r, g, bl}) < 40 && r > 160) continue;  // background
      ++ink;
      if (bl > r + 60) ++blue;
    }
  EXPECT_GT(ink, 20);
  EXPECT_GT(blue * 10, ink * 8) << blue << " of " << ink;
  shot("sync-shared-group-panel.png");

  // The references again, both views out of the way.
  clickGroupRow(L"All References");
  ASSERT_TRUE(display->runUntil([&] { return list().shownView() == 0; }));
  EXPECT_TRUE(shared.view()->isHiddenOrHasHiddenAncestor());
  EXPECT_TRUE(status.view()->isHiddenOrHasHiddenAncestor());
  EXPECT_FALSE(list().table()->isHiddenOrHasHiddenAncestor());
  // Choosing the shared group fetches its references in a run of its own: the test ends
  // once it has ended and no other is queued behind it (idle alone holds before it begins).
  auto* sync = library->libraryController()->FindSubController<CSyncController>();
  ASSERT_TRUE(sync);
  EXPECT_TRUE(display->runUntil([&] { return sync->IsIdle() && sync->PendingTasks().empty(); }, 60))
      << sync->PendingTasks().size() << " steps pending";
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
