#pragma once

#include "app/core/Window/SubviewToolbar.h"
#include "pf/Object.h"
#include "pf/Weak.h"

// An interface-file object that only names its pane toolbar.
class SubviewToolbarController : public pf::Object {
 public:
  SubviewToolbar* toolbar() const { return toolbar_.get(); }
  void setToolbar(SubviewToolbar* toolbar) { toolbar_ = pf::Weak<SubviewToolbar>(toolbar); }

 private:
  pf::Weak<SubviewToolbar> toolbar_;
};
