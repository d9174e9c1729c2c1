/*
 * Puts tagged subviews back at their fixed tops after autoresizing: tag 3 means a top of 2.
 */
#include "app/references/Window/Fields/BetterSizeAdjustingView.h"

void BetterSizeAdjustingView::resizeSubviewsWithOldSize(pf::Size oldSize) {
  pf::View::resizeSubviewsWithOldSize(oldSize);
  for (const pf::Ref<pf::View>& sub : subviews())
    if (sub->tag() >= 1)
      sub->setFrameOrigin(pf::Point{sub->frame().minX(), static_cast<double>(sub->tag() - 1)});
}
