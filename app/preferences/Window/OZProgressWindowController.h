#pragma once

#include "pf/ui/WindowController.h"

// The progress window of long operations. While one is shown the application asks for
// no attention.
class OZProgressWindowController : public pf::WindowController {
 public:
  OZProgressWindowController();
  ~OZProgressWindowController() override;

  // True while a progress window is shown.
  static bool ignoreRequestUserAttention();

  // Counts the window as shown from beginProgress to endProgress.
  void beginProgress();
  void endProgress();

 private:
  bool m_shown = false;
};
