/*
 * Passes the progress calls of a long task on to a progress window created on first use. prepare
 * makes or reuses the window and sets prompt and range, the Begin calls and CreateAsyncProgress
 * start it, and EndProgress releases it. Without a window the other calls do nothing or return a
 * neutral value. The increment, update and check calls answer true to go on and false for a
 * cancel, and a caught exception there counts as true, so a display failure does not stop the
 * task.
 */
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"

#include <new>

#include "app/preferences/Window/OZProgressWindowController.h"
#include "foundation/Common/CaughtFailure.h"

namespace Refloom {

namespace {

// Being local to the function, the factory exists before its first use, whatever the order of
// static initialisation. Empty means the standard window.
IProgressCallbackImp::WindowFactory& progressWindowFactory() {
  static IProgressCallbackImp::WindowFactory factory;
  return factory;
}

pf::String progressPrompt(const wchar_t* prompt) {
  return prompt ? pf::String::fromWide(prompt).value_or(pf::String()) : pf::String();
}

}  // namespace

// Null when the allocation fails, so the caller must check the result.
IProgressCallbackImp* IProgressCallbackImp::CreateInstance() noexcept {
  return new (std::nothrow) IProgressCallbackImp();
}

// Returns the former factory so that the caller can put it back. A window that already exists is
// kept; the change applies to the next one made.
IProgressCallbackImp::WindowFactory IProgressCallbackImp::SetWindowFactory(WindowFactory factory) {
  WindowFactory previous = std::move(progressWindowFactory());
  progressWindowFactory() = std::move(factory);
  return previous;
}

// Closes a run the caller left open; after an earlier EndProgress this does nothing.
IProgressCallbackImp::~IProgressCallbackImp() {
  (void)EndProgress();
}

// Equal bounds mean an unknown length: 0 and 0 give an indeterminate bar, 0 and 100 a measured
// one. A window still open is reused with the new prompt and range.
bool IProgressCallbackImp::prepare(std::int32_t min, std::int32_t max, const wchar_t* prompt) {
  try {
    if (!m_progressWindow) {
      const WindowFactory& factory = progressWindowFactory();
      m_progressWindow = factory ? factory() : pf::make<OZProgressWindowController>();
      if (!m_progressWindow) return false;
    }
    m_progressWindow->setPrompt(progressPrompt(prompt));
    m_progressWindow->setMin_max(min, max);
    m_progressWindow->setIndeterminate(min == max);
    return true;
  } catch (...) {
    Common::LogCaught();
    // Drops a window that may be half set up; later calls then behave as if there were none.
    m_progressWindow = nullptr;
    return false;
  }
}

void IProgressCallbackImp::BeginProgress(std::int32_t min, std::int32_t max,
                                         const wchar_t* prompt) noexcept {
  if (prepare(min, max, prompt)) m_progressWindow->beginProgress();
}

void IProgressCallbackImp::BeginProgressNoCancel(std::int32_t min, std::int32_t max,
                                                 const wchar_t* prompt) noexcept {
  if (prepare(min, max, prompt)) m_progressWindow->beginProgressNoCancel();
}

// The member is emptied before the window is told to end, so a nested or repeated call finds
// nothing to end, and CheckProgress can notice the change.
bool IProgressCallbackImp::EndProgress() noexcept {
  if (pf::Ref<OZProgressWindowController> window = std::move(m_progressWindow))
    window->endProgress();
  return true;
}

bool IProgressCallbackImp::IncrementProgress() noexcept {
  try {
    // Without a window nobody could have cancelled: go on.
    return !m_progressWindow || m_progressWindow->incrementProgress();
  } catch (...) {
    Common::LogCaughtOnce();
    return true;
  }
}

bool IProgressCallbackImp::UpdateProgress(std::int32_t value) noexcept {
  try {
    return !m_progressWindow || m_progressWindow->updateProgress(value);
  } catch (...) {
    Common::LogCaughtOnce();
    return true;
  }
}

bool IProgressCallbackImp::CheckProgress() noexcept {
  try {
    if (!m_progressWindow) return true;
    // checkProgress may handle events that call EndProgress. The local reference keeps the window
    // alive meanwhile; if the member has changed by then, the answer is true even when the window
    // said false.
    pf::Ref<OZProgressWindowController> window = m_progressWindow;
    // An end that came during the turn means the run is over, not cancelled.
    return window->checkProgress() || m_progressWindow != window;
  } catch (...) {
    Common::LogCaughtOnce();
    return true;
  }
}

bool IProgressCallbackImp::IsIndeterminate() noexcept {
  return m_progressWindow && m_progressWindow->isIndeterminate();
}

void IProgressCallbackImp::SetStatusMessage(const wchar_t* text) noexcept {
  try {
    // A null text leaves the current prompt, whereas in prepare it blanks it.
    if (m_progressWindow && text) m_progressWindow->setPrompt(progressPrompt(text));
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void IProgressCallbackImp::SetValue(std::int32_t value) noexcept {
  if (m_progressWindow) m_progressWindow->setValue(value);
}

// Applies the same equal-bounds rule as prepare, so a running bar can switch between the two
// styles.
void IProgressCallbackImp::SetRange(std::int32_t min, std::int32_t max) noexcept {
  if (!m_progressWindow) return;
  m_progressWindow->setIndeterminate(min == max);
  m_progressWindow->setMin_max(min, max);
}

void IProgressCallbackImp::CreateAsyncProgress(const wchar_t* prompt,
                                               std::function<void()> cancelHandler) noexcept {
  // The range 0 to 0 makes the bar indeterminate. If preparing fails, the handler is dropped and
  // will not be called.
  if (!prepare(0, 0, prompt)) return;
  m_progressWindow->beginProgress();
  m_progressWindow->setCancelHandler(std::move(cancelHandler));
}

// 0 also stands for a missing window or an exception, so a caller that must tell these apart
// should pass StopModal another code.
std::int32_t IProgressCallbackImp::RunModal() noexcept {
  try {
    return m_progressWindow ? static_cast<std::int32_t>(m_progressWindow->runModalLoop()) : 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

void IProgressCallbackImp::StopModal(std::int32_t code) noexcept {
  try {
    if (m_progressWindow) m_progressWindow->endModalLoop(code);
  } catch (...) {
    Common::LogCaught();
  }
}

std::int32_t IProgressCallbackImp::value() const {
  return m_progressWindow ? m_progressWindow->value() : 0;
}

}  // namespace Refloom
