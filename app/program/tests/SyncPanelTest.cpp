// The Sync panel of the preferences in the assembled program, against the test sync
// service on loopback: Save signs in with the account typed, keeps the password in the
// keychain and never in a file, and a refused password is said and keeps the panel
// marked with the account stored before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/Controllers/ControllerAlert.h"
#include "app/core/Window/PreferencesFactory.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/sync/CAppController.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"

namespace {

namespace fs = std::filesystem;
using P = PreferencesController;

constexpr char kSyncUser[] = "quill@example.org";
constexpr char kSyncPassword[] = "tidewater-42";

class SyncPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
      env.set(name, nullptr);
    SyncTransportOptions transport;
    transport.downloadFolder = downloads.path();
    SyncTransportOptions::Install(transport);
    service.WithAccount([](SyncTestService::SyncTestAccount& account) {
      if (!account.FindUser(kSyncUser))
        account.AddUser(kSyncUser, kSyncPassword, "uid-quill", "Quill Marsh");
      account.FindUser(kSyncUser)->password = kSyncPassword;
    });
    Controller::SetAlertPresenter([this](const Controller::AlertContent& c) {
      alerts.push_back(c.messageText + L" " + c.informativeText);
      return std::optional<std::int32_t>(1);
    });
    Refloom::AssembleApplication();
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application);
    setup.application->finishLaunching();
    auto* controller = dynamic_cast<CAppController*>(setup.delegate->controller());
    ASSERT_TRUE(controller && controller->Details());
    const std::wstring server = pf::utf8ToWideReplacing(service.Url() + "?clientid=test-client");
    for (const wchar_t* key : {Transfer::kServer, Transfer::kFileAttachmentsXRPCServiceUrl})
      controller->Details()->SetInfo(key, server.c_str());
  }
  void TearDown() override {
    Controller::SetAlertPresenter(nullptr);
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
  }

  P& syncPanel() {
    PreferencesFactory::GetPreferencesFactory()->showPreferences(nullptr);
    P& prefs = *P::sharedInstance();
    prefs.showPreferences(P::kSyncPanel);
    return prefs;
  }
  static void type(const pf::Weak<pf::TextField>& field, const char* text) {
    ASSERT_TRUE(field.get());
    field.get()->userReplaceText(pf::String::fromUtf8(text).value());
  }
  // Every file under the home folder that holds the text.
  std::vector<fs::path> filesHolding(const std::string& text) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream all;
      all << in.rdbuf();
      if (all.str().find(text) != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::test::ScopedEnv env;
  pf::test::MemoryKeychain::Installed keychain;
  pf::test::TempDir downloads{"refloom-syncpanel-downloads"};
  SyncTestService::Service service;
  Refloom::ApplicationSetup setup;
  std::vector<std::wstring> alerts;
};

TEST_F(SyncPanel, SaveSignsInAndKeepsThePasswordInTheKeychainOnly) {
  P& prefs = syncPanel();
  type(prefs.fieldOZWebEmailAdress, kSyncUser);
  type(prefs.fieldOZWebPassword, kSyncPassword);
  prefs.buttonSyncAutomatically.get()->performClick();
  prefs.doSavePreferences(nullptr);
  EXPECT_FALSE(prefs.isPanelDirty(P::kSyncPanel));
  EXPECT_TRUE(alerts.empty()) << pf::wideToUtf8Replacing(alerts.front());
  Common::Preferences::strSyncUserName.Synch();
  EXPECT_EQ(std::wstring(Common::Preferences::strSyncUserName), pf::utf8ToWideReplacing(kSyncUser));
  Common::Preferences::bSyncAutomatically.Synch();
  EXPECT_FALSE(static_cast<bool>(Common::Preferences::bSyncAutomatically));
  EXPECT_EQ(keychain->itemCount(), 1u);
  Common::Preferences::strSyncPassword.Synch();
  EXPECT_EQ(std::wstring(Common::Preferences::strSyncPassword),
            pf::utf8ToWideReplacing(kSyncPassword));
  EXPECT_TRUE(filesHolding(kSyncPassword).empty()) << filesHolding(kSyncPassword).front();
  EXPECT_FALSE(service.Journal().empty()) << "nothing reached the service";
  std::vector<std::string> calls;
  for (const auto& entry : service.Journal())
    calls.insert(calls.end(), entry.functions.begin(), entry.functions.end());
  EXPECT_FALSE(calls.empty()) << "signed in with the service";

  // A wrong password: the service's refusal is said, the stored account stays.
  type(prefs.fieldOZWebPassword, "wrong");
  prefs.doSavePreferences(nullptr);
  EXPECT_TRUE(prefs.isPanelDirty(P::kSyncPanel));
  EXPECT_EQ(alerts.size(), 1u);
  Common::Preferences::strSyncPassword.Synch();
  EXPECT_EQ(std::wstring(Common::Preferences::strSyncPassword),
            pf::utf8ToWideReplacing(kSyncPassword));
}

}  // namespace
