#pragma once

#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/View.h"

// Makes a split view lay out its panes again whenever its container changes size.
class SplitterNotifier : public pf::Object {
 public:
  ~SplitterNotifier() override;

  void setSplitter(pf::View* v) { splitter_ = pf::Weak<pf::View>(v); }
  void setSuperview(pf::View* v) { superview_ = pf::Weak<pf::View>(v); }
  // Follows the container's frame changes (both outlets needed).
  void awakeFromNib();
  void viewBoundsDidChange();

 private:
  pf::Weak<pf::View> splitter_;
  pf::Weak<pf::View> superview_;
};
