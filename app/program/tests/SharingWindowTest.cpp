// The sharing window of a library as the program assembles it, through the blocking
// account calls to the loopback sync service: the people the service lists come back,
// invitations, a revocation and a permission change travel, a refused address is told with
// the service's own words and changes nothing, and an invitation whose mail could not go
// still stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/Controllers/ControllerAlert.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Sync/ShareLibraryController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/DocumentController.h"

namespace {

namespace fs = std::filesystem;

constexpr char kOwner[] = "quill@example.org";
constexpr char kPassword[] = "tidewater-42";

class SharingWindow : public ::testing::Test {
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
      if (!account.FindUser(kOwner)) account.AddUser(kOwner, kPassword, "uid-quill", "Quill Marsh");
      account.FindUser(kOwner)->password = kPassword;
      account.AddUser("ode@example.org", "brine-7", "uid-ode", "Ode Brandvik");
    });
    Common::Preferences::strSyncUserName = pf::utf8ToWideReplacing(kOwner).c_str();
    Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(kPassword).c_str();
    Controller::SetAlertPresenter([this](const Controller::AlertContent& c) {
      alerts.push_back(c.messageText + L" " + c.informativeText);
      return std::optional<std::int32_t>(1);
    });
    Refloom::AssembleApplication();
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application);
    setup.application->finishLaunching();
    const fs::path path = home.path() / "Shared Shore.ozk";
    std::string error;
    ASSERT_GT(Refloom::MakeSampleLibrary(path, error), 0) << error;
    doc = pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
        pf::String::literal(path.string()), true);
    library = dynamic_cast<LibraryDocument*>(doc.get());
    ASSERT_TRUE(library && library->libraryController());
    // The library's account calls go to the loopback service.
    const std::wstring server = pf::utf8ToWideReplacing(service.Url() + "?clientid=test-client");
    for (const wchar_t* key : {Transfer::kServer, Transfer::kFileAttachmentsXRPCServiceUrl})
      library->libraryController()->TransferDetails()->SetInfo(key, server.c_str());
  }
  void TearDown() override {
    if (doc) doc->close();
    Controller::SetAlertPresenter(nullptr);
    Common::Preferences::strSyncUserName = L"";
    Common::Preferences::strSyncPassword = L"";
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
  }

  // What the sheet shows in a column, row by row.
  static std::vector<std::string> shown(ShareLibraryController& sheet, const char* id) {
    std::vector<std::string> out;
    for (const auto& column : sheet.table->tableColumns())
      if (column->identifier() == id)
        for (long row = 0; row < sheet.numberOfRowsInTableView(*sheet.table); ++row)
          out.push_back(sheet.tableView_objectValueForTableColumn_row(*sheet.table, *column, row)
                            .stringValue());
    return out;
  }
  static void type(ShareLibraryController& sheet, const std::string& addresses) {
    sheet.inviteEmailTokensField->setStringValue(pf::String::fromUtf8(addresses).value());
    sheet.controlTextDidChange(sheet.inviteEmailTokensField.get());
  }
  // The members of the account's library on the service, by address, with read-only flags.
  std::vector<std::pair<std::string, bool>> members() {
    std::vector<std::pair<std::string, bool>> out;
    service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
      for (const auto& m : account.LibraryOf(account.FindUser(kOwner)->uid).members)
        out.emplace_back(m.email, m.readOnly);
    });
    return out;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::test::ScopedEnv env;
  pf::test::MemoryKeychain::Installed keychain;
  pf::test::TempDir downloads{"refloom-sharing-downloads"};
  SyncTestService::Service service;
  Refloom::ApplicationSetup setup;
  pf::Ref<pf::Document> doc;
  LibraryDocument* library = nullptr;
  std::vector<std::wstring> alerts;
};

TEST_F(SharingWindow, PeopleInvitedRevokedAndRefusedTravelThroughTheAccount) {
  auto sheet = pf::make<ShareLibraryController>();
  sheet->init_groupID_name(library->libraryController()->AsBaseController(), nullptr, nullptr);
  ASSERT_TRUE(sheet->retrieveUserList());
  EXPECT_TRUE(sheet->userList().empty());
  EXPECT_EQ(sheet->maxSeats(), 14);

  // Two addresses: one of an account (a member at once), one of nobody yet (pending).
  type(*sheet, "ode@example.org, fen@example.org");
  sheet->invitePermission->selectItemWithTag(0);  // read only
  sheet->onInvite(nullptr);
  EXPECT_TRUE(alerts.empty()) << pf::wideToUtf8Replacing(alerts.front());
  EXPECT_EQ(shown(*sheet, "0"), (std::vector<std::string>{"Ode Brandvik", "fen@example.org"}));
  EXPECT_EQ(shown(*sheet, "1"), (std::vector<std::string>{"Member", "Pending"}));
  EXPECT_EQ(shown(*sheet, "3"), (std::vector<std::string>{"Read Only", "Read Only"}));
  EXPECT_EQ(sheet->statusText->stringValue().utf8().value_or(""), "2 of 14 seats used");
  EXPECT_EQ(members(), (std::vector<std::pair<std::string, bool>>{{"ode@example.org", true},
                                                                  {"fen@example.org", true}}));

  // Ode may write now; the pending invitation is revoked.
  sheet->OnAccessChanged(sheet->permissionMenuForRow(0)->items()[2].get());
  EXPECT_EQ(shown(*sheet, "3"), (std::vector<std::string>{"Read & Write", "Read Only"}));
  sheet->OnRevokeReinviteChanged(sheet->permissionMenuForRow(1)->items()[0].get());
  EXPECT_EQ(shown(*sheet, "0"), std::vector<std::string>{"Ode Brandvik"});
  EXPECT_EQ(members(), (std::vector<std::pair<std::string, bool>>{{"ode@example.org", false}}));
  EXPECT_TRUE(alerts.empty());

  // An address the service refuses: its words are shown, nothing is invited and what was
  // typed stays.
  type(*sheet, "tide-pool, ivo@example.org");
  sheet->onInvite(nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(L"\"tide-pool\" is not an e-mail address."), std::wstring::npos)
      << pf::wideToUtf8Replacing(alerts[0]);
  EXPECT_EQ(sheet->userList().size(), 1u);
  EXPECT_EQ(members().size(), 1u);
  EXPECT_EQ(sheet->inviteEmailTokensField->stringValue().utf8().value_or(""),
            "tide-pool, ivo@example.org");
  alerts.clear();

  // An invitation whose mail the service could not send still stands, and is no failure.
  type(*sheet, "gull@undeliverable.example");
  sheet->onInvite(nullptr);
  EXPECT_TRUE(alerts.empty()) << pf::wideToUtf8Replacing(alerts.front());
  EXPECT_EQ(shown(*sheet, "0"),
            (std::vector<std::string>{"Ode Brandvik", "gull@undeliverable.example"}));
  EXPECT_EQ(sheet->inviteEmailTokensField->stringValue().utf8().value_or(""), "");
}

}  // namespace
