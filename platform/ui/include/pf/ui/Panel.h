#pragma once

#include "pf/ui/Window.h"

namespace pf {

// An auxiliary window: it can be key but never main, and may float or keep working while
// another window runs modally.
class Panel : public Window {
 public:
  explicit Panel(Rect contentRect = Rect(0, 0, 400, 200),
                 unsigned styleMask = WindowStyleTitled | WindowStyleClosable);

  bool canBecomeMainWindow() const override { return false; }

  bool isFloatingPanel() const { return floating_; }
  // A floating panel sits at the floating level.
  void setFloatingPanel(bool floating);
  // Input for the panel is accepted while another window runs modally.
  bool worksWhenModal() const { return worksWhenModal_; }
  void setWorksWhenModal(bool works) { worksWhenModal_ = works; }
  bool becomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }
  void setBecomesKeyOnlyIfNeeded(bool b) { becomesKeyOnlyIfNeeded_ = b; }

 private:
  bool floating_ = false;
  bool worksWhenModal_ = false;
  bool becomesKeyOnlyIfNeeded_ = false;
};

}  // namespace pf
