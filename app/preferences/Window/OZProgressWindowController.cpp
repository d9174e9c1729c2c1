/*
 * Shows the progress of a long operation in a modal window that normally appears once the work has
 * lasted, or is estimated to last, longer than kShowDelay. The caller puts the work between
 * beginProgress and endProgress; updateProgress, incrementProgress and checkProgress give the
 * application a turn to handle input and return false once the user has cancelled. A caller with
 * no steps to report waits in runModalLoop until endModalLoop or a confirmed cancel supplies a
 * code. Both ways share m_preModalSessionResponseCode, which carries a stop made while nothing
 * modal is running.
 */
#include "app/preferences/Window/OZProgressWindowController.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "app/core/Common/Text/LocalString.h"
#include "pf/Clock.h"
#include "pf/MethodTable.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/Panel.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

namespace {

// True only while a progress window's modal session is being begun.
bool gShowingProgressDialog = false;
// Progress windows between their begin and their end.
std::atomic<int> g_running{0};

// The lowest finite time, so that an update made before beginProgress counts as overdue and is
// drawn.
constexpr double kDistantPast = -std::numeric_limits<double>::max();

}  // namespace

OZProgressWindowController::OZProgressWindowController() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 440, 90));
  panel->setNibName(kNibName);
  m_promptField = pf::make<pf::TextField>(pf::Rect(20, 54, 400, 20));
  m_promptField->setEditable(false);
  m_promptField->setSelectable(false);
  m_promptField->setIdentifier("progressPrompt");
  m_progressIndicator = pf::make<pf::ProgressIndicator>(pf::Rect(20, 22, 300, 20));
  m_progressIndicator->setIndeterminate(false);
  m_progressIndicator->setIdentifier("progressBar");
  m_cancelButton = pf::make<pf::Button>(pf::Rect(330, 16, 90, 30), Common::localized("Cancel"));
  m_cancelButton->setTarget(this);
  m_cancelButton->setAction("cancelHit:");
  m_cancelButton->setKeyEquivalent(u"\x1b");
  panel->contentView()->addSubviews({m_promptField, m_progressIndicator, m_cancelButton});
  setWindow(panel);
  // The show delay counts from construction, not from beginProgress.
  m_startDate = now();
  m_lastUpdateDate = kDistantPast;
}

OZProgressWindowController::~OZProgressWindowController() {
  // Closes a session still open and takes this window out of g_running, which would otherwise stay
  // raised for the whole process.
  endProgress();
}

double OZProgressWindowController::now() const {
  pf::Runtime* rt = pf::Runtime::currentOrNull();
  return rt ? rt->clock().now().secondsSince2001() : 0;
}

bool OZProgressWindowController::initWithPrompt_min_max(const pf::String& prompt, std::int32_t min,
                                                        std::int32_t max) {
  if (!window()) return false;
  setPrompt(prompt);
  m_progressIndicator->setIndeterminate(false);
  m_progressIndicator->setMinValue(min);
  m_progressIndicator->setMaxValue(max);
  return true;
}

bool OZProgressWindowController::initIndeterminateWithPrompt(const pf::String& prompt) {
  return initIndeterminateWithPrompt_makeThreaded(prompt, false);
}

bool OZProgressWindowController::initIndeterminateWithPrompt_makeThreaded(const pf::String& prompt,
                                                                          bool threaded) {
  if (!window()) return false;
  setPrompt(prompt);
  m_progressIndicator->setIndeterminate(true);
  m_progressIndicator->setUsesThreadedAnimation(threaded);
  return true;
}

bool OZProgressWindowController::ignoreRequestUserAttention() {
  // The flag covers a window shown without beginProgress, which g_running does not count.
  return gShowingProgressDialog || g_running.load() > 0;
}

void OZProgressWindowController::setPrompt(const pf::String& prompt) {
  // A missing prompt keeps the title there is.
  if (prompt.empty()) return;
  if (pf::Window* w = window()) w->setTitle(prompt);
  if (m_promptField) m_promptField->setStringValue(prompt);
}

void OZProgressWindowController::setMin_max(std::int32_t min, std::int32_t max) {
  m_progressIndicator->setMinValue(min);
  m_progressIndicator->setMaxValue(max);
  // The counter goes back to min together with the bar, so the next incrementProgress starts from
  // the new range.
  m_interimValue = min;
  m_progressIndicator->setDoubleValue(min);
}

void OZProgressWindowController::setIndeterminate(bool indeterminate) {
  m_progressIndicator->setIndeterminate(indeterminate);
  // Before beginProgress only the mode is stored; beginProgress starts the animation itself.
  if (indeterminate && m_running) m_progressIndicator->startAnimation(this);
}

bool OZProgressWindowController::isIndeterminate() const {
  return m_progressIndicator->isIndeterminate();
}

std::int32_t OZProgressWindowController::shownValue() const {
  // The drawn value, which can lag behind m_interimValue while redraws are held back.
  return static_cast<std::int32_t>(m_progressIndicator->doubleValue());
}

void OZProgressWindowController::setProgressIndicator(pf::ProgressIndicator* bar) {
  // Null is ignored because the other methods use the bar without checking it. The cancel button,
  // in contrast, may be null.
  if (bar) m_progressIndicator = pf::Ref<pf::ProgressIndicator>(bar);
}

void OZProgressWindowController::setCancelButton(pf::Button* button) {
  m_cancelButton = pf::Ref<pf::Button>(button);
}

void OZProgressWindowController::beginProgress() {
  m_lastUpdateDate = now();
  m_cancelled = false;
  if (isIndeterminate()) m_progressIndicator->startAnimation(this);
  // A second begin clears the cancelled state and restarts the redraw interval, but must not raise
  // g_running again, since endProgress lowers it only once.
  if (m_running) return;
  m_running = true;
  ++g_running;
}

void OZProgressWindowController::beginProgressNoCancel() {
  if (m_cancelButton) {
    // The bar takes the button's room for the rest of the window's life.
    const pf::Rect bar = m_progressIndicator->frame();
    const pf::Rect button = m_cancelButton->frame();
    // With the constructor's frames the bar spans 20 to 320 and the button 330 to 420, so the bar
    // becomes 400 wide.
    const double width = std::max(bar.maxX(), button.maxX()) - std::min(bar.minX(), button.minX());
    m_progressIndicator->setFrame(pf::Rect(bar.origin.x, bar.origin.y, width, bar.height()));
    m_cancelButton->removeFromSuperview();
    m_cancelButton = nullptr;
  }
  beginProgress();
}

void OZProgressWindowController::endProgress() {
  if (m_session) {
    pf::Application::shared().endModalSession(m_session);
    m_session = pf::ModalSession();
  }
  if (pf::Window* w = window(); w && w->isVisible()) w->orderOut();
  m_progressIndicator->stopAnimation(this);
  // The steps above run on every call, so a window shown without beginProgress is closed too; only
  // the count depends on m_running.
  if (!m_running) return;
  m_running = false;
  --g_running;
}

bool OZProgressWindowController::shouldShowProgressDialog() const {
  const double elapsed = now() - m_startDate;
  return isIndeterminate() ? showWhenIndeterminate(elapsed) : showWhenDeterminate(elapsed);
}

bool OZProgressWindowController::showWhenIndeterminate(double elapsed) {
  return elapsed > kShowDelay;
}

bool OZProgressWindowController::showWhenDeterminate(double elapsed) const {
  if (elapsed > kShowDelay) return true;
  const double range = m_progressIndicator->maxValue() - m_progressIndicator->minValue();
  if (range == 0) return false;
  // The drawn value, not the asked one: what the user has been shown so far.
  const double fraction = m_progressIndicator->doubleValue() / range;
  // Estimates the whole duration from the part done: 2 seconds at 25 on a bar from 0 to 100
  // suggest 8 seconds in all. A fraction of 0 allows no estimate and would divide by zero.
  return fraction != 0 && elapsed / fraction > kShowDelay;
}

bool OZProgressWindowController::shouldUpdateProgress() const {
  return now() - m_lastUpdateDate > kRedrawInterval;
}

void OZProgressWindowController::autoShowWindow() {
  // Does nothing once a session is open, so each step can call it.
  if (m_session || !window() || !shouldShowProgressDialog()) return;
  gShowingProgressDialog = true;
  window()->orderFront();
  m_session = pf::Application::shared().beginModalSessionForWindow(*window());
  gShowingProgressDialog = false;
}

long OZProgressWindowController::runModalSession() {
  autoShowWindow();
  if (m_session) return pf::Application::shared().runModalSession(m_session);
  if (pf::Runtime::currentOrNull()) {
    pf::RunLoop& loop = pf::RunLoop::main();
    // A timeout of 0 handles what is ready without waiting, so clicks still arrive while no
    // session is open.
    while (loop.runOnce(pf::RunLoop::Default, 0, true) == pf::RunResult::HandledSource) {
    }
  }
  return m_preModalSessionResponseCode;
}

bool OZProgressWindowController::goOn(long response) {
  // A stop that came through the session is kept: later steps stop too.
  if (response != pf::ModalResponseContinue) m_cancelled = true;
  return !m_cancelled;
}

bool OZProgressWindowController::updateProgress(std::int32_t value) {
  const double lo = m_progressIndicator->minValue();
  // std::clamp needs its lower bound to be no greater than its upper one, so an inverted range
  // shrinks to min.
  const double hi = std::max(lo, m_progressIndicator->maxValue());
  // The value is kept even when the redraw is skipped: three quick increments from 0 reach 3 while
  // the bar may still show 0.
  m_interimValue = static_cast<std::int32_t>(std::clamp<double>(value, lo, hi));
  if (shouldUpdateProgress()) {
    m_lastUpdateDate = now();
    m_progressIndicator->setDoubleValue(m_interimValue);
  }
  return goOn(runModalSession());
}

bool OZProgressWindowController::incrementProgress() {
  return updateProgress(m_interimValue + 1);
}

bool OZProgressWindowController::checkProgress() {
  return goOn(runModalSession());
}

void OZProgressWindowController::setValue(std::int32_t value) {
  const double lo = m_progressIndicator->minValue();
  const double hi = std::max(lo, m_progressIndicator->maxValue());
  m_interimValue = static_cast<std::int32_t>(std::clamp<double>(value, lo, hi));
  // Draws at once whatever the redraw interval, and neither runs events nor checks for a cancel.
  m_progressIndicator->setDoubleValue(m_interimValue);
}

void OZProgressWindowController::cancelHit(pf::Object*) {
  // The handler or the alert's modal run may release the last outside reference, so this one keeps
  // the object alive until the method returns.
  pf::Ref<pf::Object> keep(this);
  if (m_cancelHandler) {
    // The operation's own way to stop; nothing is asked.
    std::function<void()> handler = m_cancelHandler;
    // Calling the copy lets the handler replace or clear m_cancelHandler while it runs.
    handler();
    return;
  }
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(Common::localized("Are you sure you want to cancel this operation?"));
  alert->setInformativeText(
      Common::localized("Some of the process has already occurred and cannot be undone."));
  (void)alert->addButtonWithTitle(Common::localized("Yes"));
  (void)alert->addButtonWithTitle(Common::localized("No"));
  // "Yes" was added first, so any other answer lets the operation go on.
  if (alert->runModal() != pf::AlertFirstButtonReturn) return;
  m_cancelled = true;
  // Without a modal run to stop, the code is stored for runModalSession or runModalLoop to return.
  if (m_session || m_isRunningModal)
    pf::Application::shared().stopModalWithCode(pf::ModalResponseAbort);
  else
    m_preModalSessionResponseCode = pf::ModalResponseAbort;
}

long OZProgressWindowController::runModalLoop() {
  pf::Ref<pf::Object> keep(this);
  bool due = false;
  for (;;) {
    // A code given before the loop ran ends it at once.
    if (m_preModalSessionResponseCode != pf::ModalResponseContinue) {
      const long code = m_preModalSessionResponseCode;
      // Taking the code resets it, so that a later loop does not end at once with an old answer.
      m_preModalSessionResponseCode = pf::ModalResponseContinue;
      return code;
    }
    if (window() && (due || shouldShowProgressDialog())) {
      m_isRunningModal = true;
      gShowingProgressDialog = true;
      window()->orderFront();
      gShowingProgressDialog = false;
      const long code = pf::Application::shared().runModalForWindow(*window());
      // A continue code is no end: the loop goes round again with m_isRunningModal still set.
      if (code != pf::ModalResponseContinue) {
        m_isRunningModal = false;
        return code;
      }
      continue;
    }
    pf::RunResult waited = pf::RunResult::Finished;
    if (pf::Runtime::currentOrNull()) {
      pf::RunLoop& loop = pf::RunLoop::main();
      while (loop.runOnce(pf::RunLoop::Default, 0, true) == pf::RunResult::HandledSource) {
      }
    }
    // Checked again because a source handled just above may have called endModalLoop or confirmed
    // a cancel.
    if (m_preModalSessionResponseCode != pf::ModalResponseContinue) {
      const long code = m_preModalSessionResponseCode;
      m_preModalSessionResponseCode = pf::ModalResponseContinue;
      return code;
    }
    if (!window()) return 0;
    // Nothing has ended the wait yet: time passes in the run loop until the window is due
    // or the code arrives. When nothing could ever arrive there, the window shows now.
    if (pf::Runtime::currentOrNull())
      waited = pf::RunLoop::main().runOnce(pf::RunLoop::Default, 0.05, true);
    // Without a runtime, waited keeps its initial Finished, so the window shows on the next pass.
    // A wait that merely times out leaves due unset, and the delay is tested again.
    if (waited == pf::RunResult::Finished) due = true;
  }
}

void OZProgressWindowController::endModalLoop(long code) {
  // A code given before the window runs modally is stored, and runModalLoop picks it up on its
  // next check.
  if (m_isRunningModal)
    pf::Application::shared().stopModalWithCode(code);
  else
    m_preModalSessionResponseCode = code;
}

const pf::MethodTable& OZProgressWindowController::methods() const {
  // Built once and shared by all instances; it extends the base table with the names under which
  // actions are found, such as the "cancelHit:" set on the button.
  static const auto table =
      pf::MethodTable::of<OZProgressWindowController>(pf::WindowController::classMethods())
          .action("cancelHit:", &OZProgressWindowController::cancelHit)
          .action("cancelProgress:", &OZProgressWindowController::cancelProgress);
  return table;
}
