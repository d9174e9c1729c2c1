#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace WT {

class IDocument;

// One kind of background scan of instant formatting. What a scan does belongs to the
// commands, which give each kind its runner; a kind without one finds nothing to do.
class IReformattingTask {
 public:
  virtual ~IReformattingTask() = default;
  // Seconds the task wants to wait before it runs.
  virtual unsigned GetDelay() const { return 0; }
  // 0 when the document needs nothing, else 1 or 2 as the scan reports.
  virtual int Run(IDocument* document) = 0;
  // Records the document's state after a format.
  virtual void UpdateReformatInfo(IDocument* document);
};

using ScanRunner = std::function<int(IDocument*)>;

class CQuickScanTask : public IReformattingTask {
 public:
  int Run(IDocument* document) override;
  static void SetRunner(ScanRunner runner);
};

class CScanChangesTask : public IReformattingTask {
 public:
  int Run(IDocument* document) override;
  static void SetRunner(ScanRunner runner);
};

class CFullScanTask : public IReformattingTask {
 public:
  // The full-scan delay: the preference "ScanInterval".
  unsigned GetDelay() const override;
  int Run(IDocument* document) override;
  static void SetRunner(ScanRunner runner);
};

// A document's queue of scan tasks: the active ones wait for their delay and run, then
// wait in the second queue until the clock is restarted.
class ReformattingTaskMgr {
 public:
  void AddTask(std::unique_ptr<IReformattingTask> task);
  void ClearScanTasks();
  bool HasScanTasks() const { return !active_.empty() || !waiting_.empty(); }
  void StartScanTasks();
  void RestartScanTasks();
  int NeedsReformat(IDocument* document);
  void UpdateReformatInfo(IDocument* document);

  const std::vector<std::unique_ptr<IReformattingTask>>& ActiveTasks() const { return active_; }
  const std::vector<std::unique_ptr<IReformattingTask>>& WaitingTasks() const { return waiting_; }

 private:
  void ResetClock();
  std::vector<std::unique_ptr<IReformattingTask>> active_;
  std::vector<std::unique_ptr<IReformattingTask>> waiting_;
  double started_ = 0;
};

}  // namespace WT
