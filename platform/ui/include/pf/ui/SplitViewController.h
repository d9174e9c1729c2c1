#pragma once

#include <cstddef>
#include <vector>

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/ViewController.h"

namespace pf {

class SplitViewController;

// One pane of a split-view controller: its view controller, the thickness limits of the
// pane along the split axis (negative: none), how firmly it keeps its size when the split
// view is resized (the pane with the lowest priority changes first) and whether it can be
// collapsed.
class SplitViewItem : public Object {
 public:
  static constexpr double UnspecifiedDimension = -1;
  static constexpr float DefaultHoldingPriority = 250;

  explicit SplitViewItem(const Ref<ViewController>& viewController);

  ViewController* viewController() const { return viewController_.get(); }
  double minimumThickness() const { return minimumThickness_; }
  void setMinimumThickness(double t);
  double maximumThickness() const { return maximumThickness_; }
  void setMaximumThickness(double t);
  float holdingPriority() const { return holdingPriority_; }
  void setHoldingPriority(float p) { holdingPriority_ = p; }
  bool canCollapse() const { return canCollapse_; }
  void setCanCollapse(bool b) { canCollapse_ = b; }
  // A collapsed pane is hidden and has no size; opening it again gives back the size it
  // had, taken from the panes that hold their sizes least.
  bool isCollapsed() const { return collapsed_; }
  void setCollapsed(bool collapsed);

 private:
  friend class SplitViewController;
  Ref<ViewController> viewController_;
  Weak<SplitViewController> owner_;
  double minimumThickness_ = UnspecifiedDimension;
  double maximumThickness_ = UnspecifiedDimension;
  float holdingPriority_ = DefaultHoldingPriority;
  bool canCollapse_ = false;
  bool collapsed_ = false;
  double lengthBeforeCollapse_ = 0;
};

// A view controller whose view is a split view with one pane per item. It is its split
// view's delegate: dividers stay within the items' thickness limits, and a change of the
// split view's size goes to the panes of lowest holding priority first, within their limits.
class SplitViewController : public ViewController, public SplitViewDelegate {
 public:
  explicit SplitViewController(bool vertical = true);

  SplitView* splitView();
  const std::vector<Ref<SplitViewItem>>& splitViewItems() const { return items_; }
  void addSplitViewItem(const Ref<SplitViewItem>& item);
  void insertSplitViewItem(const Ref<SplitViewItem>& item, std::size_t index);
  void removeSplitViewItem(SplitViewItem& item);
  // The item of that view controller, or null.
  SplitViewItem* splitViewItemForViewController(const ViewController* vc) const;

  void loadView() override;
  // Puts the items' panes into the split view (one of no size yet takes the size of its
  // panes) and fits them to it. Subclasses add their items first.
  void viewDidLoad() override;

  // Fits the panes to the split view's length, changing only the panes other than `keep`.
  void fitPanes(const SplitViewItem* keep = nullptr);

  std::optional<bool> canCollapseSubview(SplitView&, View& pane) override;
  std::optional<double> constrainMinCoordinate(SplitView&, double proposed, long i) override;
  std::optional<double> constrainMaxCoordinate(SplitView&, double proposed, long i) override;
  bool resizeSubviewsWithOldSize(SplitView&, Size oldSize) override;

 private:
  friend class SplitViewItem;
  SplitViewItem* itemOfPane(const View& pane) const;
  void placePanes();

  bool vertical_;
  bool arranged_ = false;  // the panes are in the split view (viewDidLoad ran)
  std::vector<Ref<SplitViewItem>> items_;
};

}  // namespace pf
