#include "pf/pdf/Outline.h"

#include "pf/pdf/Backend.h"

namespace pf::pdf {

void OutlineItem::addChild(const Ref<OutlineItem>& child) {
  if (!child) return;
  child->parent_ = Weak<OutlineItem>(this);
  children_.push_back(child);
}

// A backend that reads no outline answers none. Backend's first virtual function not
// defined in its class: its vtable is made here, so the PDF module compiles this file too.
Ref<OutlineItem> Backend::outline() const {
  return {};
}

}  // namespace pf::pdf
