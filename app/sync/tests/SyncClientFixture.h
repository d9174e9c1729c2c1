#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "formats/webcall/error/CSoapException.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace synctest {

// How one call ended.
struct Outcome {
  bool done = false;
  std::optional<CSoapException> error;
  bool ended() const { return done || error.has_value(); }
  std::int32_t code() const { return error ? error->GetErrorCode() : 0; }
};

// A test runtime of its own, a home of its own (preferences and logs), the test service on
// loopback, and a bag pointed at it.
class SyncClientTest : public ::testing::Test {
 protected:
  explicit SyncClientTest(SyncTestService::Service::Options options = {})
      : service(std::move(options)) {
    // No proxy unless a test sets one.
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
      env.set(name, nullptr);
    SyncTransportOptions transport;
    transport.downloadFolder = downloads.path();
    transport.caFile = caFile;
    SyncTransportOptions::Install(transport);
    bag = Ovalith::CBasePtr<Transfer::ITransferDetails>(
        Transfer::ITransferDetailsImp::CreateInstance());
    PointBagAt(service.Url());
  }

  void PointBagAt(const std::string& url) {
    const std::string server = url + "?clientid=test-client";
    bag->SetInfo(Transfer::akServer, server.c_str());
    bag->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, server.c_str());
    bag->SetInfo(Transfer::kUser, L"quill@example.org");
    bag->SetInfo(Transfer::kPassword, L"tidewater-42");
  }

  // Starts a call and keeps its outcome; the pointer Start returned is kept too.
  std::shared_ptr<Outcome> Start(const OZWebSync::Call& call) {
    auto outcome = std::make_shared<Outcome>();
    lastServer = OZWebSync::Start(
        call, bag.get(), [outcome] { outcome->done = true; },
        [outcome](const CSoapException& e, Transfer::ITransferDetails*) { outcome->error = e; });
    return outcome;
  }

  // Runs the main loop until the call has ended.
  void Finish(const std::shared_ptr<Outcome>& outcome) {
    ASSERT_TRUE(runtime.driver().runUntil([&] { return outcome->ended(); }));
  }

  Outcome Call(const OZWebSync::Call& call) {
    auto outcome = Start(call);
    Finish(outcome);
    return *outcome;
  }

  void SignIn() {
    const Outcome outcome = Call(OZWebSync::kAuthenticate);
    ASSERT_TRUE(outcome.done) << outcome.code();
  }

  std::wstring Text(const wchar_t* key) {
    std::wstring value;
    if (Transfer::GetString(*bag, key, value) != Transfer::errNone) return L"<none>";
    return value;
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::test::ScopedEnv env;
  pf::test::TempDir downloads{"refloom-sync-downloads"};
  std::string caFile;
  SyncTestService::Service service;
  Ovalith::CBasePtr<Transfer::ITransferDetails> bag;
  SyncServerPtr lastServer;
};

}  // namespace synctest
