/*
 * Shows progress for a long operation that runs on the calling thread and keeps the interface
 * alive through repeated pumps. The operation calls create, then update or increment as it goes;
 * each moves the bar, may bring up the window and handles pending events once. A false return
 * means the person cancelled, and the operation must stop by itself. destroyWindow ends the modal
 * session, if one was begun, and closes the window.
 */
#include "wordaddin/dialogs/ProgressDialog.h"

#include "pf/Clock.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/DialogDisplay.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

constexpr double kShowAfterSeconds = 2;

// Monotonic time, so a change of the system clock cannot make the window appear early or late.
double ProgressClockNow() {
  return pf::Runtime::current().clock().monotonic();
}

}  // namespace

ProgressDialogController::ProgressDialogController() : pf::WindowController("ProgressDialog") {}

pf::Ref<ProgressDialogController> ProgressDialogController::create() {
  OpenDialogDisplay();
  auto c = pf::make<ProgressDialogController>();
  c->m_start = ProgressClockNow();
  c->m_modalResponse = kContinue;
  // Loads the window now, though it stays hidden: the bar and status field must be connected
  // before the first update reaches them.
  if (!c->window()) return nullptr;
  return c;
}

// With a range of 0 to 200, a value of 20 after 0.3 seconds is a tenth done, so 3 seconds are
// projected and the window shows at once. An indeterminate bar has no projection and waits for the
// elapsed time alone.
void ProgressDialogController::autoShowWindow() {
  // hideWindow leaves the session open, so a window hidden on purpose is not brought back by the
  // next pump.
  if (m_session) return;
  const double elapsed = ProgressClockNow() - m_start;
  pf::ProgressIndicator* bar = m_progressIndicator.get();
  bool show = elapsed > kShowAfterSeconds;
  if (!show && bar && !bar->isIndeterminate()) {
    const double span = bar->maxValue() - bar->minValue();
    const double done = span != 0 ? bar->doubleValue() / span : 0;
    // The time the whole operation is projected to take.
    show = done != 0 && elapsed / done > kShowAfterSeconds;
  }
  if (show) showWindow();
}

bool ProgressDialogController::pumpMessages() {
  autoShowWindow();
  // Before the window shows, one pass of the run loop with no wait lets pending work run without
  // slowing the operation.
  if (!m_session) {
    (void)pf::Runtime::current().mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  } else if (pf::Application::shared().runModalSession(m_session) != kContinue) {
    // A session stopped from elsewhere counts as a cancel.
    OnCancel(nullptr);
  }
  // Nothing sets the response back after a cancel, so later pumps keep returning false.
  return m_modalResponse == kContinue;
}

bool ProgressDialogController::update(double value) {
  if (pf::ProgressIndicator* bar = m_progressIndicator.get()) bar->setDoubleValue(value);
  return pumpMessages();
}

bool ProgressDialogController::increment() {
  if (pf::ProgressIndicator* bar = m_progressIndicator.get()) bar->incrementBy(1);
  return pumpMessages();
}

void ProgressDialogController::setStatus(const pf::String& status) {
  if (pf::TextField* f = m_statusTextField.get()) f->setStringValue(status);
  if (pf::Window* w = isWindowLoaded() ? window() : nullptr)
    if (pf::View* content = w->contentView()) content->setNeedsDisplay(true);
}

void ProgressDialogController::setRange_max(double minimum, double maximum) {
  if (pf::ProgressIndicator* bar = m_progressIndicator.get()) {
    bar->setMinValue(minimum);
    bar->setMaxValue(maximum);
  }
}

void ProgressDialogController::setIndeterminate(bool on) {
  pf::ProgressIndicator* bar = m_progressIndicator.get();
  if (!bar) return;
  bar->setIndeterminate(on);
  if (on)
    bar->startAnimation(this);
  else
    bar->stopAnimation(this);
}

void ProgressDialogController::showWindow(pf::Object*) {
  pf::Window* w = window();
  if (!w) return;
  // A second call reuses the open session and just brings the window forward.
  if (!m_session) m_session = pf::Application::shared().beginModalSessionForWindow(*w);
  w->makeKeyAndOrderFront();
}

void ProgressDialogController::hideWindow() {
  if (pf::Window* w = isWindowLoaded() ? window() : nullptr) w->orderOut();
}

void ProgressDialogController::destroyWindow() {
  if (m_session) {
    pf::Application::shared().endModalSession(m_session);
    // Emptied so that a second call does not end the same session again.
    m_session = pf::ModalSession{};
  }
  if (pf::Window* w = isWindowLoaded() ? window() : nullptr) w->close();
}

// Only records the wish; the window stays up, showing the new status, until the operation notices
// and destroys it.
void ProgressDialogController::OnCancel(pf::Object*) {
  if (pf::TextField* f = m_statusTextField.get())
    f->setStringValue(NSLoadString("Cancelling\u2026", ""));
  m_modalResponse = kCancelled;
}

const pf::MethodTable& ProgressDialogController::methods() const {
  static const auto table =
      pf::MethodTable::of<ProgressDialogController>(pf::WindowController::classMethods())
          .action("OnCancel:", &ProgressDialogController::OnCancel);
  return table;
}

void RegisterProgressNibs(pf::NibRegistry& nibs) {
  nibs.add("ProgressDialog", [](pf::NibContext& nib) {
    auto& owner = nib.owner<ProgressDialogController>();
    constexpr double kWidth = 420, kHeight = 120;
    DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("%s"));
    auto status = b.label(pf::Rect(20, 84, kWidth - 40, 20), pf::String(), "status");
    auto bar = nib.make<pf::ProgressIndicator>(pf::Rect(20, 56, kWidth - 40, 16));
    bar->setIdentifier("progress");
    b.content().addSubview(bar);
    // The escape character makes the Esc key press Cancel.
    b.foot({{NSLoadString("Cancel"), "OnCancel:", 0, u"\x1b", "cancel"}}, false);
    // The builder and views are captured by value to last until the connection runs; the owner
    // then keeps weak references to the two views.
    nib.connect([&owner, b, status, bar] {
      owner.setWindow(b.windowRef());
      owner.m_statusTextField = pf::Weak<pf::TextField>(status.get());
      owner.m_progressIndicator = pf::Weak<pf::ProgressIndicator>(bar.get());
    });
    return true;
  });
}

}  // namespace CocoaDialogs
