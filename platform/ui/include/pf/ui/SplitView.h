#pragma once

#include <optional>
#include <vector>

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Color.h"
#include "pf/ui/View.h"

namespace pf {

class Notification;
class SplitView;

// What a split view asks its delegate. Every answer is optional: nullopt (or false for
// resizeSubviews) leaves the split view's own rule in force.
class SplitViewDelegate {
 public:
  virtual ~SplitViewDelegate() = default;
  virtual std::optional<bool> canCollapseSubview(SplitView&, View&) { return std::nullopt; }
  // The smallest and largest position divider i may take, given the split view's own.
  virtual std::optional<double> constrainMinCoordinate(SplitView&, double proposed, long i) {
    return std::nullopt;
  }
  virtual std::optional<double> constrainMaxCoordinate(SplitView&, double proposed, long i) {
    return std::nullopt;
  }
  // Where a divider moved to p ends up.
  virtual std::optional<double> constrainSplitPosition(SplitView&, double p, long i) {
    return std::nullopt;
  }
  // The area that grabs divider i, and any extra one.
  virtual std::optional<Rect> effectiveRect(SplitView&, Rect proposed, Rect drawn, long i) {
    return std::nullopt;
  }
  virtual std::optional<Rect> additionalEffectiveRect(SplitView&, long i) { return std::nullopt; }
  // Whether adjustSubviews may change this pane's size.
  virtual std::optional<bool> shouldAdjustSizeOfSubview(SplitView&, View&) { return std::nullopt; }
  virtual std::optional<bool> shouldCollapseSubviewForDoubleClick(SplitView&, View&, long i) {
    return std::nullopt;
  }
  virtual std::optional<bool> shouldHideDivider(SplitView&, long i) { return std::nullopt; }
  // Lays the panes out after the split view's size changed; false: not done here.
  virtual bool resizeSubviewsWithOldSize(SplitView&, Size oldSize) { return false; }
  virtual void splitViewWillResizeSubviews(const Notification&) {}
  virtual void splitViewDidResizeSubviews(const Notification&) {}
};

// Panes side by side (vertical dividers) or stacked from the top (the view is flipped),
// with a divider of fixed thickness between neighbours. A hidden pane is collapsed: it has
// no size, its dividers stay. Pane sizes are kept as doubles, never rounded.
class SplitView : public View {
 public:
  static constexpr const char* WillResizeSubviewsNotification =
      "NSSplitViewWillResizeSubviewsNotification";
  static constexpr const char* DidResizeSubviewsNotification =
      "NSSplitViewDidResizeSubviewsNotification";
  static constexpr const char* DividerIndexKey = "NSSplitViewDividerIndex";
  static constexpr const char* UserResizeKey = "NSSplitViewUserResizeKey";

  explicit SplitView(Rect frame = {}, bool vertical = true);

  bool isFlipped() const override { return true; }
  bool isVertical() const { return vertical_; }
  void setVertical(bool vertical);
  double dividerThickness() const { return dividerThickness_; }
  void setDividerThickness(double t);
  // The colour the dividers are drawn in; none: the display's separator colour.
  virtual Ref<Color> dividerColor() const { return nullptr; }

  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* d) { delegate_ = Weak<Object>(d); }

  // The length along the split axis (width when vertical) of a rectangle, and its start.
  double lengthOf(const Rect& r) const { return vertical_ ? r.width() : r.height(); }
  double startOf(const Rect& r) const { return vertical_ ? r.minX() : r.minY(); }
  // The position of divider i: the far edge of pane i along the split axis.
  double positionOfDividerAtIndex(long i) const;

  bool isSubviewCollapsed(const View& v) const { return v.isHidden(); }
  // The limits a divider may move between: the panes' edges, then the delegate's answers.
  double minPossiblePositionOfDividerAtIndex(long i);
  double maxPossiblePositionOfDividerAtIndex(long i);
  // Moves divider i to p under the delegate's constraints (position, then minimum and
  // maximum); pane i ends at the divider, pane i + 1 starts one divider later and keeps its
  // far edge. Will- and did-resize go out around it.
  void setPositionOfDividerAtIndex(double p, long i);
  // The same as the user's drag of the divider: the notices say the user resized.
  void dragDividerAtIndex(long i, double p);
  // Fits the panes to the split view: a change of the available length is shared by the
  // panes the delegate lets adjust in proportion to their sizes (every pane when none may);
  // collapsed panes get no size.
  void adjustSubviews();

  // A double-click on a divider offers its panes to the delegate to collapse (the first that
  // may collapse and should for the double-click is collapsed).
  void mouseDown(const Event& e) override;
  // Will- and did-resize around the delegate's layout, or adjustSubviews without one.
  void resizeSubviewsWithOldSize(Size oldSize) override;
  // Places the panes one after another with these lengths along the split axis, each as
  // wide as the split view across it.
  void layOutPanes(const std::vector<double>& lengths);

 private:
  SplitViewDelegate* splitDelegate() const;
  void moveDivider(double p, long i, bool byUser);
  void adjustPanes();
  void postResize(bool did, long divider, bool byUser);

  bool vertical_;
  double dividerThickness_ = 1;
  Weak<Object> delegate_;
};

}  // namespace pf
