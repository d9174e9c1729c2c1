#pragma once

#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/SplitViewController.h"

// The reference summary above a preview that a button opens and closes. A closed preview
// keeps its 32-point header; an open one comes back at the height it had. Window resizes
// go to the summary first.
class SummarySplitViewController : public pf::SplitViewController {
 public:
  static constexpr double kMinSummary = 64;
  static constexpr double kClosedPreview = 32;

  SummarySplitViewController() : pf::SplitViewController(false) {}

  void setSummaryViewController(pf::ViewController* vc) {
    summary_ = pf::Weak<pf::ViewController>(vc);
  }
  void setPreviewViewController(pf::ViewController* vc) {
    preview_ = pf::Weak<pf::ViewController>(vc);
  }
  pf::Button* expandPreviewButton() const { return button_.get(); }
  void setExpandPreviewButton(pf::Button* b) { button_ = pf::Weak<pf::Button>(b); }
  double savedPreviewHeight() const { return savedPreviewHeight_; }
  double currentPreviewHeight() const { return currentPreviewHeight_; }

  // Items [summary (at least 64), preview (at least 32, held more firmly)].
  void viewDidLoad() override;
  // Before the view is first shown: the kept height, open or closed.
  void viewWillAppear();
  pf::Window* libraryWindow();

  void togglePreview(pf::Object* sender);
  void expandPreview();
  void collapsePreview();
  // Only the button and the flag: nothing moves until the view appears.
  void openPreview();
  void closePreview();
  bool previewIsOpen() const;
  void savePreviewHeight();
  // The height above the preview's divider (what the owner keeps), and back.
  double previewHeight();
  void setPreviewHeight(double value) { savedPreviewHeight_ = value; }
  long previewDividerIndex() const;

  void splitViewDidResizeSubviews(const pf::Notification&) override;

 private:
  pf::View* previewView() const;
  double height();

  pf::Weak<pf::ViewController> summary_;
  pf::Weak<pf::ViewController> preview_;
  pf::Weak<pf::Button> button_;
  double savedPreviewHeight_ = 0;
  double currentPreviewHeight_ = 0;
  bool savedPreviewIsOpen_ = false;
};
