#include "pf/pdf/Outline.h"

namespace pf::pdf {

void OutlineItem::addChild(const Ref<OutlineItem>& child) {
  if (!child) return;
  child->parent_ = Weak<OutlineItem>(this);
  children_.push_back(child);
}

}  // namespace pf::pdf
