#pragma once

#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Object.h"
#include "pf/Ref.h"

// Keeps the top of a window that becomes main at least 65 points below the top of the
// screen, so that no title bar hides under the desktop's top bar. One instance per run,
// observing every window from its creation on.
class WindowTraffic : public pf::Object {
 public:
  static constexpr double kTopMargin = 65.0;

  // The shared instance, made (and observing) on first use.
  static WindowTraffic& shared();
  // Observes from its making on; shared() makes the run's one.
  WindowTraffic();
  ~WindowTraffic() override;

  void windowDidBecomeMain(const pf::Notification& notification);

 private:
  pf::Ref<pf::NotificationObservation> m_observation;
};
