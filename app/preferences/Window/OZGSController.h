#pragma once

#include "pf/Ref.h"
#include "pf/ui/Responder.h"

namespace pf {
class Window;
}

// The getting-started window; one shared instance.
class OZGSController : public pf::Responder {
 public:
  static OZGSController& shared();

  // Shows the getting-started window.
  void gsWindowStartup();
  pf::Window* window() const { return m_window.get(); }

 private:
  pf::Ref<pf::Window> m_window;
};
