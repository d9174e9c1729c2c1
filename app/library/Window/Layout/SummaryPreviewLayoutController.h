#pragma once

#include <optional>

#include "app/core/Window/CollapsiblePanelLayoutController.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"

// The delegate of a stacked split with a summary above a collapsible preview (the last
// pane). A closed preview keeps only its 32-point header; everything above it keeps at least
// 64 points. The divider a resize moves back is the one the program set: a user's drag
// lasts until the next resize the user did not make.
class SummaryPreviewLayoutController : public CollapsiblePanelLayoutController {
 public:
  static constexpr double kMinPreview = 32;
  static constexpr double kMinSummary = 64;
  static constexpr double kClosedPreview = 32;

  double minPreview() const { return minPreview_; }
  double minSummary() const { return minSummary_; }
  double closedPreview() const { return closedPreview_; }
  bool previewClosed() const { return previewClosed_; }
  pf::Button* indicator() const { return indicator_.get(); }
  void setIndicator(pf::Button* b) { indicator_ = pf::Weak<pf::Button>(b); }

  // The values above, then the side bar's loaded state (divider 0 at 64).
  void awakeFromNib() override;
  // The index of the divider just above the preview; -1 without two panes.
  long previewDividerIndex() const;

  void openPreview() { openPreview_(this); }
  void closePreview() { closePreview_(this); }
  void openPreview_(pf::Object* sender);
  void closePreview_(pf::Object* sender);
  // Opens a closed preview, closes an open one; the sender (a button) shows 1 when the
  // preview was closed before.
  void togglePreview_(pf::Object* sender);
  bool previewIsOpen() const;
  // The height above the preview (a divider position) to keep and give back.
  double previewHeight() const;
  void setPreviewHeight(double value);

  std::optional<bool> canCollapseSubview(pf::SplitView&, pf::View&) override { return false; }
  std::optional<double> constrainMinCoordinate(pf::SplitView&, double proposed, long i) override;
  std::optional<double> constrainMaxCoordinate(pf::SplitView&, double proposed, long i) override;
  std::optional<double> constrainSplitPosition(pf::SplitView&, double p, long i) override;
  std::optional<bool> shouldAdjustSizeOfSubview(pf::SplitView&, pf::View&) override { return true; }
  void splitViewDidResizeSubviews(const pf::Notification& n) override;

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::View* previewPane() const;
  double splitHeight() const;
  double dividerThickness() const;
  void movePreviewDivider(double position);

  double minPreview_ = kMinPreview;
  double minSummary_ = kMinSummary;
  double closedPreview_ = kClosedPreview;
  bool previewClosed_ = false;
  bool ignoreResizeNotifications_ = false;
  pf::Weak<pf::Button> indicator_;
};
