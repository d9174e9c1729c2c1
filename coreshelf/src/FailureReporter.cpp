/*
 * Keeps two parallel vectors, codes and messages, where one index means one failure, so every
 * change must touch both. A report appends to them and queues a notification, with
 * scheduledReport_ marking it as pending; handleReport then empties the vectors from the back, one
 * modal alert at a time. The clear methods edit only the vectors and leave the notification
 * queued, so the handler may find nothing to show.
 */
#include "Coreshelf/FailureReporter.h"

#include <algorithm>
#include <memory>

#include "pf/NotificationCenter.h"
#include "pf/NotificationQueue.h"
#include "pf/Ref.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"

namespace {

const char* const kReportErrorNow = "ReportErrorNow";

struct SharedReporter {
  pf::Ref<FailureReporter> reporter;
};

}  // namespace

FailureReporter& FailureReporter::shared() {
  auto& slot = pf::Runtime::current().obtain<SharedReporter>([] {
    auto s = std::make_shared<SharedReporter>();
    s->reporter = pf::make<FailureReporter>();
    return s;
  });
  return *slot.reporter;
}

FailureReporter::FailureReporter() {
  pf::NotificationCenter::defaultCenter().addObserver(this, "handleReport:", kReportErrorNow);
}

FailureReporter::~FailureReporter() {
  // The runtime can already be gone when the reporter dies, and then there is no center to leave.
  if (auto* rt = pf::Runtime::currentOrNull()) rt->notificationCenter().removeObserver(this);
}

const pf::MethodTable& FailureReporter::methods() const {
  static const auto t = pf::MethodTable::of<FailureReporter>(pf::Object::classMethods())
                            .action("handleReport:", &FailureReporter::handleReport);
  return t;
}

void FailureReporter::reportFailure_withMessage(std::int32_t code, std::string message) {
  reportedErrors_.push_back(code);
  reportedMessages_.push_back(std::move(message));
  scheduleReport();
}

void FailureReporter::scheduleReport() {
  // One pending notification serves several failures: three reports in one event enqueue once, and
  // a single handleReport drains them.
  if (scheduledReport_) return;
  pf::NotificationQueue::defaultQueue().enqueue(pf::Notification::make(kReportErrorNow),
                                                pf::PostingStyle::ASAP);
  scheduledReport_ = true;
}

void FailureReporter::handleReport(pf::Notification*) {
  pf::Ref<FailureReporter> keep(this);
  // Lowered before the loop, so a failure reported during an alert can queue a notification again.
  scheduledReport_ = false;
  while (!reportedErrors_.empty()) {
    // Taken off the queue before the alert: a failure reported while the alert is up is
    // appended and shown next, and none is shown twice or lost.
    std::int32_t code = reportedErrors_.back();
    std::string message = std::move(reportedMessages_.back());
    reportedErrors_.pop_back();
    reportedMessages_.pop_back();
    doReportFailure_as(code, message);
  }
}

void FailureReporter::doReportFailure_as(std::int32_t, const std::string& message) {
  pf::Question q;
  q.kind = pf::Question::Kind::Alert;
  q.messageText = "Refloom";
  q.informativeText = message;
  q.buttons = {{"OK", pf::AlertFirstButtonReturn, "\r"}};
  q.defaultResponse = pf::AlertFirstButtonReturn;
  q.cancelResponse = pf::AlertFirstButtonReturn;
  (void)pf::UserAgent::current().ask(q);
}

void FailureReporter::clearAllErrors() {
  reportedErrors_.clear();
  reportedMessages_.clear();
}

void FailureReporter::clearLastError() {
  if (reportedErrors_.empty()) return;
  reportedErrors_.pop_back();
  reportedMessages_.pop_back();
}

void FailureReporter::clearError(std::int32_t code) {
  auto it = std::find(reportedErrors_.begin(), reportedErrors_.end(), code);
  if (it == reportedErrors_.end()) return;
  // The message goes first: its index comes from `it`, which erasing from reportedErrors_
  // invalidates. With codes {5, 7, 5}, clearing 5 gives index 0 and leaves {7, 5}.
  reportedMessages_.erase(reportedMessages_.begin() + (it - reportedErrors_.begin()));
  reportedErrors_.erase(it);
}
