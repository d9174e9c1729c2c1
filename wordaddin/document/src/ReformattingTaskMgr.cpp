/*
 * Queues the background scans that decide whether a document needs reformatting. NeedsReformat
 * runs the active tasks whose delay has passed and parks them in the waiting queue, until a
 * restart or UpdateReformatInfo makes them active again. The scans themselves are runner
 * functions, one per kind of task, shared by all managers.
 */
#include "wordaddin/document/src/ReformattingTaskMgr.h"

#include "formats/wt/AddinPrefs.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"

namespace WT {

namespace {
ScanRunner& QuickRunner() {
  static ScanRunner runner;
  return runner;
}
ScanRunner& ChangesRunner() {
  static ScanRunner runner;
  return runner;
}
ScanRunner& FullRunner() {
  static ScanRunner runner;
  return runner;
}
int RunWith(const ScanRunner& runner, IDocument* document) {
  return runner ? runner(document) : 0;
}
// Without a runtime the time stands at 0, so tasks without a delay still run.
double TaskClockNow() {
  pf::Runtime* runtime = pf::Runtime::currentOrNull();
  return runtime ? runtime->clock().monotonic() : 0.0;
}
}  // namespace

void IReformattingTask::UpdateReformatInfo(IDocument* /*document*/) {}

int CQuickScanTask::Run(IDocument* document) {
  return RunWith(QuickRunner(), document);
}
void CQuickScanTask::SetRunner(ScanRunner runner) {
  QuickRunner() = std::move(runner);
}

int CScanChangesTask::Run(IDocument* document) {
  return RunWith(ChangesRunner(), document);
}
void CScanChangesTask::SetRunner(ScanRunner runner) {
  ChangesRunner() = std::move(runner);
}

unsigned CFullScanTask::GetDelay() const {
  const int seconds = OZPrefs().ScanInterval;
  // A negative preference converted to unsigned would become an enormous delay.
  return seconds > 0 ? static_cast<unsigned>(seconds) : 0;
}
int CFullScanTask::Run(IDocument* document) {
  return RunWith(FullRunner(), document);
}
void CFullScanTask::SetRunner(ScanRunner runner) {
  FullRunner() = std::move(runner);
}

void ReformattingTaskMgr::AddTask(std::unique_ptr<IReformattingTask> task) {
  if (task) active_.push_back(std::move(task));
}

void ReformattingTaskMgr::ClearScanTasks() {
  active_.clear();
  waiting_.clear();
  ResetClock();
}

void ReformattingTaskMgr::ResetClock() {
  started_ = TaskClockNow();
}

void ReformattingTaskMgr::StartScanTasks() {
  RestartScanTasks();
}

void ReformattingTaskMgr::RestartScanTasks() {
  ResetClock();
  for (auto& task : waiting_)
    active_.push_back(std::move(task));
  waiting_.clear();
}

int ReformattingTaskMgr::NeedsReformat(IDocument* document) {
  const double elapsed = TaskClockNow() - started_;
  int report = 0;
  // Stops at the first non-zero report; tasks not reached stay active for the next call. At 10
  // seconds, delays of 0, 30 and 0 run the first and, if it reports 0, the third.
  for (std::size_t i = 0; i < active_.size() && report == 0;) {
    if (elapsed < active_[i]->GetDelay()) {
      ++i;
      continue;
    }
    std::unique_ptr<IReformattingTask> task = std::move(active_[i]);
    // The next task slides into this index, so i is not advanced.
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
    report = task->Run(document);
    waiting_.push_back(std::move(task));
  }
  return report;
}

// Moves parked tasks back first, so that they are updated too. The clock is not reset here.
void ReformattingTaskMgr::UpdateReformatInfo(IDocument* document) {
  for (auto& task : waiting_)
    active_.push_back(std::move(task));
  waiting_.clear();
  for (auto& task : active_)
    task->UpdateReformatInfo(document);
}

}  // namespace WT
