#include "app/library/Window/Layout/SummarySplitViewController.h"

void SummarySplitViewController::viewDidLoad() {
  pf::ViewController* summary = summary_.get();
  pf::ViewController* preview = preview_.get();
  if (summary && preview) {
    auto top = pf::make<pf::SplitViewItem>(pf::Ref<pf::ViewController>(summary));
    auto bottom = pf::make<pf::SplitViewItem>(pf::Ref<pf::ViewController>(preview));
    top->setMinimumThickness(kMinSummary);
    bottom->setMinimumThickness(kClosedPreview);
    bottom->setHoldingPriority(top->holdingPriority() + 1);
    addSplitViewItem(top);
    addSplitViewItem(bottom);
  }
  pf::SplitViewController::viewDidLoad();
}

pf::View* SummarySplitViewController::previewView() const {
  pf::ViewController* preview = preview_.get();
  return preview ? preview->view() : nullptr;
}

double SummarySplitViewController::height() {
  pf::SplitView* split = splitView();
  return split ? split->bounds().height() : 0;
}

pf::Window* SummarySplitViewController::libraryWindow() {
  return view() ? view()->window() : nullptr;
}

long SummarySplitViewController::previewDividerIndex() const {
  return static_cast<long>(splitViewItems().size()) - 2;
}

void SummarySplitViewController::expandPreview() {
  pf::SplitView* split = splitView();
  if (!split || previewDividerIndex() < 0) return;
  // The divider one thickness above the preview's height, so that the preview gets all of it.
  split->setPositionOfDividerAtIndex(height() - split->dividerThickness() - currentPreviewHeight_,
                                     previewDividerIndex());
}

void SummarySplitViewController::collapsePreview() {
  pf::SplitView* split = splitView();
  if (!split || previewDividerIndex() < 0) return;
  split->setPositionOfDividerAtIndex(height() - split->dividerThickness() - kClosedPreview,
                                     previewDividerIndex());
  if (pf::Button* button = expandPreviewButton()) button->setState(0);
}

void SummarySplitViewController::togglePreview(pf::Object* sender) {
  auto* button = dynamic_cast<pf::Button*>(sender);
  if (button && button->state() == 1) {
    expandPreview();
  } else {
    savePreviewHeight();
    collapsePreview();
  }
}

void SummarySplitViewController::savePreviewHeight() {
  pf::View* preview = previewView();
  if (!preview) return;
  currentPreviewHeight_ = preview->frame().height();
  savedPreviewHeight_ = height() - currentPreviewHeight_;
}

void SummarySplitViewController::splitViewDidResizeSubviews(const pf::Notification&) {
  pf::View* preview = previewView();
  if (pf::Button* button = expandPreviewButton(); button && preview)
    button->setState(preview->frame().height() != kClosedPreview ? 1 : 0);
}

void SummarySplitViewController::openPreview() {
  if (pf::Button* button = expandPreviewButton()) button->setState(1);
  savedPreviewIsOpen_ = true;
}

void SummarySplitViewController::closePreview() {
  if (pf::Button* button = expandPreviewButton()) button->setState(0);
  savedPreviewIsOpen_ = false;
}

bool SummarySplitViewController::previewIsOpen() const {
  pf::View* preview = previewView();
  return preview && preview->frame().height() > kClosedPreview;
}

void SummarySplitViewController::viewWillAppear() {
  if (currentPreviewHeight_ != 0) return;
  currentPreviewHeight_ = height() - savedPreviewHeight_;
  if (savedPreviewIsOpen_)
    expandPreview();
  else
    collapsePreview();
}

double SummarySplitViewController::previewHeight() {
  pf::View* preview = previewView();
  if (previewIsOpen() && preview) return height() - preview->frame().height();
  if (currentPreviewHeight_ == 0) return savedPreviewHeight_;
  return height() - currentPreviewHeight_;
}
