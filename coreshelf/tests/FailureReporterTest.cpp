/*
 * Drives the reporter through the public reportFailure functions on a test run loop, with a
 * scripted user agent standing in for the alerts. Most tests state the expected alerts in showing
 * order, report and withdraw failures inside one simulated event, and then check what was asked
 * once the loop is idle.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Coreshelf/FailureReporter.h"
#include "Coreshelf/ReportFailure.h"
#include "pf/Dispatch.h"
#include "pf/NotificationQueue.h"
#include "pf/RunLoop.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::test::Ask;

class FailureReporterTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime t;
  pf::test::ScriptedUserAgent ua;
  // Declared after t, because its initializer takes the loop from t's runtime.
  pf::RunLoop& loop = t.runtime().mainRunLoop();

  // Runs fn as the current event, then lets the loop go on until it would wait.
  void duringOneEvent(std::function<void()> fn) {
    loop.perform(std::move(fn));
    t.driver().runUntilIdle();
  }
  pf::test::Expectation& expectAlert(const std::string& message) {
    return ua.expect(Ask::alert().message("Refloom").informative(message));
  }
};

// The three calls also go through the three overloads: a narrow literal, a string_view and a wide
// string.
TEST_F(FailureReporterTest, ThreeFailuresInOneEventShowNewestFirstAfterTheEvent) {
  bool eventOver = false;
  // The flag is set by the last statement of the event, so this callback fails if the alert comes
  // up any earlier.
  expectAlert("third").during([&] { EXPECT_TRUE(eventOver); });
  expectAlert("second");
  expectAlert("first");
  duringOneEvent([&] {
    reportFailure(1, "first");
    reportFailure(2, std::string_view("second"));
    reportFailure(3, std::wstring(L"third"));
    EXPECT_TRUE(ua.asked().empty());  // nothing shows during the event
    eventOver = true;
  });
  EXPECT_EQ(ua.asked().size(), 3u);
  EXPECT_TRUE(FailureReporter::shared().reportedErrors().empty());
  EXPECT_FALSE(FailureReporter::shared().scheduledReport());
}

// Both failures carry code 1 and still give two alerts: equal codes are not merged, only the
// notification is shared.
TEST_F(FailureReporterTest, ReportingTwiceQueuesOneNotification) {
  expectAlert("b");
  expectAlert("a");
  duringOneEvent([&] {
    reportFailure(1, "a");
    reportFailure(1, "b");
    EXPECT_EQ(t.runtime().notificationQueue().queuedCount(), 1u);
    EXPECT_TRUE(FailureReporter::shared().scheduledReport());
  });
}

TEST_F(FailureReporterTest, ClearAllErrorsRightAfterAReportShowsNothing) {
  duringOneEvent([&] {
    reportFailure(9, "handled by the caller");
    FailureReporter::shared().clearAllErrors();
    // The flag falls only when handleReport runs, which it does here with nothing to show.
    EXPECT_TRUE(FailureReporter::shared().scheduledReport());  // the notification stays queued
  });
  EXPECT_TRUE(ua.asked().empty());
  EXPECT_FALSE(FailureReporter::shared().scheduledReport());
}

TEST_F(FailureReporterTest, ClearErrorRemovesTheOldestWithThatCode) {
  expectAlert("C");
  expectAlert("B");
  duringOneEvent([&] {
    auto& r = FailureReporter::shared();
    r.clearLastError();  // on an empty queue: nothing
    reportFailure(5, "A");
    reportFailure(7, "B");
    reportFailure(5, "C");
    r.clearError(5);
    // No failure has code 42, so this leaves the queue as it was. The call before it took "A" at
    // index 0 and kept "C", the newer failure with code 5.
    r.clearError(42);
    EXPECT_EQ(r.reportedErrors(), (std::vector<std::int32_t>{7, 5}));
    EXPECT_EQ(r.reportedMessages(), (std::vector<std::string>{"B", "C"}));
  });
}

TEST_F(FailureReporterTest, ClearLastErrorWithdrawsTheNewest) {
  expectAlert("kept");
  duringOneEvent([&] {
    reportFailure(1, "kept");
    reportFailure(2, "expected by the caller");
    FailureReporter::shared().clearLastError();
  });
}

TEST_F(FailureReporterTest, FailureReportedWhileAnAlertIsUpIsShownNextAndNoneIsLost) {
  // By then "second" is off the queue and "first" is waiting; the new failure lands behind "first"
  // and, being newest, is taken next.
  expectAlert("second").during([] { reportFailure(3, "during the alert"); });
  expectAlert("during the alert");
  expectAlert("first");
  duringOneEvent([] {
    reportFailure(1, "first");
    reportFailure(2, "second");
  });
  t.driver().runUntilIdle();  // the later notification finds nothing to show
  EXPECT_EQ(ua.asked().size(), 3u);
}

TEST_F(FailureReporterTest, AlertsWaitWhileAModalPanelRuns) {
  duringOneEvent([&] {
    reportFailure(1, "later");
    // A modal run inside the event: the report must not come up inside it.
    (void)loop.runOnce(pf::RunLoop::ModalPanel, 0, false);
    EXPECT_TRUE(ua.asked().empty());
    // Stated only after the modal run, so the alert is expected once the loop is back in its
    // default mode.
    expectAlert("later");
  });
  EXPECT_EQ(ua.asked().size(), 1u);
}

TEST_F(FailureReporterTest, ReportsFromAWorkerThreadArriveOnTheMainThread) {
  expectAlert("from a worker");
  // Atomic because the worker writes it while the main thread polls. The alert may appear before
  // the worker sets it, so the wait below asks for both.
  std::atomic<bool> sent{false};
  pf::dispatch::global().async([&] {
    reportFailure(4, "from a worker");
    sent = true;
  });
  EXPECT_TRUE(t.driver().runUntil([&] { return sent && ua.asked().size() == 1; }));
}

TEST(ReportFailureExportTest, ExportedUnderItsPlainName) {
  // A null path gives a handle to the running program itself.
  void* self = ::dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  // Only the extern "C" overload has this unmangled name; the C++ overloads would not satisfy the
  // lookup.
  EXPECT_NE(::dlsym(RTLD_DEFAULT, "reportFailure"), nullptr);
  ::dlclose(self);
}

}  // namespace
