/*
 * Stacks child views top to bottom at full width, in the order kept in arranged_. Inserting or
 * removing a view updates that list first and then the superview link, while layout() and
 * fittingHeight() walk the list, skip hidden views and take heights from heightOf(). Changing the
 * list does not itself place the views; layout() does.
 */
#include "pf/ui/StackView.h"

#include <algorithm>

namespace pf {

StackView::StackView(Rect frame) : View(frame) {}

void StackView::addArrangedSubview(const Ref<View>& view) {
  insertArrangedSubview(view, arranged_.size());
}

void StackView::insertArrangedSubview(const Ref<View>& view, std::size_t index) {
  if (!view) return;
  auto it = std::find(arranged_.begin(), arranged_.end(), view);
  if (it != arranged_.end()) {
    // Erasing the view's old slot shifts later slots down by one. With A, B, C, inserting A at 2
    // becomes index 1 and gives B, A, C.
    if (std::size_t(it - arranged_.begin()) < index) --index;
    arranged_.erase(it);
  }
  index = std::min(index, arranged_.size());
  arranged_.insert(arranged_.begin() + long(index), view);
  if (view->superview() != this) addSubview(view);
}

void StackView::removeArrangedSubview(View& view) {
  auto it = std::find_if(arranged_.begin(), arranged_.end(),
                         [&](const Ref<View>& v) { return v.get() == &view; });
  if (it == arranged_.end()) return;
  // Keeps the view alive after the list drops its reference.
  Ref<View> keep = *it;
  arranged_.erase(it);
  if (keep->superview() == this) keep->removeFromSuperview();
}

long StackView::indexOfArrangedSubview(const View& view) const {
  for (std::size_t i = 0; i < arranged_.size(); ++i)
    if (arranged_[i].get() == &view) return long(i);
  return -1;
}

double StackView::heightOf(View& view) {
  if (auto* sizing = dynamic_cast<IntrinsicSizing*>(&view)) {
    sizing->layout();
    const double h = sizing->intrinsicContentSize().height;
    if (h != IntrinsicSizing::NoIntrinsicMetric) return h;
  }
  return view.frame().height();
}

void StackView::layout() {
  double y = 0;
  const double width = frame().width();
  for (const Ref<View>& view : arranged_) {
    if (view->isHidden()) continue;
    const double h = heightOf(*view);
    view->setFrame(Rect(0, y, width, h));
    y += h + spacing_;
  }
}

double StackView::fittingHeight() {
  double total = 0;
  bool first = true;
  for (const Ref<View>& view : arranged_) {
    if (view->isHidden()) continue;
    total += heightOf(*view) + (first ? 0 : spacing_);
    first = false;
  }
  return total;
}

}  // namespace pf
