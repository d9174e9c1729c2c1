#pragma once

#include <optional>

#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/SplitView.h"

class PDFThumbnailStrip;

// The delegate of a PDF viewer's split between its page thumbnails and the document: the
// thumbnail pane (first or last) stays 65 to 80 points wide, hides while the viewer has no
// document and comes back when it has one, and redraws its thumbnails when annotations
// change. The hide and restore requests go to every viewer of this process, each deciding by
// its own document; they never reach another running copy of the program.
class PDFLayoutController : public pf::Object, public pf::SplitViewDelegate {
 public:
  static constexpr double kMinThumbnailWidth = 65;
  static constexpr double kMaxThumbnailWidth = 80;
  static constexpr const char* kThumbnailSplitNotification = "ThumbnailSplitNotification";
  static constexpr const char* kUpdateThumbnailNotification = "PDFUpdateThumbnailNotification";
  static constexpr const char* kHideThumbnailsNotification = "REFLOOM_HIDE_THUMBNAILS";
  static constexpr const char* kRestoreThumbnailsNotification = "REFLOOM_RESTORE_THUMBNAILS";

  ~PDFLayoutController() override;

  PDFThumbnailStrip* thumbnailView() const { return thumbnailView_.get(); }
  void setThumbnailView(PDFThumbnailStrip* v);
  pf::SplitView* splitter() const { return splitter_.get(); }
  void setSplitter(pf::SplitView* v) { splitter_ = pf::Weak<pf::SplitView>(v); }

  // Observes the four notifications, on this process's centre.
  void awakeFromNib();
  // The requests of the PDF viewers: every controller of this process hears them.
  static void postHideThumbnails();
  static void postRestoreThumbnails();

  void moveDivider();
  void PDFUpdateThumbnail();
  void PDFHideThumbnail();
  void PDFRestoreThumbnail();
  // Keeps the thumbnail pane 65 to 80 wide after divider d of s moved.
  void splitView_resizedAtDivider(pf::SplitView& s, long d);

  std::optional<double> constrainMinCoordinate(pf::SplitView&, double proposed, long i) override;
  std::optional<double> constrainMaxCoordinate(pf::SplitView&, double proposed, long i) override;
  std::optional<double> constrainSplitPosition(pf::SplitView&, double p, long i) override;
  std::optional<bool> shouldAdjustSizeOfSubview(pf::SplitView&, pf::View& pane) override;
  std::optional<bool> shouldCollapseSubviewForDoubleClick(pf::SplitView&, pf::View& pane,
                                                          long) override;
  std::optional<bool> shouldHideDivider(pf::SplitView&, long) override { return false; }
  std::optional<pf::Rect> effectiveRect(pf::SplitView&, pf::Rect proposed, pf::Rect,
                                        long) override {
    return proposed;
  }
  std::optional<pf::Rect> additionalEffectiveRect(pf::SplitView&, long) override {
    return pf::Rect();
  }
  void splitViewDidResizeSubviews(const pf::Notification& n) override;

 private:
  enum class Side { None, First, Last };
  // Which pane of the split holds the thumbnails.
  Side thumbnailSide(const pf::SplitView& split) const;

  pf::Weak<PDFThumbnailStrip> thumbnailView_;
  pf::Weak<pf::SplitView> splitter_;
};
