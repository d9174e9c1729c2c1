/*
 * Keeps the pane holding the thumbnail strip between a minimum and a maximum width, and hides or
 * restores a pane as documents go and come. The limits are applied twice: the constrain methods
 * bound a proposed divider position, and splitView_resizedAtDivider corrects the width after a
 * resize. Both rely on thumbnailSide, since the strip may be in the first or the last pane and the
 * arithmetic is mirrored between them. awakeFromNib has to run before the posted notifications
 * have any effect here.
 */
#include "app/library/Window/Layout/PDFLayoutController.h"

#include <algorithm>

#include "app/library/Window/Layout/PDFThumbnailStrip.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"

namespace {

// One for all controllers: a resize of one split moves no other back into this one.
bool pdfLayoutProcessing = false;

}  // namespace

PDFLayoutController::~PDFLayoutController() {
  thumbnailView_.reset();
  // The observers capture this object, so a notification posted after its destruction would call
  // into freed memory.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void PDFLayoutController::setThumbnailView(PDFThumbnailStrip* v) {
  thumbnailView_ = pf::Weak<PDFThumbnailStrip>(v);
}

void PDFLayoutController::awakeFromNib() {
  auto& center = pf::NotificationCenter::defaultCenter();
  center.addObserver(this, kThumbnailSplitNotification, pf::Value(),
                     [this](const pf::Notification&) { moveDivider(); });
  center.addObserver(this, kUpdateThumbnailNotification, pf::Value(),
                     [this](const pf::Notification&) { PDFUpdateThumbnail(); });
  // Within this process only: posted system-wide, another running copy's viewers would
  // hide and restore their thumbnails by this one's documents.
  center.addObserver(this, kHideThumbnailsNotification, pf::Value(),
                     [this](const pf::Notification&) { PDFHideThumbnail(); });
  center.addObserver(this, kRestoreThumbnailsNotification, pf::Value(),
                     [this](const pf::Notification&) { PDFRestoreThumbnail(); });
}

// Reaches every controller registered with the center; each one decides in PDFHideThumbnail
// whether its own strip is concerned.
void PDFLayoutController::postHideThumbnails() {
  pf::NotificationCenter::defaultCenter().post(kHideThumbnailsNotification);
}

void PDFLayoutController::postRestoreThumbnails() {
  pf::NotificationCenter::defaultCenter().post(kRestoreThumbnailsNotification);
}

void PDFLayoutController::moveDivider() {
  if (pf::SplitView* split = splitter()) splitView_resizedAtDivider(*split, 0);
}

void PDFLayoutController::PDFUpdateThumbnail() {
  if (PDFThumbnailStrip* strip = thumbnailView()) strip->setThumbnailSize(strip->thumbnailSize());
}

// Looks for the strip anywhere below a pane, since it may be nested in other views. The first pane
// is tested first, so a split with a single pane gives First. None tells the callers to apply no
// limits.
PDFLayoutController::Side PDFLayoutController::thumbnailSide(const pf::SplitView& split) const {
  PDFThumbnailStrip* strip = thumbnailView();
  const auto& panes = split.subviews();
  if (!strip || panes.empty()) return Side::None;
  if (strip->isDescendantOf(*panes.front())) return Side::First;
  if (strip->isDescendantOf(*panes.back())) return Side::Last;
  return Side::None;
}

// Acts only for a strip that is in a window and shows no document, so viewers with an open
// document ignore the broadcast. A pane that is already hidden ends the call, which makes repeated
// notifications harmless.
void PDFLayoutController::PDFHideThumbnail() {
  PDFThumbnailStrip* strip = thumbnailView();
  pf::Ref<pf::SplitView> split(splitter());
  if (!strip || strip->showsDocument() || !strip->window() || !split) return;
  const auto panes = split->subviews();
  if (panes.size() < 2 || panes[0]->isHidden()) return;
  panes[0]->setHidden(true);
  panes[1]->setFrameSize(pf::Size{split->frame().width(), panes[1]->frame().height()});
  split->adjustSubviews();
}

void PDFLayoutController::PDFRestoreThumbnail() {
  PDFThumbnailStrip* strip = thumbnailView();
  pf::Ref<pf::SplitView> split(splitter());
  if (!strip || !strip->showsDocument() || !split) return;
  const auto panes = split->subviews();
  if (panes.size() < 2 || !panes[0]->isHidden()) return;
  panes[0]->setHidden(false);
  const double t = split->dividerThickness();
  const pf::Rect f0 = panes[0]->frame();
  const pf::Rect f1 = panes[1]->frame();
  // Pane 1 is taken to span the whole split, as PDFHideThumbnail left it, and gives up room for
  // pane 0 and the divider. With pane 0 at 120, a divider of 1 and pane 1 at 700, pane 1 moves to
  // 121 and shrinks to 579, so the total stays 700.
  panes[1]->setFrame(pf::Rect(f0.width() + t, f1.minY(), f1.width() - f0.width() - t, f1.height()));
  split->setNeedsDisplay(true);
}

void PDFLayoutController::splitView_resizedAtDivider(pf::SplitView& s, long d) {
  // Moving the divider below can cause another resize notification, which leads back here through
  // splitViewDidResizeSubviews; the flag stops that recursion. It must be cleared on every way
  // out, or no controller would correct its split again.
  if (pdfLayoutProcessing) return;
  pdfLayoutProcessing = true;
  PDFThumbnailStrip* strip = thumbnailView();
  if (d == 0 && s.isVertical() && strip) {
    const double w = strip->frame().width();
    const double width = s.bounds().width();
    const Side side = thumbnailSide(s);
    const auto& panes = s.subviews();
    // A collapsed pane is also narrower than the minimum, but it is left alone, or the correction
    // would force it open again.
    if (w < kMinThumbnailWidth) {
      if (side == Side::First && !s.isSubviewCollapsed(*panes.front()))
        s.setPositionOfDividerAtIndex(kMinThumbnailWidth, 0);
      else if (side == Side::Last && !s.isSubviewCollapsed(*panes.back()))
        s.setPositionOfDividerAtIndex(width - kMinThumbnailWidth, 0);
    } else if (w > kMaxThumbnailWidth) {
      if (side == Side::First)
        s.setPositionOfDividerAtIndex(kMaxThumbnailWidth, 0);
      else if (side == Side::Last)
        s.setPositionOfDividerAtIndex(width - kMaxThumbnailWidth, 0);
    }
  }
  pdfLayoutProcessing = false;
}

std::optional<double> PDFLayoutController::constrainMinCoordinate(pf::SplitView& split,
                                                                  double proposed, long i) {
  if (i != 0 || !split.isVertical()) return proposed;
  switch (thumbnailSide(split)) {
    case Side::First:
      return kMinThumbnailWidth;
    case Side::Last:
      // With the strip on the right, the leftmost divider position belongs to the widest strip, so
      // the maximum width sets the lower bound and the minimum width the upper one. With limits of
      // 100 and 200 in a split 1000 wide, the divider would run from 800 to 900.
      return split.bounds().width() - kMaxThumbnailWidth;
    case Side::None:
      break;
  }
  return proposed;
}

std::optional<double> PDFLayoutController::constrainMaxCoordinate(pf::SplitView& split,
                                                                  double proposed, long i) {
  if (i != 0 || !split.isVertical()) return proposed;
  switch (thumbnailSide(split)) {
    case Side::First:
      return kMaxThumbnailWidth;
    case Side::Last:
      return split.bounds().width() - kMinThumbnailWidth;
    case Side::None:
      break;
  }
  return proposed;
}

// Applies both bounds at once to a position. Other dividers and horizontal splits keep the
// position they were given.
std::optional<double> PDFLayoutController::constrainSplitPosition(pf::SplitView& split, double p,
                                                                  long i) {
  if (i != 0 || !split.isVertical()) return p;
  const double width = split.bounds().width();
  switch (thumbnailSide(split)) {
    case Side::First:
      return std::clamp(p, kMinThumbnailWidth, kMaxThumbnailWidth);
    case Side::Last:
      if (p < width - kMaxThumbnailWidth) return width - kMaxThumbnailWidth;
      if (p > width - kMinThumbnailWidth) return width - kMinThumbnailWidth;
      return p;
    case Side::None:
      break;
  }
  return p;
}

// The strip's pane keeps its width when the split is resized, and the other panes take up the
// change. Without a strip every pane may adjust.
std::optional<bool> PDFLayoutController::shouldAdjustSizeOfSubview(pf::SplitView&, pf::View& pane) {
  PDFThumbnailStrip* strip = thumbnailView();
  return !(strip && strip->isDescendantOf(pane));
}

// Only the strip's pane may collapse on a double click, so the document beside it can't be closed
// that way.
std::optional<bool> PDFLayoutController::shouldCollapseSubviewForDoubleClick(pf::SplitView&,
                                                                             pf::View& pane, long) {
  PDFThumbnailStrip* strip = thumbnailView();
  return strip && strip->isDescendantOf(pane);
}

void PDFLayoutController::splitViewDidResizeSubviews(const pf::Notification& n) {
  auto split = n.object().objectAs<pf::SplitView>();
  if (!split) return;
  const pf::Value* divider = n.userInfo().find(pf::SplitView::DividerIndexKey);
  // A notification without a divider index counts as divider 0, so resizes not tied to a divider
  // have the strip's width checked too.
  splitView_resizedAtDivider(*split, divider ? divider->integerValue() : 0);
}
