#pragma once

#include "pf/Ref.h"
#include "pf/ui/Responder.h"

namespace pf {
class Timer;
class Window;
}  // namespace pf

// The splash window shown while the application starts; it closes by itself after
// five seconds.
class OZSplashController : public pf::Responder {
 public:
  static constexpr double kSecondsShown = 5;

  OZSplashController();
  ~OZSplashController() override;

  // Shows the splash window and schedules CloseSplash: after five seconds.
  void showAndBlow(pf::Object* sender);
  // Stops observing notifications and closes the splash window.
  void CloseSplash(pf::Object* sender);

  pf::Window* window() const { return m_window.get(); }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Ref<pf::Window> m_window;
  pf::Ref<pf::Timer> m_timer;
};
