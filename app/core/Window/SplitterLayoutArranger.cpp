/*
 * Turns a split view's divider positions into a pf::Value and puts them back. layout() reads the
 * panes' far edges and setLayout() moves the dividers to them; the two static methods do this for
 * a list of arrangers, pairing entries by key. Without a key or a live split view, nothing is
 * recorded or moved.
 */
#include "app/core/Window/SplitterLayoutArranger.h"

#include <cmath>
#include <cstdint>

#include "app/core/Window/SplitterLayoutManager.h"

void SplitterLayoutArranger::awakeFromNib() {
  if (auto* manager = dynamic_cast<SplitterLayoutManager*>(manager_.get()))
    manager->addArranger(*this);
}

pf::Value SplitterLayoutArranger::layout() const {
  pf::SplitView* split = splitter();
  if (key_.empty() || !split) return {};
  pf::Value edges = pf::Value::array();
  for (const auto& pane : split->subviews()) {
    const pf::Rect f = pane->frame();
    // Side-by-side panes spanning 0 to 200.6 and 201.6 to 500 are recorded as [200, 500].
    const double edge = split->isVertical() ? f.minX() + f.width() : f.minY() + f.height();
    edges.push_back(pf::Value(static_cast<std::int64_t>(std::trunc(edge))));
  }
  pf::Value out = pf::Value::dictionary();
  out[key_] = edges;
  return out;
}

void SplitterLayoutArranger::setLayout(const pf::Value& layout) {
  pf::SplitView* split = splitter();
  if (key_.empty() || !split) return;
  const pf::Value* edges = layout.find(key_);
  if (!edges || !edges->isArray() || edges->size() < 2) return;
  const auto& items = edges->arrayValue();
  // The last edge is the end of the last pane, not a divider: [200, 500] only moves divider 0 to
  // 200.
  for (std::size_t i = 0; i + 1 < items.size(); ++i)
    split->setPositionOfDividerAtIndex(items[i].realValue(), static_cast<long>(i));
}

pf::Value SplitterLayoutArranger::layoutSizesOf(
    const std::vector<pf::Ref<SplitterLayoutArranger>>& arrangers) {
  pf::Value sizes = pf::Value::dictionary();
  // layout() already wraps its edges in the key, hence the doubled key that applyLayoutSizes
  // unwraps one level before calling setLayout().
  for (const auto& arranger : arrangers)
    if (!arranger->key().empty() && arranger->splitter())
      sizes[arranger->key()] = arranger->layout();
  return sizes;
}

void SplitterLayoutArranger::applyLayoutSizes(
    const std::vector<pf::Ref<SplitterLayoutArranger>>& arrangers, const pf::Value& sizes) {
  for (const auto& arranger : arrangers) {
    if (arranger->key().empty()) continue;
    if (const pf::Value* entry = sizes.find(arranger->key())) arranger->setLayout(*entry);
  }
}
