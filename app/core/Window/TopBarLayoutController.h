#pragma once

#include <optional>

#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/SplitView.h"

// The delegate of a split view with a bar of fixed height as its first pane: divider 0 stays
// at the bar's height (both limits 32 once loaded), no pane is resized with the split view
// by this delegate's leave, nothing collapses and no divider grabs more than it draws.
class TopBarLayoutController : public pf::Object, public pf::SplitViewDelegate {
 public:
  static constexpr double kDefaultBarHeight = 32;

  ~TopBarLayoutController() override;

  pf::SplitView* splitter() const { return splitter_.get(); }
  void setSplitter(pf::SplitView* splitter) { splitter_ = pf::Weak<pf::SplitView>(splitter); }
  double minConstraint() const { return minConstraint_; }
  void setMinConstraint(double v) { minConstraint_ = v; }
  double maxConstraint() const { return maxConstraint_; }
  void setMaxConstraint(double v) { maxConstraint_ = v; }

  // The loaded state: both limits 32, divider 0 at 32.
  virtual void awakeFromNib();

  std::optional<bool> canCollapseSubview(pf::SplitView&, pf::View&) override { return false; }
  std::optional<double> constrainMinCoordinate(pf::SplitView&, double proposed, long i) override;
  std::optional<double> constrainMaxCoordinate(pf::SplitView&, double proposed, long i) override;
  std::optional<double> constrainSplitPosition(pf::SplitView&, double p, long i) override;
  std::optional<pf::Rect> effectiveRect(pf::SplitView&, pf::Rect proposed, pf::Rect,
                                        long) override {
    return proposed;
  }
  std::optional<pf::Rect> additionalEffectiveRect(pf::SplitView&, long) override {
    return pf::Rect();
  }
  std::optional<bool> shouldAdjustSizeOfSubview(pf::SplitView&, pf::View&) override {
    return false;
  }
  std::optional<bool> shouldCollapseSubviewForDoubleClick(pf::SplitView&, pf::View&,
                                                          long) override {
    return false;
  }
  std::optional<bool> shouldHideDivider(pf::SplitView&, long) override { return false; }

 protected:
  double minConstraint_ = 0;
  double maxConstraint_ = 0;

 private:
  pf::Weak<pf::SplitView> splitter_;
};
