// The connection status window over a search of a catalogue target on loopback: the
// manager's log and raw records shown as they grow, the menu item that shows and hides the
// window, and the File menu's Close item named for the window while it is main.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HVServices/IDatabase.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/search/COnlineSearchMgr.h"
#include "app/search/CRemoteSearchController.h"
#include "app/search/Window/ConnectionStatusController.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "engine/testsupport/Z3950TestTarget.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

using engine_test::Z3950TestTarget;

// An online group that takes whatever is offered.
class StatusOnlineGroup : public apptest::QuietWindowSide<CRemoteSearchController> {
 public:
  // Answers 1 to the confirmation and to the group messages, so the search goes on without a
  // person or a real window; other codes get 0.
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* v, bool) override {
    switch (code) {
      case Controller::WindowMsg::kConfirmRemote:
        return 1;
      case Controller::BusMsg::kOnlineGroupCount:
        // The count travels back in the parameter vector, not in the return value, which stays 1
        // as for the other accepted messages.
        v->push_back(0);
        return 1;
      case Controller::BusMsg::kPostGroup:
      case Controller::BusMsg::kClearOnlineGroup:
      case Controller::BusMsg::kOnlineSearchFinished:
        return 1;
      default:
        return 0;
    }
  }
};

// Gives a test the engine bundle, a connection folder in a temporary directory, the registered
// status window and a small main menu. The library is not created here but in group(), which a
// test calls when it needs a search.
class ConnectionStatusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    // group() later saves Loopback.ozz in this same folder and then sets up its controller with
    // the bare name Loopback.
    ASSERT_EQ(GetConnectionService()->SetFolder(dir.path().wstring().c_str()), 0);
    pf::NibRegistry::shared().add(ConnectionStatusController::kNibName,
                                  &ConnectionStatusController::buildWindow);
    // The main menu: the application's menu, then File with its Close item.
    auto bar = pf::make<pf::Menu>(pf::String(u"Main"));
    // The loop leaves File at index 1, where the code below and the test's own lookup of the Close
    // item expect it.
    for (const char16_t* title : {u"Refloom", u"File"}) {
      auto item = bar->addItemWithTitle(pf::String(title), pf::Selector());
      item->setSubmenu(pf::make<pf::Menu>(pf::String(title)));
    }
    // The item is found by its tag because its title changes: it reads "Close Status" while the
    // status window is main.
    bar->itemAtIndex(1)
        ->submenu()
        ->addItemWithTitle(pf::String(u"Close"), "performClose:")
        ->setTag(ConnectionStatusController::kCloseItemTag);
    pf::Application::shared().setMainMenu(bar);
  }
  void TearDown() override {
    // TearDown also runs when SetUp fails an assertion or a test stops before group(), and db is
    // still null then.
    if (db) (void)db->Close();
  }
  // Saves a connection to the target's port, creates a library beside it and returns a controller
  // set up with both. The caller owns the controller, but it is given only db.get(), so the
  // fixture's db has to stay open while it searches.
  std::unique_ptr<StatusOnlineGroup> group(const Z3950TestTarget& target) {
    Ovalith::CBasePtr<Refloom::IFilter> connection;
    EXPECT_EQ(GetConnectionService()->CreateNew(L"Loopback", connection.Out()), 0);
    (void)connection->SetParam(56, 0, L"127.0.0.1");
    (void)connection->SetParam(58, 0, std::to_wstring(target.port()).c_str());
    (void)connection->SetParam(63, 0, L"USMARC");
    const std::wstring path = (dir / L"Loopback.ozz").wstring();
    EXPECT_EQ(GetConnectionService()->SaveFile(connection.get(), path.c_str(), true), 0);
    EXPECT_TRUE(apptest::CreateLibrary(dir / L"Loopback.ozk", db, 1));
    auto controller = std::make_unique<StatusOnlineGroup>();
    controller->Initialize(L"Loopback", "online-1", db.get());
    return controller;
  }
  // A null text view reads as "(closed)" and text without a UTF-8 form as "?", so a comparison
  // fails with a readable value instead of dereferencing null.
  std::string shown(ConnectionStatusController& status) {
    return status.statusMsg() ? status.statusMsg()->string().utf8().value_or("?") : "(closed)";
  }

  // Members are destroyed in reverse order: db is released first, then the folder its file lies
  // in, and the runtime last.
  pf::test::TestRuntime runtime;
  pf::test::TempDir dir;
  Ovalith::CBasePtr<HVServices::IDatabase> db;
};

TEST_F(ConnectionStatusWindowTest, TheWindowFollowsASearchAndTheMenuShowsAndHidesIt) {
  // This is one shared instance, so the window opened here is the one that follows the search
  // below. The steps of this test build on each other and cannot be reordered.
  ConnectionStatusController& status = ConnectionStatusController::shared();
  pf::MenuItem item(u"Connection Status", pf::Selector("OnShowConnectionStatus:"));
  // Validating also rewrites the item's title from the state of the window, which is why it is
  // called again after each change before the title is read.
  EXPECT_TRUE(status.validateMenuItem(item));
  EXPECT_EQ(item.title(), Common::localized("Show Connection Status"));
  status.OnShowConnectionStatus(&item);
  ASSERT_TRUE(status.connectionStatusWindow());
  EXPECT_TRUE(status.connectionStatusWindow()->isVisible());
  EXPECT_TRUE(status.validateMenuItem(item));
  EXPECT_EQ(item.title(), Common::localized("Hide Connection Status"));

  // The status log grows with the search; the raw records are a choice away.
  Z3950TestTarget target;
  std::vector<Z3950TestTarget::Record> records;
  // The titles run from "Tidal flats 1" to "Tidal flats 30"; finding the last one among the raw
  // records later shows that the whole set was fetched.
  for (int i = 1; i <= 30; ++i)
    records.push_back(
        {"1.2.840.10003.5.10",
         Z3950TestTarget::marc("     nam a22     Ka 4500",
                               {{"245", "10", {{'a', "Tidal flats " + std::to_string(i)}}, ""}})});
  target.setRecords(records);
  auto online = group(target);
  Common::SearchSpec spec;
  spec.terms.resize(1);
  spec.terms[0].fieldName = L"Title";
  spec.terms[0].value = L"tidal";
  spec.bSearchRemote = true;
  ASSERT_TRUE(online->Search(spec, nullptr, nullptr));
  // The connections are serviced by hand until none is left. The limit of 100 passes keeps a
  // connection that never ends from hanging the test.
  for (int pass = 0; COnlineSearchMgr::GetInstance().ConnectionCount() > 0 && pass < 100; ++pass)
    COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
  const COnlineSearchMgr& manager = COnlineSearchMgr::GetInstance();
  EXPECT_FALSE(manager.GetStatus(COnlineSearchMgr::kStatusLog).empty());
  // The manager keeps wide text and the view a pf::String, so both sides are compared as UTF-8.
  EXPECT_EQ(shown(status), pf::String::fromWide(manager.GetStatus(COnlineSearchMgr::kStatusLog))
                               .value_or(pf::String())
                               .utf8());
  // Equal lengths mean the controller has caught up with the manager's log.
  EXPECT_EQ(status.statusLength(), manager.GetStatusLength(COnlineSearchMgr::kStatusLog));
  // The manager's constant serves as the pop-up's index, so the items must stand in the order of
  // those constants. Selecting alone does not refresh the text here; the action is called next
  // with the pop-up as its sender.
  status.statusType()->selectItemAtIndex(COnlineSearchMgr::kRawRecords);
  status.OnUpdateStatus(status.statusType());
  EXPECT_NE(shown(status).find("Tidal flats 30"), std::string::npos);

  // While the window is main, the File menu closes the status; after, the window.
  pf::MenuItem* close =
      pf::Application::shared().mainMenu()->itemAtIndex(1)->submenu()->itemWithTag(
          ConnectionStatusController::kCloseItemTag);
  // Posted by hand with the window as its value, in place of a real activation, to drive the
  // controller's change of the Close item.
  pf::NotificationCenter::defaultCenter().post(
      pf::Window::DidBecomeMainNotification,
      pf::Value(pf::Ref<pf::Object>(status.connectionStatusWindow())));
  EXPECT_EQ(close->title(), Common::localized("Close Status"));
  pf::NotificationCenter::defaultCenter().post(
      pf::Window::DidResignMainNotification,
      pf::Value(pf::Ref<pf::Object>(status.connectionStatusWindow())));
  EXPECT_EQ(close->title(), Common::localized("Close"));

  // Hiding closes and forgets the window; the item offers to show it again.
  status.OnShowConnectionStatus(&item);
  EXPECT_EQ(status.connectionStatusWindow(), nullptr);
  EXPECT_TRUE(status.validateMenuItem(item));
  EXPECT_EQ(item.title(), Common::localized("Show Connection Status"));

  // Opened again it shows the status log at once; its close box forgets it too.
  status.OnShowConnectionStatus(&item);
  ASSERT_TRUE(status.connectionStatusWindow());
  // The manager still holds the log of the finished search, so the new window can be filled
  // without searching again, although the closed one was last showing raw records.
  EXPECT_EQ(shown(status), pf::String::fromWide(manager.GetStatus(COnlineSearchMgr::kStatusLog))
                               .value_or(pf::String())
                               .utf8());
  status.connectionStatusWindow()->performClose(nullptr);
  EXPECT_EQ(status.connectionStatusWindow(), nullptr);
  status.OnUpdateStatus(nullptr);  // nothing open: nothing to do
}

}  // namespace
