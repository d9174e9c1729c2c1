/*
 * Shows a titled panel with a prompt and holds it up as a modal session, with one slot per runtime
 * for the current lock. After beginProgressNoCancel the caller either polls checkProgress or
 * blocks in runModalLoop, and endProgress closes the window. These calls share m_response, which
 * stays at continue until something ends the session. Two flags let endProgress be called while
 * the loop is still on the stack.
 */
#include "app/core/Window/Services/UILockProgressWindow.h"

#include <memory>

#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Panel.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

namespace Refloom {

namespace {

struct LockSlot {
  pf::Ref<UILockProgressWindow> lock;
};

pf::Ref<pf::Window> makeWindow(const pf::String& prompt) {
  auto window = pf::make<pf::Panel>(pf::Rect(0, 0, 400, 86), pf::WindowStyleTitled);
  window->setTitle(pf::String(u"Refloom"));
  window->setNibName(UILockProgressWindow::kNibName);
  auto label = pf::make<pf::TextField>(pf::Rect(20, 50, 360, 20), prompt);
  label->setEditable(false);
  window->contentView()->addSubview(label);
  return window;
}

}  // namespace

UILockProgressWindow::UILockProgressWindow(const pf::String& prompt)
    : pf::WindowController(makeWindow(prompt)), m_prompt(prompt) {}

UILockProgressWindow::~UILockProgressWindow() = default;

pf::Ref<UILockProgressWindow>& UILockProgressWindow::current() {
  return pf::Runtime::current().obtain<LockSlot>([] { return std::make_shared<LockSlot>(); }).lock;
}

void UILockProgressWindow::beginProgressNoCancel() {
  // A second begin leaves the open session, its response and any pending end request untouched.
  if (m_session || !window()) return;
  m_response = pf::ModalResponseContinue;
  m_endRequested = false;
  m_session = pf::Application::shared().beginModalSessionForWindow(*window());
}

bool UILockProgressWindow::checkProgress() {
  // While runModalLoop is running the session, a nested call only reports the response and does
  // not run it again.
  if (!m_session || m_inLoop) return m_response == pf::ModalResponseContinue;
  const long code = pf::Application::shared().runModalSession(m_session);
  if (code != pf::ModalResponseContinue) m_response = code;
  return m_response == pf::ModalResponseContinue;
}

long UILockProgressWindow::runModalLoop() {
  if (!m_session) return pf::ModalResponseAbort;
  // A handler run by the loop may release the last outside reference; this one keeps the members
  // valid until the return.
  pf::Ref<UILockProgressWindow> keep(this);
  m_inLoop = true;
  pf::RunLoop& loop = pf::Runtime::current().mainRunLoop();
  while (m_response == pf::ModalResponseContinue) {
    const long code = pf::Application::shared().runModalSession(m_session);
    if (code != pf::ModalResponseContinue) {
      m_response = code;
      break;
    }
    // Wait for what can end the lock (an event from the add-in, a timer); when nothing
    // can arrive any more the loop would never end.
    if (loop.runOnce(pf::RunLoop::ModalPanel, pf::RunLoop::Forever, true) ==
            pf::RunResult::Finished &&
        m_response == pf::ModalResponseContinue)
      m_response = pf::ModalResponseAbort;
  }
  m_inLoop = false;
  if (m_endRequested) finish();
  return m_response;
}

void UILockProgressWindow::endModalLoop(long response) {
  if (!m_session) return;
  m_response = response;
  pf::Application::shared().stopModalWithCode(response);
}

void UILockProgressWindow::endProgress() {
  if (!m_session) return;
  // A loop still running on the stack returns first; the session ends after it.
  if (m_inLoop) {
    // Closing now would take m_session away from the loop that is using it, so the loop calls
    // finish() on its way out. A response that already ended the loop is kept.
    m_endRequested = true;
    if (m_response == pf::ModalResponseContinue) endModalLoop(pf::ModalResponseStop);
    return;
  }
  finish();
}

void UILockProgressWindow::finish() {
  m_endRequested = false;
  if (m_session) pf::Application::shared().endModalSession(m_session);
  // The empty session makes isShown() false and lets a later begin open a new one.
  m_session = pf::ModalSession{};
  if (window()) window()->orderOut();
}

}  // namespace Refloom
