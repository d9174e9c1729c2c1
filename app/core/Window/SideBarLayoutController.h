#pragma once

#include <optional>

#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/SplitView.h"

// The delegate of a split view with a side bar as its first pane: divider 0 of a side-by-side
// split stays between a minimum and a maximum (64 and 240 once loaded), the side bar keeps
// its size when the split view is resized, no pane collapses and no divider grabs more than
// it draws.
class SideBarLayoutController : public pf::Object, public pf::SplitViewDelegate {
 public:
  static constexpr double kDefaultMinimum = 64;
  static constexpr double kDefaultMaximum = 240;
  // The least room a divider other than the side bar's keeps from a pane's left edge.
  static constexpr double kPaneMargin = 50;

  pf::SplitView* splitter() const { return splitter_.get(); }
  void setSplitter(pf::SplitView* splitter) { splitter_ = pf::Weak<pf::SplitView>(splitter); }
  double minConstraint() const { return minConstraint_; }
  void setMinConstraint(double v) { minConstraint_ = v; }
  double maxConstraint() const { return maxConstraint_; }
  void setMaxConstraint(double v) { maxConstraint_ = v; }
  double savedSize() const { return savedSize_; }
  void setSavedSize(double v) { savedSize_ = v; }

  // The loaded state: limits 64 and 240, no saved size, divider 0 at 64.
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
  std::optional<bool> shouldAdjustSizeOfSubview(pf::SplitView&, pf::View& pane) override;
  std::optional<bool> shouldCollapseSubviewForDoubleClick(pf::SplitView&, pf::View&,
                                                          long) override {
    return false;
  }
  std::optional<bool> shouldHideDivider(pf::SplitView&, long) override { return false; }

 protected:
  // The left edge of pane i of the split view, or none when it has no such pane.
  static std::optional<double> leftEdgeOfPane(const pf::SplitView& split, long i);

  double minConstraint_ = 0;
  double maxConstraint_ = 0;
  double savedSize_ = 0;

 private:
  pf::Weak<pf::SplitView> splitter_;
};
