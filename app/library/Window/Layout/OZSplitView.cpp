/*
 * Makes a split view that serves as a controller's view and reports to that same controller as its
 * delegate, with dividers in the shared line colour.
 */
#include "app/library/Window/Layout/OZSplitView.h"

#include "app/core/Window/OZColorExtensions.h"
#include "pf/ui/SplitViewController.h"

pf::Ref<pf::Color> OZSplitView::dividerColor() const {
  return OZColorExtensions::ozDividingLineColor();
}

void OZSplitView::loadInto(pf::SplitViewController& controller, bool vertical) {
  auto split = pf::make<OZSplitView>(pf::Rect(), vertical);
  split->setDelegate(&controller);
  controller.setView(split);
}
