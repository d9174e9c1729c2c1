/*
 * Reports the height of the laid-out text as the view's intrinsic size, and marks that size stale
 * when layout runs, the text is replaced or the view leaves its scroll view.
 */
#include "app/core/Window/OZAutolayoutTextView.h"

#include <cmath>

#include "pf/ui/ScrollView.h"

OZAutolayoutTextView::OZAutolayoutTextView(pf::Rect frame) : pf::TextView(frame) {
  setVerticalContentHuggingPriority(kVerticalHuggingPriority);
}

pf::Size OZAutolayoutTextView::intrinsicContentSize() {
  return pf::Size{NoIntrinsicMetric, std::ceil(usedHeight())};
}

void OZAutolayoutTextView::layout() {
  pf::IntrinsicSizing::layout();
  // A new width can rewrap the lines and so change the height.
  invalidateIntrinsicContentSize();
}

void OZAutolayoutTextView::setAttributedStringValue(const pf::AttributedString& text) {
  textStorage().setAttributedString(text);
  invalidateIntrinsicContentSize();
}

void OZAutolayoutTextView::detachFromScrollView() {
  pf::StackView* stack = enclosingStackView();
  auto* scroll = enclosing<pf::ScrollView>();
  if (!stack || !scroll) return;
  const long index = stack->indexOfArrangedSubview(*scroll);
  if (index < 0) return;
  // Keeps the view alive between leaving the scroll view and joining the stack, when neither may
  // hold it.
  pf::Ref<pf::View> self(this);
  const pf::Rect place = scroll->frame();
  const double height = frame().height();
  pf::Ref<pf::ScrollView> keepScroll(scroll);
  if (scroll->documentView() == this)
    scroll->setDocumentView(nullptr);
  else
    removeFromSuperview();
  stack->removeArrangedSubview(*scroll);
  setFrame(pf::Rect(place.origin, pf::Size{place.width(), height}));
  stack->insertArrangedSubview(self, static_cast<std::size_t>(index));
  invalidateIntrinsicContentSize();
}
