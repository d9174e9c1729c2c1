/*
 * Runs instant formatting's scans in the pauses between the user's inputs. Each idle timer rests
 * on the main run loop: an observer checks the idle time before the loop waits, and a separate
 * timer with an empty block only wakes the loop when a check falls due. The one-shot timer
 * restarts the document's task queue and runs a slice; while slices report more work, the periodic
 * timer goes on. Connecting creates the single scan task and gives the add-in's state a switch for
 * its timers.
 */
#include "wordaddin/addin/src/commands/BackgroundScan.h"

#include <memory>

#include "pf/Clock.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Selection.h"
#include "pf/word/Window.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/ReformattingTaskMgr.h"

namespace WT {

namespace {
constexpr double kQuickScanIdle = 1.0;
constexpr double kPeriodicInterval = 0.1;

pf::Clock& ScanClock() {
  return pf::Runtime::current().clock();
}

// Keeps the two timer blocks from running inside each other, also when a scan lets the
// run loop wait (a progress window).
struct StSuspendScanTimers {
  static bool g_bInTimer;
};
bool StSuspendScanTimers::g_bInTimer = false;

std::unique_ptr<CScanTask>& ConnectedScanTask() {
  static std::unique_ptr<CScanTask> task;
  return task;
}
}  // namespace

OZ_IdleTimer::~OZ_IdleTimer() {
  Remove();
}

void OZ_IdleTimer::Install(double idleSeconds, double intervalSeconds, Block block) {
  Remove();
  idle_ = idleSeconds;
  interval_ = intervalSeconds;
  block_ = std::move(block);
  // A negative value means the block has not run yet, so a reinstalled timer may run again in an
  // idle period it already served.
  periodRan_ = -1;
  observer_ = pf::make<pf::RunLoopObserver>(
      pf::RunLoopBeforeWaiting, true, 0,
      [this](pf::RunLoopObserver&, pf::RunLoopActivity) { BeforeWaiting(); });
  pf::RunLoop::main().addObserver(observer_, {pf::RunLoop::Common});
  WakeAt(ScanClock().monotonic() + idle_);
}

void OZ_IdleTimer::Remove() {
  if (wake_) wake_->invalidate();
  wake_ = nullptr;
  if (!observer_) return;
  observer_->invalidate();
  pf::RunLoop::main().removeObserver(observer_);
  observer_ = nullptr;
}

void OZ_IdleTimer::WakeAt(double monotonic) {
  if (wake_) wake_->invalidate();
  // The extra millisecond puts the wake-up just past the due time, since BeforeWaiting wants an
  // idle time strictly above the limit; a due time already past gives a timer of 0.001 s.
  const double in = std::max(0.0, monotonic - ScanClock().monotonic()) + 0.001;
  wake_ = pf::Timer::make(in, false, [](pf::Timer&) {});
  pf::RunLoop::main().addTimer(wake_, {pf::RunLoop::Common});
}

void OZ_IdleTimer::BeforeWaiting() {
  pf::Clock& clock = ScanClock();
  const double now = clock.monotonic();
  const double idle = clock.idleSeconds();
  const double period = now - idle;  // when the last input came
  // Two readings within one idle period can differ by rounding in now - idle, so they count as
  // equal when less than a billionth of a second apart.
  const bool again = periodRan_ >= 0 && period - periodRan_ < 1e-9 && period - periodRan_ > -1e-9;
  double due = period + idle_;
  if (again) {
    if (interval_ <= 0) return;  // once per idle period
    // With idle 1.0 and interval 0.1, the first run needs more than 1.0 s without input and later
    // ones more than 1.1 s. The limit does not grow with the runs, so beyond 1.1 s the wake-up set
    // after the block keeps the pace when nothing else wakes the loop.
    due = period + idle_ + interval_;
  }
  if (idle <= due - period) {
    WakeAt(due);
    return;
  }
  // Set before the block runs, so even a block that returns at once uses up this idle period;
  // without an interval it next runs after new input.
  periodRan_ = period;
  const Block block = block_;  // the block may remove this timer
  block();
  if (IsInstalled() && interval_ > 0) WakeAt(ScanClock().monotonic() + interval_);
}

CScanTask::~CScanTask() {
  oneShot_.Remove();
  periodic_.Remove();
}

void CScanTask::InstallOneShotQuickScanTimer() {
  if (oneShot_.IsInstalled()) return;
  RemovePeriodicQuickScanTimer();
  oneShot_.Install(kQuickScanIdle, 0, [this] { OneShot(); });
}

void CScanTask::InstallPeriodicQuickScanTimer() {
  if (periodic_.IsInstalled()) return;
  periodic_.Install(kQuickScanIdle, kPeriodicInterval, [this] { Periodic(); });
}

void CScanTask::RemovePeriodicQuickScanTimer() {
  periodic_.Remove();
}

void CScanTask::Suspend() {
  oneShot_.Remove();
  periodic_.Remove();
}

void CScanTask::Resume() {
  // Only the one-shot timer comes back; it installs the periodic one again if its slice leaves
  // work.
  if (HasScanTasks()) InstallOneShotQuickScanTimer();
}

bool CScanTask::IsLegalScanState() {
  return gWordApp != nullptr && gWordApp->active && is_document_active();
}

void CScanTask::OneShot() {
  if (StSuspendScanTimers::g_bInTimer) return;
  StSuspendScanTimers::g_bInTimer = true;
  RunGuarded([this] {
    if (!IsLegalScanState()) return;
    RestartScanTasks();
    if (DoScanNext()) InstallPeriodicQuickScanTimer();
  });
  StSuspendScanTimers::g_bInTimer = false;
}

void CScanTask::Periodic() {
  if (StSuspendScanTimers::g_bInTimer) return;
  StSuspendScanTimers::g_bInTimer = true;
  RunGuarded([this] {
    // An illegal state, such as no active document window, skips the slice but keeps the timer, so
    // the scan goes on once the document is active again.
    if (IsLegalScanState() && !DoScanNext()) RemovePeriodicQuickScanTimer();
  });
  StSuspendScanTimers::g_bInTimer = false;
}

bool is_document_active() {
  try {
    if (!IsWordWindowListSafe()) return false;
    const pf::word::DocumentPtr document = WordApp().activeDocument();
    const auto window = document ? document->activeWindow() : nullptr;
    return window && static_cast<int>(window->viewType()) < 7;
  } catch (const pf::word::com::Error&) {
    return false;
  }
}

bool HasScanTasks() {
  const Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  return document && document->GetDocState()->HasScanTasks();
}

void StartScanTasks() {
  if (const Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument())
    document->GetDocState()->StartScanTasks();
}

void RestartScanTasks() {
  if (const Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument())
    document->GetDocState()->RestartScanTasks();
}

bool DoScanNext() {
  const pf::word::DocumentPtr word = IDocument::GetActiveWordDocument();
  if (!word) return false;
  const auto window = word->activeWindow();
  const auto selection = window ? window->selection() : nullptr;
  if (!selection) return false;
  const int story = static_cast<int>(selection->range()->storyType());
  if (story < 1 || story > 5) return false;
  const Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  if (!document || !document->NeedsBackgroundTask()) return false;
  switch (document->GetDocState()->NeedsReformat()) {
    case kReformatNow:
      // Background work stops before the formatting begins. The false returned afterwards makes
      // OneShot install no periodic timer and Periodic remove its own.
      if (gAddinState != nullptr) gAddinState->SuspendBackgroundTasks();
      (void)FormatBibliography(document.get(), document->GetLayoutSpec());
      return false;
    case kNotFinished:
      return true;
    default:
      return false;
  }
}

void ConnectInstantFormatting() {
  CQuickScanTask::SetRunner(&QuickScan);
  CFullScanTask::SetRunner(&FullScan);
  ConnectedScanTask() = std::make_unique<CScanTask>();
  if (gAddinState != nullptr)
    gAddinState->SetTimerControl([](bool on) {
      if (CScanTask* task = ActiveScanTask()) on ? task->Resume() : task->Suspend();
    });
}

void DisconnectInstantFormatting() {
  // The switch is cleared before the task is destroyed, so the add-in's state no longer holds a
  // way to resume timers during the teardown.
  if (gAddinState != nullptr) gAddinState->SetTimerControl(nullptr);
  ConnectedScanTask().reset();
  CQuickScanTask::SetRunner(nullptr);
  CFullScanTask::SetRunner(nullptr);
}

CScanTask* ActiveScanTask() {
  return ConnectedScanTask().get();
}

}  // namespace WT
