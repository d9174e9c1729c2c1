/*
 * Drives the sync status pane with fake settings, a fake controller and a fake host, so that no
 * real service is involved. An idle notice makes the pane consult the host's flags and perhaps ask
 * it for a status. The fake host only logs the request, so a test delivers the answer itself by
 * calling the pane's completion method with the controller's address. The pane then fetches
 * settings from that controller and builds its report from their texts. Two tests skip the pane's
 * life cycle and call the static report builder directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "app/core/Application/CIdleUpdateTask.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ISettings.h"
#include "app/library/Window/Sync/SyncStatusHost.h"
#include "app/library/Window/Sync/SyncStatusViewController.h"
#include "app/testsupport/core/StubController.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"

namespace {

// A settings object backed by a map from item id to text; its other getters answer false or 0.
class FakeSyncSettings : public Ovalith::CBaseObject<Controller::ISettings> {
 public:
  std::map<std::int64_t, std::wstring> items;
  bool GetLabel(std::wstring&) noexcept override { return false; }
  bool GetDimensions(std::int64_t&, std::int64_t&) noexcept override { return false; }
  bool GetPartCodes(std::int64_t&, std::int64_t&) noexcept override { return false; }
  std::int64_t GetResourceID(std::int64_t, std::int64_t) noexcept override { return 0; }
  bool GetDisplayString(std::int64_t id, std::wstring& text) noexcept override {
    auto it = items.find(id);
    // A missing id returns false and leaves the text untouched, which lets a test leave out single
    // items, such as the error message.
    if (it == items.end()) return false;
    text = it->second;
    return true;
  }
};

// Answers the pane's request for settings and records which sub-kind was requested.
class FakeSyncController : public apptest::StubController<> {
 public:
  std::map<std::int64_t, std::wstring> items;
  std::vector<std::int64_t> subKinds;
  // The controller's address as a message carries it.
  std::int64_t address() {
    // The cast to the base comes first because a base part may lie at another address than the
    // whole object, and the integer keeps only the address it is given.
    return reinterpret_cast<std::int64_t>(static_cast<Controller::CBaseController*>(this));
  }
  bool GetSettings(std::int64_t kind, std::int64_t subKind,
                   Controller::ISettings** settings) override {
    // Another kind is refused before anything is recorded or written to the caller's pointer.
    if (kind != Controller::LibraryWindowPart::kSyncStatus) return false;
    subKinds.push_back(subKind);
    auto* s = new FakeSyncSettings;
    // This reference goes out with the pointer; nothing in the fake releases it.
    s->AddRef();
    // The map is copied, so later changes to the controller's items don't alter settings already
    // handed out.
    s->items = items;
    *settings = s;
    return true;
  }
};

class FakeSyncHost : public SyncStatusHost {
 public:
  // By default this is a configured, synced library with no sync running and no status cached, so
  // the first idle pass asks for "status" rather than "refresh".
  bool configured = true, configuredLibrary = true, team = false, syncLibrary = true,
       active = false, cached = false;
  std::wstring path = L"/home/me/Synced.rfl";
  // The requests in the order they came; logging one neither completes it nor sets the cached
  // flag.
  std::vector<std::string> asked;
  bool isSyncConfigured() override { return configured; }
  bool isConfiguredSyncLibrary() override { return configuredLibrary; }
  bool isTeamLibrary() override { return team; }
  bool isSyncLibrary() override { return syncLibrary; }
  bool isSyncActive() override { return active; }
  bool hasCachedServerStatus() override { return cached; }
  void setHasCachedServerStatus(bool c) override { cached = c; }
  std::wstring syncLibraryPath() override { return path; }
  void onSyncStatus() override { asked.push_back("status"); }
  void onSyncStatusRefresh() override { asked.push_back("refresh"); }
  // Any string value passes for this library's document, so a notice carrying "doc" matches and
  // one carrying 42 does not.
  bool isLibraryDocument(const pf::Value& object) override { return object.isString(); }
};

// Each text carries its own id, so a value on the wrong line shows up in the comparison. Item 4 is
// present although the expected report has no line for it.
std::map<std::int64_t, std::wstring> fullStatus() {
  std::map<std::int64_t, std::wstring> items;
  for (std::int64_t i = 0; i <= 19; ++i)
    items[i] = L"v" + std::to_wstring(i);
  items.erase(3);  // no error message
  return items;
}

class SyncStatusView : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
  FakeSyncHost host;
  // The pane holds the host's address, so the host is declared before it and is destroyed after
  // it.
  pf::Ref<SyncStatusViewController> pane = pf::make<SyncStatusViewController>(&host);
  FakeSyncController sync;

  // A completion message is a parameter vector whose first entry is the controller's address.
  Controller::ParameterVector fromSync() { return {sync.address()}; }
  std::string shownText() { return pane->textView()->string().displayUtf8(); }
  static void idle() {
    pf::NotificationCenter::defaultCenter().post(CIdleUpdateTask::kNotificationName);
  }
};

TEST_F(SyncStatusView, TheReportListsEverySectionAndEndsAfterTheStorageLimit) {
  auto* settings = new FakeSyncSettings;
  // Held for the whole test and paired with the Release at its end, since both reports read the
  // same object.
  settings->AddRef();
  settings->items = fullStatus();
  CStyledString report = SyncStatusViewController::CreateStatusReport(settings, true, L"", true);
  const std::wstring want =
      L"Sync Details\nLast sync: v0\nSync status: v1\nError code: v2\nError message: None\n"
      L"Local Library\nLibrary name: v5\nReferences: v6\nGroups: v7\nGroup sets: v8\n"
      L"Attachments: v9\nOnline Library\nAccount email: v10\nSerial number: v11\n"
      L"References: v12\nGroups: v13\nGroup sets: v14\nAttachments: v15\n"
      L"Limits\nNumber of references: v16\nNumber of groups: v17\nNumber of group sets: v18\n"
      L"Attachment storage: v19";
  EXPECT_EQ(report.text, want);
  // Titles are larger (14 points by default × 14/11 gives 17); items plain.
  ASSERT_FALSE(report.runs.IsEmpty());
  // 14 × 14 / 11 is 17.8, cut down to a whole 17. The length of 13 is the 12 characters of "Sync
  // Details" and its line break.
  EXPECT_EQ(report.runs[0].size, 17);
  EXPECT_EQ(report.runs[0].length, 13);
  EXPECT_EQ(report.runs[1].size, 0);

  // Item 20 is optional: without it the report ends at "v19" with no line break, and with it the
  // break comes before "Permission".
  settings->items[20] = L"Read only";
  report = SyncStatusViewController::CreateStatusReport(settings, true, L"", true);
  EXPECT_EQ(report.text, want + L"\nPermission: Read only");
  settings->Release();
}

TEST_F(SyncStatusView, InvitationOrAlreadySyncedText) {
  // Without settings, the already-synced text needs false as the second argument, a path that
  // isn't empty, and true as the last. Each of the next three calls breaks just one of these and
  // gets the invitation.
  const std::wstring invitation =
      L"Synchronize your data with your refloom account to keep your library in sync and "
      L"collaborate with colleagues";
  EXPECT_EQ(SyncStatusViewController::CreateStatusReport(nullptr, true, L"/p", true).text,
            invitation);
  EXPECT_EQ(SyncStatusViewController::CreateStatusReport(nullptr, false, L"", true).text,
            invitation);
  EXPECT_EQ(SyncStatusViewController::CreateStatusReport(nullptr, false, L"/p", false).text,
            invitation);
  CStyledString other =
      SyncStatusViewController::CreateStatusReport(nullptr, false, L"/home/me/Synced.rfl", true);
  const std::wstring lead =
      L"You already have a synced library\n\nIf you choose to sync this library, it will be "
      L"merged with your existing synced library found at ";
  EXPECT_EQ(other.text, lead + L"/home/me/Synced.rfl");
  // One run for the lead and one for the path, whose 19 characters are "/home/me/Synced.rfl".
  ASSERT_EQ(other.runs.GetSize(), 2);
  EXPECT_EQ(other.runs[1].face, 1);  // the path in bold
  EXPECT_EQ(other.runs[1].length, 19);
}

TEST_F(SyncStatusView, IdlePassesAskForStatusAndRedrawOnlyOnChange) {
  ASSERT_TRUE(pane->view());
  EXPECT_EQ(pane->textView()->textContainerInset(), (pf::Size{12, 12}));
  pane->viewDidAppear();
  ASSERT_TRUE(pane->isObserving());
  idle();
  EXPECT_EQ(host.asked, std::vector<std::string>{"status"});
  sync.items = fullStatus();
  // The first answer sets the host's cached flag, which turns the next idle request into
  // "refresh".
  pane->onSyncStatusComplete(fromSync());
  EXPECT_TRUE(host.cached);
  EXPECT_EQ(pane->redrawCount(), 1);
  EXPECT_EQ(shownText().substr(0, 13), "Sync Details\n");
  idle();
  EXPECT_EQ(host.asked.back(), "refresh");
  pane->onSyncStatusRefreshComplete(fromSync());
  // The first completion fetches with one sub-kind, the refresh with the other, in that order.
  EXPECT_EQ(sync.subKinds,
            (std::vector<std::int64_t>{Controller::LibraryWindowPart::kSyncStatusFetched,
                                       Controller::LibraryWindowPart::kSyncStatusKnown}));
  EXPECT_EQ(pane->redrawCount(), 1);  // same report: nothing redrawn
  // A running sync asks nothing.
  host.active = true;
  const std::size_t before = host.asked.size();
  idle();
  EXPECT_EQ(host.asked.size(), before);
  // Preferences changed: the next report redraws, and the service is asked again.
  host.active = false;
  pf::NotificationCenter::defaultCenter().post("REFLOOM_PREFSCHANGE");
  EXPECT_FALSE(host.cached);
  pane->onSyncStatusRefreshComplete(fromSync());
  // The items are still the same, so the count going from 1 to 2 comes from the preferences
  // notice, not from new data.
  EXPECT_EQ(pane->redrawCount(), 2);
  pane->onSyncComplete();
  EXPECT_FALSE(host.cached);
  // An empty vector carries no controller address, so the report on show stays.
  pane->onSyncStatusComplete({});  // nothing to ask
  EXPECT_EQ(pane->redrawCount(), 2);
}

TEST_F(SyncStatusView, ALibraryThatIsNotSyncedShowsTheAlreadySyncedPath) {
  host.configuredLibrary = false;
  host.syncLibrary = false;
  ASSERT_TRUE(pane->view());
  pane->viewDidAppear();
  idle();
  EXPECT_TRUE(host.asked.empty());
  EXPECT_NE(shownText().find("found at /home/me/Synced.rfl"), std::string::npos);
  idle();
  // The second pass yields the same text, so the count stays at 1.
  EXPECT_EQ(pane->redrawCount(), 1);
}

TEST_F(SyncStatusView, APaneInAHiddenSplitDoesNotObserve) {
  auto split = pf::make<pf::View>(pf::Rect(0, 0, 300, 300));
  // The pane's own view isn't hidden here, only its parent, and that alone keeps it from
  // observing.
  split->addSubview(pf::Ref<pf::View>(pane->view()));
  split->setHidden(true);
  pane->viewDidAppear();
  EXPECT_FALSE(pane->isObserving());
  split->setHidden(false);
  pane->viewDidAppear();
  EXPECT_TRUE(pane->isObserving());
  // Its own library closing ends the observing; another's does not.
  pf::NotificationCenter::defaultCenter().post("WillCloseLibrary", pf::Value(42LL));
  EXPECT_TRUE(pane->isObserving());
  pf::NotificationCenter::defaultCenter().post("WillCloseLibrary", pf::Value("doc"));
  EXPECT_FALSE(pane->isObserving());
}

}  // namespace
