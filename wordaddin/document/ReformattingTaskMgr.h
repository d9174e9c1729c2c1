#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "pf/word/Field.h"
#include "wordaddin/document/ICitation.h"

namespace WT {

class IDocument;

// Sixtieths of a second on the program's clock, modulo 2^32.
std::uint32_t GetTickCount();

// The full scan's delay in ticks: what SetFullScanDelay set, else the preference
// "ScanInterval" (seconds, 1 to 3600), read once.
int GetFullScanDelay();
// Sets the delay from seconds; answers it in ticks.
int SetFullScanDelay(int seconds);

// What a reformatting task answers.
enum ReformatAnswer : int { kNotFinished = 0, kNoReformat = 1, kReformatNow = 2 };

// One check of instant formatting: does the document need formatting now?
class IReformattingTask {
 public:
  virtual ~IReformattingTask() = default;
  virtual int OnNeedsReformat(IDocument* document) = 0;
  // Remembers what the task compares against, after a formatting.
  virtual void UpdateReformatInfo(IDocument* document);
  // Ticks after the queue's (re)start before the task may run.
  virtual unsigned GetDelay() { return 0; }
};

// The scans for typed citations call the commands, which set them when the add-in starts;
// without one a scan finds nothing.
using ScanRunner = std::function<int(IDocument*)>;

// Typed citations near the insertion point.
class CQuickScanTask : public IReformattingTask {
 public:
  int OnNeedsReformat(IDocument* document) override;
  static void SetRunner(ScanRunner runner);
};

// Citations edited, added or removed since the last formatting, one field per call.
class CScanChangesTask : public IReformattingTask {
 public:
  int OnNeedsReformat(IDocument* document) override;
  void UpdateReformatInfo(IDocument* document) override;
  static std::u16string GetKeyForField(const pf::word::FieldPtr& field);
  void AddCitation(const std::u16string& text);

  // Walks the document's citation fields; starts again at the first when the current one
  // has gone.
  class RawCitationIter {
   public:
    void Reset();
    // False when it (re)started at the first field or found none.
    bool GetNext(IDocument* document, std::size_t& position, std::u16string& text);

   private:
    Ovalith::CBasePtr<ICitation> current_;
    std::size_t position_ = static_cast<std::size_t>(-1);
  };

 private:
  RawCitationIter iter_;
  int initialised_ = 0;
  std::vector<std::u16string> texts_;
};

// Typed citations anywhere in the document, after the full-scan delay.
class CFullScanTask : public IReformattingTask {
 public:
  int OnNeedsReformat(IDocument* document) override;
  unsigned GetDelay() override;
  static void SetRunner(ScanRunner runner);
};

// A document's queue of reformatting tasks, run front to back in short slices: a task
// moves to the finished queue when done, and all come back on a restart.
class ReformattingTaskMgr {
 public:
  ~ReformattingTaskMgr();
  void AddTask(IReformattingTask* task);
  void ClearScanTasks();
  bool HasScanTasks() const { return !active_.empty() || !finished_.empty(); }
  void StartScanTasks();
  void RestartScanTasks();
  int NeedsReformat(IDocument* document);
  void UpdateReformatInfo(IDocument* document);

  const std::deque<IReformattingTask*>& ActiveTasks() const { return active_; }

 private:
  void Requeue();
  std::uint32_t start_ = 0;
  std::deque<IReformattingTask*> active_;
  std::deque<IReformattingTask*> finished_;
};

}  // namespace WT
