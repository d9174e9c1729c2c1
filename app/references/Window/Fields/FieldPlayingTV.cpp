/*
 * Sorts a field's key presses between the window, the table and ordinary typing. Keys that act on
 * the row return early; the rest, and Return or Tab without a window, reach the base class as text
 * input.
 */
#include "app/references/Window/Fields/FieldPlayingTV.h"

#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Window.h"

namespace {
enum FieldPlayingKey : std::uint16_t {
  kFieldReturnKey = 36,
  kFieldTabKey = 48,
  kFieldEnterKey = 76,
  kFieldHomeKey = 115,
  kFieldEndKey = 119,
};
}  // namespace

FieldPlayingTV::FieldPlayingTV(pf::Rect frame) : FocusBrodcastingTV(frame) {
  // BetterSizeAdjustingView reads tag 6 as a top of 5, which equals ContainerView::kFieldTop.
  setTag(kTag);
}

void FieldPlayingTV::keyDown(const pf::Event& e) {
  pf::Window* w = window();
  switch (e.keyCode) {
    case kFieldReturnKey:
    case kFieldEnterKey:
      // During composition Return belongs to the input method, so it must stay with the text view.
      if (hasMarkedText() || !w) break;
      w->keyDown(e);
      return;
    case kFieldTabKey:
      if (!w) break;
      if (e.modifierFlags & pf::ShiftKeyMask)
        (void)w->selectPreviousKeyView(this);
      else
        (void)w->selectNextKeyView(this);
      return;
    case kFieldHomeKey:
      pf::NotificationCenter::defaultCenter().post(kJumpToFirstRow,
                                                   pf::Value(pf::Ref<pf::Object>(this)));
      return;
    case kFieldEndKey:
      pf::NotificationCenter::defaultCenter().post(kJumpToLastRow,
                                                   pf::Value(pf::Ref<pf::Object>(this)));
      return;
    default:
      break;
  }
  FocusBrodcastingTV::keyDown(e);
}
