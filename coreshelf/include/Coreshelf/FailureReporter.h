#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/Object.h"

// Collects failures that code deep inside an operation reports and shows them as alerts
// once the current event has been handled (through the "ReportErrorNow" notification,
// posted as soon as possible in the default mode), newest first. A caller that presents
// a failure itself withdraws it before then. One shared instance per runtime.
class FailureReporter : public pf::Object {
 public:
  static FailureReporter& shared();

  // Observes "ReportErrorNow"; use shared() rather than making another.
  FailureReporter();
  ~FailureReporter() override;

  void reportFailure_withMessage(std::int32_t code, std::string message);
  void scheduleReport();
  void handleReport(pf::Notification* notification);
  // Shows one failure as a modal alert: "Refloom" with the message as informative text.
  virtual void doReportFailure_as(std::int32_t code, const std::string& message);

  void clearAllErrors();
  void clearLastError();
  // Withdraws the oldest queued failure with that code.
  void clearError(std::int32_t code);

  const std::vector<std::int32_t>& reportedErrors() const { return reportedErrors_; }
  const std::vector<std::string>& reportedMessages() const { return reportedMessages_; }
  bool scheduledReport() const { return scheduledReport_; }

  const pf::MethodTable& methods() const override;

 private:
  std::vector<std::int32_t> reportedErrors_;
  std::vector<std::string> reportedMessages_;
  bool scheduledReport_ = false;
};
