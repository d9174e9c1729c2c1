#include "app/preferences/Window/OZProgressWindowController.h"

#include <algorithm>
#include <atomic>

#include "app/core/Common/Text/LocalString.h"
#include "pf/Clock.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"

namespace {

std::atomic<int> g_shown{0};

double progressNow() {
  pf::Runtime* rt = pf::Runtime::currentOrNull();
  return rt ? rt->clock().now().secondsSince2001() : 0;
}

}  // namespace

OZProgressWindowController::OZProgressWindowController() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 420, 110));
  panel->setNibName(kNibName);
  m_cancelButton = pf::make<pf::Button>(pf::Rect(320, 10, 90, 30), Common::localized("Cancel"));
  m_cancelButton->setTarget(this);
  m_cancelButton->setAction("cancelProgress:");
  m_cancelButton->setKeyEquivalent(u"\x1b");
  panel->contentView()->addSubview(m_cancelButton);
  setWindow(panel);
}

OZProgressWindowController::~OZProgressWindowController() {
  endProgress();
}

bool OZProgressWindowController::ignoreRequestUserAttention() {
  return g_shown.load() > 0;
}

void OZProgressWindowController::setPrompt(const pf::String& prompt) {
  if (pf::Window* w = window(); w && !prompt.empty()) w->setTitle(prompt);
}

void OZProgressWindowController::setMin_max(std::int32_t min, std::int32_t max) {
  m_min = min;
  m_max = max;
  m_value = min;
  m_shownValue = min;
}

void OZProgressWindowController::beginProgress() {
  start(true);
}

void OZProgressWindowController::beginProgressNoCancel() {
  start(false);
}

void OZProgressWindowController::start(bool withCancel) {
  m_withCancel = withCancel;
  m_cancelButton->setHidden(!withCancel);
  m_cancelled = false;
  m_began = progressNow();
  m_lastDraw = m_began;
  if (m_shown) return;
  m_shown = true;
  ++g_shown;
}

void OZProgressWindowController::endProgress() {
  if (m_session) {
    pf::Application::shared().endModalSession(m_session);
    m_session = pf::ModalSession();
  }
  if (pf::Window* w = window(); w && w->isVisible()) w->orderOut();
  if (!m_shown) return;
  m_shown = false;
  --g_shown;
}

bool OZProgressWindowController::step() {
  if (!m_shown) return !m_cancelled;
  const double now = progressNow();
  if (now - m_lastDraw >= kRedrawInterval) {
    m_shownValue = m_value;
    m_lastDraw = now;
  }
  // The window appears once the operation has taken a moment; from then on every step
  // gives the user a turn.
  if (!m_session && now - m_began >= kShowDelay && window()) {
    window()->orderFront();
    m_session = pf::Application::shared().beginModalSessionForWindow(*window());
  }
  if (m_session) (void)pf::Application::shared().runModalSession(m_session);
  return !m_cancelled;
}

bool OZProgressWindowController::incrementProgress() {
  if (m_value < m_max) ++m_value;
  return step();
}

bool OZProgressWindowController::updateProgress(std::int32_t value) {
  m_value = std::clamp(value, m_min, std::max(m_min, m_max));
  return step();
}

bool OZProgressWindowController::checkProgress() {
  return step();
}

void OZProgressWindowController::setValue(std::int32_t value) {
  m_value = std::clamp(value, m_min, std::max(m_min, m_max));
  m_shownValue = m_value;
}

void OZProgressWindowController::cancelProgress(pf::Object*) {
  pf::Ref<pf::Object> keep(this);
  if (m_cancelHandler) {
    // The operation's own way to stop; nothing is asked.
    std::function<void()> handler = m_cancelHandler;
    handler();
    return;
  }
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(Common::localized("Are you sure you want to cancel this operation?"));
  alert->setInformativeText(
      Common::localized("Some of the process has already occurred and cannot be undone."));
  (void)alert->addButtonWithTitle(Common::localized("Yes"));
  (void)alert->addButtonWithTitle(Common::localized("No"));
  if (alert->runModal() != 1000) return;
  m_cancelled = true;
  if (m_inModalLoop) pf::Application::shared().stopModalWithCode(pf::ModalResponseAbort);
}

long OZProgressWindowController::runModalLoop() {
  if (m_pendingStop) {
    const long code = *m_pendingStop;
    m_pendingStop.reset();
    return code;
  }
  if (!window()) return 0;
  m_inModalLoop = true;
  const long code = pf::Application::shared().runModalForWindow(*window());
  m_inModalLoop = false;
  return code;
}

void OZProgressWindowController::endModalLoop(long code) {
  if (m_inModalLoop)
    pf::Application::shared().stopModalWithCode(code);
  else
    m_pendingStop = code;
}

const pf::MethodTable& OZProgressWindowController::methods() const {
  static const auto table =
      pf::MethodTable::of<OZProgressWindowController>(pf::WindowController::classMethods())
          .action("cancelProgress:", &OZProgressWindowController::cancelProgress);
  return table;
}
