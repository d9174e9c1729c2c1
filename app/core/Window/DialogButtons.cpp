/*
 * Builds dialog buttons from settings held in a small value object. The methods that change a
 * setting work on a copy and return it, so a variant for one button leaves the original maker as
 * it was. The call operator then makes and wires the button.
 */
#include "app/core/Window/DialogButtons.h"

#include "pf/Selector.h"

DialogButtons DialogButtons::inRow(double y, double height, double width) const {
  DialogButtons other = *this;
  other.row_ = pf::Rect(0, y, width, height);
  return other;
}

DialogButtons DialogButtons::placedIn(pf::View& in) const {
  DialogButtons other = *this;
  other.in_ = &in;
  return other;
}

DialogButtons DialogButtons::ofType(pf::ButtonType type) const {
  DialogButtons other = *this;
  other.type_ = type;
  return other;
}

DialogButtons DialogButtons::resizing(unsigned autoresizingMask) const {
  DialogButtons other = *this;
  other.autoresizingMask_ = autoresizingMask;
  other.resizes_ = true;
  return other;
}

pf::Ref<pf::Button> DialogButtons::operator()(pf::Rect frame, const pf::String& title,
                                              const char* action,
                                              const char16_t* keyEquivalent) const {
  pf::Ref<pf::Button> button = nib_->make<pf::Button>(frame, title);
  button->setButtonType(type_);
  if (action && *action) {
    button->setTarget(target_);
    button->setAction(pf::Selector(action));
  }
  if (keyEquivalent) button->setKeyEquivalent(keyEquivalent);
  // The flag tells a requested mask of 0 from no request, which leaves the button's own mask
  // alone.
  if (resizes_) button->setAutoresizingMask(autoresizingMask_);
  if (in_) in_->addSubview(button);
  return button;
}
