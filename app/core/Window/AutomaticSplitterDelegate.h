#pragma once

#include <optional>

#include "pf/Event.h"
#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/Weak.h"
#include "pf/ui/Control.h"
#include "pf/ui/SplitView.h"

// The delegate of a two-pane split in which the program (or a double-click on the divider)
// opens and closes one pane, the automatic one, while the user's pane takes the rest. Both
// panes have optional limits along the split axis (-1 or less: none). A closed pane gives
// its size to the user's pane and gets it back when it opens; opening and closing wait for
// the next pass of the run loop, can be locked out, and disable up to three controls while
// they are under way. With a target and an action, a double-click on the divider sends the
// action instead of toggling the pane.
class AutomaticSplitterDelegate : public pf::Object, public pf::SplitViewDelegate {
 public:
  // The run-loop order of a deferred open or close.
  static constexpr long kDeferredOrder = 100;

  AutomaticSplitterDelegate() = default;

  pf::View* userView() const { return userView_.get(); }
  void setUserView(pf::View* v) { userView_ = pf::Weak<pf::View>(v); }
  pf::View* automaticView() const { return automaticView_.get(); }
  void setAutomaticView(pf::View* v) { automaticView_ = pf::Weak<pf::View>(v); }
  pf::SplitView* splitView() const { return splitView_.get(); }
  void setSplitView(pf::SplitView* v) { splitView_ = pf::Weak<pf::SplitView>(v); }
  void setSplitterControl(int which, pf::Control* control);
  pf::Object* target() const { return target_.get(); }
  void setTarget(pf::Object* target) { target_ = pf::Weak<pf::Object>(target); }
  void setAction(const pf::Selector& action) { action_ = action; }

  double maxAutomaticViewConstraint() const { return AmaxSize_; }
  void setMaxAutomaticViewConstraint(double v) { AmaxSize_ = v; }
  double minAutomaticViewConstraint() const { return AminSize_; }
  void setMinAutomaticViewConstraint(double v) { AminSize_ = v; }
  double maxUserViewConstraint() const { return UmaxSize_; }
  void setMaxUserViewConstraint(double v) { UmaxSize_ = v; }
  double minUserViewConstraint() const { return UminSize_; }
  void setMinUserViewConstraint(double v) { UminSize_ = v; }

  // Scheduled for the next pass of the run loop; nothing while locked.
  void openAutomaticView();
  void closeAutomaticView();
  void doOpenAutomaticView();
  void doCloseAutomaticView();
  // Gives the automatic pane that size (s > 0), the user's pane the rest.
  void setAutomaticViewSize(double s);
  bool validAutomaticViewSize(double s) const;
  double automaticViewSize() const;
  bool automaticViewOpen() const;
  void enableControls(bool enable);
  void lock() { locked_ = true; }
  void unlock() { locked_ = false; }
  bool isLocked() const { return locked_; }

  // Never; a double-click on the divider is handled here when asked about the automatic pane.
  std::optional<bool> canCollapseSubview(pf::SplitView& split, pf::View& pane) override;
  std::optional<double> constrainMinCoordinate(pf::SplitView&, double proposed, long) override {
    return proposed;
  }
  std::optional<double> constrainMaxCoordinate(pf::SplitView&, double proposed, long) override {
    return proposed;
  }
  std::optional<double> constrainSplitPosition(pf::SplitView& split, double p, long i) override;
  bool resizeSubviewsWithOldSize(pf::SplitView& split, pf::Size oldSize) override;
  void splitViewWillResizeSubviews(const pf::Notification&) override { enableControls(false); }
  void splitViewDidResizeSubviews(const pf::Notification&) override { enableControls(true); }

 private:
  // The length along the split axis: width side by side, height stacked.
  double axisLength(const pf::Rect& r) const;
  bool isVertical() const;

  pf::Weak<pf::View> userView_;
  pf::Weak<pf::View> automaticView_;
  pf::Weak<pf::SplitView> splitView_;
  pf::Weak<pf::Control> controls_[3];
  pf::Weak<pf::Object> target_;
  pf::Selector action_;
  double AmaxSize_ = -1, AminSize_ = -1, UmaxSize_ = -1, UminSize_ = -1;
  double oldSize_ = -1, oldMin_ = -1, oldMax_ = -1;
  bool resizing_ = false;
  bool locked_ = false;
  std::optional<pf::Event> currentEvent_;
};
