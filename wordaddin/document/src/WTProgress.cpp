/*
 * Reports progress in two independent ways. WTProgress sends messages and fractions to one meter
 * shared by the whole program, which a Scope installs and later puts back. CProgressDlg keeps its
 * own count and drives a presenter obtained from a factory. Both tell the caller through a return
 * value when to stop.
 */
#include "wordaddin/document/src/WTProgress.h"

#include <algorithm>

#include "pf/word/Document.h"
#include "wordaddin/document/src/AddinContext.h"
#include "wordaddin/document/src/IDocument.h"

namespace WT {

namespace {
struct ProgressState {
  IProgressMeter* meter = nullptr;
  int minimum = 0, maximum = 0, fromPercent = 0, toPercent = 100;
};
ProgressState& Progress() {
  static ProgressState state;
  return state;
}
}  // namespace

void WTProgress::SetMessage(unsigned stringID) {
  // Returns before the string is loaded for nobody.
  if (Progress().meter == nullptr) return;
  Progress().meter->SetMessage(FromWord(LoadWordString(stringID)));
}

void WTProgress::SetMessage(const CString& message) {
  if (Progress().meter) Progress().meter->SetMessage(message);
}

void WTProgress::SetRange(int minimum, int maximum, int fromPercent, int toPercent) {
  ProgressState& p = Progress();
  if (p.meter == nullptr) return;
  p.minimum = minimum;
  p.maximum = maximum;
  p.fromPercent = fromPercent;
  p.toPercent = toPercent;
}

int WTProgress::SetValue(int value) {
  ProgressState& p = Progress();
  if (p.meter == nullptr) return 1;
  // An empty or reversed range gets a span of 1, which avoids dividing by zero.
  const double span = p.maximum > p.minimum ? p.maximum - p.minimum : 1;
  const double within = std::clamp((value - p.minimum) / span, 0.0, 1.0);
  // With a range of 0 to 200 mapped to 50 to 90 percent, a value of 50 gives 0.6.
  p.meter->SetFraction((p.fromPercent + within * (p.toPercent - p.fromPercent)) / 100.0);
  return p.meter->Continue() ? 1 : 0;
}

int WTProgress::CalcDocumentRange(IDocument* document) {
  if (Progress().meter == nullptr) return 0;
  int total = 0;
  for (const auto& story : document->GetWordDocument()->storyRanges())
    total += story->storyLength();
  return total;
}

int WTProgress::CalcRangeValue(const pf::word::RangePtr& range) {
  if (Progress().meter == nullptr) return 0;
  return range->start();
}

// Swaps only the meter. The range mapping stays from before, so set it after opening the scope.
// Nested scopes must end in reverse order.
WTProgress::Scope::Scope(IProgressMeter* meter) : previous_(Progress().meter) {
  Progress().meter = meter;
}

WTProgress::Scope::~Scope() {
  Progress().meter = previous_;
}

}  // namespace WT

namespace CocoaDialogs {

namespace {
CProgressDlg::PresenterFactory& Factory() {
  static CProgressDlg::PresenterFactory factory = nullptr;
  return factory;
}
}  // namespace

void CProgressDlg::SetPresenterFactory(PresenterFactory factory) {
  Factory() = factory;
}

CProgressDlg::CProgressDlg(int minimum, int maximum, int /*ignored*/)
    : minimum_(minimum), maximum_(maximum), value_(minimum) {
  // Asked for once, so a factory set later affects only dialogs created afterwards.
  if (Factory()) presenter_ = Factory()();
  if (presenter_) presenter_->SetRange(minimum, maximum);
}

CProgressDlg::~CProgressDlg() {
  if (presenter_) presenter_->Close();
}

// The count is kept, and Increment goes on from it.
void CProgressDlg::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  if (presenter_) presenter_->SetRange(minimum, maximum);
}

void CProgressDlg::SetStatus(const CString& status) {
  if (presenter_) presenter_->SetStatus(status);
}

void CProgressDlg::ShowWindow() {
  if (presenter_) presenter_->Show();
}

// The count stops at the maximum. Once a poll reports Cancel, polling ends, the status changes
// once and this call already returns false.
bool CProgressDlg::Increment() {
  if (value_ < maximum_) ++value_;
  if (presenter_) {
    presenter_->SetValue(value_);
    if (!cancelled_ && !presenter_->Poll()) {
      cancelled_ = true;
      presenter_->SetStatus(CString(L"Cancelling\u2026"));
    }
  }
  return !cancelled_;
}

}  // namespace CocoaDialogs
