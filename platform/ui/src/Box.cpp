/*
 * Holds a box's type, border colour and fill colour; the setters notify an attribute change only
 * when the value differs. The border starts out black.
 */
#include "pf/ui/Box.h"

#include "pf/ui/RenderHook.h"

namespace pf {

Box::Box(Rect frame) : View(frame), borderColor_(Color::blackColor()) {}

void Box::setBoxType(BoxType t) {
  if (t == type_) return;
  type_ = t;
  notifyChange(*this, Change::Attributes);
}

void Box::setBorderColor(const Ref<Color>& c) {
  if (c == borderColor_) return;
  borderColor_ = c;
  notifyChange(*this, Change::Attributes);
}

void Box::setFillColor(const Ref<Color>& c) {
  if (c == fillColor_) return;
  fillColor_ = c;
  notifyChange(*this, Change::Attributes);
}

}  // namespace pf
