#pragma once

#include <functional>

#include "pf/Ref.h"
#include "pf/RunLoopObserver.h"
#include "pf/Timer.h"

// When instant formatting's scans run: only once the user has paused, only in a document
// window in an editing view of the frontmost word processor, never while a format is pending.
namespace WT {

// Runs a block when the main run loop is about to wait and the user has been idle longer
// than a time: once per idle period, or (with an interval) again at every later wait
// while the idle time exceeds the time plus the interval. Any input starts a new period.
class OZ_IdleTimer {
 public:
  using Block = std::function<void()>;
  OZ_IdleTimer() = default;
  ~OZ_IdleTimer();
  OZ_IdleTimer(const OZ_IdleTimer&) = delete;
  OZ_IdleTimer& operator=(const OZ_IdleTimer&) = delete;

  void Install(double idleSeconds, double intervalSeconds, Block block);
  void Remove();
  bool IsInstalled() const { return static_cast<bool>(observer_); }

 private:
  void BeforeWaiting();
  // Wakes the run loop when the block may be due, so that a waiting loop looks again.
  void WakeAt(double monotonic);

  double idle_ = 0, interval_ = 0;
  Block block_;
  pf::Ref<pf::RunLoopObserver> observer_;
  pf::Ref<pf::Timer> wake_;
  double periodRan_ = -1;  // the input time of the idle period the block last ran in
};

// The owner of instant formatting's two idle timers: the one-shot one restarts the document's
// task queue after each pause and runs a slice; the periodic one runs further slices while
// there is more to do.
class CScanTask {
 public:
  virtual ~CScanTask();
  void InstallOneShotQuickScanTimer();
  void InstallPeriodicQuickScanTimer();
  void RemovePeriodicQuickScanTimer();
  void Suspend();
  void Resume();
  void OnChangeFullScanDelay() {}
  static bool IsLegalScanState();

  bool OneShotInstalled() const { return oneShot_.IsInstalled(); }
  bool PeriodicInstalled() const { return periodic_.IsInstalled(); }

 private:
  void OneShot();
  void Periodic();
  OZ_IdleTimer oneShot_;
  OZ_IdleTimer periodic_;
};

// The word processor's active document window shows an editing view (not the reading or
// the conflict view).
bool is_document_active();
bool HasScanTasks();
void StartScanTasks();
void RestartScanTasks();
// One slice of the active document's task queue; true while there is more to do. When the
// document needs formatting, the background tasks stop and the formatting starts.
bool DoScanNext();

// Connects instant formatting to the add-in's state while the add-in is connected: the
// scans' runners and the timers.
void ConnectInstantFormatting();
void DisconnectInstantFormatting();
// The add-in's timers; null while the add-in is not connected.
CScanTask* ActiveScanTask();

}  // namespace WT
