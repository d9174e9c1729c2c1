/*
 * Decides in short slices whether a document needs reformatting. ReformattingTaskMgr asks the task
 * at the front of its queue, moves it to the finished ones when it finds nothing, and goes on to
 * the next until the slice is used up or a delay is still running. The quick and full scans call
 * runners set from outside, while CScanChangesTask compares the citation texts with a snapshot,
 * one per step. A restart or an update of the snapshot brings the finished tasks back into the
 * queue.
 */
#include "wordaddin/document/ReformattingTaskMgr.h"

#include <algorithm>

#include "formats/wt/AddinPrefs.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"
#include "pf/word/Application.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/StyledText.h"

namespace WT {

namespace {
// A call of the queue starts no new step after this many ticks.
constexpr std::uint32_t kSliceTicks = 50;

// Being local statics, the runners exist at first use even during static initialisation. Until one
// is set, its task answers kNoReformat.
ScanRunner& QuickRunner() {
  static ScanRunner runner;
  return runner;
}
ScanRunner& FullRunner() {
  static ScanRunner runner;
  return runner;
}
int gFullScanDelay = -1;

// Whether the task's delay since the start tick has not passed yet.
bool StillWaiting(std::uint32_t start, IReformattingTask* task) {
  // The signed difference survives a wrap of the tick counter: start 4294967290 plus delay 10 is
  // due at 4, and at tick 1 the difference is -3, still waiting.
  return static_cast<std::int32_t>(GetTickCount() - (start + task->GetDelay())) < 0;
}
}  // namespace

// Without a runtime the time stands at 0, so after a restart only tasks without a delay run.
std::uint32_t GetTickCount() {
  pf::Runtime* runtime = pf::Runtime::currentOrNull();
  return runtime ? runtime->clock().ticks() : 0;
}

// The preference is read once and kept in ticks, 60 to the second: 5 seconds give 300.
// SetFullScanDelay replaces the kept value without applying the limits.
int GetFullScanDelay() {
  if (gFullScanDelay == -1) {
    const int seconds = std::clamp(static_cast<int>(OZPrefs().ScanInterval), 1, 3600);
    gFullScanDelay = seconds * 60;
  }
  return gFullScanDelay;
}

int SetFullScanDelay(int seconds) {
  return gFullScanDelay = seconds * 60;
}

void IReformattingTask::UpdateReformatInfo(IDocument* /*document*/) {}

int CQuickScanTask::OnNeedsReformat(IDocument* document) {
  return QuickRunner() ? QuickRunner()(document) : kNoReformat;
}
void CQuickScanTask::SetRunner(ScanRunner runner) {
  QuickRunner() = std::move(runner);
}

unsigned CFullScanTask::GetDelay() {
  return static_cast<unsigned>(GetFullScanDelay());
}
int CFullScanTask::OnNeedsReformat(IDocument* document) {
  return FullRunner() ? FullRunner()(document) : kNoReformat;
}
void CFullScanTask::SetRunner(ScanRunner runner) {
  FullRunner() = std::move(runner);
}

void CScanChangesTask::RawCitationIter::Reset() {
  current_ = nullptr;
  position_ = static_cast<std::size_t>(-1);
}

// True with position -1 means the end was just passed; false means there is no citation at all.
// The call after the end, or after the current field became invalid, starts again at position 0.
// The text is set only when a citation is found.
bool CScanChangesTask::RawCitationIter::GetNext(IDocument* document, std::size_t& position,
                                                std::u16string& text) {
  bool answer = true;
  const pf::word::FieldPtr field = current_ ? current_->GetField() : nullptr;
  if (field && field->valid()) {
    current_ = current_->Next();
    ++position_;
  } else {
    current_ = document->GetFirstCitation(&IDocument::IsOZCitationField);
    position_ = 0;
    answer = false;
  }
  if (!current_) {
    position_ = static_cast<std::size_t>(-1);
    position = position_;
    return answer;
  }
  position = position_;
  text = GetKeyForField(current_->GetField());
  return true;
}

std::u16string CScanChangesTask::GetKeyForField(const pf::word::FieldPtr& field) {
  return GetSafeText(field->result());
}

void CScanChangesTask::AddCitation(const std::u16string& text) {
  texts_.push_back(text);
}

void CScanChangesTask::UpdateReformatInfo(IDocument* document) {
  iter_.Reset();
  texts_.clear();
  for (auto citation = document->GetFirstCitation(&IDocument::IsOZCitationField); citation;
       citation = citation->Next())
    AddCitation(GetKeyForField(citation->GetField()));
  initialised_ = 1;
}

// The first call only takes the snapshot. With the snapshot A, B and an unchanged document, the
// next call matches A and answers kNotFinished; the one after matches B, looks one further and
// finds the end, so nothing changed. A third citation there would give kReformatNow.
int CScanChangesTask::OnNeedsReformat(IDocument* document) {
  if (!document->ScanChangesEnabled()) return kNoReformat;
  if (initialised_ == 0) {
    UpdateReformatInfo(document);
    return kNoReformat;
  }
  std::size_t position = 0;
  std::u16string text;
  if (!iter_.GetNext(document, position, text)) return texts_.empty() ? kNoReformat : kReformatNow;
  if (position == static_cast<std::size_t>(-1) || position >= texts_.size()) return kReformatNow;
  if (text != texts_[position]) return kReformatNow;
  if (position + 1 == texts_.size()) {
    std::size_t after = 0;
    std::u16string ignored;
    const bool more = iter_.GetNext(document, after, ignored);
    return more && after == static_cast<std::size_t>(-1) ? kNoReformat : kReformatNow;
  }
  return kNotFinished;
}

ReformattingTaskMgr::~ReformattingTaskMgr() {
  ClearScanTasks();
}

// The manager owns the task from here on and deletes it in ClearScanTasks.
void ReformattingTaskMgr::AddTask(IReformattingTask* task) {
  if (task != nullptr) active_.push_back(task);
}

void ReformattingTaskMgr::ClearScanTasks() {
  start_ = 0;
  for (IReformattingTask* task : active_)
    delete task;
  for (IReformattingTask* task : finished_)
    delete task;
  active_.clear();
  finished_.clear();
}

// Tasks finish from the front, so putting them back before the active ones restores the order of
// adding.
void ReformattingTaskMgr::Requeue() {
  active_.insert(active_.begin(), finished_.begin(), finished_.end());
  finished_.clear();
}

void ReformattingTaskMgr::StartScanTasks() {
  RestartScanTasks();
}

void ReformattingTaskMgr::RestartScanTasks() {
  start_ = GetTickCount();
  Requeue();
}

// Requeueing first lets finished tasks refresh their snapshot too; the start tick stays as it was.
void ReformattingTaskMgr::UpdateReformatInfo(IDocument* document) {
  Requeue();
  for (IReformattingTask* task : active_)
    task->UpdateReformatInfo(document);
}

int ReformattingTaskMgr::NeedsReformat(IDocument* document) {
  const std::uint32_t entry = GetTickCount();
  if (active_.empty()) return kNoReformat;
  IReformattingTask* task = active_.front();
  // Delays count from the common start, not from the end of the task before. A waiting front task
  // holds back those behind it.
  if (StillWaiting(start_, task)) return kNotFinished;
  const std::uint32_t end = entry + kSliceTicks;
  for (;;) {
    // The step may clear the queue and delete the task, so afterwards its pointer is compared with
    // the front before it is used again.
    const int answer = task->OnNeedsReformat(document);
    if (answer == kReformatNow) return kReformatNow;
    // A task that changed the queue ends the slice.
    if (active_.empty() || active_.front() != task) return kNoReformat;
    if (answer == kNoReformat) {
      active_.pop_front();
      finished_.push_back(task);
      if (active_.empty()) return kNoReformat;
      task = active_.front();
    }
    // The time is checked after a step, so a call that gets this far has done at least one, and a
    // long step can overrun the slice.
    if (static_cast<std::int32_t>(GetTickCount() - end) >= 0) return kNotFinished;
    if (StillWaiting(start_, task)) return kNotFinished;
  }
}

}  // namespace WT
