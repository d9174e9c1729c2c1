#include "app/preferences/Window/OZSplashController.h"

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Timer.h"
#include "pf/ui/Window.h"

OZSplashController::OZSplashController() = default;

OZSplashController::~OZSplashController() {
  if (m_timer) m_timer->invalidate();
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void OZSplashController::showAndBlow(pf::Object*) {
  if (!m_window) {
    m_window = pf::make<pf::Window>(pf::Rect(0, 0, 520, 320), pf::WindowStyleBorderless);
    m_window->setTitle(pf::String(u"Refloom"));
    m_window->setLevel(pf::FloatingWindowLevel);
    m_window->center();
  }
  m_window->orderFront(this);
  if (m_timer) m_timer->invalidate();
  m_timer =
      pf::Timer::scheduled(kSecondsShown, this, pf::Selector("CloseSplash:"), pf::Value(), false);
}

void OZSplashController::CloseSplash(pf::Object*) {
  pf::Ref<pf::Object> keep(this);
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  if (m_timer) {
    m_timer->invalidate();
    m_timer.reset();
  }
  if (m_window) m_window->close();
}

const pf::MethodTable& OZSplashController::classMethods() {
  static const auto t = pf::MethodTable::of<OZSplashController>(pf::Object::classMethods())
                            .action("showAndBlow:", &OZSplashController::showAndBlow)
                            .action("CloseSplash:", &OZSplashController::CloseSplash);
  return t;
}

const pf::MethodTable& OZSplashController::methods() const {
  return classMethods();
}
