// The call machinery every web client builds on: the proxy and worker halves made
// together, the live calls a client cancels at once, the queues a call's parts run on, and
// the outcome a request raises.
#include "formats/webcall/TSoapServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "formats/webcall/CAsyncSoapProxy.h"
#include "formats/webcall/CAsyncSoapWorker.h"
#include "formats/webcall/CLiveCalls.h"
#include "formats/webcall/tests/PageConnection.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/test/TestRuntime.h"

namespace {

using Kind = SyncTestService::ScriptedFault::Kind;

class PageWorker;

class PageProxy : public WebCall::CAsyncSoapProxy<PageWorker> {
 public:
  explicit PageProxy(PageWorker* worker) : CAsyncSoapProxy(worker, &Live()) {}
  static WebCall::CLiveCalls& Live() {
    static WebCall::CLiveCalls calls;
    return calls;
  }
};

class PageWorker : public WebCall::CAsyncSoapWorker<PageProxy, webcalltest::PageConnection> {
 public:
  explicit PageWorker(PageProxy* proxy) : CAsyncSoapWorker(proxy) {}
  std::string Fetch(const std::string& address) {
    std::string body;
    FailSoapError(m_connection.Get(address, body));
    return body;
  }
};

using PageServer = WebCall::TSoapServer<PageProxy, PageWorker>;

// The code of the CSoapException the action throws; 0 when it throws none.
template <class Action>
int raisedCode(Action action) {
  try {
    action();
  } catch (const CSoapException& error) {
    return error.GetErrorCode();
  }
  return 0;
}

TEST(SoapServer, TheHalvesKnowEachOtherAndTheProxyQueuesOnTheGlobalQueue) {
  pf::test::TestRuntime runtime;
  SyncTestService::Service service;
  SyncTestService::Page page;
  page.body = "Evening edition";
  service.ServePage("/page", page);
  auto server = std::make_shared<PageServer>();
  EXPECT_EQ(static_cast<PageProxy&>(*server).GetWorker(), &server->GetWorker());
  const std::thread::id main = std::this_thread::get_id();
  std::thread::id ranOn;
  std::string fetched;
  bool answered = false;
  server->DispatchAsyncTask([&, server] {
    ranOn = std::this_thread::get_id();
    std::string body = server->GetWorker().Fetch(service.Origin() + "/page");
    PageWorker::DispatchTaskResponse([&, body] {
      EXPECT_EQ(std::this_thread::get_id(), main);
      fetched = body;
      answered = true;
    });
  });
  ASSERT_TRUE(runtime.driver().runUntil([&] { return answered; }));
  EXPECT_NE(ranOn, main);
  EXPECT_EQ(fetched, "Evening edition");
}

TEST(SoapServer, CancelAllReachesEveryLiveCallAndNoneThatEnded) {
  SyncTestService::Service service;
  SyncTestService::Page page;
  page.body = "Held";
  service.ServePage("/page", page);
  service.Script({Kind::hold});
  service.Script({Kind::hold});
  auto first = std::make_shared<PageServer>();
  auto second = std::make_shared<PageServer>();
  // A call that ended before the cancel.
  std::make_shared<PageServer>().reset();
  const auto fetch = [&](std::shared_ptr<PageServer> server) {
    return std::async(std::launch::async, [&service, server] {
      return raisedCode([&] { server->GetWorker().Fetch(service.Origin() + "/page"); });
    });
  };
  auto firstCall = fetch(first);
  auto secondCall = fetch(second);
  ASSERT_TRUE(service.WaitForHeld(2));
  PageProxy::Live().CancelAll();
  EXPECT_EQ(firstCall.get(), SoapError::kCancelled);
  EXPECT_EQ(secondCall.get(), SoapError::kCancelled);
  service.Release();
  // The mark stays on the cancelled connections; a call made afterwards is not touched.
  EXPECT_TRUE(first->GetWorker().IsCancelled());
  auto later = std::make_shared<PageServer>();
  EXPECT_FALSE(later->GetWorker().IsCancelled());
  first->GetWorker().ClearCancelled();
  EXPECT_EQ(first->GetWorker().Fetch(service.Origin() + "/page"), "Held");
}

TEST(SoapServer, ACallLetGoOnAnotherThreadLeavesTheLiveCallsBeforeItsWorkerGoes) {
  // Cancels race the ends of calls on other threads: under the sanitizers a cancel that
  // reached a worker already gone, or a registry changed without its lock, fails here.
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    while (!stop)
      PageProxy::Live().CancelAll();
  });
  for (int i = 0; i < 20; ++i) {
    auto server = std::make_shared<PageServer>();
    std::thread([server = std::move(server)]() mutable { server.reset(); }).join();
  }
  stop = true;
  canceller.join();
  auto fresh = std::make_shared<PageServer>();
  EXPECT_FALSE(fresh->GetWorker().IsCancelled());
}

TEST(SoapServer, ARequestRaisesItsCodeOr10000OnceCancelled) {
  struct Case {
    bool cancelled;
    int code;
    int raised;
  } cases[] = {
      {false, 0, 0},
      {false, SoapError::kTcpError, SoapError::kTcpError},
      {false, SoapError::kFault, SoapError::kFault},
      {true, 0, SoapError::kCancelled},
      {true, SoapError::kFault, SoapError::kCancelled},
  };
  for (const Case& c : cases) {
    PageServer server;
    if (c.cancelled) server.GetWorker().CloseConnection();
    std::string faultCode = "none";
    const int raised = raisedCode([&] {
      try {
        server.GetWorker().FailSoapError(c.code, "Server.closed", "Closed for the night");
      } catch (const CSoapException& error) {
        faultCode = error.GetFaultCode();
        throw;
      }
    });
    EXPECT_EQ(raised, c.raised) << c.cancelled << " " << c.code;
    // A cancel says nothing of the service's words.
    EXPECT_EQ(faultCode, raised == 0                       ? "none"
                         : raised == SoapError::kCancelled ? ""
                                                           : "Server.closed")
        << c.cancelled << " " << c.code;
  }
}

TEST(SoapServer, AFailedRequestReachesItsHandlerOnTheMainQueueAsACallError) {
  pf::test::TestRuntime runtime;
  struct Case {
    const char* what;
    std::function<void()> request;
    int code;
    const char* faultCode;
  } cases[] = {
      {"a call error", [] { throw CSoapException(SoapError::kFault, "Server.full", "Full"); },
       SoapError::kFault, "Server.full"},
      {"an exception of another kind", [] { throw std::runtime_error("bag refused"); },
       SoapError::kClientException, ""},
      {"something else thrown", [] { throw 42; }, SoapError::kClientException, ""},
  };
  for (const Case& c : cases) {
    std::vector<CSoapException> failures;
    std::async(std::launch::async, [&] {
      PageWorker::CallSoapFunction(
          c.request, [&](const CSoapException& failure) { failures.push_back(failure); });
    }).get();
    // Nothing reaches the handler before the main queue runs.
    EXPECT_TRUE(failures.empty()) << c.what;
    runtime.driver().runUntilIdle();
    ASSERT_EQ(failures.size(), 1u) << c.what;
    EXPECT_EQ(failures[0].GetErrorCode(), c.code) << c.what;
    EXPECT_EQ(failures[0].GetFaultCode(), c.faultCode) << c.what;
  }
}

TEST(SoapServer, ARetryRuleMakesTheRequestAgainUntilItDeclines) {
  pf::test::TestRuntime runtime;
  for (const int allowed : {0, 1, 3}) {
    int made = 0;
    int retries = 0;
    std::vector<int> failures;
    PageWorker::CallSoapFunction(
        [&] {
          ++made;
          if (made <= 2) throw CSoapException(SoapError::kProxyAuthenticationRequired, "", "");
        },
        [&](const CSoapException& failure) { failures.push_back(failure.GetErrorCode()); },
        [&](const CSoapException& failure) {
          EXPECT_EQ(failure.GetErrorCode(), SoapError::kProxyAuthenticationRequired);
          return retries++ < allowed;
        });
    runtime.driver().runUntilIdle();
    // Two failures then success: a rule that allows two retries or more sees it succeed.
    EXPECT_EQ(made, allowed >= 2 ? 3 : allowed + 1) << allowed;
    EXPECT_EQ(failures, allowed >= 2 ? std::vector<int>{}
                                     : std::vector<int>{SoapError::kProxyAuthenticationRequired})
        << allowed;
  }
}

}  // namespace
