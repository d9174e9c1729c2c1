// The application controller's shared libraries and sign-in against the test service: the
// Open Shared Library command lists what is shared and asks for the chooser, the chosen
// library's file is made in the library id's folder with its id and owner and handed to the
// application to open, and the preferences' sign-in skips the service for stored credentials.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/sync/CAppController.h"
#include "app/sync/tests/SyncClientFixture.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/MemoryKeychain.h"

namespace {

class AppWindowSide : public apptest::QuietWindowSide<CAppController> {
 public:
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params, bool) override {
    if (code == Controller::ShowDialogMsg::kCode) {
      dialogs.push_back(params->at(0));
      return 1;
    }
    if (code == Controller::OpenLibraryMsg::kCode) {
      opened.emplace_back(Controller::OpenLibraryMsg::Unpack(params)->path->str());
      return 1;
    }
    return 0;
  }
  bool DisplayError(const std::wstring& text, std::int32_t&, std::int32_t) override {
    errors.push_back(text);
    return true;
  }
  bool LoadString(std::int64_t id, std::wstring& text) override {
    if (id != 80) return false;
    text = L"Sync failed (error %1).";
    return true;
  }

  std::vector<std::int64_t> dialogs;
  std::vector<std::filesystem::path> opened;
  std::vector<std::wstring> errors;
};

class AppControllerTest : public synctest::SyncClientTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    Common::Preferences::strSyncUserName = L"quill@example.org";
    Common::Preferences::strSyncPassword = L"tidewater-42";
    app.Initialize();
    ASSERT_NE(app.Details(), nullptr);
    const std::string server = service.Url() + "?clientid=test-client";
    app.Details()->SetInfo(Transfer::akServer, server.c_str());
    app.Details()->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, server.c_str());
  }
  void TearDown() override {
    Common::Preferences::strSyncUserName = L"";
    Common::Preferences::strSyncPassword = L"";
  }
  // Another user shares a library with quill (uid u-1001).
  void Share(const std::string& libraryId, bool readOnly) {
    service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
      auto& library = account.LibraryOf(libraryId);
      library.ownerUid = "u-ode";
      library.members.push_back({"quill@example.org", "u-1001", "tok-" + libraryId, readOnly});
    });
  }
  std::string Property(const std::filesystem::path& file, std::int32_t id) {
    Ovalith::CBasePtr<HVServices::IDatabase> db;
    if (GetDatabaseService()->OpenDatabase(file.string().c_str(), 1, db.Out()) != 0) return "<?>";
    Ovalith::CBasePtr<HVServices::IString> value;
    const bool found = GetDatabaseExtension()->GetDatabaseProperty(db.get(), id, value.Out()) == 0;
    (void)db->Close();
    return found && value ? value->c_str() : "<none>";
  }

  pf::test::MemoryKeychain::Installed keychain;
  AppWindowSide app;
};

TEST_F(AppControllerTest, OpenSharedLibraryListsTheSharedOnesAndOpensTheChosenOne) {
  std::wstring label;
  std::int64_t state = 0;
  EXPECT_TRUE(app.IsMenuEnabled(Controller::MenuId::kOpenSharedLibrary, false, label, state));
  // Nothing shared: no chooser.
  app.Menu(Controller::MenuId::kOpenSharedLibrary, false);
  EXPECT_TRUE(app.dialogs.empty());
  EXPECT_TRUE(app.errors.empty());

  Share("lib-ode", true);
  app.Menu(Controller::MenuId::kOpenSharedLibrary, false);
  EXPECT_EQ(app.dialogs, std::vector<std::int64_t>{Controller::DialogId::kSharedLibraryChooser});
  std::vector<SharedItem> listed;
  Controller::ParameterVector v = Controller::GetSharedLibraryListMsg{&listed}.Pack();
  EXPECT_EQ(app.AcceptMessage(Controller::GetSharedLibraryListMsg::kCode, &v), 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, L"lib-ode");
  EXPECT_TRUE(listed[0].readOnly);

  // The owner of a listed library; an unknown id leaves the text alone.
  const struct {
    std::wstring id;
    std::int64_t answer;
    std::wstring owner;
  } kOwners[] = {{L"lib-ode", 1, listed[0].owner}, {L"lib-none", 0, L"unchanged"}};
  for (const auto& k : kOwners) {
    std::wstring owner = L"unchanged";
    v = Controller::SharedLibraryOwnerMsg{&k.id, &owner}.Pack();
    EXPECT_EQ(app.AcceptMessage(Controller::SharedLibraryOwnerMsg::kCode, &v), k.answer);
    EXPECT_EQ(owner, k.owner);
  }

  // The first opening makes the file in the id's folder with its id and owner.
  v = Controller::OpenSharedLibraryMsg{&listed[0]}.Pack();
  EXPECT_EQ(app.AcceptMessage(Controller::OpenSharedLibraryMsg::kCode, &v), 1);
  const std::filesystem::path file = CAppController::SharedLibraryPath(L"lib-ode");
  EXPECT_EQ(file.filename(), "lib-ode.oztk");
  EXPECT_EQ(file.parent_path().parent_path().filename(), "Libraries");
  ASSERT_EQ(app.opened, std::vector<std::filesystem::path>{file});
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(Property(file, Controller::DatabaseProperty::kSharedLibraryId), "lib-ode");
  EXPECT_EQ(Property(file, Controller::DatabaseProperty::kLibraryOwner),
            std::string(listed[0].owner.begin(), listed[0].owner.end()));
  // Opening again only writes the owner.
  SharedItem renamed = listed[0];
  renamed.owner = L"ode@example.net";
  v = Controller::OpenSharedLibraryMsg{&renamed}.Pack();
  EXPECT_EQ(app.AcceptMessage(Controller::OpenSharedLibraryMsg::kCode, &v), 1);
  EXPECT_EQ(Property(file, Controller::DatabaseProperty::kSharedLibraryId), "lib-ode");
  EXPECT_EQ(Property(file, Controller::DatabaseProperty::kLibraryOwner), "ode@example.net");

  // An id that would leave the libraries' folder opens nothing.
  for (const std::wstring& id :
       {std::wstring(L"../escape"), std::wstring(), std::wstring(L".."), std::wstring(L"a/b"),
        std::wstring(L"a\\b"), std::wstring(L"lib\0../x", 8)}) {
    SharedItem bad{L"ode", id, L"", false};
    v = Controller::OpenSharedLibraryMsg{&bad}.Pack();
    EXPECT_EQ(app.AcceptMessage(Controller::OpenSharedLibraryMsg::kCode, &v), 0);
  }
  EXPECT_EQ(app.opened.size(), 2u);
}

TEST_F(AppControllerTest, SignInFromThePreferencesAndItsErrors) {
  // The stored credentials need no exchange.
  service.ClearJournal();
  std::wstring user = L"quill@example.org", password = L"tidewater-42";
  Controller::ParameterVector v{Controller::Wire::Word(&user), Controller::Wire::Word(&password)};
  EXPECT_EQ(app.AcceptMessage(Controller::BusMsg::kAuthenticate, &v), 1);
  EXPECT_TRUE(service.Journal().empty());
  // Refused credentials are shown and not stored.
  password = L"wrong";
  EXPECT_EQ(app.AcceptMessage(Controller::BusMsg::kAuthenticate, &v), 0);
  EXPECT_EQ(app.errors.size(), 1u);
  EXPECT_EQ(static_cast<const wchar_t*>(Common::Preferences::strSyncPassword),
            std::wstring(L"tidewater-42"));

  // A cancel shows nothing; without a message the code goes into string 80.
  app.errors.clear();
  app.Details()->SetInfo(Transfer::kMessage, L"");
  for (const std::int64_t code : {std::int64_t{Transfer::errCancelled}, std::int64_t{16}}) {
    Controller::ParameterVector e{code, 0};
    (void)app.AcceptMessage(Controller::BusMsg::kDisplaySyncError, &e);
  }
  EXPECT_EQ(app.errors, std::vector<std::wstring>{L"Sync failed (error 16)."});
}

}  // namespace
