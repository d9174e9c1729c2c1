/*
 * Shows the progress of long operations and brings the user's cancel back to them. WTProgress
 * forwards each call to the current meter, the meter to its dialog, and the dialog to a presenter
 * if a factory supplied one. The current meter is the top of a stack kept in plain globals without
 * a lock, so calls belong on one thread. EnableMeter pairs with DisableMeter and HideMeter with
 * ShowMeter, properly nested.
 */
#include "wordaddin/document/WTProgress.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formats/link/AddinEventHandler.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/ScopeGuards.h"

namespace WT {

namespace {
// Drives the progress window and the wait cursor for as long as it lives.
class IProgressImp : public IProgress {
 public:
  IProgressImp() : dialog_(0, 0, 0) {
    WordApp().cursor = 0;
    offsets_.fill(0);
  }
  ~IProgressImp() override {
    dialog_.DestroyWindow();
    if (gWordApp != nullptr) gWordApp->cursor = 2;
  }
  long AddRef() override { return ++references_; }
  long Release() override {
    // Kept in a local, because the member is gone after the delete.
    const long left = --references_;
    if (left == 0) delete this;
    return left;
  }
  void ShowMeter() override { dialog_.ShowWindow(); }
  void HideMeter() override { dialog_.HideWindow(); }
  void SetRange(long minimum, long maximum) override {
    dialog_.SetRange(static_cast<int>(minimum), static_cast<int>(maximum));
  }
  bool SetValue(long value) override { return dialog_.Update(static_cast<int>(value)); }
  void SetMessage(const CString& message) override { dialog_.SetStatus(message); }
  void SetIndeterminate(int on) override { dialog_.SetIndeterminate(on != 0); }
  bool PumpMessages() override { return dialog_.PumpMessages(); }
  // Lays the stories end to end. With a main text ending at 1000 and footnotes ending at 200, the
  // footnotes get offset 1000 and the total is 1200; CalcRangeValue then puts a footnote range
  // starting at 50 at 1050. It needs this call first, as the offsets are zero until then.
  long CalcDocumentRange(IDocument* document) override {
    offsets_.fill(0);
    long total = 0;
    for (auto story = document->FirstStoryRange(); story; story = document->NextStoryRange(story)) {
      const auto type = static_cast<std::size_t>(story->storyType());
      if (type < offsets_.size()) offsets_[type] = total;
      total += story->end();
    }
    return total;
  }
  long CalcRangeValue(const pf::word::RangePtr& range) override {
    const auto type = static_cast<std::size_t>(range->storyType());
    return (type < offsets_.size() ? offsets_[type] : 0) + range->start();
  }

 private:
  CocoaDialogs::CProgressDlg dialog_;
  std::array<long, 6> offsets_{};  // by story type 1 to 5
  long references_ = 1;
};

// Mirrors the top of the stack below, where a null entry stands for a hidden meter.
IProgress* g_pProgress = nullptr;
std::vector<IProgress*> g_pProgressStack;
std::unique_ptr<stDisableRevisionTracking> g_disableRevisionTracking;
}  // namespace

IProgress* WTProgress::Current() {
  return g_pProgress;
}

void WTProgress::EnableMeter(int create, int disableRevisionTracking) {
  if (create != 0 && g_pProgress == nullptr) {
    g_pProgress = new IProgressImp;
    g_pProgressStack.push_back(g_pProgress);
    if (GetActiveServerID() == 1) g_pProgress->SetIndeterminate(1);
    // Hidden entries count too, so a meter opened while another is hidden leaves revision tracking
    // as it is.
    if (disableRevisionTracking != 0 && g_pProgressStack.size() == 1) {
      if (auto document = IDocument::GetActiveDocument())
        g_disableRevisionTracking = std::make_unique<stDisableRevisionTracking>(document.get());
    }
    return;
  }
  // With no current meter and create 0 nothing is counted, and a DisableMeter that follows does
  // nothing either.
  if (g_pProgress != nullptr) g_pProgress->AddRef();
}

void WTProgress::DisableMeter() {
  if (g_pProgress == nullptr) return;
  // At zero the meter has deleted itself, so the stack entry is only popped, not used.
  if (g_pProgress->Release() > 0) return;
  g_pProgressStack.pop_back();
  g_pProgress = g_pProgressStack.empty() ? nullptr : g_pProgressStack.back();
  if (g_pProgressStack.empty()) g_disableRevisionTracking.reset();
}

void WTProgress::HideMeter() {
  if (g_pProgress != nullptr) g_pProgress->HideMeter();
  // Pushed even when no meter is current, so that ShowMeter has an entry of its own to pop.
  g_pProgressStack.push_back(nullptr);
  g_pProgress = nullptr;
}

void WTProgress::ShowMeter() {
  if (!g_pProgressStack.empty()) g_pProgressStack.pop_back();
  g_pProgress = g_pProgressStack.empty() ? nullptr : g_pProgressStack.back();
  if (g_pProgress != nullptr) g_pProgress->ShowMeter();
}

void WTProgress::SetMessage(unsigned stringID) {
  if (g_pProgress != nullptr) g_pProgress->SetMessage(FromWord(LoadWordString(stringID)));
}

void WTProgress::SetMessage(const CString& message) {
  if (g_pProgress != nullptr) g_pProgress->SetMessage(message);
}

void WTProgress::SetRange(long low, long high, long fromPercent, long toPercent) {
  // Equal percentages would divide by zero below.
  if (g_pProgress == nullptr || toPercent == fromPercent) return;
  // Stretches the window's range so that the values fill only their share. For 0 to 300 on 20 to
  // 80 percent the total is 500 and the range runs from -100 to 400: value 0 stands at 20 percent
  // and 300 at 80.
  const double total =
      100.0 / static_cast<double>(toPercent - fromPercent) * static_cast<double>(high - low);
  g_pProgress->SetRange(static_cast<long>(-(static_cast<double>(fromPercent) * total / 100)),
                        static_cast<long>((100 - static_cast<double>(fromPercent)) * total / 100));
}

int WTProgress::SetValue(long value) {
  return g_pProgress == nullptr || g_pProgress->SetValue(value) ? 1 : 0;
}

void WTProgress::SetIndeterminate(int on) {
  if (g_pProgress != nullptr) g_pProgress->SetIndeterminate(on);
}

bool WTProgress::PumpMessages() {
  return g_pProgress == nullptr || g_pProgress->PumpMessages();
}

long WTProgress::CalcDocumentRange(IDocument* document) {
  return g_pProgress != nullptr ? g_pProgress->CalcDocumentRange(document) : 0;
}

long WTProgress::CalcRangeValue(const pf::word::RangePtr& range) {
  return g_pProgress != nullptr ? g_pProgress->CalcRangeValue(range) : 0;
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
  // Without a factory, or when it returns null, the dialog stays silent and never reports a
  // cancel.
  if (Factory()) presenter_ = Factory()();
  if (presenter_) presenter_->SetRange(minimum, maximum);
}

CProgressDlg::~CProgressDlg() {
  if (presenter_) presenter_->Close();
}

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

void CProgressDlg::HideWindow() {
  if (presenter_) presenter_->Hide();
}

void CProgressDlg::SetIndeterminate(bool on) {
  if (presenter_) presenter_->SetIndeterminate(on);
}

bool CProgressDlg::Update(int value) {
  // Kept even without a presenter, because Increment counts on from it.
  value_ = value;
  if (presenter_) presenter_->SetValue(value);
  return PumpMessages();
}

bool CProgressDlg::PumpMessages() {
  // Once cancelled, the presenter is no longer polled and the answer stays false, so the status
  // text is set a single time.
  if (presenter_ && !cancelled_ && !presenter_->Poll()) {
    cancelled_ = true;
    presenter_->SetStatus(CString(L"Cancelling\u2026"));
  }
  return !cancelled_;
}

void CProgressDlg::DestroyWindow() {
  if (presenter_) presenter_->Close();
  // Reset so that the destructor does not close the presenter a second time.
  presenter_.reset();
}

bool CProgressDlg::Increment() {
  // Stops at the maximum, but the calls after that still poll for a cancel.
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
