#pragma once

#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/View.h"

// Keeps a view at the margins it had inside its container when the interface was loaded,
// whatever size the container takes later.
class SplitterResizeHelper : public pf::Object {
 public:
  ~SplitterResizeHelper() override;

  void setSubview(pf::View* v) { subview_ = pf::Weak<pf::View>(v); }
  void setSuperview(pf::View* v) { superview_ = pf::Weak<pf::View>(v); }
  // Records the margins and follows the container's frame changes (both outlets needed).
  void awakeFromNib();
  void viewBoundsDidChange();

 private:
  pf::Weak<pf::View> subview_;
  pf::Weak<pf::View> superview_;
  double deltaLeft_ = 0, deltaTop_ = 0, deltaRight_ = 0, deltaBottom_ = 0;
};
