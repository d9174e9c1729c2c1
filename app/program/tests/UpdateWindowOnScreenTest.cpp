// The update window on the virtual display: Check for Updates… from the menu finds a build
// on a loopback feed, the window shows it with its notes (screenshot), and Install puts the
// signed release into a throwaway install and starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/UpdateSupport.h"
#include "app/services/CheckForUpdates.h"
#include "app/services/Update/UpdateInstall.h"
#include "app/services/Window/OZUpdateController.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"

namespace {

namespace fs = std::filesystem;

class UpdateWindowOnScreen : public apptest::OnScreenTest {
 protected:
  UpdateWindowOnScreen() : OnScreenTest("Update.ozk") {}

  void prepare() override {
    ASSERT_TRUE(keys.ok) << "the openssl tool makes the test's release key";
    apptest::SetUpdateServer(home, server.Origin() + "/");
    const fs::path zip = home.path() / "release" / "Refloom-20.5.zip";
    fs::create_directories(zip.parent_path());
    ASSERT_TRUE(apptest::MakeUpdateArchive(
        zip, {{"Refloom-20.5/bin/refloom",
               apptest::UpdateStandInProgram("20.5", home.path() / "started")},
              {"Refloom-20.5/Resources.txt", "new resources"}}));
    ASSERT_TRUE(keys.Sign(zip));
    server.ServePage("/updates/20.0/OZMacUpdates.xml",
                     {200,
                      "text/xml",
                      apptest::UpdateFeed("20.5", "install", "/files/Refloom-20.5.zip"),
                      {},
                      false});
    server.ServePage("/notes/20.5.txt",
                     {200,
                      "text/plain",
                      "What is new in Refloom 20.5\n\n- Updates are signed and checked before "
                      "they are unpacked.\n- The old copy is kept until the new one starts.\n",
                      {},
                      false});
    server.ServePage("/files/Refloom-20.5.zip",
                     {200, "application/zip", apptest::ReadUpdateFile(zip), {}, false});
    server.ServePage("/files/Refloom-20.5.zip.sig", {200,
                                                     "application/octet-stream",
                                                     apptest::ReadUpdateFile(zip.string() + ".sig"),
                                                     {},
                                                     false});
    install = home.path() / "own" / "Refloom";
    program = install / "bin" / "refloom";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << apptest::UpdateStandInProgram("20.4", home.path() / "started");
  }

  pf::MenuItem& menuItem(const std::string& action) {
    pf::MenuItem* found = nullptr;
    std::function<void(pf::Menu&)> walk = [&](pf::Menu& menu) {
      for (const auto& item : menu.items()) {
        if (item->submenu()) walk(*item->submenu());
        if (item->action().text() == action) found = item.get();
      }
    };
    walk(*setup.application->mainMenu());
    if (!found) throw std::runtime_error("no item for " + action);
    return *found;
  }

  SyncTestService::Service server;
  apptest::UpdateKeys keys{home.path() / "keys"};
  fs::path install, program;
};

TEST_F(UpdateWindowOnScreen, CheckForUpdatesShowsTheBuildAndInstallStartsIt) {
  OZUpdateController& controller = OZUpdateController::shared();
  controller.programPath = program;
  controller.publicKeyPath = keys.publicKey;
  int quits = 0;
  controller.quit = [&quits] { ++quits; };

  // The check of start-up has asked the same feed; the command waits for it to end.
  ASSERT_TRUE(display->runUntil([] { return !is_check_for_updates_running(); }, 30));
  pf::MenuItem& check = menuItem("doRefloomUpdates:");
  setup.application->mainMenu()->update();
  ASSERT_TRUE(check.isEnabled());
  check.performClick();

  ASSERT_TRUE(controller.window());
  pf::Window& updates = *controller.window();
  pf::TextView* notes = controller.m_notesView.get();
  ASSERT_TRUE(notes);
  ASSERT_TRUE(display->runUntil(
      [&] {
        return display->isShown(updates) &&
               notes->string().displayUtf8().rfind("What is new in Refloom 20.5", 0) == 0;
      },
      30))
      << notes->string().displayUtf8();
  EXPECT_EQ(updates.title().displayUtf8(), "Refloom 20.5");
  pf::TextView& message = *controller.m_messageText.get();
  EXPECT_NE(message.string().displayUtf8().find("Version 20.5 is available"), std::string::npos);
  EXPECT_TRUE(apptest::InkDrawnIn(*display, updates, message, message.bounds()));
  EXPECT_TRUE(
      apptest::InkDrawnIn(*display, updates, *notes, pf::Rect(0, 0, notes->bounds().width(), 60)));
  pf::Button& installButton = *controller.m_installButton.get();
  EXPECT_TRUE(installButton.isEnabled());
  EXPECT_EQ(installButton.title().displayUtf8(), "Install");
  shot(updates, "update-window.png");

  installButton.performClick();
  EXPECT_EQ(quits, 1);
  ASSERT_TRUE(apptest::WaitForUpdateFile(home.path() / "started"));
  EXPECT_EQ(apptest::ReadUpdateFile(home.path() / "started"), "20.5 started --updated\n");
  EXPECT_EQ(apptest::ReadUpdateFile(install / "Resources.txt"), "new resources");
  EXPECT_TRUE(fs::exists(PreviousInstall(program) / "bin" / "refloom"));
  EXPECT_FALSE(updates.isVisible()) << "no build is left to offer";
}

}  // namespace
