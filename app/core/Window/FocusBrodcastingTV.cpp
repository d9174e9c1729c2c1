/*
 * Announces gains and losses of keyboard focus through the notification center, with the view
 * itself as the object posted. Both overrides let the base class decide first and post only when
 * it agreed, so observers never hear of a refused change.
 */
#include "app/core/Window/FocusBrodcastingTV.h"

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Window.h"

FocusBrodcastingTV::FocusBrodcastingTV(pf::Rect frame) : FontBroadcastingTV(frame) {
  setVerticallyResizable(true);
}

bool FocusBrodcastingTV::becomeFirstResponder() {
  bool ok = FontBroadcastingTV::becomeFirstResponder();
  if (ok)
    pf::NotificationCenter::defaultCenter().post(kBecameFirstResponder,
                                                 pf::Value(pf::Ref<pf::Object>(this)));
  return ok;
}

bool FocusBrodcastingTV::resignFirstResponder() {
  setSelectedRange(pf::Range{0, 0});
  // Goes through the virtual hook so that a subclass can refuse.
  bool ok = baseResignFirstResponder();
  if (ok)
    pf::NotificationCenter::defaultCenter().post(kResignedFirstResponder,
                                                 pf::Value(pf::Ref<pf::Object>(this)));
  return ok;
}

void FocusBrodcastingTV::print(pf::Object* sender) {
  // Without a window, or with one that does not answer "print:", nothing happens.
  if (pf::Window* w = window(); w && w->respondsTo(pf::Selector("print:")))
    w->performAction(pf::Selector("print:"), pf::Value(pf::Ref<pf::Object>(sender)));
}

const pf::MethodTable& FocusBrodcastingTV::methods() const {
  static const auto t = pf::MethodTable::of<FocusBrodcastingTV>(pf::Object::classMethods())
                            .action("print:", &FocusBrodcastingTV::print);
  return t;
}
