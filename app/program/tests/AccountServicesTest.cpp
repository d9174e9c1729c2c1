// The online account as the library windows reach it, against the test sync service on
// loopback: the retraction lookup signs in, fills the caller's containers and reports
// a refused sign-in as an error, never as a finished call.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/program/AccountServices.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/TextConversion.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace RW = Transfer::RetractionWatch;

class AccountServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
      env.set(name, nullptr);
    SyncTransportOptions transport;
    transport.downloadFolder = downloads.path();
    SyncTransportOptions::Install(transport);
    service.WithAccount([](SyncTestService::SyncTestAccount& a) {
      a.retractions.push_back({{{"id", "5"}, {"originalPaperDoi", "10.1/b"}, {"urls", "u"}},
                               {"Falsified data", "Duplicated images"}});
      a.retractionHighUsn = "7";
    });
    bag = account.init_settings();
    ASSERT_TRUE(bag);
    // The deployment's address stands in the bag; the test points it at loopback.
    std::wstring server;
    ASSERT_EQ(Transfer::GetString(*bag, Transfer::kServer, server), Transfer::errNone);
    EXPECT_EQ(server,
              L"https://sync.refloom.example/ozwservices/xrpc?clientid=Q7xKpL2vRt9NmWc4HsDyB8e");
    server = pf::utf8ToWideReplacing(service.Url() + "?clientid=test-client");
    bag->SetInfo(Transfer::kServer, server.c_str());
    bag->SetInfo(Transfer::kFileAttachmentsXRPCServiceUrl, server.c_str());
    bag->SetInfo(Transfer::kUser, L"quill@example.org");
    bag->SetInfo(Transfer::kPassword, L"tidewater-42");
  }

  // Runs one call to its end: nullopt when it finished, else its error.
  template <class Call>
  std::optional<std::int32_t> Run(Call call) {
    bool done = false;
    std::optional<std::int32_t> error;
    (account.*call)(
        bag, [&] { done = true; }, [&](std::int32_t code) { error = code; });
    EXPECT_TRUE(runtime.driver().runUntil([&] { return done || error; }));
    EXPECT_FALSE(done && error) << "both handlers ran";
    return error;
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::test::ScopedEnv env;
  pf::test::TempDir downloads{"refloom-account-downloads"};
  SyncTestService::Service service;
  Refloom::AccountServices account;
  Ovalith::CBasePtr<Transfer::ITransferDetails> bag;
};

TEST_F(AccountServicesTest, TheRetractionLookupSignsInAndFillsTheCallersContainers) {
  std::wstring limit;
  ASSERT_EQ(Transfer::GetString(*bag, Transfer::kMaxEntries, limit), Transfer::errNone);
  EXPECT_EQ(limit, L"1000");

  EXPECT_EQ(Run(&Refloom::AccountServices::retraction_status_async), std::nullopt);
  std::wstring mark;
  ASSERT_EQ(Transfer::GetString(*bag, RW::kHighUSN, mark), Transfer::errNone);
  EXPECT_EQ(mark, L"7");

  std::vector<std::wstring> dois{L"10.1/a", L"10.1/b"}, pmids{L"31415"};
  RW::NoticeList notices;
  bag->SetInfo(RW::kDOIs, static_cast<void*>(&dois));
  bag->SetInfo(RW::kPMIDs, static_cast<void*>(&pmids));
  bag->SetInfo(RW::kRetractions, static_cast<void*>(&notices));
  EXPECT_EQ(Run(&Refloom::AccountServices::retraction_lookup_async), std::nullopt);
  EXPECT_TRUE(dois.empty());
  EXPECT_TRUE(pmids.empty());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["originalPaperDoi"], "10.1/b");
  EXPECT_EQ(notices[0]["reason"], "Falsified data\rDuplicated images\r");
}

TEST_F(AccountServicesTest, ARefusedSignInIsAnError) {
  bag->SetInfo(Transfer::kPassword, L"wrong");
  const std::optional<std::int32_t> error = Run(&Refloom::AccountServices::retraction_status_async);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(*error, 0);
  // The service was reached: a refusal, not a lost connection.
  EXPECT_FALSE(service.Journal().empty());
}

}  // namespace
