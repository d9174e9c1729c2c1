#include "app/library/Window/Layout/SummaryPreviewLayoutController.h"

#include <algorithm>

#include "pf/MethodTable.h"
#include "pf/Notification.h"

void SummaryPreviewLayoutController::awakeFromNib() {
  minPreview_ = kMinPreview;
  minSummary_ = kMinSummary;
  closedPreview_ = kClosedPreview;
  previewClosed_ = false;
  ignoreResizeNotifications_ = false;
  SideBarLayoutController::awakeFromNib();
}

long SummaryPreviewLayoutController::previewDividerIndex() const {
  pf::SplitView* split = splitter();
  return split ? static_cast<long>(split->subviews().size()) - 2 : -1;
}

pf::View* SummaryPreviewLayoutController::previewPane() const {
  pf::SplitView* split = splitter();
  return split && !split->subviews().empty() ? split->subviews().back().get() : nullptr;
}

double SummaryPreviewLayoutController::dividerThickness() const {
  pf::SplitView* split = splitter();
  return split ? split->dividerThickness() : 0;
}

double SummaryPreviewLayoutController::splitHeight() const {
  pf::SplitView* split = splitter();
  return split ? split->bounds().height() : 0;
}

void SummaryPreviewLayoutController::movePreviewDivider(double position) {
  pf::SplitView* split = splitter();
  long divider = previewDividerIndex();
  if (split && divider >= 0) split->setPositionOfDividerAtIndex(position, divider);
}

void SummaryPreviewLayoutController::closePreview_(pf::Object*) {
  pf::View* preview = previewPane();
  const double h = splitHeight();
  // The divider's position: the preview begins one divider below it.
  savedSize_ = h - (preview ? preview->bounds().height() : 0) - dividerThickness();
  previewClosed_ = true;
  ignoreResizeNotifications_ = true;
  movePreviewDivider(h - closedPreview_);
  ignoreResizeNotifications_ = false;
}

void SummaryPreviewLayoutController::openPreview_(pf::Object*) {
  previewClosed_ = false;
  const double h = splitHeight();
  double position = savedSize_;
  if (position < minSummary_)
    position = minSummary_;
  else if (position > h - minPreview_)
    position = h - minPreview_;
  movePreviewDivider(position);
}

void SummaryPreviewLayoutController::togglePreview_(pf::Object* sender) {
  const bool wasOpen = previewIsOpen();
  if (wasOpen)
    closePreview_(sender);
  else
    openPreview_(sender);
  if (auto* button = dynamic_cast<pf::Button*>(sender)) button->setState(wasOpen ? 0 : 1);
}

bool SummaryPreviewLayoutController::previewIsOpen() const {
  pf::View* preview = previewPane();
  return preview && preview->frame().height() > closedPreview_;
}

void SummaryPreviewLayoutController::setPreviewHeight(double value) {
  savedSize_ = value;
  if (!previewClosed_) movePreviewDivider(value);
}

double SummaryPreviewLayoutController::previewHeight() const {
  if (previewClosed_) return savedSize_;
  pf::View* preview = previewPane();
  if (!preview) return minPreview_;
  // A divider position, as setPreviewHeight takes it, so that a kept height comes back
  // where it was.
  return splitHeight() - preview->frame().height() - dividerThickness();
}

std::optional<double> SummaryPreviewLayoutController::constrainMinCoordinate(pf::SplitView&,
                                                                             double proposed,
                                                                             long i) {
  return i == previewDividerIndex() ? minSummary_ : proposed;
}

std::optional<double> SummaryPreviewLayoutController::constrainMaxCoordinate(pf::SplitView& split,
                                                                             double proposed,
                                                                             long i) {
  return i == previewDividerIndex() ? split.bounds().height() - closedPreview_ : proposed;
}

std::optional<double> SummaryPreviewLayoutController::constrainSplitPosition(pf::SplitView& split,
                                                                             double p, long i) {
  if (i != previewDividerIndex()) return p;
  const double h = split.bounds().height();
  if (p < minSummary_) return minSummary_;
  if (p <= h - minPreview_) return p;
  return previewClosed_ ? std::min(p, h - closedPreview_) : h - minPreview_;
}

void SummaryPreviewLayoutController::splitViewDidResizeSubviews(const pf::Notification& n) {
  if (ignoreResizeNotifications_) return;
  ignoreResizeNotifications_ = true;
  const pf::Value* byUser = n.userInfo().find(pf::SplitView::UserResizeKey);
  if (!byUser || !byUser->boolValue())
    movePreviewDivider(previewClosed_ ? splitHeight() - closedPreview_ : savedSize_);
  ignoreResizeNotifications_ = false;
  if (pf::Button* button = indicator()) {
    previewClosed_ = !previewIsOpen();
    button->setState(previewIsOpen() ? 1 : 0);
  }
}

const pf::MethodTable& SummaryPreviewLayoutController::classMethods() {
  static const auto table =
      pf::MethodTable::of<SummaryPreviewLayoutController>(pf::Object::classMethods())
          .action("openPreview:", &SummaryPreviewLayoutController::openPreview_)
          .action("closePreview:", &SummaryPreviewLayoutController::closePreview_)
          .action("togglePreview:", &SummaryPreviewLayoutController::togglePreview_);
  return table;
}

const pf::MethodTable& SummaryPreviewLayoutController::methods() const {
  return classMethods();
}
