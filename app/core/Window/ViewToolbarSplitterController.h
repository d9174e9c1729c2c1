#pragma once

#include <optional>

#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TabView.h"

// Stacks a toolbar of fixed height, an optional pop-up toolbar (extra controls shown on
// demand, one of several in tabs) and the content in a split whose dividers cannot be
// dragged; the bars keep their height and the content takes the rest.
class ViewToolbarSplitterController : public pf::Object, public pf::SplitViewDelegate {
 public:
  static constexpr double kToolbarSize = 32;
  static constexpr const char* kTextToolModeNotification = "PDFTextToolMode";

  ViewToolbarSplitterController() = default;

  pf::SplitView* splitter() const { return spsplitter_.get(); }
  void setSplitter(pf::SplitView* v) { spsplitter_ = pf::Weak<pf::SplitView>(v); }
  void setToolbar(pf::View* v) { toolbar_ = pf::Weak<pf::View>(v); }
  void setPopupToolbar(pf::View* v) { popupToolbar_ = pf::Weak<pf::View>(v); }
  void setPopupTab(pf::TabView* v) { popupTab_ = pf::Weak<pf::TabView>(v); }
  pf::View* searchField() const { return searchField_.get(); }
  void setSearchField(pf::View* v) { searchField_ = pf::Weak<pf::View>(v); }
  bool popOpen() const { return popOpen_; }
  double toolbarSize() const { return toolbarSize_; }

  // The toolbar fills the first pane; the pop-up toolbar is closed.
  void awakeFromNib();
  void togglePopupToolbar(pf::Object* sender) { doTogglePopupToolbar(sender); }
  // Opens or closes the pop-up toolbar; a sender with the tag of another of its tabs switches
  // to that tab instead of closing.
  void doTogglePopupToolbar(pf::Object* sender);
  // The pop-up toolbar's tab, -1 while it is closed.
  long getPopupToolbarTag() const;
  void focusSearchField();

  std::optional<bool> canCollapseSubview(pf::SplitView&, pf::View&) override { return false; }
  std::optional<double> constrainSplitPosition(pf::SplitView& split, double p, long i) override;
  std::optional<pf::Rect> effectiveRect(pf::SplitView&, pf::Rect, pf::Rect, long) override {
    return pf::Rect();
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
  bool resizeSubviewsWithOldSize(pf::SplitView& split, pf::Size oldSize) override;
  void splitViewDidResizeSubviews(const pf::Notification&) override;

 protected:
  explicit ViewToolbarSplitterController(double toolbarSize) : toolbarSize_(toolbarSize) {}

 private:
  pf::Weak<pf::SplitView> spsplitter_;
  pf::Weak<pf::View> toolbar_;
  pf::Weak<pf::View> popupToolbar_;
  pf::Weak<pf::TabView> popupTab_;
  pf::Weak<pf::View> searchField_;
  bool popOpen_ = false;
  double toolbarSize_ = kToolbarSize;
};

// The same with taller bars.
class LargeViewToolbarSplitterController : public ViewToolbarSplitterController {
 public:
  static constexpr double kLargeToolbarSize = 42;
  LargeViewToolbarSplitterController() : ViewToolbarSplitterController(kLargeToolbarSize) {}
};
