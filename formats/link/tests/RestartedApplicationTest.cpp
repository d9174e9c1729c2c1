// The drivers with the real link: the application is a second process, which the test stops
// and starts again.

#include <signal.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/link/CAEDispatchDriver.h"
#include "formats/link/LinkFormat.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"
#include "pf/ae/test/PeerProcess.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace L = WT::Link;
using pf::ae::test::PeerProcess;

std::vector<std::string> ApplicationArgs() {
  return {"serve", "--bundle", L::kApplicationBundleID};
}

// The interfaces whose calls the peer received, in order.
std::vector<pf::FourCC> ReceivedBy(pid_t pid) {
  pf::ae::Event ask(L::kEventClass, pf::fourcc("RCVD"), pf::ae::Descriptor::fromProcessID(pid));
  pf::ae::Event reply;
  std::vector<pf::FourCC> ids;
  EXPECT_EQ(pf::ae::Manager::shared().send(ask, &reply, pf::ae::SendMode::WaitReply),
            pf::ae::kNoErr);
  if (const auto* list = reply.param(pf::ae::kKeyDirectObject))
    for (const auto& d : list->items())
      ids.push_back(d.toType().value_or(0));
  return ids;
}

class RestartedApplicationTest : public ::testing::Test {
 protected:
  RestartedApplicationTest() {
    L::CAEDispatchDriver::SetReporter([this](const std::wstring& m) { reported_.push_back(m); });
  }
  ~RestartedApplicationTest() override { L::CAEDispatchDriver::SetReporter(nullptr); }

  pf::ae::test::ScopedRuntimeDir runtimeDir_;
  pf::test::TestRuntime rt_;
  std::vector<std::wstring> reported_;
};

// The process found for the first call is kept; one that ended cleanly (its socket removed)
// or was killed (its socket left behind) is looked for again, and the call reaches the new one.
TEST_F(RestartedApplicationTest, CallsReachTheApplicationsNewProcess) {
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    std::optional<PeerProcess> first(std::in_place, ApplicationArgs());
    ASSERT_TRUE(first->ready());
    const pid_t firstPid = first->pid();
    L::CAEDispatchDriver driver(L::kApplicationBundleID, "", L::kServer);
    ASSERT_TRUE(driver.Invoke(15, {}));
    ASSERT_TRUE(driver.Invoke(18, {}));
    EXPECT_EQ(L::LastServerPid(), firstPid);
    EXPECT_EQ(ReceivedBy(firstPid), (std::vector<pf::FourCC>{L::kServer, L::kServer}));

    (void)first->stop(sig);
    first.reset();
    PeerProcess second(ApplicationArgs());
    ASSERT_TRUE(second.ready());
    ASSERT_NE(second.pid(), firstPid);
    ASSERT_TRUE(driver.Invoke(15, {}));
    EXPECT_EQ(L::LastServerPid(), second.pid());
    EXPECT_EQ(ReceivedBy(second.pid()), (std::vector<pf::FourCC>{L::kServer}));
    EXPECT_TRUE(reported_.empty());

    // Gone without a successor: reported, nothing sent.
    (void)second.stop(sig);
    EXPECT_FALSE(driver.Invoke(15, {}));
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_NE(reported_[0].find(L"not running"), std::wstring::npos);
    EXPECT_FALSE(L::IsServerRunningForDrivers());
    reported_.clear();
  }
}

}  // namespace
