/*
 * Listens for windows becoming main and lowers one whose top edge comes too near the top of the
 * screen; shared() ties the listening object to the current runtime.
 */
#include "app/core/Window/WindowTraffic.h"

#include <memory>

#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/Screen.h"
#include "pf/ui/Window.h"

namespace {

// The run's instance lives as long as the run.
struct SharedWindowTraffic {
  pf::Ref<WindowTraffic> traffic;
};

}  // namespace

WindowTraffic::WindowTraffic()
    : m_observation(pf::NotificationCenter::defaultCenter().observe(
          pf::Window::DidBecomeMainNotification, pf::Value(),
          [this](const pf::Notification& n) { windowDidBecomeMain(n); })) {}

WindowTraffic::~WindowTraffic() = default;

WindowTraffic& WindowTraffic::shared() {
  return *pf::Runtime::current()
              .obtain<SharedWindowTraffic>([] {
                auto shared = std::make_shared<SharedWindowTraffic>();
                shared->traffic = pf::make<WindowTraffic>();
                return shared;
              })
              .traffic;
}

void WindowTraffic::windowDidBecomeMain(const pf::Notification& notification) {
  pf::Ref<pf::Window> window =
      notification.object().isObject() ? notification.object().objectAs<pf::Window>() : nullptr;
  if (!window) return;
  const pf::Rect frame = window->frame();
  const double screenHeight = pf::Screen::main().frame().height();
  // Frames count upward from the bottom, so the top edge is minY plus height. On a 900-point
  // screen a window at minY 300 with height 580 leaves 900 - 880 = 20, below 65, so its top-left
  // goes to y 835 with x kept.
  if (screenHeight - (frame.minY() + frame.height()) < kTopMargin)
    window->setFrameTopLeftPoint(pf::Point{frame.minX(), screenHeight - kTopMargin});
}
