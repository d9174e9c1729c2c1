/*
 * Turns clicks, key equivalents and the space key into one path, performClick, which advances the
 * state and then sends the action. Setters notify the change, and state changes go through
 * setState, which corrects values that are not allowed.
 */
#include "pf/ui/Button.h"

#include "pf/ui/Font.h"
#include "pf/ui/Image.h"
#include "pf/ui/KeyEquivalent.h"
#include "pf/ui/RenderHook.h"

namespace pf {

Button::Button(Rect frame, const String& title) : Control(frame), title_(title) {}

Button::~Button() = default;

void Button::setTitle(const String& title) {
  if (title == title_) return;
  title_ = title;
  notifyChange(*this, Change::Title);
}

void Button::setAlternateImage(const Ref<Image>& image) {
  alternateImage_ = image;
  notifyChange(*this, Change::Image);
}

// Fits the width to the title in the system font plus 24 with a border or 4 without; the height
// stays.
void Button::sizeToFit() {
  const double text = Font::systemFontOfSize(Font::systemFontSize())->widthOfString(title_);
  setFrameSize(Size{text + (bordered_ ? 24 : 4), frame().height()});
}

void Button::setState(int state) {
  // Out-of-range values become OnState, and so does MixedState on a button that does not allow it.
  if (state < MixedState || state > OnState) state = OnState;
  if (state == MixedState && !allowsMixed_) state = OnState;
  if (state == state_) return;
  state_ = state;
  notifyChange(*this, Change::State);
}

// With mixed allowed the cycle is off, mixed, on, off; a radio button stays on when clicked again.
int Button::nextState() const {
  switch (type_) {
    case ButtonType::Radio:
      return OnState;
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
    case ButtonType::OnOff:
      if (state_ == OnState) return OffState;
      if (state_ == OffState && allowsMixed_) return MixedState;
      return OnState;
    default:
      return state_;
  }
}

void Button::setImage(const Ref<Image>& image) {
  image_ = image;
  notifyChange(*this, Change::Image);
}

void Button::performClick(Object*) {
  if (!isEnabled() || isHiddenOrHasHiddenAncestor()) return;
  // The notification or the action may release the button, so this reference keeps it alive until
  // the call ends.
  Ref<Button> keep(this);
  setState(nextState());  // the state flips before the action runs
  sendAction(action(), target());
}

bool Button::performKeyEquivalent(const Event& e) {
  if (!isEnabled() || keyEquivalent_.empty()) return false;
  if (!keyEquivalentMatches(keyEquivalent_, keyMask_, e)) return false;
  performClick(nullptr);
  return true;
}

void Button::mouseDown(const Event&) {
  performClick(nullptr);
}

void Button::keyDown(const Event& e) {
  // Space presses the focused button.
  if (e.characters == u" ") {
    performClick(nullptr);
    return;
  }
  Control::keyDown(e);
}

}  // namespace pf
